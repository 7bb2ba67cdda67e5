// The scripted dialog host behaves as the Win32 dialog manager does where
// the dialog procedures rely on it: check boxes toggle before they report,
// radio buttons clear their neighbours, Escape is IDCANCEL, Enter is the
// default button, list rows carry their selection when rows move, trackbars
// stay in range, posted messages arrive on the dialog's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "platform/dialog/dialog.h"
#include "platform/dialog/scripted/host.h"

using namespace platform;

namespace {

// Builds the template once in a function-local static, so every run in every test opens the same
// object. Its id 9100 is the key each script registers under with onDialog.
const DialogTemplate& sampleTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 9100;
    d.caption = "Sample";
    // The group box -100 is what radios 11 and 12 name as their group, which is why clicking one
    // clears the other. The edit's trailing 4 is the length KeysAndRefusedActions expects typed
    // text to be cut to.
    d.controls = {
        {10, ControlKind::checkBox, "Check", 0, 0, "", 0},
        {-100, ControlKind::group, "Choice", 0, 0, "", 0},
        {11, ControlKind::radioButton, "One", -100, 0, "", 0},
        {12, ControlKind::radioButton, "Two", -100, 0, "", 0},
        {13, ControlKind::edit, "", 0, ControlStyle::kDigitsOnly, "", 4},
        {14, ControlKind::listBox, "", 0, 0, "", 0},
        {15, ControlKind::trackbar, "", 0, 0, "", 0},
        {16, ControlKind::pushButton, "Go", 0, ControlStyle::kDefaultButton, "", 0},
        {17, ControlKind::pushButton, "Off", 0, ControlStyle::kDisabled, "", 0},
        {18, ControlKind::progress, "", 0, 0, "", 0},
        {IDCANCEL, ControlKind::pushButton, "Cancel", 0, ControlStyle::kButtonRow, "", 0},
    };
    return d;
  }();
  return t;
}

// What the procedure saw: each WM_COMMAND as (id, notification, check state
// of 10 at that moment).
struct Seen {
  // Each entry is (control id, notification code, IsDlgButtonChecked of box 10 when the command
  // arrived), so a test can see that a check box had already changed state when its BN_CLICKED
  // reached the procedure.
  std::vector<std::tuple<int, int, UINT>> commands;
  // Messages other than WM_COMMAND that sampleProc records, as (message, wParam); only WM_APP + 1
  // is added here.
  std::vector<std::pair<UINT, WPARAM>> others;
  // The lParam WM_INITDIALOG delivered, which is the last argument passed to
  // DialogBoxIndirectParamA.
  LPARAM initParam = 0;
};
// Points at the fixture's record only between SetUp and TearDown; sampleProc dereferences it
// unchecked, so the procedure must only run inside a fixture test.
Seen* seen = nullptr;

// Ends the dialog with 2 on IDCANCEL, 16 on button 16 and 100 once progress reaches 100; these are
// the values DialogBoxIndirectParamA returns in the tests. Every other message gets FALSE.
INT_PTR sampleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      seen->initParam = lParam;
      // Range before position: the clamp below is against 60..160, so KeysAndRefusedActions reads
      // 60 and, after asking for 500, reads 160.
      setTrackbarRange(dialog, 15, TRUE, 60, 160);
      setTrackbarPosition(dialog, 15, 20);  // below the range: the thumb stays at its left end
      return TRUE;
    case WM_COMMAND:
      seen->commands.emplace_back(LOWORD(wParam), HIWORD(wParam), IsDlgButtonChecked(dialog, 10));
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 2);
      if (LOWORD(wParam) == 16) EndDialog(dialog, 16);
      return TRUE;
    case WM_APP + 1:
      seen->others.emplace_back(message, wParam);
      // wParam carries the values 10..100 the worker posts in
      // AWorkerPostsProgressWhileTheDialogRuns; the post of 100 ends the dialog with 100.
      setProgressPosition(dialog, 18, static_cast<int>(wParam));
      if (wParam == 100) EndDialog(dialog, 100);
      return TRUE;
    default: return FALSE;
  }
}

