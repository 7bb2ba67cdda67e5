// A stand-in for the Display control panel's preview box, for the saver's
// end-to-end runs under wine: it makes a window, says its handle, watches
// for the child window a preview makes inside it, and then closes the
// window as the control panel does when the preview is no longer wanted.
//
//   previewhost [KEEP_MS [WAIT_MS]]
//
// Prints "host HWND" (decimal, as the saver takes it), then either
// "child HWND WIDTHxHEIGHT process PID (host process PID)" followed by
// "host closed" KEEP_MS later (exit 0), or "no child" after WAIT_MS (exit 1).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr int kWidth = 320, kHeight = 240;

DWORD startTick;
DWORD keepMs = 3000, waitMs = 60000;
DWORD childSeenAt;
bool childSeen;
int exitCode;

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER: {
      const DWORD now = GetTickCount();
      if (!childSeen) {
        if (HWND child = GetWindow(window, GW_CHILD)) {
          RECT r{};
          GetClientRect(child, &r);
          DWORD childProcess = 0;
          GetWindowThreadProcessId(child, &childProcess);
          std::printf("child %lu %ldx%ld process %lu (host process %lu)\n",
                      static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(child)), r.right - r.left, r.bottom - r.top,
                      static_cast<unsigned long>(childProcess), static_cast<unsigned long>(GetCurrentProcessId()));
          std::fflush(stdout);
          childSeen = true;
          childSeenAt = now;
        } else if (now - startTick > waitMs) {
          std::printf("no child\n");
          std::fflush(stdout);
          exitCode = 1;
          DestroyWindow(window);
        }
      } else if (now - childSeenAt > keepMs) {
        // Closing the box takes the preview's window with it.
        DestroyWindow(window);
        std::printf("host closed\n");
        std::fflush(stdout);
      }
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(exitCode); return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) keepMs = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  if (argc > 2) waitMs = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  WNDCLASSA wc{};
  wc.lpfnWndProc = hostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.lpszClassName = "LumenmerePreviewHost";
  if (!RegisterClassA(&wc)) {
    std::printf("host failed: RegisterClass %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  // A plain box without a frame: its client area is the preview's size.
  HWND host = CreateWindowExA(0, wc.lpszClassName, "Preview host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40,
                              kWidth, kHeight, nullptr, nullptr, wc.hInstance, nullptr);
  if (!host) {
    std::printf("host failed: CreateWindow %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  startTick = GetTickCount();
  SetTimer(host, kPollTimer, 100, nullptr);
  std::printf("host %lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(host)));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}
