// LocalFileInput: the stream length, the ID3 rules, end of stream, seeking,
// standard input and the FileOps seam.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "pack/fileops.h"
#include "platform/files/files.h"
#include "player/localfileinput.h"
#include "player/playercontext.h"
#include "player/preferences.h"
#include "player/pullbuffer.h"
#include "tests/common/testenv.h"
#include "tests/player/testsink.h"

namespace {

// Byte i is (i * 7 + seed) mod 253, so values stay within 0..252 and repeat every 253 bytes; with
// seed 0, i = 36 gives 252 and i = 37 gives 259 mod 253 = 6. A different seed shifts the sequence,
// so a slice taken from the wrong offset or the wrong file does not compare equal.
std::string pattern(size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) % 253);
  return s;
}

// Everything the reader thread delivers until the end of the stream.
std::string drain(LocalFileInput& input, PullBuffer* buffer) {
  std::string out;
  input.wake();
  // The deadline bounds the loop, so a reader that never reports the end fails the comparison
  // after 20 s instead of hanging the run.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    void* p = nullptr;
    // Up to 1000 bytes are asked for per read. At the end of the stream the loop asks again for
    // exactly used() bytes: for a 100-byte file the remaining 100 are taken, and the next round
    // finds used() at 0 and stops.
    size_t n = 1000;
    ErrorCode rc = buffer->beginRead(p, n);
    if (rc == kError_EndOfStream) {
      n = buffer->used();
      if (n == 0) break;
      rc = buffer->beginRead(p, n);
    }
    // No data yet: the reader thread is nudged again and the loop polls every millisecond until
    // the deadline.
    if (rc == kError_NoDataAvail) {
      input.wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    EXPECT_EQ(rc, kError_NoErr);
    // Any other result stops the loop, so the failure above is reported once instead of on every
    // round until the deadline.
    if (rc != kError_NoErr) break;
    out.append(static_cast<char*>(p), n);
    EXPECT_EQ(buffer->endRead(n), kError_NoErr);
    // The reader may be waiting for room, so every consumed block is followed by a wake.
    input.wake();
  }
  return out;
}

// Each test gets a fresh directory and a context whose target is the recording queue, so what the
// input posts (such as the error messages checked below) can be read back.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::freshDir("input");
    context_.target = &queue_;
  }
  // Writes the bytes into the fresh directory and returns the path; a failed write is reported,
  // but the path is still returned.
  std::string file(const std::string& name, const std::string& bytes) {
    std::string path = platform::joinPath(dir_, name);
    EXPECT_TRUE(testenv::writeFile(path, bytes));
    return path;
  }
  std::string dir_;
  RecordingQueue queue_;
  PlayerContext context_;
};

// Builds a 10-byte header ("ID3", the major version, a zero revision, zero flags, then the size as
// four 7-bit bytes) followed by a body of 0x55 bytes. For 513, 513 >> 7 = 4 and 513 & 0x7F = 1, so
// the size bytes are 0, 0, 4, 1.
std::string id3v2(int major, size_t bodySize) {
  std::string h = "ID3";
  h += static_cast<char>(major);
  h += '\0';
  h += '\0';
  h += static_cast<char>((bodySize >> 21) & 0x7F);
  h += static_cast<char>((bodySize >> 14) & 0x7F);
  h += static_cast<char>((bodySize >> 7) & 0x7F);
  h += static_cast<char>(bodySize & 0x7F);
  return h + std::string(bodySize, '\x55');
}