// Points the global seen at this test's record and installs the scripted host through
// ScopedDialogHost. guard is declared after host, so it is built after it and destroyed before it.
class ScriptedDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { seen = &seen_; }
  void TearDown() override { seen = nullptr; }
  Seen seen_;
  ScriptedDialogHost host;
  ScopedDialogHost guard{host};
};

// The script clicks 10, 11, 12 and then Cancel, giving four WM_COMMANDs. The first is checked in
// full: its third element shows box 10 already read BST_CHECKED when its click arrived.
TEST_F(ScriptedDialogsTest, ChecksToggleBeforeTheyReportAndRadiosClearTheirGroup) {
  host.onDialog(9100, [](ScriptedDialog& d) {
    EXPECT_TRUE(d.click(10));
    EXPECT_TRUE(d.click(11));
    EXPECT_TRUE(d.click(12));
    EXPECT_FALSE(d.checked(11));
    EXPECT_TRUE(d.checked(12));
    EXPECT_TRUE(d.click(IDCANCEL));
  });
  EXPECT_EQ(DialogBoxIndirectParamA({}, sampleTemplate(), {}, sampleProc, 1234), 2);
  EXPECT_EQ(seen_.initParam, 1234);
  ASSERT_EQ(seen_.commands.size(), 4u);
  EXPECT_EQ(seen_.commands[0], std::make_tuple(10, int(BN_CLICKED), BST_CHECKED));
  EXPECT_EQ(std::get<0>(seen_.commands[1]), 11);
  // The streamed front() is only evaluated when the expectation fails, that is, when problems
  // holds at least one entry.
  EXPECT_TRUE(host.problems.empty()) << host.problems.front();
}

// The two refused clicks are the only failed actions in this script, and problems is expected to
// hold exactly two entries afterwards. Typing "12a34567" drops the letter and stops at four
// digits.
TEST_F(ScriptedDialogsTest, KeysAndRefusedActions) {
  host.onDialog(9100, [](ScriptedDialog& d) {
    EXPECT_FALSE(d.click(17));  // disabled: a user can't
    EXPECT_FALSE(d.click(99));  // absent
    EXPECT_TRUE(d.type(13, "12a34567"));
    EXPECT_EQ(d.text(13), "1234");  // digits only, at most four
    // Reads 60: the position 20 set in WM_INITDIALOG was held at the range's low end.
    EXPECT_EQ(d.control(15).position, 60);
    // 500 lies past the top of 60..160; the call still reports success and the position reads 160.
    EXPECT_TRUE(d.setTrackbar(15, 500));
    EXPECT_EQ(trackbarPosition(d.handle(), 15), 160);
    // Enter goes to button 16, the kDefaultButton, whose WM_COMMAND makes sampleProc end the
    // dialog with 16.
    d.pressEnter();  // the default button
  });
  EXPECT_EQ(DialogBoxIndirectParamA({}, sampleTemplate(), {}, sampleProc, 0), 16);
  EXPECT_EQ(host.problems.size(), 2u);

  // A second run in the same test with a new script for 9100; Escape arrives as a WM_COMMAND for
  // IDCANCEL, so the dialog returns 2.
  host.onDialog(9100, [](ScriptedDialog& d) { d.pressEscape(); });
  EXPECT_EQ(DialogBoxIndirectParamA({}, sampleTemplate(), {}, sampleProc, 0), 2);
  EXPECT_EQ(std::get<0>(seen_.commands.back()), IDCANCEL);
}

// Selection belongs to the row, not the index: rows 1 and 3 (b, d) are selected; inserting at 0
// shifts them to 2 and 4; deleting row 2 (b) takes its selection along, leaving d selected at
// index 3.
TEST_F(ScriptedDialogsTest, ListRowsCarryTheirSelectionWhenRowsMove) {
  host.onDialog(9100, [](ScriptedDialog& d) {
    const HWND h = d.handle();
    for (const char* row : {"a", "b", "c", "d"}) ListBox_AddString(h, 14, row);
    EXPECT_TRUE(d.selectRows(14, {1, 3}));
    ListBox_InsertString(h, 14, 0, "new");  // everything below moves down
    EXPECT_EQ(ListBox_GetSelItems(h, 14, 256), (std::vector<int>{2, 4}));
    ListBox_DeleteString(h, 14, 2);  // a selected row goes with its selection
    EXPECT_EQ(ListBox_GetSelItems(h, 14, 256), (std::vector<int>{3}));
    EXPECT_EQ(d.control(14).rowTexts(), (std::vector<std::string>{"new", "a", "c", "d"}));
    // A maximum of 0 yields an empty list even though one row is selected.
    EXPECT_EQ(ListBox_GetSelItems(h, 14, 0), std::vector<int>{});
    d.pressEscape();
  });
  DialogBoxIndirectParamA({}, sampleTemplate(), {}, sampleProc, 0);
  EXPECT_TRUE(host.problems.empty());
}

