// The backdrop on Windows: a frame window shown maximized, kept at the
// bottom of the stacking order, whose one child view hands its paints to
// the owner with the system's device context (draw2d.h forwards the calls
// on it to GDI).
#include <algorithm>
#include <utility>

#include "platform/dialog/backdrop.h"

// The platform's vocabulary before the system's headers.
#include "platform/base/windows/win32.h"

#include "platform/base/windows/utf16.h"

// Outside the platform's namespace: the names written bare here are the
// system's.
namespace {

using platform::BackdropArea;
using platform::BackdropPaint;

// The installer's background is the one backdrop: its test finds it by
// these names.
constexpr wchar_t kFrameClass[] = L"LumenmereSetupBackground";
constexpr wchar_t kViewClass[] = L"LumenmereSetupView";

struct State {
  ::HWND frame = nullptr;
  ::HWND view = nullptr;
  BackdropPaint paint;
};

State* stateOf(::HWND window) { return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void keepState(::HWND window, LPARAM createParam) {
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(createParam);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

platform::RECT ours(const ::RECT& r) { return platform::RECT{r.left, r.top, r.right, r.bottom}; }

void paint(::HWND view, const State& state) {
  PAINTSTRUCT ps;
  ::HDC dc = BeginPaint(view, &ps);
  ::RECT client{};
  GetClientRect(view, &client);
  BackdropArea area;
  // The screen's resolution, not the window's size.
  area.screenWidth = GetDeviceCaps(dc, HORZRES);
  area.screenHeight = GetDeviceCaps(dc, VERTRES);
  area.client = ours(client);
  // Only what the update asks for: the dialogs above are moved and closed
  // over this window all the time.
  area.update = ours(ps.rcPaint);
  if (state.paint) state.paint(platform::handleOf<platform::HDC>(reinterpret_cast<std::uintptr_t>(dc)), area);
  EndPaint(view, &ps);
}

LRESULT CALLBACK viewProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: keepState(window, lParam); break;
    case WM_ERASEBKGND: return 1;  // the paint covers everything
    case WM_PAINT:
      if (const State* s = stateOf(window)) {
        paint(window, *s);
        return 0;
      }
      break;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;  // a click on it leaves the dialog active
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK frameProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: keepState(window, lParam); break;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      if (const State* s = stateOf(window); s && s->view)
        MoveWindow(s->view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // It stays below the dialogs: they have no owner that would keep them
      // above it, and a click on it must not hide them.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      pos->hwndInsertAfter = HWND_BOTTOM;
      pos->flags &= ~UINT(SWP_NOZORDER);
      return 0;
    }
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_CLOSE: return 0;  // closing it does not end what it lies under: the dialogs do
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClasses() {
  static const bool registered = [] {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW frame{};
    frame.cbSize = sizeof frame;
    frame.lpfnWndProc = frameProc;
    frame.hInstance = instance;
    // The program's own icon (group 1 of its resources), else the system's.
    frame.hIcon = LoadIconW(frame.hInstance, MAKEINTRESOURCEW(1));
    if (!frame.hIcon) frame.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */);
    frame.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    frame.lpszClassName = kFrameClass;
    WNDCLASSEXW view = frame;
    view.lpfnWndProc = viewProc;
    view.hIcon = nullptr;
    view.lpszClassName = kViewClass;
    return RegisterClassExW(&frame) != 0 && RegisterClassExW(&view) != 0;
  }();
  return registered;
}

// What is waiting for the window now (its first paint, its activation), so
// that it shows before the first dialog opens.
void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class Win32Backdrop : public platform::Backdrop {
 public:
  explicit Win32Backdrop(BackdropPaint paint) { state_.paint = std::move(paint); }
  ~Win32Backdrop() override {
    if (state_.frame) DestroyWindow(state_.frame);
  }

  void show(const std::string& title) override {
    const std::wstring caption = platform::win::wide(title);
    if (!state_.frame) {
      if (!registerClasses()) return;
      HINSTANCE instance = GetModuleHandleW(nullptr);
      // Placed over the whole screen before it is maximized: where no window
      // manager acts on the maximizing (a bare X server under wine) it still
      // covers the screen.
      state_.frame = CreateWindowExW(0, kFrameClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                     GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                     instance, &state_);
      if (!state_.frame) return;
      ::RECT client{};
      GetClientRect(state_.frame, &client);
      state_.view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                    state_.frame, nullptr, instance, &state_);
      ShowWindow(state_.frame, SW_SHOWMAXIMIZED);
    } else {
      SetWindowTextW(state_.frame, caption.c_str());
      if (state_.view) InvalidateRect(state_.view, nullptr, FALSE);
    }
    UpdateWindow(state_.frame);
    pump();
  }

 private:
  State state_;
};

}  // namespace

namespace platform {

std::unique_ptr<Backdrop> createBackdrop(BackdropPaint paint) {
  return std::make_unique<Win32Backdrop>(std::move(paint));
}

}  // namespace platform
