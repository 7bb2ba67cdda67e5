// PullBuffer and EventBuffer: reservations, the wrap through the overflow
// tail, end of stream, pinned events and resizing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "player/logfile.h"
#include "player/playercontext.h"
#include "player/pullbuffer.h"
#include "tests/common/testenv.h"
#include "tests/player/logtext.h"

namespace {

// Reserves exactly the string's length, copies it in and commits all of it; because the asserts
// sit in a void helper, a refusal fails the test and returns from put.
void put(PullBuffer& b, const std::string& bytes) {
  void* p = nullptr;
  ASSERT_EQ(b.beginWrite(p, bytes.size()), kError_NoErr);
  std::memcpy(p, bytes.data(), bytes.size());
  ASSERT_EQ(b.endWrite(bytes.size()), kError_NoErr);
}

// Reserves n bytes, copies them out and commits n; on a refusal it records the failure and returns
// an empty string when p stayed null.
std::string take(PullBuffer& b, size_t n) {
  void* p = nullptr;
  EXPECT_EQ(b.beginRead(p, n), kError_NoErr);
  if (!p) return {};
  std::string s(static_cast<char*>(p), n);
  EXPECT_EQ(b.endRead(n), kError_NoErr);
  return s;
}

TEST(PullBufferTest, EmptyGrantsAnyWriteAndFullRefuses) {
  // A 16-byte ring whose second argument is the overflow tail, as the tail error log below shows.
  PullBuffer b(16, 8, nullptr);
  void* p = nullptr;
  EXPECT_EQ(b.beginRead(p, 1), kError_NoDataAvail);
  put(b, std::string(16, 'a'));  // the whole ring at once
  EXPECT_EQ(b.used(), 16u);
  EXPECT_EQ(b.fillPercent(), 100);
  EXPECT_EQ(b.beginWrite(p, 1), kError_BufferTooSmall);
  EXPECT_EQ(take(b, 10), std::string(10, 'a'));
  // 6 of 16 bytes left is 37.5 percent, truncated to 37.
  EXPECT_EQ(b.fillPercent(), 37);
  EXPECT_EQ(take(b, 6), std::string(6, 'a'));

  // Empty with both indices at 10: a write of 14 runs into the tail and is
  // granted; its last 8 bytes land at the ring's start.
  put(b, std::string(10, 'b'));
  EXPECT_EQ(take(b, 10), std::string(10, 'b'));
  // With both indices at 10, 6 bytes fit before the ring's end and 8 run into the tail; the write
  // index becomes (10 + 14) % 16 = 8.
  put(b, "0123456789ABCD");
  EXPECT_EQ(b.writeIndex(), 8u);
  // The read from 10 gets all 14 bytes as one region across the ring's end.
  EXPECT_EQ(take(b, 14), "0123456789ABCD");
}

TEST(PullBufferTest, RoomBehindTheReaderIncludesTheTail) {
  PullBuffer b(16, 8, nullptr);
  put(b, std::string(12, 'x'));
  take(b, 4);  // read 4, write 12
  void* p = nullptr;
  EXPECT_EQ(b.beginWrite(p, 9), kError_BufferTooSmall);  // 16 + min(4, 8) - 12 = 8
  EXPECT_EQ(b.beginWrite(p, 8), kError_NoErr);
  std::memcpy(p, "12345678", 8);
  ASSERT_EQ(b.endWrite(8), kError_NoErr);
  // (12 + 8) % 16 = 4 meets the read index at 4, so the ring is full.
  EXPECT_EQ(b.writeIndex(), 4u);
  EXPECT_EQ(b.beginWrite(p, 1), kError_BufferTooSmall);  // full
  // The 8 'x' bytes left after reading 4 come first, then the 8 new ones.
  EXPECT_EQ(take(b, 16), std::string(8, 'x') + "12345678");
}

TEST(PullBufferTest, WriteEndingAtSizeCopiesNothingAndReadAcrossWrapIsContiguous) {
  PullBuffer b(16, 8, nullptr);
  put(b, "AAAAAAAA");
  EXPECT_EQ(take(b, 8), "AAAAAAAA");
  // 8 + 8 = 16 wraps the write index to 0.
  put(b, "BBBBBBBB");  // ends exactly at the ring's end
  EXPECT_EQ(b.writeIndex(), 0u);
  void* p = nullptr;
  ASSERT_EQ(b.beginWrite(p, 4), kError_NoErr);
  // Nothing was copied to the ring's start.
  EXPECT_EQ(std::string(static_cast<char*>(p), 4), "AAAA");
  // The reservation at the ring's start still held the old 'AAAA', which this overwrites.
  std::memcpy(p, "CCCC", 4);
  ASSERT_EQ(b.endWrite(4), kError_NoErr);
  // 8 bytes at the end and 4 at the start come out as one region.
  EXPECT_EQ(take(b, 12), "BBBBBBBBCCCC");
}

TEST(PullBufferTest, EndOfStreamRefusesLargerRequests) {
  PullBuffer b(16, 8, nullptr);
  put(b, "12345");
  void* p = nullptr;
  // 5 bytes held and 8 asked: while the stream is open this means wait; after end of stream the
  // same request is final.
  EXPECT_EQ(b.beginRead(p, 8), kError_NoDataAvail);
  b.setEndOfStream(true);
  EXPECT_TRUE(b.isEndOfStream());
  EXPECT_EQ(b.beginRead(p, 8), kError_EndOfStream);
  // A request no larger than what remains is still served at end of stream.
  EXPECT_EQ(take(b, 5), "12345");
  EXPECT_EQ(b.beginRead(p, 1), kError_EndOfStream);
  // Clearing drops the bytes and the end-of-stream flag.
  ASSERT_EQ(b.clear(), kError_NoErr);
  EXPECT_FALSE(b.isEndOfStream());
  EXPECT_EQ(b.used(), 0u);
}

TEST(PullBufferTest, CommitsBeyondTheReservationAreRefused) {
  PullBuffer b(16, 8, nullptr);
  void* p = nullptr;
  // A commit with no open reservation is refused.
  EXPECT_EQ(b.endWrite(1), kError_InvalidParam);  // nothing reserved
  ASSERT_EQ(b.beginWrite(p, 4), kError_NoErr);
  EXPECT_EQ(b.endWrite(5), kError_InvalidParam);
  EXPECT_EQ(b.endWrite(4), kError_NoErr);
  ASSERT_EQ(b.beginRead(p, 4), kError_NoErr);
  EXPECT_EQ(b.endRead(5), kError_InvalidParam);
  EXPECT_EQ(b.endRead(0), kError_NoErr);  // a peek consumes nothing
  EXPECT_EQ(b.used(), 4u);
  // A region past the ring and its tail could never be committed.
  EXPECT_EQ(b.beginWrite(p, 17), kError_InvalidParam);
}

TEST(PullBufferTest, TooSmallTailIsAnErrorWithItsLogLine) {
  std::string path = platform::joinPath(testenv::freshDir("buflog"), "log");
  LogFile log(path);
  ASSERT_TRUE(log.open());
  PlayerContext context;
  context.log = &log;

  // A 2-byte tail: after 12 bytes are written and read, "ABCDEF" puts 4 at the ring's end and 2 at
  // its start.
  PullBuffer b(16, 2, &context);
  put(b, std::string(12, 'x'));
  take(b, 12);
  put(b, "ABCDEF");  // 4 at the end, 2 at the start
  void* p = nullptr;
  EXPECT_EQ(b.beginRead(p, 6), kError_NoErr);  // needs exactly the 2 of the tail
  EXPECT_EQ(b.endRead(0), kError_NoErr);

  // With no tail, the same read of 6 from index 12 cannot be handed out as one region, so it is
  // refused and logged.
  PullBuffer none(16, 0, &context);
  put(none, std::string(12, 'x'));
  take(none, 12);
  put(none, "ABCD");
  put(none, "EF");
  EXPECT_EQ(none.beginRead(p, 6), kError_InvalidParam);  // would run off the end
  log.close();
  // Only the zero-tail buffer wrote a line, so the 2-byte tail read logged nothing.
  EXPECT_EQ(logtest::readLog(path), "Error: Overflow buffer is too small!! \nNeeded 2 but had only 0 for overflow.\n");
}

TEST(PullBufferTest, ResizeOnlyBeforeTheFirstRead) {
  std::string path = platform::joinPath(testenv::freshDir("resizelog"), "log");
  LogFile log(path);
  ASSERT_TRUE(log.open());
  PlayerContext context;
  context.log = &log;

  PullBuffer b(16, 0, &context);
  put(b, "0123456789");
  // 10 bytes held do not fit in 8, so the resize is refused and logged.
  EXPECT_EQ(b.resize(8, 0), kError_BufferTooSmall);
  // Growing before any read keeps the bytes and the write index at 10.
  ASSERT_EQ(b.resize(32, 0), kError_NoErr);
  EXPECT_EQ(b.size(), 32u);
  EXPECT_EQ(b.writeIndex(), 10u);
  put(b, "ABCDEFGHIJKLMNOPQRSTUV");  // 32 in all
  EXPECT_EQ(take(b, 5), "01234");
  // Once anything has been read, a resize is refused and the size stays 32.
  EXPECT_EQ(b.resize(64, 0), kError_InvalidError);
  EXPECT_EQ(b.size(), 32u);
  EXPECT_EQ(take(b, 27), "56789ABCDEFGHIJKLMNOPQRSTUV");
  log.close();
  EXPECT_EQ(logtest::readLog(path),
            "Error: Pullbuffer: Not resized. Too many bytes in buffer.\n"
            "Error: Pullbuffer: Not resized. The buffer has been read.\n");
}

TEST(PullBufferTest, DiscardToHalfDropsTheOldest) {
  PullBuffer b(16, 0, nullptr);
  // Of 12 bytes, the oldest 4 are dropped to leave 8, half of 16.
  put(b, "0123456789AB");
  ASSERT_EQ(b.discardToHalf(), kError_NoErr);
  EXPECT_EQ(b.used(), 8u);
  EXPECT_EQ(take(b, 8), "456789AB");
  // Only 8 remain after the read, and used() goes to 0.
  ASSERT_EQ(b.discardToHalf(), kError_NoErr);
  EXPECT_EQ(b.used(), 0u);
}

TEST(PullBufferTest, ClearWaitsForAnOpenReservation) {
  PullBuffer b(16, 0, nullptr);
  put(b, "abcd");
  void* p = nullptr;
  ASSERT_EQ(b.beginRead(p, 2), kError_NoErr);
  std::atomic<bool> cleared{false};
  // clear from another thread must wait until the open read reservation is committed.
  std::thread other([&] {
    EXPECT_EQ(b.clear(), kError_NoErr);
    cleared.store(true);
  });
  // 30 ms gives the thread time to reach clear; cleared still false shows it is waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(cleared.load());
  ASSERT_EQ(b.endRead(2), kError_NoErr);
  other.join();
  EXPECT_TRUE(cleared.load());
  EXPECT_EQ(b.used(), 0u);
  // Clearing also moves the read index back to 0.
  EXPECT_EQ(b.readIndex(), 0u);
}

// One writer and one reader thread pass a long sequence through a small
// ring; every byte arrives once and in order.
TEST(PullBufferTest, WriterAndReaderThreadsKeepTheSequence) {
  const size_t total = 200000;
  // A 1000-byte ring with a 64-byte tail, so reservations of up to 64 bytes can cross the ring's
  // end.
  PullBuffer b(1000, 64, nullptr);
  std::thread writer([&] {
    size_t sent = 0;
    unsigned step = 1;
    while (sent < total) {
      // Sizes run from 1 to 64, for example 1 + (1 * 37) % 64 = 38 on the first write.
      size_t n = std::min<size_t>(1 + (step++ * 37) % 64, total - sent);
      void* p = nullptr;
      ErrorCode rc = b.beginWrite(p, n);
      if (rc == kError_BufferTooSmall) {
        std::this_thread::yield();
        continue;
      }
      ASSERT_EQ(rc, kError_NoErr);
      // Each byte is its stream position modulo 251, so a lost, repeated or reordered byte fails
      // the check.
      for (size_t i = 0; i < n; ++i) static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>((sent + i) % 251);
      ASSERT_EQ(b.endWrite(n), kError_NoErr);
      sent += n;
    }
    // End of stream is set only after the last commit, so EndOfStream at the reader means nothing
    // more will come.
    b.setEndOfStream(true);
  });
  size_t received = 0;
  unsigned step = 3;
  bool ok = true;
  for (;;) {
    size_t n = 1 + (step++ * 29) % 64;
    void* p = nullptr;
    ErrorCode rc = b.beginRead(p, n);
    if (rc == kError_NoDataAvail) {
      std::this_thread::yield();
      continue;
    }
    // At end of stream a request larger than what is left is refused, so the reader asks for
    // exactly used(); 0 left ends the loop.
    if (rc == kError_EndOfStream) {
      size_t left = b.used();
      if (left == 0) break;
      rc = b.beginRead(p, left);
      n = left;
    }
    ASSERT_EQ(rc, kError_NoErr);
    for (size_t i = 0; i < n; ++i)
      ok = ok && static_cast<unsigned char*>(p)[i] == static_cast<unsigned char>((received + i) % 251);
    ASSERT_EQ(b.endRead(n), kError_NoErr);
    received += n;
  }
  writer.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(received, total);
}

TEST(EventBufferTest, EventAtTheReadPositionComesFirst) {
  EventBuffer b(16, 0, nullptr);
  // The event is pinned at position 0, before any bytes, so a read from 0 is held up until
  // getEvent takes it.
  ASSERT_EQ(b.acceptEvent(std::make_unique<Event>(kStreamEvent_Format)), kError_NoErr);
  put(b, "abcd");
  void* p = nullptr;
  EXPECT_EQ(b.beginRead(p, 4), kError_EventPending);
  ASSERT_NE(b.peekEvent(), nullptr);
  EXPECT_EQ(b.peekEvent()->type(), kStreamEvent_Format);
  auto e = b.getEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type(), kStreamEvent_Format);
  EXPECT_EQ(b.beginRead(p, 4), kError_NoErr);
  EXPECT_EQ(b.endRead(4), kError_NoErr);
  // With no event left, getEvent answers null.
  EXPECT_EQ(b.getEvent(), nullptr);
}

