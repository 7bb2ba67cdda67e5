// The pages' procedures run on the scripted dialog host, clicked as a user
// would.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/dialog/scripted/host.h"
#include "setup/pages.h"

namespace {

using platform::ScriptedDialog;

// The worker reports from its own thread, without posting to the page.
bool eventually(const std::function<bool()>& done) {
  // Polls up to 5000 times with 2 ms sleeps, so about ten seconds at most. It then checks once
  // more, so a condition that comes true during the last sleep still counts.
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done();
}

// SetUp gives every test the title Lumenmere, version 1.0, and both screensaver flags set. That is
// where the caption "Lumenmere 1.0" and the shown, checked default-screensaver box in the
// target-page checks come from.
struct PagesTest : ::testing::Test {
  void SetUp() override {
    params.parse("Title:Lumenmere\r\nversion:1.0\r\nscreensaver:1\r\nsetscreensaver:1\r\n");
    ui = makeDialogUi(nullptr, std::chrono::milliseconds(0));
  }
  // gtest evaluates the streamed message only when the expectation fails, so front() is reached
  // only when problems is not empty.
  void TearDown() override { EXPECT_TRUE(host.problems.empty()) << host.problems.front(); }

  platform::ScriptedDialogHost host;
  // Members are built in declaration order and destroyed in reverse, so the guard exists only
  // while host does and is gone before host is destroyed.
  platform::ScopedDialogHost guard{host};
  InstallParams params;
  std::unique_ptr<SetupUi> ui;
};

// Handlers for the same page are used in the order they are registered, one per opening. The four
// openings recorded at the end show this.
TEST_F(PagesTest, LicenceThenTargetWithBackBrowseAndInstall) {
  host.onDialog(kLicencePage, [](ScriptedDialog& d) {
    EXPECT_EQ(d.caption(), "Lumenmere 1.0");
    EXPECT_EQ(d.text(kLicenceText), "the licence");
    // The agree box toggles Next: three clicks go enabled, disabled, enabled again, and only then
    // does Next move on.
    EXPECT_FALSE(d.enabled(kNextButton));
    d.click(kAgreeBox);
    EXPECT_TRUE(d.enabled(kNextButton));
    d.click(kAgreeBox);
    EXPECT_FALSE(d.enabled(kNextButton));
    d.click(kAgreeBox);
    d.click(kNextButton);
  });
  host.onDialog(kTargetPage, [](ScriptedDialog& d) {
    EXPECT_EQ(d.caption(), "Lumenmere 1.0");
    EXPECT_EQ(d.text(kTargetTitle), "Install Lumenmere 1.0");
    EXPECT_EQ(d.text(kTargetEdit), "/proposed/Lumenmere");
    EXPECT_TRUE(d.checked(kDesktopBox));
    EXPECT_TRUE(d.checked(kStartMenuBox));
    // The start-menu box is hidden but checked, so startMenu still comes back true at the end.
    EXPECT_FALSE(d.visible(kStartMenuBox));
    EXPECT_EQ(d.text(kCustomBox), "Set as defaut screensaver");
    EXPECT_TRUE(d.checked(kCustomBox));
    d.click(kBackButton);
  });
  // Back leads to the licence page again.
  host.onDialog(kLicencePage, [](ScriptedDialog& d) {
    d.click(kAgreeBox);
    d.click(kNextButton);
  });
  // The folder answer is queued before Browse is clicked; the browse reply then replaces the
  // edit's text.
  host.folderAnswers.push_back(std::string("/chosen/games"));
  host.onDialog(kTargetPage, [](ScriptedDialog& d) {
    d.click(kBrowseButton);
    EXPECT_EQ(d.text(kTargetEdit), "/chosen/games");
    // Both boxes start checked, so one click each clears them: makeDefault and desktopIcon come
    // back false while startMenu stays true.
    d.click(kCustomBox);
    d.click(kDesktopBox);
    d.click(kInstallButton);
  });
  ASSERT_TRUE(ui->chooseInstall(params, "the licence", "/proposed/Lumenmere"));
  EXPECT_EQ(params.installDir, "/chosen/games");
  EXPECT_FALSE(params.makeDefault);
  EXPECT_FALSE(params.desktopIcon);
  EXPECT_TRUE(params.startMenu);
  ASSERT_EQ(host.folderRequests.size(), 1u);
  // The folder request starts from the proposed folder passed to chooseInstall, not from the
  // folder shown after Browse.
  EXPECT_EQ(host.folderRequests[0].title, "select directory");
  EXPECT_EQ(host.folderRequests[0].startFolder, "/proposed/Lumenmere");
  // The pages opened in order: licence, target, licence (after Back), then target.
  EXPECT_EQ(host.opened, (std::vector<int>{102, 103, 102, 103}));
}

// Cancel on the licence page and Escape on the target page both make chooseInstall return false,
// and installDir stays empty.
TEST_F(PagesTest, CancelOnEitherPageEndsWithNothingChosen) {
  host.onDialog(kLicencePage, [](ScriptedDialog& d) { d.click(IDCANCEL); });
  EXPECT_FALSE(ui->chooseInstall(params, "", "/p"));
  host.onDialog(kLicencePage, [](ScriptedDialog& d) {
    d.click(kAgreeBox);
    d.click(kNextButton);
  });
  host.onDialog(kTargetPage, [](ScriptedDialog& d) { d.pressEscape(); });
  EXPECT_FALSE(ui->chooseInstall(params, "", "/p"));
  EXPECT_TRUE(params.installDir.empty());
}

TEST_F(PagesTest, OtherProductsHaveNoDefaultScreensaverBox) {
  // Parsing again without the screensaver lines leaves the default-screensaver box hidden on the
  // target page.
  params.parse("Title:Tool\r\nversion:2\r\n");
  host.onDialog(kLicencePage, [](ScriptedDialog& d) {
    d.click(kAgreeBox);
    d.click(kNextButton);
  });
  host.onDialog(kTargetPage, [](ScriptedDialog& d) {
    EXPECT_FALSE(d.visible(kCustomBox));
    d.click(kInstallButton);
  });
  ASSERT_TRUE(ui->chooseInstall(params, "", "/p/Tool"));
  // Without Browse or typing, the proposed folder passed in becomes installDir.
  EXPECT_EQ(params.installDir, "/p/Tool");
}

TEST_F(PagesTest, TheTargetIsTakenWholeHoweverManyBytesItsLettersTake) {
  // 90 letters of three bytes each in UTF-8: more bytes than a path of
  // MAX_PATH characters, and each is one character to the system.
  std::string folder = "/p/";
  // "/p/" plus 90 × 3 bytes is 273 bytes, above MAX_PATH's 260, yet only 93 characters.
  for (int i = 0; i < 90; ++i) folder += "\xe3\x81\x82";  // HIRAGANA LETTER A
  host.onDialog(kLicencePage, [](ScriptedDialog& d) {
    d.click(kAgreeBox);
    d.click(kNextButton);
  });
  host.onDialog(kTargetPage, [&](ScriptedDialog& d) {
    // A failed ASSERT here leaves only the handler lambda, not the test body.
    ASSERT_TRUE(d.type(kTargetEdit, folder));
    d.click(kInstallButton);
  });
  ASSERT_TRUE(ui->chooseInstall(params, "", "/p/Lumenmere"));
  EXPECT_EQ(params.installDir, folder);
}

// The worker runs on its own thread while the page reads the shared value only on timer ticks.
// Text and bar therefore change only when the test fires the timer.
TEST_F(PagesTest, ProgressPageShowsTheWorkerAndFinishesAfterIt) {
  ProgressValue value;
  std::atomic<bool> goOn{false};
  std::atomic<bool> worked{false};
  host.onDialog(kProgressPage, [&](ScriptedDialog& d) {
    EXPECT_EQ(d.text(kProgressText), "Instal Progress");
    EXPECT_FALSE(d.visible(kFinishButton));
    ASSERT_TRUE(d.timerRunning(kProgressTimer));
    // Waits for the worker's report before the tick, since a tick before it would show an older
    // value.
    ASSERT_TRUE(eventually([&] { return value.read() == 41; }));
    d.fireTimer(kProgressTimer);
    EXPECT_EQ(d.text(kProgressText), "Uninstall progress 41%");
    EXPECT_EQ(d.control(kProgressBar).progressPosition, 41);
    EXPECT_FALSE(d.visible(kFinishButton));  // not before the end
    // Releases the worker, which is spinning until goOn is set.
    goOn = true;
    ASSERT_TRUE(eventually([&] { return worked.load(); }));
    // The first tick after kJobFinished shows 100% but not yet Finish.
    d.fireTimer(kProgressTimer);
    EXPECT_EQ(d.text(kProgressText), "Uninstall progress 100%");
    // One more tick shows Finish and stops the timer.
    d.fireTimer(kProgressTimer);  // after the pause
    EXPECT_TRUE(d.visible(kFinishButton));
    EXPECT_FALSE(d.timerRunning(kProgressTimer));
    d.click(kFinishButton);
  });
  // showProgress returns only after Finish is clicked, by which time the worker has set worked.
  ui->showProgress("Lumenmere 1.0", true, value, [&] {
    value.report(0.41);
    while (!goOn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    value.report(kJobFinished);
    worked = true;
  });
  EXPECT_TRUE(worked);
}

TEST_F(PagesTest, ConfirmationPage) {
  host.onDialog(kConfirmPage, [](ScriptedDialog& d) {
    EXPECT_EQ(d.text(kConfirmText), "Do you really want to uninstall Lumenmere 1.0 ?");
    EXPECT_EQ(d.caption(), "Lumenmere 1.0");
    d.click(IDOK);
  });
  // confirm returns true on OK and false on Cancel; the first argument becomes the caption.
  EXPECT_TRUE(ui->confirm("Lumenmere 1.0", "Do you really want to uninstall Lumenmere 1.0 ?"));
  host.onDialog(kConfirmPage, [](ScriptedDialog& d) { d.click(IDCANCEL); });
  EXPECT_FALSE(ui->confirm("Lumenmere 1.0", "Uninstall Lumenmere 1.0"));
}

}  // namespace
