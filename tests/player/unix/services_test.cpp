// The thread wrapper beside nice values another party set: Linux's (Windows'
// priority levels are the table's own).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include "player/thread.h"
#include "tests/player/parkedthread.h"

using playertest::Parked;

namespace {

// A raw level outside the table is a nice value another party set: Linux's.
TEST(ThreadTest, PriorityOutsideTheTableReadsRaw) {
  Parked parked;
  Thread thread;
  ASSERT_TRUE(thread.create(&Parked::entry, &parked));
  errno = 0;
  int base = getpriority(PRIO_PROCESS, 0);
  int raw = 99;
  for (int v = base + 1; v <= 19 && raw == 99; ++v) {
    bool inTable = false;
    for (int i = 0; i <= 6; ++i) inTable = inTable || Thread::niceForIndex(i) == v;
    if (!inTable) raw = v;
  }
  if (raw == 99) {
    parked.go.signal();
    GTEST_SKIP() << "every nice value above the base is in the table";
  }
  // Another party sets the thread's nice value directly.
  ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(thread.systemId()), raw), 0);
  EXPECT_EQ(thread.getPriority(), raw);
  parked.go.signal();
  thread.join();
}

// The highest level is the highest nice value this process may give: never
// weaker than normal.
TEST(ThreadTest, TheHighestLevelIsANiceValueNeverWeakerThanNormal) {
  Parked parked;
  Thread thread;
  ASSERT_TRUE(thread.create(&Parked::entry, &parked));
  EXPECT_EQ(thread.setPriority(Thread::kHighest), Thread::kNormal);
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread.systemId()));
  ASSERT_EQ(errno, 0);
  EXPECT_EQ(nice, Thread::niceForIndex(Thread::kHighest));
  EXPECT_LE(nice, Thread::niceForIndex(Thread::kNormal));
  parked.go.signal();
  thread.join();
}

}  // namespace
