// Play lists: the nine play modes, the order of the random draws, the
// extension-major order, trimming and the capacity of the working buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/os/crtrand.h"
#include "source/configfilelist.h"
#include "tests/common/testenv.h"

namespace {

// The files of one directory in the order the file system lists them.
std::vector<std::string> listed(const std::string& dir, const std::string& pattern) {
  // listDirectory fills the entries for the pattern; directories are dropped here, so the folder
  // named folder.jpg that each fixture directory holds never counts as a picture.
  std::vector<platform::DirEntry> entries;
  platform::listDirectory(dir, pattern, entries);
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (!e.isDirectory) out.push_back(dir + "/" + e.name);
  return out;
}

// Same pool procedure as the lists use, written out independently.
std::vector<size_t> poolDraw(size_t n, size_t c) {
  // The pool starts as 0..n-1 and each draw removes the index it takes, so no index comes out
  // twice and every draw depends on the ones before it.
  std::vector<size_t> pool;
  for (size_t i = 0; i < n; ++i) pool.push_back(i);
  std::vector<size_t> out;
  for (size_t k = 0; k < c; ++k) {
    // The generator value is scaled into the pool, computed in 64-bit arithmetic: with five
    // indices left and a draw of 16384, at = 5 * 16384 / 32768 = 2, so the third remaining index
    // is taken.
    size_t at = size_t(int64_t(pool.size()) * platform::rand() / 32768);
    out.push_back(pool[at]);
    // erase keeps the order of what is left, which the lists must match for the same seed to give
    // the same sequence.
    pool.erase(pool.begin() + long(at));
  }
  return out;
}

class PlayListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each of the five directories gets three .jpg, three .bmp, SHOUT.JPG, notes.txt and a
    // subfolder, so against *.jpg and *.bmp a directory holds seven pictures.
    root_ = testenv::freshDir("media");
    for (int d = 0; d < 5; ++d) {
      const std::string dir = root_ + "/dir" + std::to_string(d);
      ASSERT_TRUE(platform::makeDirectories(dir));
      dirs_.push_back(dir);
      for (int f = 0; f < 3; ++f) {
        testenv::writeFile(dir + "/p" + std::to_string(f) + ".jpg", "x");
        testenv::writeFile(dir + "/b" + std::to_string(f) + ".bmp", "x");
      }
      testenv::writeFile(dir + "/SHOUT.JPG", "x");
      testenv::writeFile(dir + "/notes.txt", "x");
      // a folder whose name matches the pattern is no picture
      ASSERT_TRUE(platform::makeDirectories(dir + "/folder.jpg"));
    }
    // Only two extensions are set; the third slot stays empty.
    list_.setExtensions(".jpg", ".bmp", nullptr);
  }
  // Directories are appended in index order, so a value d in selectedDirs or a pool draw refers to
  // dirs_[d].
  void useDirs(int n) {
    for (int i = 0; i < n; ++i) list_.dirList.append(dirs_[i]);
  }
  std::string root_;
  std::vector<std::string> dirs_;
  ConfigFileList list_;
};

// The generator is seeded so that an unchanged state afterwards proves that neither a disabled
// list nor an out-of-range mode drew any number.
TEST_F(PlayListTest, DisabledOrUnknownModeGivesNone) {
  platform::srand(5);
  list_.listEnabled = 0;
  EXPECT_FALSE(list_.drawPlayList().present());
  list_.listEnabled = 1;
  for (int mode : {9, -1, 1000}) {
    list_.playMode = mode;
    EXPECT_FALSE(list_.drawPlayList().present()) << mode;
  }
  EXPECT_EQ(platform::randState(), 5u) << "nothing drawn";
  EXPECT_EQ(list_.countPlayList(), 0u);
}

// An empty play list is still present: its bytes are just the closing NUL of a double-NUL list,
// and its count is zero.
TEST_F(PlayListTest, EmptyListsGiveAnEmptyPlayList) {
  list_.playMode = 1;
  PlayList p = list_.drawPlayList();
  ASSERT_TRUE(p.present());
  EXPECT_EQ(p.bytes(), std::string(1, '\0'));
  list_.playMode = 3;
  p = list_.drawPlayList();
  ASSERT_TRUE(p.present());
  EXPECT_EQ(p.count(), 0u);
}