TEST(EventBufferTest, EventWithinOneReadUnitIsDueBeforeThatSpan) {
  EventBuffer b(16, 0, nullptr);
  put(b, "aaaa");
  ASSERT_EQ(b.acceptEvent(std::make_unique<FrameMarkerEvent>(1)), kError_NoErr);  // at 4
  put(b, "bbbb");
  ASSERT_EQ(b.acceptEvent(std::make_unique<Event>(kStreamEvent_EndOfStream)), kError_NoErr);  // at 8
  void* p = nullptr;
  // The event at 4 lies past a 3-byte read, so that read is granted; a read of 4 reaches it.
  EXPECT_EQ(b.beginRead(p, 3), kError_NoErr);  // 4 bytes away: not yet
  EXPECT_EQ(b.endRead(0), kError_NoErr);
  EXPECT_EQ(b.beginRead(p, 4), kError_EventPending);
  auto marker = b.getEvent();
  ASSERT_EQ(marker->type(), kStreamEvent_FrameMarker);
  EXPECT_EQ(static_cast<FrameMarkerEvent*>(marker.get())->frame, 1);
  EXPECT_EQ(take(b, 2), "aa");
  // After taking 2 the read index is 2, so the end-of-stream event at 8 is 6 bytes away.
  EXPECT_EQ(b.beginRead(p, 4), kError_NoErr);  // the next event is 6 away
  EXPECT_EQ(b.endRead(0), kError_NoErr);
  EXPECT_EQ(b.beginRead(p, 6), kError_EventPending);
  EXPECT_EQ(b.pendingEvents(), 1u);
  ASSERT_EQ(b.clear(), kError_NoErr);  // events go with the bytes
  EXPECT_EQ(b.pendingEvents(), 0u);
  EXPECT_EQ(b.used(), 0u);
}

