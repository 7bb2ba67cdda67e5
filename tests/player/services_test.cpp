// Errors, log, preferences and the thread wrappers of the music engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "player/errorcode.h"
#include "player/logfile.h"
#include "player/preferences.h"
#include "player/thread.h"
#include "tests/common/testenv.h"
#include "tests/player/logtext.h"
#include "tests/player/parkedthread.h"

using playertest::Parked;

namespace {

// The table pins how errorText maps codes. Checked codes from 0 to 70 give prose texts, except
// some (13, 29) that give their own enum names. 71 gives "kError_LastError", and 72, 1001 and -1
// give an empty string. EXPECT_STREQ treats null and "" as different, so out-of-range codes must
// yield "" and not null.
TEST(ErrorCodeTest, TextsByCode) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "The operation was successful"},
      {7, "The buffer was too small to hold the data"},
      {13, "kError_FileNoHandles"},
      {29, "kError_EventPending"},
      {31, "No preference value was found"},
      {33, "Reached the end of the stream"},
      {70, "Download denied"},
      {71, "kError_LastError"},
      {72, ""},
      {1001, ""},
      {-1, ""},
  };
  // The streamed code names the failing case, since the texts alone repeat (three cases expect
  // "").
  for (const Case& c : cases) EXPECT_STREQ(errorText(c.code), c.text) << c.code;
}

// Each preference test starts from an empty process-wide table, as a fresh
// process would.
class PreferencesTest : public ::testing::Test {
 protected:
  // Clearing the process-wide table and deleting the registry tree stops values left by an earlier
  // test from reaching this one. The fresh current directory matters because the directory
  // defaults are built from it, as the InstallDirectory and OpenSaveDirectory cases expect dir_.
  void SetUp() override {
    MemoryPreferences::instance().clear();
    platform::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Tessolar\\Lumenmere\\Mp3player");
    // TearDown restores saved_. Without that, later tests in the same process would run inside
    // this test's scratch directory.
    saved_ = platform::currentDirectory();
    ASSERT_TRUE(platform::setCurrentDirectory(testenv::freshDir("prefs")));
    // The folder as the system names it (with backslashes on Windows).
    dir_ = platform::currentDirectory();
  }
  void TearDown() override {
    platform::setCurrentDirectory(saved_);
    // Clearing again keeps this fixture's values out of tests that don't use it, such as the
    // thread tests below.
    MemoryPreferences::instance().clear();
  }
  std::string saved_, dir_;
};

