/*
 * Keeps at most one exception per thread from a window procedure. Each one passed in is written to
 * standard error and the debugger, and only the first is stored until rethrowCallbackException
 * clears the slot and throws it.
 */
#include "platform/base/windows/callbackbarrier.h"

#include <cstdio>
#include <string>

#include "platform/base/windows/win32.h"

namespace platform::win {

namespace {
thread_local std::exception_ptr kept;

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}
}  // namespace

void keepCallbackException(std::exception_ptr error) {
  const std::string text = "error in a window procedure: " + describe(error) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  ::OutputDebugStringA(text.c_str());
  if (!kept) kept = std::move(error);
}

void rethrowCallbackException() {
  if (!kept) return;
  std::exception_ptr error = std::move(kept);
  kept = nullptr;
  std::rethrow_exception(error);
}

}  // namespace platform::win
