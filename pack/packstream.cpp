/*
 * Gives the engine one stdio-like stream over either a pack member or a disk file, and the
 * function tables that send its file calls to stdio or to these streams. PackStream::open tries
 * the pack first and falls back to the disk; a member stream holds only its pack, index, length
 * and position, and each read is one positioned readRange. engineFileOps is one process-wide table
 * swapped whole, so a handle must be closed through the table that opened it: one table's handles
 * are FILE*, the other's PackStream*.
 */
#include "pack/packstream.h"

#include <cstdio>

#include "pack/fileops.h"
#include "pack/pack.h"
#include "platform/files/fileread.h"
#include "platform/files/files.h"

PackStream* PackStream::open(const char* name, const char* mode, const Pack* pack) {
  if (!name) return nullptr;
  if (!pack) pack = &processPack();
  uint32_t length = 0;
  // findMember compares only the file-name part, ignoring case, so "media/Song.ogg" opens a member
  // "song.ogg"; a member wins over a disk file of the same path.
  const int index = pack->findMember(name, &length);
  if (index >= 0) {
    auto* s = new PackStream;
    s->source_ = kMember;
    s->pack_ = pack;
    s->index_ = index;
    s->length_ = length;
    return s;
  }
  // Through the system's wide calls: a song or picture named in any
  // language.
  const platform::Result<std::FILE*> opened = platform::openStream(name, mode ? mode : "rb");
  if (!opened) return nullptr;
  std::FILE* f = *opened;
  auto* s = new PackStream;
  s->source_ = kDiskFile;
  s->file_ = f;
  return s;
}

size_t PackStream::read(void* buffer, size_t itemSize, size_t itemCount) {
  if (source_ == kDiskFile) return std::fread(buffer, itemSize, itemCount, file_);
  // Nothing is read for a null buffer, a zero size or count, or a position at or past the end,
  // where a seek may have left it.
  if (!buffer || itemSize == 0 || itemCount == 0 || position_ >= length_) return 0;
  // An item count that would overflow asks for "everything", which the
  // member's end limits anyway.
  size_t wanted = itemSize > SIZE_MAX / itemCount ? SIZE_MAX : itemSize * itemCount;
  const uint64_t left = length_ - position_;
  // Example: length 1000, position 900, 4 items of 64 asked: 256 is cut to the 100 left. The
  // result counts bytes, as readRange does.
  if (wanted > left) wanted = static_cast<size_t>(left);
  const size_t n = pack_->readRange(index_, buffer, wanted, static_cast<size_t>(position_));
  position_ += n;
  return n;
}

int PackStream::seek(long offset, int origin) {
  if (source_ == kDiskFile) return platform::seekStream(file_, offset, origin);
  int64_t base = 0;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case SEEK_END: base = static_cast<int64_t>(length_); break;
    default: return -1;
  }
  const int64_t target = base + offset;
  // Example: length 500, SEEK_END with -100 gives 400; SEEK_CUR with -600 then gives -200, refused
  // with -1 and the position kept.
  if (target < 0) return -1;
  // Beyond the end is allowed, as with a file: reads there deliver nothing.
  position_ = static_cast<uint64_t>(target);
  return 0;
}

long PackStream::tell() const {
  if (source_ == kDiskFile) return std::ftell(file_);
  return static_cast<long>(position_);
}

// A null stream gives EOF; a member stream is only freed, a disk stream returns what fclose
// reported.
int PackStream::close(PackStream* stream) {
  if (!stream) return EOF;
  int result = 0;
  if (stream->source_ == kDiskFile && stream->file_) result = std::fclose(stream->file_);
  delete stream;
  return result;
}

// ---------------------------------------------------------------------------
// File operation tables

namespace {

void* cOpen(const char* name, const char* mode) {
  const platform::Result<std::FILE*> opened = platform::openStream(name, mode);
  return opened ? *opened : nullptr;
}
size_t cRead(void* buffer, size_t itemSize, size_t itemCount, void* handle) {
  return std::fread(buffer, itemSize, itemCount, static_cast<std::FILE*>(handle));
}
int cSeek(void* handle, long offset, int origin) {
  return platform::seekStream(static_cast<std::FILE*>(handle), offset, origin);
}
long cTell(void* handle) { return std::ftell(static_cast<std::FILE*>(handle)); }
int cClose(void* handle) { return std::fclose(static_cast<std::FILE*>(handle)); }

void* pOpen(const char* name, const char* mode) { return PackStream::open(name, mode); }
size_t pRead(void* buffer, size_t itemSize, size_t itemCount, void* handle) {
  return static_cast<PackStream*>(handle)->read(buffer, itemSize, itemCount);
}
int pSeek(void* handle, long offset, int origin) { return static_cast<PackStream*>(handle)->seek(offset, origin); }
long pTell(void* handle) { return static_cast<PackStream*>(handle)->tell(); }
int pClose(void* handle) { return PackStream::close(static_cast<PackStream*>(handle)); }

}  // namespace

FileOps cLibraryFileOps() { return FileOps{cOpen, cRead, cSeek, cTell, cClose}; }

FileOps packFileOps() { return FileOps{pOpen, pRead, pSeek, pTell, pClose}; }

FileOps& engineFileOps() {
  // Built from the stdio table on first use; switching and resetting overwrite all five entries at
  // once.
  static FileOps table = cLibraryFileOps();
  return table;
}

void switchEngineFileOpsToPack() { engineFileOps() = packFileOps(); }

void resetEngineFileOps() { engineFileOps() = cLibraryFileOps(); }

bool engineFileOpsUsePack() { return engineFileOps().open == &pOpen; }
