/*
 * Chooses the window a DirectSound device's cooperative level is tied to: the caller's window's
 * top-level ancestor when this process owns it, else a hidden window of its own, else the desktop.
 * The hidden window is made once, on a detached thread that then pumps its messages, and the
 * caller blocks until that thread has published its handle.
 */
#include "platform/sound/directsound/soundwindow.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::win {

namespace {

bool isOurs(::HWND window) {
  ::DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process == ::GetCurrentProcessId();
}

::HWND makeOwnWindow() {
  std::mutex m;
  std::condition_variable made;
  // `done` makes the wait proof against spurious wakeups and against a notify sent before the wait
  // begins.
  bool done = false;
  ::HWND window = nullptr;
  std::thread([&] {
    const wchar_t* kClass = L"LumenmereSoundWindow";
    ::WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    ::RegisterClassW(&wc);
    // Never shown: no WS_VISIBLE; a tool window stays off the task bar.
    ::HWND w = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"Lumenmere sound", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    {
      std::lock_guard<std::mutex> lock(m);
      window = w;
      done = true;
    }
    made.notify_one();
    if (!w) return;
    // For the life of the process (the system ends the thread with it).
    ::MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  }).detach();
  std::unique_lock<std::mutex> lock(m);
  made.wait(lock, [&] { return done; });
  return window;
}

}  // namespace

::HWND ownSoundWindow() {
  // Made once, thread-safely; a null result from a failed creation is kept too and never retried.
  static const ::HWND window = makeOwnWindow();
  return window;
}

::HWND soundLevelWindow(::HWND given) {
  if (given && ::IsWindow(given)) {
    const ::HWND root = ::GetAncestor(given, GA_ROOT);
    if (root && isOurs(root)) return root;
  }
  const ::HWND own = ownSoundWindow();
  return own ? own : ::GetDesktopWindow();
}

}  // namespace platform::win