TEST(EventBufferTest, PositionsWrapWithTheRing) {
  EventBuffer b(16, 0, nullptr);
  put(b, std::string(12, 'x'));
  take(b, 12);
  // 12 + 4 = 16 wraps to 0, so the event is pinned at 0 while the read index is 12, 4 bytes away
  // across the wrap.
  put(b, "1234");  // write index back at 0
  ASSERT_EQ(b.acceptEvent(std::make_unique<Event>(kStreamEvent_Reset)), kError_NoErr);
  void* p = nullptr;
  EXPECT_EQ(b.beginRead(p, 3), kError_NoErr);  // 4 away
  EXPECT_EQ(b.endRead(0), kError_NoErr);
  EXPECT_EQ(b.beginRead(p, 4), kError_EventPending);
}

}  // namespace

namespace {

// What a writer made for the stream from before a clear (a seek) never
// lands in the stream after it.
TEST(EventBufferTest, WorkFromBeforeAClearIsDropped) {
  EventBuffer b(16, 0, nullptr);
  // A clear count read before the work starts; acceptEvent and endWrite given a stale count are
  // refused once clear has raised it.
  uint32_t before = b.clearCount();
  void* p = nullptr;
  ASSERT_EQ(b.acceptEvent(std::make_unique<FrameMarkerEvent>(7), before), kError_NoErr);
  ASSERT_EQ(b.clear(), kError_NoErr);
  EXPECT_EQ(b.clearCount(), before + 1);
  EXPECT_EQ(b.pendingEvents(), 0u);
  EXPECT_EQ(b.acceptEvent(std::make_unique<FrameMarkerEvent>(8), before), kError_UserCancel);
  EXPECT_EQ(b.pendingEvents(), 0u);
  ASSERT_EQ(b.beginWrite(p, 4), kError_NoErr);
  // The refused commit drops the reserved bytes and closes the reservation, so used() stays 0 and
  // the next beginWrite is granted.
  EXPECT_EQ(b.endWrite(4, before), kError_UserCancel);
  EXPECT_EQ(b.used(), 0u);
  ASSERT_EQ(b.beginWrite(p, 4), kError_NoErr);  // the reservation was closed
  EXPECT_EQ(b.endWrite(4, b.clearCount()), kError_NoErr);
  EXPECT_EQ(b.used(), 4u);
}

}  // namespace