// maxFiles is 1, but without randomizing nothing is trimmed; the .png entry stays although .png is
// not a set extension, so the file list is not filtered by extension.
TEST_F(PlayListTest, FileListInOrderWithoutRandomize) {
  list_.playMode = 1;
  list_.randomizeOrder = 0;
  list_.maxFiles = 1;
  const char files[] = "/x/one.jpg\0/x/two.jpg\0/x/three.png\0";
  list_.addFiles(files);
  useDirs(2);  // mode 1 takes no directories
  PlayList p = list_.drawPlayList();
  EXPECT_EQ(p.paths(), (std::vector<std::string>{"/x/one.jpg", "/x/two.jpg", "/x/three.png"}));
  // sizeof counts the literal's implicit terminator, so the expected bytes end in two NULs, the
  // double-NUL form of the list.
  EXPECT_EQ(p.bytes(), std::string(files, sizeof files));
}

// Expected order is extension-major: every *.jpg of both directories, then every *.bmp, each
// directory in selection order.
TEST_F(PlayListTest, ExtensionMajorOverDirectories) {
  list_.playMode = 2;
  list_.randomizeOrder = 0;
  useDirs(2);
  list_.selectedDirs[0] = 0;
  list_.selectedDirs[1] = 1;
  std::vector<std::string> expected;
  for (const char* pattern : {"*.jpg", "*.bmp"})
    for (int d = 0; d < 2; ++d)
      for (const std::string& f : listed(dirs_[d], pattern)) expected.push_back(f);
  // Four matches of *.jpg per directory show the pattern matches SHOUT.JPG regardless of case;
  // notes.txt and folder.jpg are excluded.
  EXPECT_EQ(expected.size(), 2u * 4 + 2u * 3);  // SHOUT.JPG matches *.jpg
  EXPECT_EQ(list_.drawPlayList().paths(), expected);
}

TEST_F(PlayListTest, SelectedDirectoriesInStoredOrder) {
  list_.playMode = 2;
  list_.randomizeOrder = 0;
  list_.setExtensions(".jpg", nullptr, nullptr);
  useDirs(5);
  struct Case {
    std::vector<int> selected;
    std::vector<int> dirs;
  };
  // Each case lists the selectedDirs values and the directories whose *.jpg files should result;
  // duplicates are kept, so {4, 4} gives directory 4 twice.
  const Case cases[] = {
      {{3, 1, -1}, {3, 1}},
      {{1, 7, 2}, {1}},  // a value past the directories ends the choice
      {{-1, 2}, {}},
      {{4, 4}, {4, 4}},
  };
  for (const Case& c : cases) {
    // list_ is reused across cases, so every slot is reset to -1 before the case writes its
    // values.
    std::fill(std::begin(list_.selectedDirs), std::end(list_.selectedDirs), -1);
    for (size_t i = 0; i < c.selected.size(); ++i) list_.selectedDirs[i] = c.selected[i];
    std::vector<std::string> expected;
    for (int d : c.dirs)
      for (const std::string& f : listed(dirs_[d], "*.jpg")) expected.push_back(f);
    EXPECT_EQ(list_.drawPlayList().paths(), expected);
  }
  // Never more values than directories: with two directories, only the
  // first two values count.
  ConfigFileList two;
  two.setExtensions(".jpg", nullptr, nullptr);
  two.playMode = 2;
  two.randomizeOrder = 0;
  two.dirList.append(dirs_[0]);
  two.dirList.append(dirs_[1]);
  two.selectedDirs[0] = 1;
  two.selectedDirs[1] = 0;
  two.selectedDirs[2] = 1;
  EXPECT_EQ(two.drawPlayList().count(), 8u);
}

// Mode 6 asks for four directories but only two exist, so each is taken once: 2 × 7 pictures, none
// repeated.
TEST_F(PlayListTest, MoreDirectoriesAskedForThanExist) {
  list_.playMode = 6;  // four random directories
  list_.randomizeOrder = 0;
  useDirs(2);
  const std::vector<std::string> paths = list_.drawPlayList().paths();
  EXPECT_EQ(paths.size(), 2u * 7);
  std::set<std::string> unique(paths.begin(), paths.end());
  EXPECT_EQ(unique.size(), paths.size());
}

