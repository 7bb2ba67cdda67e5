#include "setup/windows/background.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr wchar_t kFrameClass[] = L"LumenmereSetupBackground";
constexpr wchar_t kViewClass[] = L"LumenmereSetupView";

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

struct State {
  HWND frame = nullptr;
  HWND view = nullptr;
  std::wstring caption;
};

State* stateOf(HWND window) { return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void keepState(HWND window, LPARAM createParam) {
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(createParam);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

void paint(HWND view, const State& state) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(view, &ps);
  // The bands follow the screen's resolution, not the window's size.
  const int height = GetDeviceCaps(dc, VERTRES);
  const int width = GetDeviceCaps(dc, HORZRES);
  RECT client{};
  GetClientRect(view, &client);
  const int right = std::max<int>(width, client.right);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
  // Only the rows the update asks for: the pages above are moved and
  // closed over this window all the time.
  const int first = std::max<int>(0, ps.rcPaint.top);
  const int last = std::min<int>(std::max<int>(height, client.bottom), ps.rcPaint.bottom);
  for (int i = first; i < last; ++i) {
    // red = green = 55 - 55i/H, blue = 255 - 255i/H; below the screen's
    // height (a window taller than the screen) black.
    const int rg = i < height ? 55 - 55 * i / height : 0;
    const int b = i < height ? 255 - 255 * i / height : 0;
    SetDCBrushColor(dc, RGB(rg, rg, b));
    PatBlt(dc, ps.rcPaint.left, i, std::min<int>(right, ps.rcPaint.right) - ps.rcPaint.left, 1, PATCOPY);
  }
  SelectObject(dc, oldBrush);
  if (height > 0) {
    HFONT font = CreateFontW(height / 10, 0, 0, 0, 700, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutW(dc, width / 80, height / 100, state.caption.c_str(), int(state.caption.size()));
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  EndPaint(view, &ps);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: keepState(window, lParam); break;
    case WM_ERASEBKGND: return 1;  // the paint covers everything
    case WM_PAINT:
      if (const State* s = stateOf(window)) {
        paint(window, *s);
        return 0;
      }
      break;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;  // a click on it leaves the page active
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: keepState(window, lParam); break;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      if (const State* s = stateOf(window); s && s->view)
        MoveWindow(s->view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // The background stays below the pages: they have no owner that would
      // keep them above it, and a click on it must not hide them.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      pos->hwndInsertAfter = HWND_BOTTOM;
      pos->flags &= ~UINT(SWP_NOZORDER);
      return 0;
    }
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_CLOSE: return 0;  // closing the background does not end the installation: the pages do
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
    frame.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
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
// that it shows before the first page opens.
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

}  // namespace

struct BackgroundWindow::Impl : State {};

BackgroundWindow::BackgroundWindow() : impl_(std::make_unique<Impl>()) {}

BackgroundWindow::~BackgroundWindow() {
  if (impl_->frame) DestroyWindow(impl_->frame);
}

void BackgroundWindow::show(const std::string& caption) {
  impl_->caption = wide(caption);
  State* state = impl_.get();
  if (!impl_->frame) {
    if (!registerClasses()) return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Placed over the whole screen before it is maximized: where no window
    // manager acts on the maximizing (a bare X server under wine) it still
    // covers the screen.
    impl_->frame = CreateWindowExW(0, kFrameClass, impl_->caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                   instance, state);
    if (!impl_->frame) return;
    RECT client{};
    GetClientRect(impl_->frame, &client);
    impl_->view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                  impl_->frame, nullptr, instance, state);
    ShowWindow(impl_->frame, SW_SHOWMAXIMIZED);
  } else {
    SetWindowTextW(impl_->frame, impl_->caption.c_str());
    if (impl_->view) InvalidateRect(impl_->view, nullptr, FALSE);
  }
  UpdateWindow(impl_->frame);
  pump();
}
