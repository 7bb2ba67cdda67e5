// Libraries loaded by name through the system's loader (wine's on the build
// machine): a library of the system is found with its functions, and a
// library of the tests' own proves that a pointer declared LM_WINAPI calls a
// __stdcall export the way it expects (the callee pops its arguments; a
// plain pointer would leave them on the stack and move it on every call).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "../programs/winapi_fixture.h"
#include "platform/os/library.h"

using namespace platform;

namespace {

using ChangeProc = DWORD(LM_WINAPI*)(const char* provider, HWND owner, DWORD reserved, void* reserved2);
using VerifyProc = BOOL(LM_WINAPI*)(HWND owner);

// Globals, so that nothing of the loop lives at an offset from the stack
// pointer: a wrong convention then shows as frames that differ, not as a
// loop that reads the wrong memory.
std::array<WinapiFixtureCall, 3> calls;
volatile int callIndex = 0;

// Three calls from one loop, each followed by the record of its frame.  The
// frame address of this function keeps it a frame pointer, so that a
// mismatched call disturbs only the stack pointer, which its return mends.
[[gnu::noinline]] void callThrice(ChangeProc change, WinapiFixtureLastCallFn lastCall) {
  (void)__builtin_frame_address(0);
  callIndex = 0;
  while (callIndex < 3) {
    change("SCRSAVE", handleOf<HWND>(99), 7, nullptr);
    lastCall(&calls[callIndex]);
    callIndex = callIndex + 1;
  }
}

[[gnu::noinline]] void verifyThrice(VerifyProc verify, WinapiFixtureLastCallFn lastCall) {
  (void)__builtin_frame_address(0);
  callIndex = 0;
  while (callIndex < 3) {
    verify(handleOf<HWND>(99));
    lastCall(&calls[callIndex]);
    callIndex = callIndex + 1;
  }
}

}  // namespace

TEST(SystemLibraryWin32, FindsTheSystemsLibrariesAndTheirFunctions) {
  const HMODULE kernel = loadSystemLibrary("KERNEL32.DLL");
  ASSERT_FALSE(isNull(kernel));
  EXPECT_NE(systemLibraryProc(kernel, "GetTickCount"), nullptr);
  EXPECT_EQ(systemLibraryProc(kernel, "LumenmereNoSuchFunction"), nullptr);
  freeSystemLibrary(kernel);
  // wine's MPR.DLL has the password-change entry (it answers without a
  // dialog); Windows 95/98's password check is absent.
  const HMODULE mpr = loadSystemLibrary("MPR.DLL");
  ASSERT_FALSE(isNull(mpr));
  EXPECT_NE(systemLibraryProc(mpr, "PwdChangePasswordA"), nullptr);
  freeSystemLibrary(mpr);
  EXPECT_TRUE(isNull(loadSystemLibrary("PASSWORD.CPL")));
}

TEST(SystemLibraryWin32, WinapiPointersCallStdcallExportsWithTheStackBalanced) {
  const HMODULE fixture = loadSystemLibrary("lm_winapi_fixture.dll");
  ASSERT_FALSE(isNull(fixture));
  const auto lastCall = reinterpret_cast<WinapiFixtureLastCallFn>(systemLibraryProc(fixture, "lmFixtureLastCall"));
  const auto change = reinterpret_cast<ChangeProc>(systemLibraryProc(fixture, "PwdChangePasswordA"));
  const auto verify = reinterpret_cast<VerifyProc>(systemLibraryProc(fixture, "VerifyScreenSavePwd"));
  ASSERT_NE(lastCall, nullptr);
  ASSERT_NE(change, nullptr);
  ASSERT_NE(verify, nullptr);

  callThrice(change, lastCall);
  for (const WinapiFixtureCall& call : calls) {
    EXPECT_STREQ(call.provider, "SCRSAVE");
    EXPECT_EQ(call.owner, 99u);
    EXPECT_EQ(call.reserved, 7u);
    EXPECT_EQ(call.frame, calls[0].frame);
  }
  verifyThrice(verify, lastCall);
  for (const WinapiFixtureCall& call : calls) {
    EXPECT_EQ(call.owner, 99u);
    EXPECT_EQ(call.frame, calls[0].frame);
  }
  freeSystemLibrary(fixture);
}