// The random draws come in a fixed order: the mode-0 replacement, the
// directories, then the trim.
TEST_F(PlayListTest, RandomDrawsInTheStatedOrder) {
  // Two single files are added so that modes 1 and 8, which append the file list, have something
  // to append.
  useDirs(5);
  list_.addFiles("/single/a.jpg\0/single/b.jpg\0");
  for (uint32_t seed : {1u, 77u, 123456u}) {
    for (int mode = 0; mode <= 8; ++mode) {
      for (int maxFiles : {99, 4}) {
        // A copy per run keeps list_ unchanged, so mode 0 is replaced only in the copy and every
        // run starts from the same lists.
        ConfigFileList l = list_;
        l.playMode = mode;
        l.maxFiles = maxFiles;
        l.randomizeOrder = 1;
        platform::srand(seed);
        const std::vector<std::string> got = l.drawPlayList().paths();

        platform::srand(seed);
        int m = mode;
        // Mode 0 takes the first draw and becomes a mode 1 to 8; the list keeps the replacement,
        // which the next line checks.
        if (m == 0) m = (platform::rand() & 7) + 1;
        EXPECT_EQ(l.playMode, m);
        std::vector<size_t> dirs;
        if (m == 2) {
          // none selected
        } else if (m == 8) {
          // Mode 8 draws all five directories, so only their order is random.
          dirs = poolDraw(5, 5);
        } else if (m >= 3) {
          // Modes 3 to 7 draw m - 2 directories: mode 3 one, mode 7 five.
          dirs = poolDraw(5, size_t(m - 2));
        }
        std::vector<std::string> all;
        for (const char* pattern : {"*.jpg", "*.bmp"})
          for (size_t d : dirs)
            for (const std::string& f : listed(dirs_[d], pattern)) all.push_back(f);
        // Modes 1 and 8 put the file list after the pictures of the directories.
        if (m == 1 || m == 8) {
          all.push_back("/single/a.jpg");
          all.push_back("/single/b.jpg");
        }
        std::vector<std::string> expected;
        // The trim is one more pool draw over the gathered entries, taking min(count, maxFiles):
        // with maxFiles 99 it shuffles everything, with 4 it keeps four. Mode 3 with one directory
        // of seven pictures draws poolDraw(7, 4).
        for (size_t i : poolDraw(all.size(), std::min(all.size(), size_t(maxFiles)))) expected.push_back(all[i]);
        EXPECT_EQ(got, expected) << "seed " << seed << " mode " << mode << " max " << maxFiles;
      }
    }
  }
}

// Twenty files against a cap of five show that the cap applies only when the order is randomized.
TEST_F(PlayListTest, TrimmingWithAndWithoutRandomize) {
  for (int i = 0; i < 20; ++i) list_.fileList.append("/f/" + std::to_string(i) + ".jpg");
  list_.playMode = 1;
  list_.maxFiles = 5;
  list_.randomizeOrder = 0;
  EXPECT_EQ(list_.drawPlayList().paths(), list_.fileList.strings()) << "no cap without randomize";

  list_.randomizeOrder = 1;
  std::vector<std::string> p = list_.drawPlayList().paths();
  EXPECT_EQ(p.size(), 5u);
  EXPECT_EQ(std::set<std::string>(p.begin(), p.end()).size(), 5u);

  // Ten files under a cap of 99 are all kept, each once, in a shuffled order.
  list_.fileList.dropLast(10);
  list_.maxFiles = 99;
  p = list_.drawPlayList().paths();
  ASSERT_EQ(p.size(), 10u);
  std::vector<std::string> sorted = p, original = list_.fileList.strings();
  std::sort(sorted.begin(), sorted.end());
  std::sort(original.begin(), original.end());
  EXPECT_EQ(sorted, original) << "each file once";
}

