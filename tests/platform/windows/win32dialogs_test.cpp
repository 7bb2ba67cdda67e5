// The Win32 dialog host under the real user32 and comctl32 (wine on the
// build machine, on the run's private display): dialogs opened from
// templates, driven on a timer by a procedure that works through the
// layer's calls and by keys and clicks posted to the real controls; the
// layout of the product's own templates measured on the real windows, and
// their screenshots taken through a screen DC.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/scripted/host.h"
#include "platform/dialog/win32/layout.h"
#include "tests/common/testenv.h"
#include "tools/aqrender/pngfile.h"

// The platform's vocabulary before the system's headers; after them a bare
// name is the system's (this file is built as the platform's own code).
#include "platform/base/windows/win32.h"

#include "platform/base/windows/utf16.h"

// The layer's calls, not commctrl's macros of the same names.
#undef TabCtrl_InsertItem
#undef TabCtrl_GetCurSel
#undef TabCtrl_SetCurSel

// The product's templates (source/settingsdialogs.h, shell/displaysettingsdialog.h;
// their headers speak the platform's vocabulary unqualified).
void registerSettingsDialogs();
void registerDisplaySettingsDialogs();
inline constexpr int kWaterDialog = 146;
inline constexpr int kSettingsMenu = 147;
inline constexpr int kStandaloneDialog = 148;
inline constexpr int kGreetingDialog = 149;
inline constexpr int kImageListDialog = 185;
inline constexpr int kDisplaySettingsMulti = 201;

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;
using platform::IDC_STATIC;
namespace CS = ControlStyle;

namespace {

::HWND sys(platform::HWND window) { return reinterpret_cast<::HWND>(platform::handleValue(window)); }

// ---- a dialog driven step by step --------------------------------------------------

struct Seen {
  UINT message;
  platform::WPARAM wParam;
  platform::LPARAM lParam;
  // WM_NOTIFY's header, copied while it lives.
  platform::HWND notifyFrom{};
  platform::UINT_PTR notifyId = 0;
  UINT notifyCode = 0;
};

using Step = std::function<void(platform::HWND)>;

// What the procedure of the test's dialog does: `init` at WM_INITDIALOG,
// then one step per tick of its timer; OK runs `save` and ends with 1,
// Cancel ends with 0.  Every message it hears is kept.
struct Script {
  Step init;
  std::deque<Step> steps;
  Step save;
  std::function<void(platform::HWND, const Seen&)> heard;
  std::vector<Seen> seen;
  int idleTicks = 0;
  bool busy = false;
};
Script* script = nullptr;
constexpr UINT_PTR kStepTimer = 77;

platform::INT_PTR scriptProc(platform::HWND dialog, UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  Seen s{message, wParam, lParam};
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
    s.notifyFrom = header->hwndFrom;
    s.notifyId = header->idFrom;
    s.notifyCode = header->code;
  }
  if (message != WM_TIMER || wParam != kStepTimer) script->seen.push_back(s);
  if (script->heard) script->heard(dialog, s);
  switch (message) {
    case WM_INITDIALOG:
      if (script->init) script->init(dialog);
      platform::setDialogTimer(dialog, kStepTimer, 60);
      return TRUE;
    case WM_TIMER:
      if (wParam != kStepTimer) return TRUE;
      if (script->busy) return TRUE;  // a step's own modal loop is running
      if (!script->steps.empty()) {
        Step step = std::move(script->steps.front());
        script->steps.pop_front();
        script->busy = true;
        step(dialog);
        script->busy = false;
      } else if (++script->idleTicks > 100) {
        ADD_FAILURE() << "the dialog did not end";
        platform::EndDialog(dialog, -7);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        if (script->save) script->save(dialog);
        platform::EndDialog(dialog, 1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        platform::EndDialog(dialog, 0);
      }
      return TRUE;
    default: return FALSE;
  }
}

platform::INT_PTR run(const DialogTemplate& t, Script& s) {
  script = &s;
  const platform::INT_PTR result = platform::DialogBoxIndirectParamA({}, t, {}, scriptProc, 0);
  script = nullptr;
  return result;
}

::HWND item(platform::HWND dialog, int id) { return ::GetDlgItem(sys(dialog), id); }

// A key pressed in the dialog: to the control with the focus, as the
// keyboard would send it.  Without a window manager the dialog is made the
// active window first.
void pressKey(platform::HWND dialog, UINT key) {
  ::SetForegroundWindow(sys(dialog));
  ::HWND target = ::GetFocus();
  if (!target || (target != sys(dialog) && !::IsChild(sys(dialog), target))) target = sys(dialog);
  ::PostMessageW(target, WM_KEYDOWN, key, 1);
  ::PostMessageW(target, WM_KEYUP, key, static_cast<::LPARAM>(0xC0000001u));
}

void focus(platform::HWND dialog, int id) {
  ::SetForegroundWindow(sys(dialog));
  ::SendMessageW(sys(dialog), WM_NEXTDLGCTL, reinterpret_cast<::WPARAM>(item(dialog, id)), TRUE);
}

// A click on a button, as the mouse gives it.
void click(platform::HWND dialog, int id) { ::PostMessageW(item(dialog, id), BM_CLICK, 0, 0); }

int commandsFrom(const Script& s, int id, WORD notification) {
  int n = 0;
  for (const Seen& seen : s.seen)
    if (seen.message == WM_COMMAND && LOWORD(seen.wParam) == id && HIWORD(seen.wParam) == notification &&
        seen.lParam == 0)
      ++n;
  return n;
}

// Each test has the display to itself: its dialogs take the keyboard focus
// and its screenshots read the screen.
class Win32Dialogs : public ::testing::Test {
 protected:
  testenv::DisplayLock displayLock_;
  void SetUp() override {
    platform::setDialogHost(nullptr);
    ASSERT_NE(platform::ensureDialogHost(), nullptr);
  }
  void TearDown() override { platform::setDialogHost(nullptr); }
};

// ---- OK saves, Cancel keeps ----------------------------------------------------------

constexpr int kCheck = 10, kEdit = 11, kOther = 12;

DialogTemplate settingsTemplate() {
  DialogTemplate t;
  t.caption = "Settings";
  t.width = 180;
  t.height = 80;
  t.controls = {
      {kCheck, ControlKind::checkBox, "Enable", 0, 0, "", 0},
      {IDC_STATIC, ControlKind::text, "Name", 0, CS::kLabelsNext | CS::kNoWrap, "", 0},
      {kEdit, ControlKind::edit, "", 0, CS::kSameRow, "", 0},
      {kOther, ControlKind::pushButton, "Other", 0, 0, "", 0},
      {IDOK, ControlKind::pushButton, "OK", 0, CS::kButtonRow | CS::kDefaultButton, "", 0},
      {IDCANCEL, ControlKind::pushButton, "Cancel", 0, CS::kButtonRow, "", 0},
  };
  return t;
}

TEST_F(Win32Dialogs, OkSavesAndCancelKeepsWhicheverWayTheUserEnds) {
  struct Case {
    const char* how;
    std::function<void(platform::HWND)> end;
    platform::INT_PTR result;
    bool saved;
  };
  const Case cases[] = {
      {"Enter (the default button)", [](platform::HWND d) { pressKey(d, VK_RETURN); }, 1, true},
      {"a click on OK", [](platform::HWND d) { click(d, IDOK); }, 1, true},
      {"Escape", [](platform::HWND d) { pressKey(d, VK_ESCAPE); }, 0, false},
      {"a click on Cancel", [](platform::HWND d) { click(d, IDCANCEL); }, 0, false},
      {"the close button", [](platform::HWND d) { ::PostMessageW(sys(d), WM_CLOSE, 0, 0); }, 0, false},
  };
  const DialogTemplate t = settingsTemplate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    bool enabled = false;
    std::string name = "old";
    Script s;
    s.init = [&](platform::HWND d) {
      platform::CheckDlgButton(d, kCheck, enabled ? BST_CHECKED : BST_UNCHECKED);
      platform::SetDlgItemTextA(d, kEdit, name.c_str());
    };
    s.steps.push_back([](platform::HWND d) {
      // The user ticks the box and types a new name (UTF-8 both ways).
      click(d, kCheck);
      ::SetWindowTextW(item(d, kEdit), L"n\u00e9w");
    });
    s.steps.push_back([](platform::HWND d) {
      EXPECT_EQ(platform::IsDlgButtonChecked(d, kCheck), BST_CHECKED);
      EXPECT_EQ(platform::dialogItemText(d, kEdit), "n\xc3\xa9w");
      // Enter presses the default button whatever has the focus but a button.
      focus(d, kEdit);
    });
    s.steps.push_back(c.end);
    s.save = [&](platform::HWND d) {
      enabled = platform::IsDlgButtonChecked(d, kCheck) == BST_CHECKED;
      name = platform::dialogItemText(d, kEdit);
    };
    EXPECT_EQ(run(t, s), c.result);
    EXPECT_EQ(enabled, c.saved);
    EXPECT_EQ(name, c.saved ? "n\xc3\xa9w" : "old");
    // The check box's click came as the layer's BN_CLICKED, the dialog ended once.
    EXPECT_EQ(commandsFrom(s, kCheck, BN_CLICKED), 1);
    EXPECT_EQ(commandsFrom(s, kOther, BN_CLICKED), 0);
    EXPECT_FALSE(s.seen.empty());
    EXPECT_EQ(s.seen.back().message, static_cast<UINT>(WM_DESTROY));
  }
}