TEST_F(InputTest, LengthAndTagsDecideWhatIsDelivered) {
  // 3 + 125 = 128 bytes, starting with "TAG".
  std::string v1Tag = "TAG" + std::string(125, 't');
  // The table's expectations: a trailing v1 tag is left out of the length but still delivered
  // (5000, and 0 for a tag alone); a bare "ID3" is ordinary data; a version-3 tag counts in the
  // length (10 + 513 + 3000 = 3526) but none of it is delivered; for version 4 only the 10-byte
  // header is held back.
  struct Case {
    const char* name;
    std::string bytes;
    size_t length;
    std::string delivered;
  } cases[] = {
      {"short", pattern(100), 100, pattern(100)},
      {"tiny", "ID3", 3, "ID3"},
      {"id3v1", pattern(5000) + v1Tag, 5000, pattern(5000) + v1Tag},
      {"v1only", v1Tag, 0, v1Tag},
      {"id3v23", id3v2(3, 513) + pattern(3000), 10 + 513 + 3000, pattern(3000)},
      {"id3v24", id3v2(4, 513) + pattern(3000), 10 + 513 + 3000, std::string(513, '\x55') + pattern(3000)},
      {"plain", pattern(20000), 20000, pattern(20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalFileInput input(&context_);
    ASSERT_EQ(input.setTo(("file://" + file(c.name, c.bytes)).c_str()), kError_NoErr);
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(input.prepare(buffer), kError_NoErr);
    ASSERT_NE(buffer, nullptr);
    size_t length = 0;
    ASSERT_EQ(input.getLength(length), kError_NoErr);
    EXPECT_EQ(length, c.length);
    std::string got = drain(input, buffer);
    // The sizes are compared first because EXPECT_TRUE on the strings prints no detail when they
    // differ.
    EXPECT_EQ(got.size(), c.delivered.size());
    EXPECT_TRUE(got == c.delivered);
  }
}

TEST_F(InputTest, ExactMultipleOfTheReadUnitEndsAfterOneEmptyRead) {
  Preferences prefs;
  // 16 gives the 16384-byte buffer checked below, which the test treats as two read units of 8192
  // bytes.
  ASSERT_EQ(prefs.setPrefInt32("InputBufferSize", 16), kError_NoErr);  // two read units
  context_.prefs = &prefs;
  LocalFileInput input(&context_);
  input.setTo(file("two-units", pattern(16384)).c_str());
  PullBuffer* buffer = nullptr;
  ASSERT_EQ(input.prepare(buffer), kError_NoErr);
  EXPECT_EQ(buffer->size(), 16384u);
  input.wake();
  // Polls for up to about 2 s until both full reads have landed.
  for (int i = 0; i < 2000 && buffer->used() < 16384; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(buffer->used(), 16384u);
  // Both full reads arrived, yet the end is not known until a read finds
  // nothing; that read needs room first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(buffer->isEndOfStream());
  void* p = nullptr;
  // Consuming one unit frees 8192 bytes, so the reader can make the empty read that finds the end;
  // 8192 bytes stay unread.
  ASSERT_EQ(buffer->beginRead(p, 8192), kError_NoErr);
  ASSERT_EQ(buffer->endRead(8192), kError_NoErr);
  input.wake();
  for (int i = 0; i < 2000 && !buffer->isEndOfStream(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(buffer->isEndOfStream());
  EXPECT_EQ(buffer->used(), 8192u);
  // Clears the shared MemoryPreferences store so the small buffer size set above does not reach
  // later tests.
  MemoryPreferences::instance().clear();
}

TEST_F(InputTest, SeekRestartsTheBufferAtTheNewPosition) {
  std::string bytes = pattern(30000, 3);
  LocalFileInput input(&context_);
  input.setTo(file("seek", bytes).c_str());
  PullBuffer* buffer = nullptr;
  ASSERT_EQ(input.prepare(buffer), kError_NoErr);
  input.wake();
  // The reader is allowed to finish the whole file first, so the seek must also clear an end of
  // stream that has already been reached.
  for (int i = 0; i < 2000 && !buffer->isEndOfStream(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  input.pause();
  int32_t position = -1;
  // Origin 0 counts from the start. The returned position is 12345, the buffer is emptied and the
  // end flag is cleared, all while the reader is paused.
  ASSERT_EQ(input.seek(position, 12345, 0), kError_NoErr);
  EXPECT_EQ(position, 12345);
  EXPECT_EQ(buffer->used(), 0u);
  EXPECT_FALSE(buffer->isEndOfStream());
  input.resume();
  EXPECT_TRUE(drain(input, buffer) == bytes.substr(12345));

  input.pause();
  // A negative offset fails with kError_SeekFailed and leaves the buffer empty; after clear(), the
  // drain returns the whole file.
  EXPECT_EQ(input.seek(position, -5, 0), kError_SeekFailed);
  EXPECT_EQ(buffer->used(), 0u);
  ASSERT_EQ(input.clear(), kError_NoErr);  // rewinds
  input.resume();
  EXPECT_TRUE(drain(input, buffer) == bytes);
}

TEST_F(InputTest, MissingFileIsReported) {
  LocalFileInput input(&context_);
  std::string path = platform::joinPath(dir_, "absent.mp3");
  input.setTo(path.c_str());
  PullBuffer* buffer = nullptr;
  // On the failed open, prepare leaves the buffer null and posts exactly one error naming the
  // path, followed last by INFO_DoneOutputtingDueToError.
  EXPECT_EQ(input.prepare(buffer), kError_UnknownErr);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(queue_.messages(INFO_ErrorMessage), std::vector<std::string>{"Cannot open file " + path + "."});
  EXPECT_EQ(queue_.types().back(), INFO_DoneOutputtingDueToError);
}

TEST_F(InputTest, UrlForms) {
  LocalFileInput input(&context_);
  ASSERT_EQ(input.setTo("FILE:///music/a.mp3"), kError_NoErr);
  EXPECT_EQ(input.url(), "/music/a.mp3");
  ASSERT_EQ(input.setTo("/music/b.mp3"), kError_NoErr);
  EXPECT_EQ(input.url(), "/music/b.mp3");
  EXPECT_TRUE(input.canHandle("file:///x.mp3"));
  EXPECT_FALSE(input.canHandle("FILE:///x.mp3"));
  EXPECT_FALSE(input.canHandle("http://x/y.mp3"));
  EXPECT_FALSE(input.isStreaming());
  EXPECT_EQ(input.setTo(nullptr), kError_InvalidParam);
}

TEST_F(InputTest, DashReadsStandardInput) {
  // Bytes that text mode would change: CR LF, and ^Z, which ends a text.
  std::string bytes = pattern(20000, 9) + "\r\n\x1a" + pattern(3000, 4);
  testenv::StdinPipe in;
  ASSERT_TRUE(in.ok());
  // The feeder writes from its own thread and then closes its end, so a full pipe cannot block the
  // test before the input starts reading, and the reader sees end of file.
  std::thread feeder([&] {
    in.feed(bytes);
    in.closeFeed();
  });
  {
    LocalFileInput input(&context_);
    input.setTo("-");
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(input.prepare(buffer), kError_NoErr);
    // Starting at 1 means a getLength that left the value untouched would fail the check.
    size_t length = 1;
    input.getLength(length);
    EXPECT_EQ(length, 0u);  // a pipe has no known length
    EXPECT_TRUE(drain(input, buffer) == bytes);
  }
  // The input is destroyed in the scope above, before the feeder is joined.
  feeder.join();
}

// A FileOps table serving files from memory: the input reads only through
// the engine's table.
std::map<std::string, std::string>* gMemFiles = nullptr;
// Each open gets its own copy of the contents and its own read offset.
struct MemFile {
  std::string data;
  long pos = 0;
};
// The mode argument is ignored. A name not in gMemFiles yields a null handle.
void* memOpen(const char* name, const char*) {
  auto it = gMemFiles->find(name);
  return it == gMemFiles->end() ? nullptr : new MemFile{it->second, 0};
}
// Copies at most size * count bytes from pos, fewer near the end, and returns the byte count. A
// position at or past the end copies nothing and returns 0.
size_t memRead(void* buffer, size_t size, size_t count, void* handle) {
  auto* f = static_cast<MemFile*>(handle);
  size_t want = size * count;
  size_t left = f->pos < static_cast<long>(f->data.size()) ? f->data.size() - f->pos : 0;
  size_t n = std::min(want, left);
  std::memcpy(buffer, f->data.data() + f->pos, n);
  f->pos += static_cast<long>(n);
  return n;
}
// Origin 0 counts from the start, 1 from the current position, and any other value from the end. A
// target below 0 returns -1 and leaves pos alone; a target past the end is accepted, and reads
// from there return 0.
int memSeek(void* handle, long offset, int origin) {
  auto* f = static_cast<MemFile*>(handle);
  long base = origin == 0 ? 0 : origin == 1 ? f->pos : static_cast<long>(f->data.size());
  if (base + offset < 0) return -1;
  f->pos = base + offset;
  return 0;
}
long memTell(void* handle) { return static_cast<MemFile*>(handle)->pos; }
// Frees the MemFile that memOpen allocated.
int memClose(void* handle) {
  delete static_cast<MemFile*>(handle);
  return 0;
}

TEST_F(InputTest, ReadsThroughTheEngineFileOps) {
  // 9000 bytes of data followed by a 128-byte v1 tag; the expected length of 9000 shows the tag is
  // found through the table as well.
  std::map<std::string, std::string> files{{"song.mp3", pattern(9000, 1) + "TAG" + std::string(125, 'x')}};
  gMemFiles = &files;
  // The previous table is kept so it can be put back afterwards; later tests then read real files
  // again.
  FileOps saved = engineFileOps();
  engineFileOps() = FileOps{memOpen, memRead, memSeek, memTell, memClose};
  {
    LocalFileInput input(&context_);
    input.setTo("file://song.mp3");
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(input.prepare(buffer), kError_NoErr);
    size_t length = 0;
    input.getLength(length);
    EXPECT_EQ(length, 9000u);
    EXPECT_TRUE(drain(input, buffer) == files["song.mp3"]);
  }
  // The input has already been destroyed in the inner scope, before the table is restored and the
  // map pointer is cleared.
  engineFileOps() = saved;
  gMemFiles = nullptr;
}

}  // namespace