// A large list checks that the trim still follows the same pool procedure at thousands of entries.
TEST_F(PlayListTest, LongListsTrimAsThePoolDraws) {
  for (int i = 0; i < 3000; ++i) list_.fileList.append("/f/" + std::to_string(i));
  list_.playMode = 1;
  list_.maxFiles = 2500;
  platform::srand(31337);
  const std::vector<std::string> got = list_.drawPlayList().paths();
  platform::srand(31337);
  std::vector<std::string> expected;
  for (size_t i : poolDraw(3000, 2500)) expected.push_back(list_.fileList.at(i));
  EXPECT_EQ(got, expected);
}

// The replaced mode is written back into playMode and survives a save and load.
TEST_F(PlayListTest, ModeZeroIsReplacedForGood) {
  list_.playMode = 0;
  useDirs(1);
  platform::srand(99);
  const int expected = (platform::rand() & 7) + 1;
  platform::srand(99);
  list_.drawPlayList();
  EXPECT_EQ(list_.playMode, expected);
  EXPECT_GE(list_.playMode, 1);
  EXPECT_LE(list_.playMode, 8);
  std::vector<uint8_t> saved;
  uint32_t length = 0;
  // save fills the byte vector and reports a length through the pointer; load is given both back.
  list_.save(saved, &length);
  ConfigFileList reloaded;
  ASSERT_EQ(reloaded.load(saved.data(), saved.size(), &length), ConfigBase::kLoaded);
  EXPECT_EQ(reloaded.playMode, expected);
}

// Each path is unique through its number and padded with 'x' to 999 characters; 2097 × 1000 + 1 =
// 2097001 fits in 2097152 bytes, while 2098 × 1000 + 1 = 2098001 would not.
TEST_F(PlayListTest, WorkingBufferCapacity) {
  // 999-character paths take 1000 bytes each: 2097 of them and the final
  // NUL fit in 2 MiB, the 2098th does not.
  list_.playMode = 1;
  list_.randomizeOrder = 0;
  for (int i = 0; i < 2200; ++i) {
    std::string path = "/" + std::to_string(i) + "/";
    path.resize(999, 'x');
    list_.fileList.append(path);
  }
  PlayList p = list_.drawPlayList();
  EXPECT_EQ(p.count(), 2097u);
  EXPECT_LE(p.size(), ConfigFileList::kPlayListCapacity);
}

// Mode 8 with one usable directory gives its seven pictures plus /x/a.jpg; the empty entry hides
// dirs_[1] and /x/b.jpg.
TEST_F(PlayListTest, AnEmptyEntryEndsAList) {
  // An empty string ends a double-NUL list: no entry after it counts, and
  // an empty directory name never lists the current directory.
  list_.playMode = 8;
  list_.randomizeOrder = 0;
  list_.dirList.append(dirs_[0]);
  list_.dirList.append("");
  list_.dirList.append(dirs_[1]);
  list_.fileList.append("/x/a.jpg");
  list_.fileList.append("");
  list_.fileList.append("/x/b.jpg");
  const std::vector<std::string> p = list_.drawPlayList().paths();
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(p.back(), "/x/a.jpg");
}

// A directory that does not exist adds nothing but does not end the list: dirs_[0] after it still
// gives its seven pictures.
TEST_F(PlayListTest, UnreadableDirectoryYieldsNothing) {
  list_.playMode = 8;
  list_.randomizeOrder = 0;
  list_.dirList.append(root_ + "/gone");
  list_.dirList.append(dirs_[0]);
  EXPECT_EQ(list_.drawPlayList().count(), 7u);
}

// appendList takes a NUL-separated block, append takes one string; move(from, to) takes an entry
// out and inserts it at the target index, and an index past the entries returns false.
TEST(StringListTest, Operations) {
  StringList l;
  EXPECT_EQ(l.doubleNul(), std::string(1, '\0'));
  l.appendList("a\0bb\0ccc\0");
  l.append("d");
  EXPECT_EQ(l.doubleNul(), std::string("a\0bb\0ccc\0d\0\0", 12));
  EXPECT_TRUE(l.move(0, 3));
  EXPECT_EQ(l.strings(), (std::vector<std::string>{"bb", "ccc", "d", "a"}));
  EXPECT_TRUE(l.move(2, 0));
  EXPECT_EQ(l.strings(), (std::vector<std::string>{"d", "bb", "ccc", "a"}));
  EXPECT_FALSE(l.move(4, 0));
  l.dropLast(2);
  EXPECT_EQ(l.strings(), (std::vector<std::string>{"d", "bb"}));
  // The 2 + 3 + 1 are the bytes of "d\0", "bb\0" and the closing NUL on top of a fixed 56.
  EXPECT_EQ(l.blockLength(), 56u + 2 + 3 + 1);
  // Dropping more entries than exist leaves an empty list.
  l.dropLast(5);
  EXPECT_TRUE(l.empty());
}