// ---- lists, trackbars, drop-downs --------------------------------------------------------

constexpr int kList = 20, kTrack = 21, kCombo = 22;

DialogTemplate controlsTemplate() {
  DialogTemplate t;
  t.caption = "Controls";
  t.width = 200;
  t.height = 160;
  t.controls = {
      {kList, ControlKind::listBox, "", 0, 0, "Rows", 0},
      {IDC_STATIC, ControlKind::text, "Slow", 0, CS::kNoWrap, "", 0},
      {kTrack, ControlKind::trackbar, "", 0, CS::kSameRow, "", 0},
      {IDC_STATIC, ControlKind::text, "Fast", 0, CS::kSameRow | CS::kNoWrap, "", 0},
      {IDC_STATIC, ControlKind::text, "Mode", 0, CS::kLabelsNext | CS::kNoWrap, "", 0},
      {kCombo, ControlKind::dropDownList, "", 0, CS::kSameRow, "", 0},
      {IDOK, ControlKind::pushButton, "OK", 0, CS::kButtonRow | CS::kDefaultButton, "", 0},
  };
  return t;
}

std::vector<std::string> rows(platform::HWND d) {
  std::vector<std::string> out;
  for (int i = 0; i < platform::ListBox_GetCount(d, kList); ++i) out.push_back(platform::ListBox_GetText(d, kList, i));
  return out;
}

TEST_F(Win32Dialogs, AListBoxsSelectionMovesWithItsRows) {
  Script s;
  s.steps.push_back([](platform::HWND d) {
    for (const char* r : {"a", "b", "c", "d"}) platform::ListBox_AddString(d, kList, r);
    platform::ListBox_SetSel(d, kList, TRUE, 1);
    platform::ListBox_SetSel(d, kList, TRUE, 3);
    EXPECT_EQ(platform::ListBox_GetSelItems(d, kList, 10), (std::vector<int>{1, 3}));
    // A row inserted above: the chosen rows are still "b" and "d".
    EXPECT_EQ(platform::ListBox_InsertString(d, kList, 0, "top"), 0);
    EXPECT_EQ(platform::ListBox_GetSelItems(d, kList, 10), (std::vector<int>{2, 4}));
    // Deleted above: they move up; the answer is the rows left.
    EXPECT_EQ(platform::ListBox_DeleteString(d, kList, 1), 4);
    EXPECT_EQ(rows(d), (std::vector<std::string>{"top", "b", "c", "d"}));
    EXPECT_EQ(platform::ListBox_GetSelItems(d, kList, 10), (std::vector<int>{1, 3}));
    // A row's text changed in place keeps its selection and the others'.
    EXPECT_TRUE(platform::setListItemText(d, kList, 1, "B \xe2\x86\x92"));
    EXPECT_EQ(platform::ListBox_GetText(d, kList, 1), "B \xe2\x86\x92");
    EXPECT_EQ(platform::ListBox_GetSelItems(d, kList, 10), (std::vector<int>{1, 3}));
    EXPECT_EQ(platform::ListBox_GetSelItems(d, kList, 1), (std::vector<int>{1}));
    // Out of range: refused, nothing changes.
    EXPECT_EQ(platform::ListBox_DeleteString(d, kList, 9), LB_ERR);
    EXPECT_EQ(platform::ListBox_InsertString(d, kList, 9, "x"), LB_ERR);
    EXPECT_EQ(platform::ListBox_GetText(d, kList, 9), "");
    EXPECT_EQ(platform::ListBox_GetCount(d, kList), 4);
    platform::ListBox_SetSel(d, kList, FALSE, -1);
    EXPECT_TRUE(platform::ListBox_GetSelItems(d, kList, 10).empty());
    platform::ListBox_SetSel(d, kList, TRUE, -1);
    EXPECT_EQ(platform::ListBox_GetSelItems(d, kList, 10), (std::vector<int>{0, 1, 2, 3}));
    platform::ListBox_ResetContent(d, kList);
    EXPECT_EQ(platform::ListBox_GetCount(d, kList), 0);
    platform::EndDialog(d, 5);
  });
  EXPECT_EQ(run(controlsTemplate(), s), 5);
}

