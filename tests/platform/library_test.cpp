// Libraries loaded by name: what every platform answers for components that
// current systems lack (the Windows 95/98 password check), and for names
// and handles that lead nowhere.
#include <gtest/gtest.h>

#include "platform/os/library.h"

using namespace platform;

TEST(SystemLibrary, AbsentComponentsAndBadNamesAnswerNothing) {
  // No current Windows (nor wine, nor this desktop) has the Windows 95/98
  // password check.
  EXPECT_TRUE(isNull(loadSystemLibrary("PASSWORD.CPL")));
  EXPECT_TRUE(isNull(loadSystemLibrary("lumenmere-no-such-library.dll")));
  EXPECT_TRUE(isNull(loadSystemLibrary(nullptr)));
  EXPECT_EQ(systemLibraryProc(HMODULE{}, "VerifyScreenSavePwd"), nullptr);
  freeSystemLibrary(HMODULE{});  // ignored
  EXPECT_FALSE(isWindows9x());
}
