#pragma once
// What the WINAPI test library records of each call into it.
#include <cstdint>

struct WinapiFixtureCall {
  // Where the callee's frame was: the same on every call from one loop
  // when caller and callee agree on who pops the arguments.
  std::uintptr_t frame = 0;
  std::uintptr_t owner = 0;
  std::uint32_t reserved = 0;
  char provider[16] = {};
};

// The record of the last call (exported undecorated, C calling convention).
using WinapiFixtureLastCallFn = void (*)(WinapiFixtureCall* out);
