// Parts of the Windows back end seen through the system itself: the
// adapter names of the multi-monitor functions in UTF-8, the window
// DirectSound's cooperative level is tied to, and the barrier that keeps a
// window procedure's exception out of user32's frames.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/window/window.h"

#include "platform/base/windows/win32.h"

#include "platform/base/windows/utf16.h"
#include "platform/sound/directsound/soundwindow.h"

namespace {

TEST(WindowsText, Utf8FieldsKeepWholeCharacters) {
  struct Case {
    const wchar_t* text;
    size_t size;
    std::string want;
  } cases[] = {
      {L"Radeon\u2122 Grafik", 128, "Radeon\xE2\x84\xA2 Grafik"},
      {L"Gr\u00E4fik", 128,
       "Gr\xC3\xA4"
       "fik"},
      // "ab" and one euro sign fit in 7 bytes; the second would be cut.
      {L"ab\u20AC\u20AC", 8, "ab\xE2\x82\xAC"},
      {L"abcdef", 4, "abc"},
      {L"", 4, ""},
  };
  for (const Case& c : cases) {
    char out[128];
    std::memset(out, 'x', sizeof out);
    platform::win::copyUtf8(out, c.size, c.text);
    EXPECT_EQ(std::string(out), c.want);
  }
}

// The names the platform reports are the wide call's, in UTF-8.
TEST(WindowsText, AdapterNamesAreTheSystemsWideNamesInUtf8) {
  int listed = 0;
  for (DWORD i = 0; i < 16; ++i) {
    ::DISPLAY_DEVICEW wide{};
    wide.cb = sizeof wide;
    if (!::EnumDisplayDevicesW(nullptr, i, &wide, 0)) break;
    platform::DISPLAY_DEVICEA ours;
    ASSERT_TRUE(platform::EnumDisplayDevicesA(nullptr, i, &ours, 0)) << i;
    EXPECT_EQ(std::string(ours.DeviceName), platform::win::narrow(wide.DeviceName));
    EXPECT_EQ(std::string(ours.DeviceString), platform::win::narrow(wide.DeviceString));
    EXPECT_EQ(ours.StateFlags, wide.StateFlags);
    ++listed;
  }
  EXPECT_GT(listed, 0);
}

// DirectSound's cooperative level belongs to a top-level window of this
// process: never the foreground or desktop window, nor the control panel's
// window a preview sits in.
TEST(WindowsSound, TheCooperativeLevelsWindowIsATopLevelWindowOfOurs) {
  const ::HWND own = platform::win::ownSoundWindow();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(::GetAncestor(own, GA_ROOT), own);
  EXPECT_FALSE(::IsWindowVisible(own));
  ::DWORD process = 0;
  ::GetWindowThreadProcessId(own, &process);
  EXPECT_EQ(process, ::GetCurrentProcessId());
  EXPECT_EQ(platform::win::ownSoundWindow(), own) << "one window for the process";

  ::HWND top = ::CreateWindowExW(0, L"STATIC", L"saver", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  ::HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(platform::win::soundLevelWindow(top), top);
  EXPECT_EQ(platform::win::soundLevelWindow(child), top) << "a child of ours: its top-level window";
  EXPECT_EQ(platform::win::soundLevelWindow(nullptr), own);
  // The desktop window is the system's (another process's, as a preview's
  // host is): never the saver's.
  EXPECT_EQ(platform::win::soundLevelWindow(::GetDesktopWindow()), own);
  ::DestroyWindow(top);
  EXPECT_EQ(platform::win::soundLevelWindow(top), own) << "a window that is gone";
}

platform::LRESULT throwingProc(platform::HWND w, UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  if (m == WM_APP + 3) throw std::runtime_error("the scene could not be drawn");
  if (m == WM_CREATE && lp && static_cast<const platform::CREATESTRUCTA*>(reinterpret_cast<void*>(lp))->lpCreateParams)
    throw std::runtime_error("cannot create");
  return platform::DefWindowProcA(w, m, wp, lp);
}

// A window procedure's exception comes out of the platform's call that led
// to it (a dispatch, a creation), never through user32's frames.
TEST(WindowsBarrier, AWindowProceduresExceptionReachesTheCaller) {
  platform::WNDCLASSA wc;
  wc.lpfnWndProc = throwingProc;
  wc.lpszClassName = "BarrierTestWindow";
  ASSERT_NE(platform::RegisterClassA(&wc), 0);
  const platform::HWND w =
      platform::CreateWindowExA(0, "BarrierTestWindow", "", WS_POPUP, 0, 0, 20, 20, {}, {}, {}, nullptr);
  ASSERT_FALSE(platform::isNull(w));
  ASSERT_TRUE(platform::PostMessageA(w, WM_APP + 3, 0, 0));
  platform::MSG msg;
  bool thrown = false;
  for (int i = 0; i < 200 && !thrown; ++i) {
    while (platform::PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) {
      try {
        platform::DispatchMessageA(&msg);
      } catch (const std::runtime_error& e) {
        thrown = true;
        EXPECT_STREQ(e.what(), "the scene could not be drawn");
      }
    }
    ::Sleep(5);
  }
  EXPECT_TRUE(thrown);
  // The window works on: a message after that is handled as usual.
  EXPECT_TRUE(platform::PostMessageA(w, WM_NULL, 0, 0));
  EXPECT_NO_THROW({
    while (platform::PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) platform::DispatchMessageA(&msg);
  });
  platform::DestroyWindow(w);
  int marker = 0;
  EXPECT_THROW(platform::CreateWindowExA(0, "BarrierTestWindow", "", WS_POPUP, 0, 0, 20, 20, {}, {}, {}, &marker),
               std::runtime_error);
}

}  // namespace
