#pragma once
// Reading an open file by position.  The descriptor is the C runtime's
// (open() on Linux, _open() on Windows) and is not owned.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

// The size of the file behind fd; false when it can't be told (not a
// file, or fd not open).
bool fileSize(int fd, uint64_t* size);

// Reads up to n bytes from offset on, retrying interrupted reads; fewer
// than n only at the end of the file.  Answers the count (0 at or past the
// end) or -1 on an error.  Where the descriptor's own position is afterwards
// is unspecified.
int64_t readFileAt(int fd, uint64_t offset, void* dst, size_t n);

// fseek with one promise more: a seek that is refused (before the start, a
// bad origin) leaves the stream where it was.  (Windows' C runtime loses
// its place then: it tells where its read-ahead ended.)  0 on success.
int seekStream(std::FILE* stream, long offset, int origin);

}  // namespace platform