// A longer extension is cut to four characters, and an empty string and a null pointer both leave
// an empty slot.
TEST(ConfigFileListTest, SetExtensionsKeepsFourCharacters) {
  ConfigFileList l;
  l.setExtensions(".jpeg", "", nullptr);
  EXPECT_STREQ(l.extensions[0], ".jpe");
  EXPECT_STREQ(l.extensions[1], "");
  EXPECT_STREQ(l.extensions[2], "");
  l.addFiles("x\0y\0");
  l.dirList.append("z");
  l.clearLists();
  EXPECT_TRUE(l.fileList.empty());
  EXPECT_TRUE(l.dirList.empty());
}

}  // namespace

TEST_F(PlayListTest, SpecialFilesAreNoPictures) {
  // A FIFO, and a link to one, named like pictures would hang whoever opens
  // them; a link to a picture is a picture.
  ASSERT_EQ(mkfifo((dirs_[0] + "/pipe.jpg").c_str(), 0644), 0);
  ASSERT_EQ(symlink((dirs_[0] + "/pipe.jpg").c_str(), (dirs_[0] + "/linked-pipe.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dirs_[0] + "/p0.jpg").c_str(), (dirs_[0] + "/linked.jpg").c_str()), 0);
  list_.playMode = ConfigFileList::kSelectedDirectories;
  list_.selectedDirs[0] = 0;
  list_.selectedDirs[1] = -1;
  list_.randomizeOrder = 0;
  useDirs(1);
  const std::vector<std::string> paths = list_.drawPlayList().paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), dirs_[0] + "/pipe.jpg"), 0);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), dirs_[0] + "/linked-pipe.jpg"), 0);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), dirs_[0] + "/linked.jpg"), 1);
  EXPECT_EQ(paths.size(), 3u + 1 + 1 + 3);  // p*.jpg, SHOUT.JPG, linked.jpg, b*.bmp
}

