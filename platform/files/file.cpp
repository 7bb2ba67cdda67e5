/*
 * Builds SystemError messages and moves descriptors between File owners.
 */
#include "platform/files/file.h"

#include <cstring>

namespace platform {

SystemError::SystemError(int code, std::string message) : code_(code), message_(std::move(message)) {
  if (message_.empty() && code_ != 0) message_ = std::strerror(code_);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // old takes this File's previous descriptor and releases it at block end.
    File old(std::exchange(fd_, other.release()));
  }
  return *this;
}

}  // namespace platform