// The worker posts ten values from its own thread while the script waits; it is joined before the
// script returns, so it is done before the dialog ends its run.
TEST_F(ScriptedDialogsTest, AWorkerPostsProgressWhileTheDialogRuns) {
  host.onDialog(9100, [](ScriptedDialog& d) {
    const HWND h = d.handle();
    std::thread worker([h] {
      for (WPARAM p = 10; p <= 100; p += 10) postDialogMessage(h, WM_APP + 1, p, 0);
    });
    // The condition turns true when the post of 100 makes sampleProc call EndDialog.
    EXPECT_TRUE(d.waitUntil([&] { return d.ended(); }));
    worker.join();
  });
  EXPECT_EQ(DialogBoxIndirectParamA({}, sampleTemplate(), {}, sampleProc, 0), 100);
  // All ten posts were delivered and the first delivered is the first posted.
  ASSERT_EQ(seen_.others.size(), 10u);
  EXPECT_EQ(seen_.others.front().second, 10u);
  EXPECT_TRUE(host.problems.empty());
}

// A template with no script returns -1, and so does one whose script returns without ending the
// dialog; each of the two runs adds one problem.
TEST_F(ScriptedDialogsTest, DialogsWithoutScriptsOrLeftOpenAreProblems) {
  EXPECT_EQ(DialogBoxIndirectParamA({}, sampleTemplate(), {}, sampleProc, 0), -1);
  host.onDialog(9100, [](ScriptedDialog&) {});
  EXPECT_EQ(DialogBoxIndirectParamA({}, sampleTemplate(), {}, sampleProc, 0), -1);
  EXPECT_EQ(host.problems.size(), 2u);
  // Unregistered templates can't be opened at all.
  EXPECT_EQ(DialogBoxParamA({}, 424242, {}, sampleProc, 0), -1);
}

// What a procedure that starts a timer hears last, and whether the timer
// still ran then.
struct LastWord {
  // Every message timerProc received, in order of arrival.
  std::vector<UINT> messages;
  // Starts true so the check at the end fails unless WM_DESTROY arrives and killDialogTimer then
  // finds no timer 1 to kill.
  bool timerRanAtTheEnd = true;
};
LastWord* lastWord = nullptr;

// Starts timer 1 at WM_INITDIALOG and, at WM_DESTROY, records whether killing it still succeeded;
// the test expects FALSE there, since timers are to be stopped before WM_DESTROY.
INT_PTR timerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  lastWord->messages.push_back(message);
  if (message == WM_INITDIALOG) setDialogTimer(dialog, 1, 40);
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 2);
  if (message == WM_DESTROY) lastWord->timerRanAtTheEnd = killDialogTimer(dialog, 1) != FALSE;
  // Returns TRUE for every message, including those it ignores.
  return TRUE;
}

TEST_F(ScriptedDialogsTest, HoweverADialogEndsItsProcedureHearsWmDestroyLastWithItsTimersStopped) {
  // Three endings: Cancel clicked, a script that fires the timer and leaves the dialog open, and
  // no script at all. Each must end with a single WM_DESTROY as the last message and timer 1
  // already stopped.
  const std::function<void(ScriptedDialogHost&)> ways[] = {
      [](ScriptedDialogHost& h) { h.onDialog(9100, [](ScriptedDialog& d) { d.click(IDCANCEL); }); },
      [](ScriptedDialogHost& h) { h.onDialog(9100, [](ScriptedDialog& d) { d.fireTimer(1); }); },  // left open
      [](ScriptedDialogHost&) {},                                                                  // no script
  };
  for (const auto& way : ways) {
    LastWord heard;
    lastWord = &heard;
    // Sets up this pass's script, if any, before the dialog opens.
    way(host);
    DialogBoxIndirectParamA({}, sampleTemplate(), {}, timerProc, 0);
    // Cleared before the checks, so an ASSERT that returns from the test leaves no pointer to this
    // pass's local heard.
    lastWord = nullptr;
    ASSERT_FALSE(heard.messages.empty());
    EXPECT_EQ(heard.messages.front(), WM_INITDIALOG);
    EXPECT_EQ(heard.messages.back(), WM_DESTROY);
    EXPECT_EQ(std::count(heard.messages.begin(), heard.messages.end(), WM_DESTROY), 1);
    EXPECT_FALSE(heard.timerRanAtTheEnd);
  }
}

