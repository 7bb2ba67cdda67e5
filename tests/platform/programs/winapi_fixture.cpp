// A library of the tests' own, loaded through the platform's loader: it
// exports __stdcall functions under the names of the system's password
// components (undecorated, as the system's are) and records where each call
// found its frame.
#include "winapi_fixture.h"

#include <cstring>

namespace {
WinapiFixtureCall last;

void record(std::uintptr_t frame, std::uintptr_t owner, std::uint32_t reserved, const char* provider) {
  last = {};
  last.frame = frame;
  last.owner = owner;
  last.reserved = reserved;
  if (provider) std::strncpy(last.provider, provider, sizeof(last.provider) - 1);
}
}  // namespace

extern "C" {

__declspec(dllexport) std::uint32_t
    __stdcall PwdChangePasswordA(const char* provider, std::uintptr_t owner, std::uint32_t reserved, void* reserved2) {
  record(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)), owner, reserved, provider);
  return reserved2 ? 1u : 0u;
}

__declspec(dllexport) std::int32_t __stdcall VerifyScreenSavePwd(std::uintptr_t owner) {
  record(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)), owner, 0, nullptr);
  return owner == 99 ? 1 : 0;
}

__declspec(dllexport) void lmFixtureLastCall(WinapiFixtureCall* out) { *out = last; }
}
