// The dialog host of the Windows build until the settings dialogs have their
// Win32 host: asked for a dialog, it tells the user the dialogs are not
// there yet and the dialog ends as if cancelled, so nothing is saved.
#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/testing/scripteddialogs.h"
#include "platform/testing/scriptedwindows.h"

using namespace platform;

namespace {

INT_PTR neverCalled(HWND, UINT, WPARAM, LPARAM) {
  ADD_FAILURE() << "a dialog procedure ran";
  return FALSE;
}

// Each test starts and ends without an installed host.
class WindowsDialogHost : public ::testing::Test {
 protected:
  void SetUp() override { setDialogHost(nullptr); }
  void TearDown() override { setDialogHost(nullptr); }
};

TEST_F(WindowsDialogHost, ADialogSaysTheDialogsAreToComeAndEndsAsCancelled) {
  ScriptedWindowSystem ws;
  ScopedWindowSystem installed(ws);
  DialogHost* host = ensureDialogHost();
  ASSERT_NE(host, nullptr);
  // Installed, so that the dialog calls reach it.
  EXPECT_EQ(dialogHost(), host);

  DialogTemplate dialog;
  dialog.id = 146;
  dialog.caption = "Water";
  EXPECT_EQ(DialogBoxIndirectParamA({}, dialog, {}, neverCalled, 0), IDCANCEL);
  ASSERT_EQ(ws.messageBoxes.size(), 1u);
  EXPECT_NE(ws.messageBoxes[0].text.find("not available"), std::string::npos) << ws.messageBoxes[0].text;
  EXPECT_EQ(ws.messageBoxes[0].type & 0xF0, MB_ICONINFORMATION);

  // No dialog is open: every control call finds none.
  EXPECT_FALSE(host->hasControl({}, 1));
  EXPECT_EQ(host->text({}, 1), std::nullopt);
  EXPECT_EQ(host->listInsert({}, 1, -1, "a"), LB_ERR);
}

TEST_F(WindowsDialogHost, AHostInstalledBeforeIsTheOneAnswered) {
  ScriptedDialogHost scripted;
  ScopedDialogHost scoped(scripted);
  EXPECT_EQ(ensureDialogHost(), &scripted);
}

}  // namespace