// Message boxes, colour choosers and folder choosers take their answers from queues on the host,
// used in order; with nothing queued a message box gives its default button.
TEST_F(ScriptedDialogsTest, SystemDialogsAnswerWhatTheTestQueued) {
  host.messageBoxAnswers.push_back(IDCANCEL);
  EXPECT_EQ(showMessageBox({}, "Sure?", "Lumenmere", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(showMessageBox({}, "Done", "Lumenmere", MB_OK), IDOK);  // nothing queued: the default button
  // Both boxes are recorded, answered or not.
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[0].text, "Sure?");

  COLORREF custom[16] = {};
  CHOOSECOLORA cc;
  cc.rgbResult = RGB(1, 2, 3);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // An answer of two nullopts acts as Cancel: ChooseColorA returns false and rgbResult keeps its
  // initial value.
  host.colorAnswers.push_back({std::nullopt, std::nullopt});
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  // This answer supplies a colour and all sixteen custom colours; the colour lands in rgbResult
  // and the sixteen in the lpCustColors array.
  host.colorAnswers.push_back({RGB(9, 8, 7), std::vector<COLORREF>(16, RGB(5, 5, 5))});
  EXPECT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(9, 8, 7));
  EXPECT_EQ(custom[15], RGB(5, 5, 5));

  EXPECT_EQ(chooseFolder({}, "select directory", "/start"), std::nullopt);  // unanswered: cancelled
  // The unanswered folder request is the one problem here; the message box answered by default at
  // 198 adds none.
  EXPECT_EQ(host.problems.size(), 1u);
}

// One path is stored whole with nFileOffset at its file name ("/pics/" is 6 characters). Several
// are stored as their common directory and then each name relative to it, NUL-separated and ending
// in two NULs.
TEST(DialogHelpersTest, OpenFileNamesComeBackInTheWin32Form) {
  char buffer[64];
  OPENFILENAMEA request;
  request.lpstrFile = buffer;
  request.nMaxFile = sizeof buffer;
  // Starts non-zero so the test sees a successful call reset it to 0.
  DWORD error = 1;
  ASSERT_TRUE(storeOpenFileNames(&request, {"/pics/a.jpg"}, &error));
  EXPECT_EQ(std::string(buffer), "/pics/a.jpg");
  EXPECT_EQ(request.nFileOffset, 6);
  EXPECT_EQ(error, 0u);

  ASSERT_TRUE(storeOpenFileNames(&request, {"/pics/a.jpg", "/pics/b.jpg", "/pics/sub/c.jpg"}, &error));
  EXPECT_EQ(std::string(buffer, 29), std::string("/pics\0a.jpg\0b.jpg\0sub/c.jpg\0\0", 29));

  // Ten 26-character paths can't fit in 64 bytes, so the call fails and reports
  // FNERR_BUFFERTOOSMALL.
  std::vector<std::string> many(10, "/pics/a-long-file-name.jpg");
  EXPECT_FALSE(storeOpenFileNames(&request, many, &error));
  EXPECT_EQ(error, FNERR_BUFFERTOOSMALL);

  // A filter is pairs of description and semicolon-separated patterns, ended by an extra NUL; the
  // trailing semicolon yields no empty pattern.
  const char filter[] = ".jpg.bmp\0*.jpg;*.bmp;\0\0";
  auto parsed = parseFileFilter(filter);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].description, ".jpg.bmp");
  EXPECT_EQ(parsed[0].patterns, (std::vector<std::string>{"*.jpg", "*.bmp"}));
}

}  // namespace