TEST_F(Win32Dialogs, ATrackbarKeepsItsRangeAndTellsTheProcedureWhereTheUserMovedIt) {
  Script s;
  s.init = [](platform::HWND d) {
    platform::setTrackbarRange(d, kTrack, TRUE, 60, 160);
    platform::setTrackbarPosition(d, kTrack, 120);
    platform::setTrackbarPageSize(d, kTrack, 10);
    platform::setTrackbarLineSize(d, kTrack, 1);
    platform::setTrackbarTickFrequency(d, kTrack, 10);
  };
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::trackbarPosition(d, kTrack), 120);
    EXPECT_EQ(::SendMessageW(item(d, kTrack), TBM_GETRANGEMIN, 0, 0), 60);
    EXPECT_EQ(::SendMessageW(item(d, kTrack), TBM_GETRANGEMAX, 0, 0), 160);
    focus(d, kTrack);
    pressKey(d, VK_RIGHT);  // one line
  });
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::trackbarPosition(d, kTrack), 121);
    pressKey(d, VK_NEXT);  // one page
  });
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::trackbarPosition(d, kTrack), 131);
    // Past the end: the position stays in the range.
    platform::setTrackbarPosition(d, kTrack, 500);
    EXPECT_EQ(platform::trackbarPosition(d, kTrack), 160);
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(controlsTemplate(), s), 1);
  // The moves reached the procedure in the layer's form: TB_THUMBTRACK, the
  // position, the trackbar's id in lParam.
  std::vector<int> positions;
  for (const Seen& seen : s.seen)
    if (seen.message == WM_HSCROLL) {
      EXPECT_EQ(LOWORD(seen.wParam), TB_THUMBTRACK);
      EXPECT_EQ(seen.lParam, kTrack);
      positions.push_back(HIWORD(seen.wParam));
    }
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), 121);
  EXPECT_EQ(positions.back(), 131);
}

TEST_F(Win32Dialogs, ADropDownKeepsItsItemDataAndReportsTheUsersChoice) {
  Script s;
  s.init = [](platform::HWND d) {
    for (const char* text : {"one", "two", "three"}) {
      const int at = platform::ComboBox_AddString(d, kCombo, text);
      platform::ComboBox_SetItemData(d, kCombo, at, 100 + at);
    }
    platform::ComboBox_SetCurSel(d, kCombo, 0);
  };
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::ComboBox_GetCount(d, kCombo), 3);
    EXPECT_EQ(platform::ComboBox_GetItemData(d, kCombo, 2), 102);
    EXPECT_FALSE(platform::ComboBox_SetItemData(d, kCombo, 3, 1));
    focus(d, kCombo);
    pressKey(d, VK_DOWN);
  });
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::ComboBox_GetCurSel(d, kCombo), 1);
    EXPECT_EQ(platform::ComboBox_GetItemData(d, kCombo, platform::ComboBox_GetCurSel(d, kCombo)), 101);
    EXPECT_TRUE(platform::ComboBox_SetCurSel(d, kCombo, -1));
    EXPECT_EQ(platform::ComboBox_GetCurSel(d, kCombo), CB_ERR);
    platform::ComboBox_ResetContent(d, kCombo);
    EXPECT_EQ(platform::ComboBox_GetCount(d, kCombo), 0);
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(controlsTemplate(), s), 1);
  EXPECT_EQ(commandsFrom(s, kCombo, CBN_SELCHANGE), 1);
}

// ---- check boxes, radio buttons, tabs -------------------------------------------------------

constexpr int kGroupA = -30, kGroupB = -31, kA1 = 31, kA2 = 32, kA3 = 33, kB1 = 34, kB2 = 35;
constexpr int kTab = 40, kPageOne = 41, kPageTwo = 42;

TEST_F(Win32Dialogs, RadioButtonsFormAGroupPerContainer) {
  DialogTemplate t;
  t.caption = "Radio";
  t.controls = {
      {kGroupA, ControlKind::group, "First", 0, 0, "", 0},
      {kA1, ControlKind::radioButton, "A1", kGroupA, 0, "", 0},
      {kA2, ControlKind::radioButton, "A2", kGroupA, 0, "", 0},
      {kA3, ControlKind::radioButton, "A3", kGroupA, 0, "", 0},
      {kGroupB, ControlKind::group, "Second", 0, 0, "", 0},
      {kB1, ControlKind::radioButton, "B1", kGroupB, 0, "", 0},
      {kB2, ControlKind::radioButton, "B2", kGroupB, 0, "", 0},
      {IDOK, ControlKind::pushButton, "OK", 0, CS::kButtonRow, "", 0},
  };
  Script s;
  s.init = [](platform::HWND d) {
    platform::CheckRadioButton(d, kA1, kA3, kA1);
    platform::CheckRadioButton(d, kB1, kB2, kB2);
  };
  s.steps.push_back([](platform::HWND d) { click(d, kA3); });
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::IsDlgButtonChecked(d, kA1), BST_UNCHECKED);
    EXPECT_EQ(platform::IsDlgButtonChecked(d, kA3), BST_CHECKED);
    // The other container's set is untouched.
    EXPECT_EQ(platform::IsDlgButtonChecked(d, kB2), BST_CHECKED);
    click(d, kB1);
  });
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::IsDlgButtonChecked(d, kB1), BST_CHECKED);
    EXPECT_EQ(platform::IsDlgButtonChecked(d, kB2), BST_UNCHECKED);
    EXPECT_EQ(platform::IsDlgButtonChecked(d, kA3), BST_CHECKED);
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(t, s), 1);
  EXPECT_EQ(commandsFrom(s, kA3, BN_CLICKED), 1);
  EXPECT_EQ(commandsFrom(s, kB1, BN_CLICKED), 1);
}

