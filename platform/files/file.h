#pragma once
// An open file that owns its descriptor, and the answers of the file
// functions: the value, or the error the system gave for it.  A File is
// closed when it goes, so that no early return leaves one open.
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// A failure the system reported.  The code is in errno's terms on every
// system (a Windows error gets the errno of the same meaning, so that the
// callers test one set of codes); the message is the system's words for
// it.  A default SystemError is no failure.
class SystemError {
 public:
  SystemError() = default;
  // The message is the C runtime's for `code` unless one is given.
  explicit SystemError(int code, std::string message = {});

  int code() const { return code_; }
  const std::string& message() const { return message_; }
  explicit operator bool() const { return code_ != 0; }

 private:
  int code_ = 0;
  std::string message_;
};

// The failure of the system call that has just failed on this thread:
// errno on Unix, GetLastError() on Windows.
SystemError lastSystemError();

// True for the errors that mean the disk (or the user's quota, or the
// largest file) is full.
bool isNoRoomError(const SystemError& error);

// A value, or the error that kept it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  // A failure without a code still fails.
  Result(SystemError error) : error_(error ? std::move(error) : SystemError(EIO)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T value_or(T otherwise) const& { return ok() ? *value_ : std::move(otherwise); }
  // No failure (code 0) when ok().
  const SystemError& error() const { return error_; }

 private:
  std::optional<T> value_;
  SystemError error_;
};

// Done, or the error that kept it from being done.  A step done on a best
// effort (removing what is left over) may drop its answer.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(SystemError error) : error_(error ? std::move(error) : SystemError(EIO)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const SystemError& error() const { return error_; }

 private:
  SystemError error_;
};

// The answer of a step that has no value: done, or the error of the call
// that has just failed.
inline Result<void> doneOr(bool done) { return done ? Result<void>() : Result<void>(lastSystemError()); }

// An open file: the C runtime's descriptor (open() on Linux, _open() or
// _open_osfhandle() on Windows), closed when the File goes.  Move-only.
class File {
 public:
  File() = default;
  // Takes over `descriptor` (-1: none).
  explicit File(int descriptor) : fd_(descriptor) {}
  ~File();
  File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the file now, answering what the close reports (a full disk may
  // show only here).  Closed afterwards either way.
  Result<void> close();

 private:
  int fd_ = -1;
};

}  // namespace platform