// The first three lookups show the table is empty until a Preferences is built. Building one then
// writes each listed default.
TEST_F(PreferencesTest, MissingUntilConstructedThenDefaults) {
  MemoryPreferences& table = MemoryPreferences::instance();
  int32_t v = -1;
  EXPECT_EQ(table.getInt32("OutputBufferSize", &v), kError_NoPrefValue);
  bool b = true;
  EXPECT_EQ(table.getBoolean("PlaylistShuffle", &b), kError_NoPrefValue);
  // 260 bytes is the preference string area that StringResults shows refusing a 260-character
  // value.
  char s[260];
  uint32_t len = sizeof(s);
  EXPECT_EQ(table.getString("MainWindowPos", s, &len), kError_NoPrefValue);

  Preferences prefs;
  struct IntCase {
    const char* key;
    int32_t value;
  } ints[] = {{"InputBufferSize", 64},
              {"OutputBufferSize", 512},
              {"StreamBufferInterval", 3},
              {"DecoderThreadPriority", 5},
              {"PreBuffer", 0},
              {"PlaylistRepeat", 2},
              {"Volume", 85},
              {"NumberOfURLsToRemember", 10},
              {"TimeDisplay", 0}};
  for (const IntCase& c : ints) {
    ASSERT_EQ(prefs.getPrefInt32(c.key, &v), kError_NoErr) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  struct BoolCase {
    const char* key;
    bool value;
  } bools[] = {{"PlaylistShuffle", false},
               {"UseDebugLog", false},
               {"LogDecode", false},
               {"LogPerformance", false},
               {"UseTitleStreaming", true},
               {"PlayImmediately", true},
               {"ConvertUnderscoresToSpaces", true},
               {"AskToReclaimFiletypes", true},
               {"StayOnTop", false},
               {"Welcome", false},
               {"UseProxy", false}};
  for (const BoolCase& c : bools) {
    ASSERT_EQ(prefs.getPrefBoolean(c.key, &b), kError_NoErr) << c.key;
    EXPECT_EQ(b, c.value) << c.key;
  }
  struct StringCase {
    const char* key;
    std::string value;
  } strings[] = {{"InstallDirectory", dir_},
                 {"SaveMusicDirectory", platform::joinPath(dir_, "mmp")},
                 {"DatabaseDirectory", platform::joinPath(dir_, "mdb")},
                 {"OpenSaveDirectory", dir_},
                 {"UI", "3d.ui"},
                 {"PMO", "soundcard.pmo"},
                 {"MainWindowPos", "-1,-1"},
                 {"WindowMode", "MainWindow"},
                 {"ThemeDefaultFont", "Arial"},
                 {"MusicBrowserUI", "musicbrowser.ui"},
                 {"DownloadManagerUI", "download.ui"},
                 {"ToolbarUI", "toolbar.ui"},
                 {"SaveStreamsDirectory", "."}};
  for (const StringCase& c : strings) {
    len = sizeof(s);
    ASSERT_EQ(prefs.getPrefString(c.key, s, &len), kError_NoErr) << c.key;
    EXPECT_EQ(std::string(s), c.value) << c.key;
    // len comes back as the length without the terminator, for example 5 for "3d.ui".
    EXPECT_EQ(len, c.value.size());
  }
  // A loose upper bound on how many entries construction alone writes.
  EXPECT_LT(table.count(), 60);
}

TEST_F(PreferencesTest, StoredValuesSurviveConstruction) {
  // The key is written in lower case before construction, and 128 still survives. So the
  // constructor keeps an existing value, matched case-insensitively, instead of writing the 512
  // default.
  MemoryPreferences::instance().setInt32("outputbuffersize", 128);
  Preferences prefs;
  int32_t v = 0;
  ASSERT_EQ(prefs.getOutputBufferSize(&v), kError_NoErr);
  EXPECT_EQ(v, 128);
}

TEST_F(PreferencesTest, KeysIgnoreCaseAndReplace) {
  MemoryPreferences& table = MemoryPreferences::instance();
  ASSERT_EQ(table.setInt32("PlaylistRepeat", 1), kError_NoErr);
  int before = table.count();
  // The same key in upper case replaces the entry instead of adding one, so the count is
  // unchanged.
  ASSERT_EQ(table.setInt32("PLAYLISTREPEAT", 0), kError_NoErr);
  EXPECT_EQ(table.count(), before);
  int32_t v = -1;
  ASSERT_EQ(table.getInt32("playlistrepeat", &v), kError_NoErr);
  EXPECT_EQ(v, 0);

  // A boolean can be read back with getInt32, and true reads as 1.
  ASSERT_EQ(table.setBoolean("Flag", true), kError_NoErr);
  ASSERT_EQ(table.getInt32("flag", &v), kError_NoErr);
  EXPECT_EQ(v, 1);  // booleans are int32 0 or 1
}

TEST_F(PreferencesTest, StringResults) {
  MemoryPreferences& table = MemoryPreferences::instance();
  ASSERT_EQ(table.setString("Name", "abcdef"), kError_NoErr);
  char out[16];
  // "abcdef" needs 7 bytes with its terminator. With len 6 the call fails and sets len to the 7 it
  // needs. With len 7 it succeeds and sets len to 6, the length without the terminator.
  uint32_t len = 6;  // no room for the terminator
  EXPECT_EQ(table.getString("Name", out, &len), kError_BufferTooSmall);
  EXPECT_EQ(len, 7u);
  len = 7;
  ASSERT_EQ(table.getString("NAME", out, &len), kError_NoErr);
  EXPECT_STREQ(out, "abcdef");
  EXPECT_EQ(len, 6u);

  len = sizeof(out);
  // A null key, buffer or length pointer each give kError_InvalidParam instead of touching memory.
  EXPECT_EQ(table.getString(nullptr, out, &len), kError_InvalidParam);
  EXPECT_EQ(table.getString("Name", nullptr, &len), kError_InvalidParam);
  EXPECT_EQ(table.getString("Name", out, nullptr), kError_InvalidParam);
  int32_t v;
  EXPECT_EQ(table.getInt32("Name", nullptr), kError_InvalidParam);
  // A key never set gives kError_NoPrefValue, unlike the null-argument cases above.
  EXPECT_EQ(table.getInt32("Missing", &v), kError_NoPrefValue);

  // A value that would not fit its 260-byte area is refused, not cut.
  std::string longValue(260, 'x');
  // 260 characters plus the terminator need 261 bytes, so setString fails and the old "abcdef"
  // stays intact. 259 characters plus the terminator fit exactly.
  EXPECT_EQ(table.setString("Name", longValue.c_str()), kError_BufferTooSmall);
  len = sizeof(out);
  ASSERT_EQ(table.getString("Name", out, &len), kError_NoErr);
  EXPECT_STREQ(out, "abcdef");
  std::string longest(259, 'y');
  EXPECT_EQ(table.setString("Name", longest.c_str()), kError_NoErr);
}

TEST_F(PreferencesTest, FullTableRefusesNewKeysOnly) {
  MemoryPreferences& table = MemoryPreferences::instance();
  // Fills every slot with distinct keys, Key0 up to Key(kSlots-1).
  for (int i = 0; i < MemoryPreferences::kSlots; ++i)
    ASSERT_EQ(table.setInt32(("Key" + std::to_string(i)).c_str(), i), kError_NoErr);
  // A new key on a full table fails with kError_BufferTooSmall and leaves no partial entry.
  EXPECT_EQ(table.setInt32("OneMore", 1), kError_BufferTooSmall);
  EXPECT_FALSE(table.contains("OneMore"));
  // An existing key, here in a different case, still updates in place because it needs no new
  // slot.
  EXPECT_EQ(table.setInt32("key7", 70), kError_NoErr);
  int32_t v = 0;
  ASSERT_EQ(table.getInt32("Key7", &v), kError_NoErr);
  EXPECT_EQ(v, 70);
}

// Construction creates the component's registry key but writes no InstallDirectory into it. SetUp
// deleted the tree, so the key seen here is the one this Preferences made.
TEST_F(PreferencesTest, RegistryKeyCreatedButNotFilled) {
  Preferences prefs;
  EXPECT_NE(prefs.registryKey(), platform::HKEY{});
  platform::HKEY key{};
  ASSERT_EQ(platform::RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tessolar\\Lumenmere\\Mp3player", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD size = 0;
  // A size-only query with no data buffer returns ERROR_FILE_NOT_FOUND, which means the value is
  // absent and not just that a buffer is short.
  EXPECT_EQ(platform::RegQueryValueExA(key, "InstallDirectory", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  platform::RegCloseKey(key);

  // openComponentPreferences creates a sibling key for the named component under the same parent
  // key.
  EXPECT_EQ(prefs.openComponentPreferences("Other"), kError_NoErr);
  ASSERT_EQ(platform::RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tessolar\\Lumenmere\\Other", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  platform::RegCloseKey(key);
}

TEST_F(PreferencesTest, SongmillBesideRecordsInstallDirectory) {
  // An executable of this name in the current directory makes construction record
  // InstallDirectory, and a DatabaseDirectory ending in "db", in the registry. Compare the "mdb"
  // default in the memory table.
  ASSERT_TRUE(testenv::writeFile(platform::joinPath(dir_, "songmill.exe"), "MZ"));
  { Preferences prefs; }
  platform::HKEY key{};
  ASSERT_EQ(platform::RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tessolar\\Lumenmere\\Mp3player", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char value[MAX_PATH];
  DWORD size = sizeof(value);
  ASSERT_EQ(
      platform::RegQueryValueExA(key, "InstallDirectory", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(std::string(value), dir_);
  // size is in/out: the first query overwrote it with the bytes read, so it is reset to the full
  // buffer before the second query.
  size = sizeof(value);
  ASSERT_EQ(
      platform::RegQueryValueExA(key, "DatabaseDirectory", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(std::string(value), platform::joinPath(dir_, "db"));
  platform::RegCloseKey(key);
}

// The current directory is the only library directory. getNextLibDir then reports
// kError_NoMoreLibDirs and leaves the buffer empty.
TEST_F(PreferencesTest, LibraryDirectories) {
  Preferences prefs;
  char path[260];
  uint32_t len = sizeof(path);
  ASSERT_EQ(prefs.getFirstLibDir(path, &len), kError_NoErr);
  EXPECT_EQ(std::string(path), dir_);
  len = sizeof(path);
  EXPECT_EQ(prefs.getNextLibDir(path, &len), kError_NoMoreLibDirs);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(prefs.getLibDirClose(), kError_NoErr);
}

// Reuses the preference fixture for its fresh current directory and empty table.
class LogFileTest : public PreferencesTest {};

TEST_F(LogFileTest, LinesAndCategories) {
  std::string path = platform::joinPath(dir_, "engine.log");
  LogFile log(path);
  // The log is not open yet, so this line is dropped and never appears in the file.
  log.logError("lost %d\n", 1);  // closed: discarded
  ASSERT_TRUE(log.open());
  // Only Decode and Input are enabled. logError is written whatever the mask says.
  log.setCategoryMask((1 << LogDecode) | (1 << LogInput));
  log.logError("Bad %s\n", "thing");
  // logCategory returns 0 when it writes the line. When the mask filters the line out, it returns
  // that category's bit, so LogOutput returns 1 << LogOutput.
  EXPECT_EQ(log.logCategory(LogDecode, "Skipped %d bytes\n", 5), 0);
  EXPECT_EQ(log.logCategory(LogOutput, "hidden\n"), 1 << LogOutput);
  EXPECT_EQ(log.logCategory(LogInput, "x\n"), 0);
  log.close();
  // Each line starts with its category name and ": ", and errors with "Error: ".
  EXPECT_EQ(logtest::readLog(path), "Error: Bad thing\nDecode: Skipped 5 bytes\nInput: x\n");
  EXPECT_STREQ(LogFile::categoryName(LogPerf), "Perf");
  EXPECT_STREQ(LogFile::categoryName(LogMain), "Main");
}

TEST_F(LogFileTest, OpenedByUseDebugLogForAppending) {
  Preferences prefs;
  std::string logDir = testenv::freshDir("logdir");
  std::string path = platform::joinPath(logDir, "tessmp3.log");
  {
    // Without UseDebugLog the log stays closed and logging creates no file.
    auto log = LogFile::fromPreferences(prefs, logDir);
    EXPECT_FALSE(log->isOpen());
    log->logError("nothing\n");
  }
  EXPECT_EQ(access(path.c_str(), F_OK), -1);  // never created

  // The existing content checks that opening appends instead of truncating.
  ASSERT_TRUE(testenv::writeFile(path, "old\n"));
  prefs.setPrefBoolean("UseDebugLog", true);
  prefs.setPrefBoolean("LogDecode", true);
  {
    auto log = LogFile::fromPreferences(prefs, logDir);
    EXPECT_TRUE(log->isOpen());
    // The mask is built from the Log* preferences. Only LogDecode is true, so the LogMain line is
    // filtered out.
    EXPECT_EQ(log->categoryMask(), 1 << LogDecode);
    log->logCategory(LogDecode, "d\n");
    log->logCategory(LogMain, "m\n");
  }
  EXPECT_EQ(logtest::readLog(path), "old\nDecode: d\n");
  // No directory given: the current one.
  EXPECT_EQ(LogFile::fromPreferences(prefs, "")->fileName(), platform::joinPath(dir_, "tessmp3.log"));
}

TEST(ThreadTest, RunsJoinsAndKeepsPriorityConsistent) {
  Parked parked;
  Thread thread;
  ASSERT_TRUE(thread.create(&Parked::entry, &parked));
  // A second create on a wrapper that already holds a thread fails.
  EXPECT_FALSE(thread.create(&Parked::entry, &parked));  // one thread per wrapper
  EXPECT_EQ(thread.getPriority(), Thread::kNormal);
  // setPriority returns the previous priority, and getPriority reports the one set last.
  EXPECT_EQ(thread.setPriority(Thread::kHighest), Thread::kNormal);
  EXPECT_EQ(thread.getPriority(), Thread::kHighest);
  EXPECT_EQ(thread.setPriority(Thread::kBelowNormal), Thread::kHighest);
  EXPECT_EQ(thread.getPriority(), Thread::kBelowNormal);
  // The parked thread is still waiting, so the priority changes above applied to a live thread.
  // The signal lets entry return so join can finish.
  parked.go.signal();
  thread.join();
  EXPECT_EQ(parked.ran.load(), 1);
}

TEST(SemaphoreTest, CountsReleases) {
  // With a starting count of 2, both waits pass at once and leave the count at zero, so the waiter
  // thread must block.
  Semaphore sem(2);
  sem.wait();
  sem.wait();
  std::atomic<bool> passed{false};
  Thread waiter;
  struct Ctx {
    Semaphore* sem;
    std::atomic<bool>* passed;
  } ctx{&sem, &passed};
  ASSERT_TRUE(waiter.create(
      [](void* arg) {
        auto* c = static_cast<Ctx*>(arg);
        c->sem->wait();
        c->passed->store(true);
      },
      &ctx));
  // The 20 ms pause gives the waiter time to reach wait. passed still false shows it has not got
  // through yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(passed.load());
  // One signal releases the single blocked waiter, and join then returns.
  sem.signal();
  waiter.join();
  EXPECT_TRUE(passed.load());
}

// The wrapper's own calls, out of sight of the lock analysis, which can't
// follow a lock taken inside an assertion.
bool acquireUnchecked(Mutex& m, int32_t timeoutMs = Mutex::kInfinite) LM_NO_THREAD_SAFETY_ANALYSIS {
  // timeoutMs defaults to Mutex::kInfinite, so a call without one waits until it gets the mutex.
  return m.acquire(timeoutMs);
}
void releaseUnchecked(Mutex& m) LM_NO_THREAD_SAFETY_ANALYSIS { m.release(); }

TEST(MutexTest, TimesOutWhileHeldElsewhere) {
  Mutex m;
  ASSERT_TRUE(acquireUnchecked(m));
  std::atomic<int> result{-1};
  Thread other;
  struct Ctx {
    Mutex* m;
    std::atomic<int>* result;
  } ctx{&m, &result};
  ASSERT_TRUE(other.create(
      [](void* arg) {
        auto* c = static_cast<Ctx*>(arg);
        // The main thread holds the mutex, so this 20 ms attempt returns false and stores 0. It
        // releases only when it got the mutex, keeping ownership balanced.
        bool got = acquireUnchecked(*c->m, 20);
        c->result->store(got ? 1 : 0);
        if (got) releaseUnchecked(*c->m);
      },
      &ctx));
  other.join();
  EXPECT_EQ(result.load(), 0);
  releaseUnchecked(m);
  // Once the mutex is free, a timeout of 0 still acquires it.
  EXPECT_TRUE(acquireUnchecked(m, 0));
  releaseUnchecked(m);
}

}  // namespace