TEST_F(Win32Dialogs, ATabSwitchTellsTheProcedureWhichShowsThatTabsControls) {
  DialogTemplate t;
  t.caption = "Tabs";
  t.width = 160;
  t.controls = {
      {kTab, ControlKind::tab, "", 0, 0, "Pages", 0},
      {kPageOne, ControlKind::checkBox, "On page one", kTab, 0, "", 0},
      {kPageTwo, ControlKind::checkBox, "On page two", kTab, 0, "", 0},
      {IDOK, ControlKind::pushButton, "OK", 0, CS::kButtonRow, "", 0},
  };
  Script s;
  s.init = [](platform::HWND d) {
    EXPECT_EQ(platform::TabCtrl_InsertItem(d, kTab, 0, "One"), 0);
    EXPECT_EQ(platform::TabCtrl_InsertItem(d, kTab, 1, "Two"), 1);
    platform::TabCtrl_SetCurSel(d, kTab, 0);
    platform::showDialogItem(d, kPageTwo, FALSE);
  };
  s.heard = [](platform::HWND d, const Seen& seen) {
    if (seen.message != WM_NOTIFY || seen.notifyCode != TCN_SELCHANGE) return;
    const int page = platform::TabCtrl_GetCurSel(d, kTab);
    platform::showDialogItem(d, kPageOne, page == 0);
    platform::showDialogItem(d, kPageTwo, page == 1);
  };
  s.steps.push_back([](platform::HWND d) {
    EXPECT_TRUE(platform::isDialogItemVisible(d, kPageOne));
    EXPECT_FALSE(platform::isDialogItemVisible(d, kPageTwo));
    focus(d, kTab);
    pressKey(d, VK_RIGHT);
  });
  s.steps.push_back([](platform::HWND d) {
    EXPECT_EQ(platform::TabCtrl_GetCurSel(d, kTab), 1);
    EXPECT_FALSE(platform::isDialogItemVisible(d, kPageOne));
    EXPECT_TRUE(platform::isDialogItemVisible(d, kPageTwo));
    EXPECT_TRUE(::IsWindowVisible(item(d, kPageTwo)));
    // The page's control lies on the tab's page, below its row of tabs.
    ::RECT tab{}, control{}, header{};
    ::GetWindowRect(item(d, kTab), &tab);
    ::GetWindowRect(item(d, kPageTwo), &control);
    ::SendMessageW(item(d, kTab), TCM_GETITEMRECT, 0, reinterpret_cast<::LPARAM>(&header));
    ::MapWindowPoints(item(d, kTab), nullptr, reinterpret_cast<::POINT*>(&header), 2);
    EXPECT_GE(control.top, header.bottom);
    EXPECT_LE(control.bottom, tab.bottom);
    EXPECT_FALSE(platform::TabCtrl_SetCurSel(d, kTab, 2));
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(t, s), 1);
  int notices = 0;
  for (const Seen& seen : s.seen)
    if (seen.message == WM_NOTIFY) {
      ++notices;
      EXPECT_EQ(seen.notifyCode, static_cast<UINT>(TCN_SELCHANGE));
      EXPECT_EQ(seen.notifyId, static_cast<platform::UINT_PTR>(kTab));
      EXPECT_EQ(seen.wParam, static_cast<platform::WPARAM>(kTab));
    }
  EXPECT_EQ(notices, 1);
}

// ---- timers, posted messages, user data, owner drawing --------------------------------------

TEST_F(Win32Dialogs, PostsFromAnotherThreadTimersAndUserDataReachTheProcedure) {
  DialogTemplate t = settingsTemplate();
  std::thread worker;
  const std::thread::id dialogThread = std::this_thread::get_id();
  std::thread::id heardOn;
  int ticks = 0;
  Script s;
  s.heard = [&](platform::HWND d, const Seen& seen) {
    if (seen.message == WM_APP + 5) {
      heardOn = std::this_thread::get_id();
      EXPECT_EQ(seen.wParam, 7u);
      EXPECT_EQ(seen.lParam, 9);
      platform::EndDialog(d, 3);
    }
    if (seen.message == WM_TIMER && seen.wParam == 5) {
      if (++ticks == 2) {
        EXPECT_TRUE(platform::killDialogTimer(d, 5));
      }
    }
  };
  s.init = [](platform::HWND d) {
    EXPECT_EQ(platform::setDialogUserData(d, 1234), 0);
    EXPECT_EQ(platform::dialogUserData(d), 1234);
    EXPECT_EQ(platform::setDialogTimer(d, 5, 20), 5u);
  };
  s.steps.push_back([](platform::HWND) {});
  s.steps.push_back([](platform::HWND) {});
  s.steps.push_back([](platform::HWND) {});
  s.steps.push_back([&](platform::HWND d) {
    EXPECT_EQ(ticks, 2);  // killed: no more ticks
    EXPECT_EQ(platform::dialogUserData(d), 1234);
    worker = std::thread([d] { platform::postDialogMessage(d, WM_APP + 5, 7, 9); });
  });
  EXPECT_EQ(run(t, s), 3);
  worker.join();
  EXPECT_EQ(heardOn, dialogThread);
  EXPECT_FALSE(platform::killDialogTimer(platform::HWND{}, 5));
}

// The screen's pixels in the rectangle (screen coordinates), 0x00RRGGBB.
std::vector<uint32_t> capture(const ::RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> pixels;
  if (w <= 0 || h <= 0) return pixels;
  ::HDC screen = ::GetDC(nullptr);
  ::HDC memory = ::CreateCompatibleDC(screen);
  ::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ::HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::HGDIOBJ old = ::SelectObject(memory, dib);
  ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ::GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  pixels.assign(p, p + static_cast<size_t>(w) * h);
  for (uint32_t& px : pixels) px &= 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(dib);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

::RECT clientOnScreen(::HWND window) {
  ::RECT r{};
  ::GetClientRect(window, &r);
  ::MapWindowPoints(window, nullptr, reinterpret_cast<::POINT*>(&r), 2);
  return r;
}

void paintNow(platform::HWND d) {
  ::RedrawWindow(sys(d), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ::GdiFlush();
}

TEST_F(Win32Dialogs, AnOwnerDrawnButtonIsPaintedThroughTheLayersFill) {
  constexpr int kColour = 50;
  DialogTemplate t;
  t.caption = "Colour";
  t.controls = {
      {IDC_STATIC, ControlKind::text, "Colour", 0, CS::kNoWrap, "", 0},
      {kColour, ControlKind::colorButton, "", 0, CS::kSameRow, "Colour", 0},
      {IDOK, ControlKind::pushButton, "OK", 0, CS::kButtonRow, "", 0},
  };
  int draws = 0;
  Script s;
  s.heard = [&](platform::HWND d, const Seen& seen) {
    if (seen.message != WM_DRAWITEM) return;
    const auto* drawn = reinterpret_cast<const platform::DRAWITEMSTRUCT*>(seen.lParam);
    EXPECT_EQ(drawn->CtlID, static_cast<UINT>(kColour));
    EXPECT_EQ(drawn->hwndItem, d);
    EXPECT_GT(drawn->rcItem.right, drawn->rcItem.left);
    EXPECT_TRUE(platform::fillSolidRect(drawn->hDC, &drawn->rcItem, RGB(200, 40, 30)));
    ++draws;
  };
  std::vector<uint32_t> pixels;
  s.steps.push_back([](platform::HWND d) { paintNow(d); });
  s.steps.push_back([&](platform::HWND d) {
    ::RECT r{};
    ::GetWindowRect(item(d, kColour), &r);
    pixels = capture(r);
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(t, s), 1);
  EXPECT_GE(draws, 1);
  ASSERT_FALSE(pixels.empty());
  const size_t red = std::count(pixels.begin(), pixels.end(), 0xC8281Eu);
  EXPECT_GT(red, pixels.size() * 9 / 10) << "of " << pixels.size() << " pixels";
}

// ---- the product's dialogs: layout and screenshots -------------------------------------------

struct Placed {
  const DialogControl* def;
  ::RECT rect;  // client coordinates of the dialog
};

bool inside(const ::RECT& inner, const ::RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
bool overlap(const ::RECT& a, const ::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
std::string describe(const Placed& p) {
  char text[160];
  std::snprintf(text, sizeof text, "control %d \"%s\" at (%ld,%ld)-(%ld,%ld)", p.def->id, p.def->text.c_str(),
                static_cast<long>(p.rect.left), static_cast<long>(p.rect.top), static_cast<long>(p.rect.right),
                static_cast<long>(p.rect.bottom));
  return text;
}

// The visible controls of an open dialog, as placed on the screen.
std::vector<Placed> placedControls(platform::HWND d, const DialogTemplate& t) {
  std::vector<Placed> out;
  for (const DialogControl& c : t.controls) {
    if (c.id == IDC_STATIC || c.style & CS::kHidden) continue;
    ::HWND w = item(d, c.id);
    EXPECT_NE(w, nullptr) << "control " << c.id;
    if (!w || !::IsWindowVisible(w)) continue;
    ::RECT r{};
    ::GetWindowRect(w, &r);
    ::MapWindowPoints(nullptr, sys(d), reinterpret_cast<::POINT*>(&r), 2);
    out.push_back({&c, r});
  }
  return out;
}

// Layout rules every dialog keeps: the controls lie in the client area, no
// two overlap unless one is the frame or tab that holds the other, a label
// stands left of or above its control, the buttons of the bottom row are
// at the bottom right.
void checkLayout(platform::HWND d, const DialogTemplate& t) {
  ::RECT client{};
  ::GetClientRect(sys(d), &client);
  // The template's size is the least the dialog has.
  ::RECT least{0, 0, t.width, t.height};
  ::MapDialogRect(sys(d), &least);
  EXPECT_GE(client.right, least.right);
  EXPECT_GE(client.bottom, least.bottom);

  const std::vector<Placed> placed = placedControls(d, t);
  auto holds = [&](const Placed& outer, const Placed& inner) {
    if (outer.def->kind != ControlKind::group && outer.def->kind != ControlKind::tab) return false;
    for (const DialogControl* c = inner.def; c && c->group != 0; c = t.find(c->group))
      if (c->group == outer.def->id) return inside(inner.rect, outer.rect);
    return false;
  };
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_TRUE(inside(placed[i].rect, client)) << describe(placed[i]);
    EXPECT_GT(placed[i].rect.right - placed[i].rect.left, 0) << describe(placed[i]);
    for (size_t j = i + 1; j < placed.size(); ++j) {
      if (!overlap(placed[i].rect, placed[j].rect)) continue;
      EXPECT_TRUE(holds(placed[i], placed[j]) || holds(placed[j], placed[i]))
          << describe(placed[i]) << " overlaps " << describe(placed[j]);
    }
  }
  // Labels: the text marked as one names the next control that takes input.
  for (size_t i = 0; i < t.controls.size(); ++i) {
    const DialogControl& label = t.controls[i];
    if (label.kind != ControlKind::text || !(label.style & CS::kLabelsNext) || (label.style & CS::kHidden)) continue;
    for (size_t j = i + 1; j < t.controls.size(); ++j) {
      const DialogControl& c = t.controls[j];
      if (!platform::win::isInputKind(c.kind) || (c.style & CS::kHidden)) continue;
      ::HWND labelWindow = nullptr;
      // Labels without an id of their own: find the static by its text.
      for (::HWND w = ::GetWindow(sys(d), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        wchar_t text[256] = {};
        ::GetWindowTextW(w, text, 256);
        if (platform::win::narrow(text) == label.text) labelWindow = w;
      }
      ASSERT_NE(labelWindow, nullptr) << label.text;
      ::RECT lr{}, cr{};
      ::GetWindowRect(labelWindow, &lr);
      ::GetWindowRect(item(d, c.id), &cr);
      const bool leftOf = lr.right <= cr.left && lr.bottom > cr.top && lr.top < cr.bottom;
      const bool above = lr.bottom <= cr.top;
      EXPECT_TRUE(leftOf || above) << "label \"" << label.text << "\" of control " << c.id;
      break;
    }
  }
  // The bottom row: its buttons at the bottom, in order, the last at the right.
  const Placed* previous = nullptr;
  int lowest = 0;
  for (const Placed& p : placed) {
    if (!(p.def->style & CS::kButtonRow)) {
      lowest = std::max<int>(lowest, p.rect.bottom);
      continue;
    }
    if (previous) {
      EXPECT_LT(previous->rect.right, p.rect.left) << describe(p);
    }
    previous = &p;
  }
  if (previous) {
    EXPECT_GE(previous->rect.right, client.right - client.right / 10) << describe(*previous);
    for (const Placed& p : placed)
      if (p.def->style & CS::kButtonRow) {
        EXPECT_GE(p.rect.top, lowest) << describe(p);
      }
  }
}

std::string screenshotPath(const std::string& name) {
  const std::string dir = LM_SCREENSHOT_DIR;
  ::CreateDirectoryW(platform::win::wide(dir.substr(0, dir.rfind('/'))).c_str(), nullptr);
  ::CreateDirectoryW(platform::win::wide(dir).c_str(), nullptr);
  // A run on a scaled display keeps its pictures beside the usual ones.
  const char* suffix = std::getenv("LM_SCREENSHOT_SUFFIX");
  return dir + "/" + name + (suffix ? suffix : "") + ".png";
}

void screenshot(platform::HWND d, const std::string& name) {
  const ::RECT r = clientOnScreen(sys(d));
  const std::vector<uint32_t> pixels = capture(r);
  ASSERT_FALSE(pixels.empty());
  EXPECT_TRUE(writePng(screenshotPath(name), pixels, r.right - r.left, r.bottom - r.top));
  // Something was drawn: not one colour all over.
  const size_t same = std::count(pixels.begin(), pixels.end(), pixels.front());
  EXPECT_LT(same, pixels.size()) << name;
}

// Content like the product's procedures give their dialogs, so that the
// screenshots show them at work.
void fillLikeTheProduct(platform::HWND d, const DialogTemplate& t) {
  int track = 0;
  for (const DialogControl& c : t.controls) {
    switch (c.kind) {
      case ControlKind::trackbar:
        platform::setTrackbarRange(d, c.id, TRUE, 1, 100);
        platform::setTrackbarTickFrequency(d, c.id, 10);
        platform::setTrackbarPosition(d, c.id, 26 + 30 * track++);
        break;
      case ControlKind::listBox:
        for (int i = 1; i <= 12; ++i) {
          char row[96];
          std::snprintf(row, sizeof row, "%3d  C:\\Users\\Public\\Pictures\\Lake %d.jpg", i, i);
          platform::ListBox_AddString(d, c.id, row);
        }
        platform::ListBox_SetSel(d, c.id, TRUE, 2);
        break;
      case ControlKind::dropDownList:
        platform::ComboBox_AddString(d, c.id, "Play all files in order");
        platform::ComboBox_AddString(d, c.id, "1024 by 768, 32 bit color");
        platform::ComboBox_SetCurSel(d, c.id, 0);
        break;
      case ControlKind::tab:
        platform::TabCtrl_InsertItem(d, c.id, 0, "Monitor 1");
        platform::TabCtrl_InsertItem(d, c.id, 1, "Monitor 2");
        break;
      case ControlKind::progress:
        platform::setProgressRange(d, c.id, 0, 100);
        platform::setProgressPosition(d, c.id, 40);
        break;
      case ControlKind::edit:
        if (c.style & CS::kDigitsOnly) platform::SetDlgItemTextA(d, c.id, "20");
        break;
      case ControlKind::checkBox: platform::CheckDlgButton(d, c.id, BST_CHECKED); break;
      case ControlKind::radioButton: platform::CheckDlgButton(d, c.id, BST_CHECKED); break;
      case ControlKind::text:
        if (c.id != IDC_STATIC && c.text.empty() && !(c.style & CS::kHidden))
          platform::SetDlgItemTextA(d, c.id, "Wine Direct3D adapter, 1024 by 768");
        break;
      default: break;
    }
  }
}

class ProductDialogs : public Win32Dialogs, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(ProductDialogs, AreLaidOutTidilyAndShownInTheirFont) {
  registerSettingsDialogs();
  registerDisplaySettingsDialogs();
  const auto [id, name] = GetParam();
  const DialogTemplate* t = platform::findDialogTemplate(id);
  ASSERT_NE(t, nullptr) << id;
  int colourDraws = 0;
  Script s;
  s.init = [&](platform::HWND d) { fillLikeTheProduct(d, *t); };
  s.heard = [&](platform::HWND, const Seen& seen) {
    if (seen.message != WM_DRAWITEM) return;
    const auto* drawn = reinterpret_cast<const platform::DRAWITEMSTRUCT*>(seen.lParam);
    platform::fillSolidRect(drawn->hDC, &drawn->rcItem, drawn->CtlID % 2 ? RGB(40, 90, 200) : RGB(250, 250, 250));
    ++colourDraws;
  };
  s.steps.push_back([](platform::HWND d) { paintNow(d); });
  s.steps.push_back([](platform::HWND) {});
  s.steps.push_back([&](platform::HWND d) {
    checkLayout(d, *t);
    // The font the template asks for, else the system's dialog font.
    const auto font = reinterpret_cast<::HFONT>(::SendMessageW(sys(d), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    ::LOGFONTW logFont{};
    ::GetObjectW(font, sizeof logFont, &logFont);
    if (!t->font.empty()) {
      EXPECT_EQ(platform::win::narrow(logFont.lfFaceName), t->font);
    }
    screenshot(d, name);
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(*t, s), 1);
  const bool hasColourButton = std::any_of(t->controls.begin(), t->controls.end(),
                                           [](const DialogControl& c) { return c.kind == ControlKind::colorButton; });
  if (hasColourButton) {
    EXPECT_GT(colourDraws, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Win32, ProductDialogs,
                         ::testing::Values(std::make_pair(kSettingsMenu, "settings-menu"),
                                           std::make_pair(kWaterDialog, "water-surface-settings"),
                                           std::make_pair(kImageListDialog, "image-list"),
                                           std::make_pair(kStandaloneDialog, "standalone-builder"),
                                           std::make_pair(kGreetingDialog, "greeting"),
                                           std::make_pair(kDisplaySettingsMulti, "display-settings-monitors")),
                         [](const auto& p) {
                           std::string n = p.param.second;
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

// The settings menu's big icon is the product's (icon 3011 of the saver's
// resources, which this test program carries too), not the system's: drawn
// as the title bar draws it, it shows the water's blue.  The drawing is kept
// beside the screenshots.
TEST_F(Win32Dialogs, TheSettingsMenuShowsTheProductsIcon) {
  registerSettingsDialogs();
  const DialogTemplate* t = platform::findDialogTemplate(kSettingsMenu);
  ASSERT_NE(t, nullptr);
  Script s;
  s.steps.push_back([&](platform::HWND d) {
    EXPECT_TRUE(platform::setDialogIcon(d, platform::LoadIconA({}, 3011)));
    const auto big = reinterpret_cast<::HICON>(::SendMessageW(sys(d), WM_GETICON, ICON_BIG, 0));
    const auto little = reinterpret_cast<::HICON>(::SendMessageW(sys(d), WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */)) << "the system's icon";
    EXPECT_NE(little, nullptr) << "no small icon for the title bar";
    constexpr int kSize = 32;
    ::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kSize;
    info.bmiHeader.biHeight = -kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    ::HDC dc = ::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    ::HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ::HGDIOBJ old = ::SelectObject(dc, bitmap);
    std::fill_n(static_cast<uint32_t*>(bits), kSize * kSize, 0x808080u);
    EXPECT_TRUE(::DrawIconEx(dc, 0, 0, big, kSize, kSize, 0, nullptr, DI_NORMAL));
    ::GdiFlush();
    const std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + kSize * kSize);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    EXPECT_TRUE(writePng(screenshotPath("settings-menu-icon"), pixels, kSize, kSize));
    const auto blue = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
      return static_cast<int>(p & 0xFF) > static_cast<int>(p >> 16 & 0xFF) + 60;
    });
    EXPECT_GT(blue, 200) << "the icon drawn shows little of the water's blue";
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(*t, s), 1);
}

// A dialog held to its template's height with nothing that grows (the
// settings menu: 210 units for two frames of buttons) spaces its rows over
// that height: no band of nothing above its row of buttons, the buttons of
// a frame evenly apart.
TEST_F(Win32Dialogs, ADialogTallerThanItsControlsSpacesThemDownToItsButtons) {
  registerSettingsDialogs();
  const DialogTemplate* t = platform::findDialogTemplate(kSettingsMenu);
  ASSERT_NE(t, nullptr);
  Script s;
  s.steps.push_back([](platform::HWND d) { paintNow(d); });
  s.steps.push_back([&](platform::HWND d) {
    checkLayout(d, *t);
    ::RECT margin{0, 0, 0, 2 * 7};
    ::MapDialogRect(sys(d), &margin);
    int contentBottom = 0, buttonsTop = 1 << 30;
    std::map<int, std::vector<::RECT>> framed;  // frame id -> its buttons, top down
    for (const Placed& p : placedControls(d, *t)) {
      if (p.def->style & CS::kButtonRow) {
        buttonsTop = std::min<int>(buttonsTop, p.rect.top);
        continue;
      }
      contentBottom = std::max<int>(contentBottom, p.rect.bottom);
      if (p.def->kind == ControlKind::pushButton) framed[p.def->group].push_back(p.rect);
    }
    EXPECT_LE(buttonsTop - contentBottom, margin.bottom)
        << "the content ends at " << contentBottom << ", the buttons start at " << buttonsTop;
    for (auto& [frame, buttons] : framed) {
      std::sort(buttons.begin(), buttons.end(), [](const ::RECT& a, const ::RECT& b) { return a.top < b.top; });
      for (size_t i = 2; i < buttons.size(); ++i) {
        EXPECT_NEAR(buttons[i].top - buttons[i - 1].bottom, buttons[1].top - buttons[0].bottom, 2)
            << "frame " << frame << ", button " << i;
      }
    }
    screenshot(d, "settings-menu-spaced");
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(*t, s), 1);
}

// What a procedure gives its dialog after the layout shows whole: a longer
// text beside a button wraps to a second line, a drop-down widens to its
// longest item (the display settings' summary beside Help, the list
// dialogs' play modes).
TEST_F(Win32Dialogs, TextsAndItemsGivenAfterTheLayoutShowWhole) {
  constexpr int kSummary = 30, kHelp = 31, kDrop = 32;
  DialogTemplate t;
  t.caption = "Given later";
  t.width = 200;
  t.controls = {
      {kSummary, ControlKind::text, "", 0, 0, "", 0},
      {kHelp, ControlKind::pushButton, "&Help", 0, CS::kSameRow, "", 0},
      {kDrop, ControlKind::dropDownList, "", 0, 0, "Mode", 0},
      {IDOK, ControlKind::pushButton, "OK", 0, CS::kButtonRow | CS::kDefaultButton, "", 0},
  };
  const std::wstring sentence = L"The screen saver can use hardware 3D rendering on this monitor.";
  const std::wstring longest = L"Pick from all files randomly, folder by folder";
  auto extent = [](::HWND control, const std::wstring& text, ::RECT area, UINT flags) {
    ::HDC dc = ::GetDC(control);
    const ::HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<::HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, flags | DT_CALCRECT | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return area;
  };
  Script s;
  s.init = [&](platform::HWND d) {
    platform::SetDlgItemTextA(d, kSummary, platform::win::narrow(sentence).c_str());
    platform::ComboBox_AddString(d, kDrop, "Random");
    platform::ComboBox_AddString(d, kDrop, platform::win::narrow(longest).c_str());
    platform::ComboBox_SetCurSel(d, kDrop, 1);
  };
  s.steps.push_back([](platform::HWND d) { paintNow(d); });
  s.steps.push_back([&](platform::HWND d) {
    checkLayout(d, t);
    ::RECT text{};
    ::GetClientRect(item(d, kSummary), &text);
    const ::RECT needed = extent(item(d, kSummary), sentence, {0, 0, text.right, 0}, DT_WORDBREAK);
    EXPECT_LE(needed.bottom, text.bottom) << "the summary needs " << needed.bottom << " pixels, has " << text.bottom;
    ::RECT drop{};
    ::GetWindowRect(item(d, kDrop), &drop);
    const ::RECT widest = extent(::GetDlgItem(sys(d), kDrop), longest, {0, 0, 0, 0}, DT_SINGLELINE);
    EXPECT_GE(drop.right - drop.left, widest.right + ::GetSystemMetrics(SM_CXVSCROLL))
        << "the drop-down is narrower than its longest item";
    screenshot(d, "given-after-the-layout");
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(t, s), 1);
}

// ---- the common dialogs -------------------------------------------------------------------

// Answers the system dialog that `owner` comes to own once it shows, from
// another thread, as the user would.
class Answer {
 public:
  Answer(::HWND owner, std::function<void(::HWND)> act)
      : thread_([this, owner, act] {
          for (int i = 0; i < 400; ++i) {
            if (::HWND box = ownedBy(owner)) {
              ::Sleep(300);  // let it finish setting itself up
              found_ = true;
              act(box);
              return;
            }
            ::Sleep(50);
          }
        }) {}
  ~Answer() {
    if (thread_.joinable()) thread_.join();
  }
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  bool found() {
    if (thread_.joinable()) thread_.join();
    return found_;
  }

 private:
  struct Search {
    ::HWND owner;
    ::HWND found;
  };
  static ::BOOL CALLBACK visit(::HWND w, ::LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    wchar_t name[32] = {};
    ::GetClassNameW(w, name, 32);
    if (w != s->owner && ::GetWindow(w, GW_OWNER) == s->owner && ::IsWindowVisible(w) &&
        std::wstring(name) == L"#32770") {
      s->found = w;
      return FALSE;
    }
    return TRUE;
  }
  static ::HWND ownedBy(::HWND owner) {
    Search search{owner, nullptr};
    ::EnumThreadWindows(::GetWindowThreadProcessId(owner, nullptr), visit, reinterpret_cast<::LPARAM>(&search));
    return search.found;
  }

  std::atomic<bool> found_{false};
  std::thread thread_;
};

void press(::HWND box, int button) { ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

TEST_F(Win32Dialogs, AMessageBoxIsOwnedByTheDialogAndAnswersWithTheButtonChosen) {
  int answer = 0;
  ::HWND owner = nullptr, dialogWindow = nullptr;
  Script s;
  s.steps.push_back([&](platform::HWND d) {
    dialogWindow = sys(d);
    Answer user(sys(d), [](::HWND box) { press(box, IDNO); });
    answer = platform::showMessageBox(d, "Replace the file?", "Question", MB_YESNO | MB_ICONQUESTION);
    // Found among the windows the dialog owns.
    if (user.found()) owner = sys(d);
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(settingsTemplate(), s), 1);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(owner, dialogWindow);
}

TEST_F(Win32Dialogs, TheColourChooserKeepsTheCustomColoursAndGivesTheChoice) {
  platform::COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = RGB(i * 10, 255 - i * 10, 7);
  struct Case {
    int button;
    BOOL chosen;
  };
  for (const Case c : {Case{IDCANCEL, FALSE}, Case{IDOK, TRUE}}) {
    SCOPED_TRACE(c.button);
    platform::CHOOSECOLORA choice;
    choice.rgbResult = RGB(12, 34, 56);
    choice.lpCustColors = custom;
    choice.Flags = CC_RGBINIT | CC_FULLOPEN;
    BOOL result = -1;
    Script s;
    s.steps.push_back([&](platform::HWND d) {
      choice.hwndOwner = d;
      Answer user(sys(d), [&](::HWND box) { press(box, c.button); });
      result = platform::ChooseColorA(&choice);
      EXPECT_TRUE(user.found());
      platform::EndDialog(d, 1);
    });
    ASSERT_EQ(run(settingsTemplate(), s), 1);
    EXPECT_EQ(result, c.chosen);
    // Started on the colour given: that is what OK gives back untouched.
    EXPECT_EQ(choice.rgbResult, static_cast<platform::COLORREF>(RGB(12, 34, 56)));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(custom[i], static_cast<platform::COLORREF>(RGB(i * 10, 255 - i * 10, 7)));
  }
}

// A folder of this test's own with two files, as a Windows path; removed
// with them at the end.
class ScratchFolder {
 public:
  // In the temporary folder, or with `inDriveRoot` at the root of the
  // system's drive, whose tree the folder chooser fills quickly (the
  // temporary folder holds the other tests' big trees, which it can take
  // minutes to list under wine while they are being written).
  explicit ScratchFolder(bool inDriveRoot = false) {
    wchar_t base[MAX_PATH] = {};
    if (inDriveRoot) {
      ::GetWindowsDirectoryW(base, MAX_PATH);
      base[3] = L'\0';  // "C:\"
    } else {
      ::GetTempPathW(MAX_PATH, base);
    }
    folder_ = std::wstring(base) + L"lm-open-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    for (const wchar_t* name : kNames) {
      ::HANDLE f = ::CreateFileW((folder_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ::CloseHandle(f);
    }
  }
  ~ScratchFolder() {
    for (const wchar_t* name : kNames) ::DeleteFileW((folder_ + name).c_str());
    ::RemoveDirectoryW(folder_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string path() const { return platform::win::narrow(folder_); }

 private:
  static constexpr const wchar_t* kNames[] = {L"\\first.mp3", L"\\second.mp3"};
  std::wstring folder_;
};

TEST_F(Win32Dialogs, TheFileChooserGivesOneOrSeveralFilesInTheWin32Form) {
  const ScratchFolder scratch;
  const std::string folder = scratch.path();
  struct Case {
    const wchar_t* typed;
    size_t room;
    std::vector<std::string> parts;  // what lpstrFile holds, part by part
    DWORD error;
  };
  const Case cases[] = {
      {L"first.mp3", 4096, {folder + "\\first.mp3"}, 0},
      {L"\"first.mp3\" \"second.mp3\"", 4096, {folder, "first.mp3", "second.mp3"}, 0},
      {L"\"first.mp3\" \"second.mp3\"", 12, {}, 0x3003 /* FNERR_BUFFERTOOSMALL */},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::win::narrow(c.typed) + " in " + std::to_string(c.room));
    std::vector<char> names(c.room, 'x');
    names[0] = '\0';
    platform::OPENFILENAMEA request;
    const char filter[] = "Music\0*.mp3;*.mp2\0\0";
    request.lpstrFilter = filter;
    request.nFilterIndex = 1;
    request.lpstrFile = names.data();
    request.nMaxFile = static_cast<platform::DWORD>(c.room);
    request.lpstrInitialDir = folder.c_str();
    request.lpstrTitle = "Open File";
    request.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    BOOL result = -1;
    DWORD error = 99;
    Script s;
    s.steps.push_back([&](platform::HWND d) {
      request.hwndOwner = d;
      Answer user(sys(d), [&](::HWND box) {
        // The name box of the explorer-style chooser, then its Open button.
        ::HWND name = ::GetDlgItem(box, 0x47C);      // cmb13
        if (!name) name = ::GetDlgItem(box, 0x480);  // edt1
        ::SetWindowTextW(name, c.typed);
        press(box, IDOK);
      });
      result = platform::GetOpenFileNameA(&request);
      error = platform::CommDlgExtendedError();
      EXPECT_TRUE(user.found());
      platform::EndDialog(d, 1);
    });
    ASSERT_EQ(run(settingsTemplate(), s), 1);
    EXPECT_EQ(result, c.parts.empty() ? FALSE : TRUE);
    EXPECT_EQ(error, c.error);
    std::vector<std::string> parts;
    for (const char* part = names.data(); *part; part += std::strlen(part) + 1) parts.emplace_back(part);
    EXPECT_EQ(parts, c.parts);
  }
}

// The text of the item selected in the folder chooser's tree.
std::wstring selectedInTree(::HWND box) {
  ::HWND tree = ::FindWindowExW(box, nullptr, L"SysTreeView32", nullptr);
  if (!tree) return L"";
  const auto selected = reinterpret_cast<::HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!selected) return L"";
  wchar_t text[MAX_PATH] = {};
  ::TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = selected;
  item.pszText = text;
  item.cchTextMax = MAX_PATH;
  ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<::LPARAM>(&item));
  return text;
}

TEST_F(Win32Dialogs, TheFolderChooserStartsInTheFolderGiven) {
  const ScratchFolder scratch(true);
  const std::string folder = scratch.path();
  std::optional<std::string> chosen;
  Script s;
  s.steps.push_back([&](platform::HWND d) {
    Answer user(sys(d), [&](::HWND box) {
      // The chooser fills its tree while it opens: OK once the tree shows
      // the folder chosen (it never does when the start folder was lost;
      // on a busy machine wine takes half a minute and more to fill it).
      const std::wstring last = platform::win::wide(folder.substr(folder.rfind('\\') + 1));
      for (int i = 0; i < 2400 && selectedInTree(box) != last; ++i) ::Sleep(50);
      press(box, IDOK);
    });
    chosen = platform::chooseFolder(d, "select directory", folder);
    EXPECT_TRUE(user.found());
    platform::EndDialog(d, 1);
  });
  ASSERT_EQ(run(settingsTemplate(), s), 1);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, folder);
}

// ---- the host itself ----------------------------------------------------------------------

// An exception a procedure throws never crosses user32's frames (which
// cannot unwind it): its dialog ends, and the call that opened the dialog
// throws it; the next dialog opens as usual.
TEST_F(Win32Dialogs, AProceduresExceptionEndsItsDialogAndReachesTheCaller) {
  const DialogTemplate t = settingsTemplate();
  auto opening = [](platform::HWND, UINT message, platform::WPARAM, platform::LPARAM) -> platform::INT_PTR {
    if (message == WM_INITDIALOG) throw std::runtime_error("cannot open");
    return FALSE;
  };
  EXPECT_THROW(platform::DialogBoxIndirectParamA({}, t, {}, opening, 0), std::runtime_error);
  Script later;
  later.steps.push_back([](platform::HWND) { throw std::runtime_error("a step failed"); });
  EXPECT_THROW(run(t, later), std::runtime_error);
  script = nullptr;
  Script plain;
  plain.steps.push_back([](platform::HWND d) { platform::EndDialog(d, 7); });
  EXPECT_EQ(run(t, plain), 7);
}

TEST_F(Win32Dialogs, CallsOnNoOpenDialogFindNone) {
  platform::DialogHost* host = platform::dialogHost();
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->hasControl({}, 1));
  EXPECT_EQ(host->text({}, 1), std::nullopt);
  EXPECT_EQ(host->listInsert({}, 1, -1, "a"), LB_ERR);
  EXPECT_FALSE(host->endDialog({}, 1));
  // A dialog without a procedure is not shown.
  EXPECT_EQ(platform::DialogBoxIndirectParamA({}, settingsTemplate(), {}, nullptr, 0), -1);
}

TEST(Win32DialogHost, AHostInstalledBeforeIsTheOneAnswered) {
  platform::ScriptedDialogHost scripted;
  platform::ScopedDialogHost scoped(scripted);
  EXPECT_EQ(platform::ensureDialogHost(), &scripted);
}

}  // namespace