namespace {

// Runs `body` as an ordinary user, for whom a folder of root's at mode 700
// can't be read: in a child process that gives up root.  The child's exit
// code is 1 when an expectation failed in it, 255 when it could not become
// that user.
int asOrdinaryUserWalk(const std::function<void()>& body) {
  // Without root the body runs in this process and gtest's failure flag gives the result.
  if (geteuid() != 0) {
    body();
    return ::testing::Test::HasFailure() ? 1 : 0;
  }
  // The test root is opened for traversal so the unprivileged child can reach the tree below it.
  chmod(testenv::root().c_str(), 0711);
  const pid_t child = fork();
  if (child == 0) {
    // setgid comes first because after setuid gives up root it could no longer change the group;
    // if either fails the child exits with 255 before running the body.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    body();
    // _exit ends the child without running the parent's exit handlers or gtest teardown a second
    // time.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that did not exit normally, for example one killed by a signal, reports 254.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

// A photo collection sorted into folders: pictures four levels deep, a
// link back to the top (a loop), a folder nobody but its owner can read.
class SubfolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testenv::freshDir("tree");
    // Every folder on the way is opened to 0755 so an ordinary user can walk it; only locked is
    // closed below.
    chmod(root_.c_str(), 0755);
    a_ = root_ + "/A";
    b_ = root_ + "/B";
    for (const std::string& d :
         {a_ + "/one/two/three/four", a_ + "/sub1/deeper", a_ + "/sub2", a_ + "/locked", b_ + "/inner"})
      ASSERT_TRUE(platform::makeDirectories(d));
    for (const std::string& f : {a_ + "/a1.jpg", a_ + "/a2.PNG", a_ + "/notes.txt", a_ + "/z.gif",
                                 a_ + "/one/two/three/four/deep.jpg", a_ + "/sub1/b.jpg", a_ + "/sub1/deeper/c.webp",
                                 a_ + "/sub2/e.jpeg", a_ + "/locked/f.jpg", b_ + "/g.bmp", b_ + "/inner/h.jpg"})
      testenv::writeFile(f, "x");
    // The link A/loop points back to A, so a walk that followed it without checks would list A's
    // pictures again.
    ASSERT_EQ(symlink(a_.c_str(), (a_ + "/loop").c_str()), 0);
    // Every folder reachable, but "locked" for its owner only.
    for (const std::string& d :
         {root_, a_, a_ + "/one", a_ + "/one/two", a_ + "/one/two/three", a_ + "/one/two/three/four", a_ + "/sub1",
          a_ + "/sub1/deeper", a_ + "/sub2", b_, b_ + "/inner"})
      chmod(d.c_str(), 0755);
    // At 0700 the unprivileged child cannot read locked, which is why f.jpg appears in no expected
    // list.
    chmod((a_ + "/locked").c_str(), 0700);
    list_.setExtensions(".jpg", ".bmp", nullptr);
    list_.includeSubfolders = true;
    list_.randomizeOrder = 0;
    list_.dirList.append(a_);
    list_.dirList.append(b_);
    list_.fileList.append("/x/single.jpg");
    // For mode 2 the selection is B first, then A.
    list_.selectedDirs[0] = 1;
    list_.selectedDirs[1] = 0;
  }

  // Each folder's pictures by pattern, in the walk's order of folders.
  std::vector<std::string> expectedFor(const std::vector<int>& dirs, bool files) const {
    // Entries are indexed by the walk's eight pattern slots; although only .jpg and .bmp are set,
    // the .jpeg, .PNG, .webp and .gif files appear, and within a slot the files come in the walk's
    // order: a1.jpg, then deep.jpg, then sub1/b.jpg.
    const std::vector<std::string> ofA[] = {{a_ + "/a1.jpg", a_ + "/one/two/three/four/deep.jpg", a_ + "/sub1/b.jpg"},
                                            {},
                                            {a_ + "/sub2/e.jpeg"},
                                            {},
                                            {},
                                            {a_ + "/a2.PNG"},
                                            {a_ + "/sub1/deeper/c.webp"},
                                            {a_ + "/z.gif"}};
    const std::vector<std::string> ofB[] = {{b_ + "/inner/h.jpg"}, {b_ + "/g.bmp"}, {}, {}, {}, {}, {}, {}};
    std::vector<std::string> out;
    // Pattern-major over the chosen folders, as the single-folder lists are, with the file list
    // last when the mode includes it.
    for (int pattern = 0; pattern < 8; ++pattern)
      for (int d : dirs)
        for (const std::string& f : (d == 0 ? ofA : ofB)[pattern]) out.push_back(f);
    if (files) out.push_back("/x/single.jpg");
    return out;
  }

  std::string root_, a_, b_;
  ConfigFileList list_;
};

TEST_F(SubfolderTest, EveryPlayModeWalksTheTreeOnce) {
  EXPECT_EQ(asOrdinaryUserWalk([&] {
              for (int mode = 1; mode <= 8; ++mode) {
                SCOPED_TRACE(mode);
                list_.playMode = mode;
                std::vector<int> dirs;
                platform::srand(77);
                // The expected folders come from a pool draw with the same seed, capped at the two
                // directories: mode 3 takes one, mode 8 both.
                if (mode == 2) {
                  dirs = {1, 0};
                } else if (mode >= 3) {
                  for (size_t d : poolDraw(2, mode == 8 ? 2 : std::min(mode - 2, 2))) dirs.push_back(int(d));
                }
                const std::vector<std::string> expected = expectedFor(dirs, mode == 1 || mode == 8);
                // Reseeding makes drawPlayList consume the same numbers the expected draw just
                // used.
                platform::srand(77);
                EXPECT_EQ(list_.drawPlayList().paths(), expected);
              }
            }),
            0);
}

// Off, a folder gives its own files exactly as the file system lists them,
// extension by extension: the list as it always was, byte for byte.
TEST_F(SubfolderTest, OffGivesTheFoldersOwnFilesAsBefore) {
  // Folders are listed without subfolders, B before A as selected; partList keeps only regular
  // files and closes the bytes with the extra NUL.
  list_.includeSubfolders = false;
  list_.playMode = 2;
  auto partList = [&](const std::vector<std::string>& patterns) {
    std::string bytes;
    for (const std::string& pattern : patterns)
      for (const std::string& dir : {b_, a_}) {
        std::vector<platform::DirEntry> entries;
        platform::listDirectory(dir, pattern, entries);
        for (const auto& e : entries)
          if (e.isRegular) bytes += dir + "/" + e.name + '\0';
      }
    return bytes + '\0';
  };
  // With .jpg and .gif set, exactly those two patterns are used.
  list_.setExtensions(".jpg", ".gif", nullptr);
  EXPECT_EQ(list_.drawPlayList().bytes(), partList({"*.jpg", "*.gif"})) << "extensions set by the user";
  // The pair .jpg and .bmp yields every pattern of kPictureExtensions; a2.PNG is found, while
  // deep.jpg in a subfolder is not.
  list_.setExtensions(".jpg", ".bmp", nullptr);
  std::vector<std::string> all;
  for (const char* ext : kPictureExtensions) all.push_back(std::string("*") + ext);
  const std::string defaults = list_.drawPlayList().bytes();
  EXPECT_EQ(defaults, partList(all)) << "the default extensions give every picture format";
  EXPECT_NE(defaults.find("a2.PNG"), std::string::npos);
  EXPECT_EQ(defaults.find("deep.jpg"), std::string::npos);
}

// The saver walks on a worker: the drawing gives the list drawPlayList gives
// and takes the same numbers from the generator, in every mode, with the
// subfolders and the random order on or off.
TEST_F(SubfolderTest, AWalkOnAWorkerDrawsAsDrawPlayList) {
  EXPECT_EQ(asOrdinaryUserWalk([&] {
              for (bool subfolders : {true, false})
                for (int32_t random : {0, 1})
                  for (int mode = 0; mode <= 8; ++mode) {
                    SCOPED_TRACE(testing::Message()
                                 << "mode " << mode << " subfolders " << subfolders << " random " << random);
                    list_.includeSubfolders = subfolders;
                    list_.randomizeOrder = random;
                    list_.maxFiles = 4;
                    list_.playMode = mode;
                    platform::srand(31);
                    const std::string expected = list_.drawPlayList().bytes();
                    // The generator state after drawPlayList is what the worker drawing must leave
                    // as well.
                    const uint32_t after = platform::randState();
                    // drawPlayList replaced mode 0 in the list, so the mode is set again before
                    // the drawing.
                    list_.playMode = mode;
                    platform::srand(31);
                    PlayListDrawing drawing(list_, PlayListDrawing::Walk::onWorker);
                    const PlayList drawn = drawing.finish();
                    EXPECT_EQ(drawn.bytes(), expected);
                    EXPECT_EQ(platform::randState(), after);
                    EXPECT_TRUE(drawing.gathered());
                    // finish hands the list over once; a second call returns one that is not
                    // present.
                    EXPECT_FALSE(drawing.finish().present()) << "once only";
                  }
            }),
            0);
}

TEST_F(SubfolderTest, TheWalkStopsAtItsLimit) {
  const std::vector<std::string> patterns = list_.listPatterns();
  size_t files = 0;
  // A file limit of 3 stops the walk after three pictures although A holds more.
  for (const WalkedFolder& f : walkFolders(a_, patterns, 3, ConfigFileList::kWalkNameLimit)) files += f.files.size();
  EXPECT_EQ(files, 3u);
  list_.maxFiles = 5;
  // maxFiles 5 gives a walk limit of 10000, while 9999 gives ten times maxFiles, 99990.
  EXPECT_EQ(list_.walkFileLimit(), 10000u);
  list_.maxFiles = 9999;
  EXPECT_EQ(list_.walkFileLimit(), 99990u);
  // A name limit ends the walk however few pictures it found.
  files = 0;
  // A name limit of 2 ends the walk with at most two pictures, far below the file limit of 1000.
  for (const WalkedFolder& f : walkFolders(a_, patterns, 1000, 2)) files += f.files.size();
  EXPECT_LE(files, 2u);
}

}  // namespace
