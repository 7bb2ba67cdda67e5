/*
 * Tests the two container writers, the flat PackWriter and the directory-walking PackTreeWriter,
 * by writing containers and reading them back through Pack, and checks how Pack extracts them. The
 * tree tests build a nested folder with makeTree, then check the entry table's parent, sibling and
 * child links and the log lines and progress values that extraction reports through packHooks().
 * The hostile tests hand-build entry tables with fileEntry, dirEntry and container and check that
 * nothing lands outside the target directory and that skipped entries are reported. packHooks() is
 * process-wide, so every test that sets a hook restores PackHooks() right after extracting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "pack/pack.h"
#include "pack/packwriter.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"
#include "tests/pack/packbytes.h"

using namespace packtest;

namespace {

bool exists(const std::string& path) {
  // symlink_status does not follow links, so a dangling link still counts as present; with the
  // error_code overload, a path that can't be inspected counts as absent instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A second name for `from`'s file; false (with the reason printed) on failure.
bool hardLink(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  // The reason goes to stderr because callers only ASSERT the bool, which alone would not say why
  // the link failed.
  if (ec) std::fprintf(stderr, "link %s: %s\n", to.c_str(), ec.message().c_str());
  return !ec;
}

}  // namespace

TEST(PackWriter, FlatContainerRoundTripsThroughTheReader) {
  const std::string dir = testenv::freshDir("flat");
  // begin with one argument puts its "newpacktemp!" work file in the current directory, as the
  // check after begin shows.
  ASSERT_TRUE(platform::setCurrentDirectory(dir));
  // Three 256 KiB blocks plus 17 bytes, so the copy crosses block boundaries and ends on a partial
  // block.
  const std::string big = pattern(3 * 0x40000 + 17, 5);
  ASSERT_TRUE(testenv::writeFile(dir + "/big.bin", big));
  const std::string longName = std::string(40, 'a') + std::string(30, 'b');  // 70 characters
  ASSERT_EQ(longName.size(), 70u);

  PackWriter w;
  ASSERT_TRUE(w.begin("out.pck"));
  EXPECT_TRUE(exists(dir + "/newpacktemp!"));
  EXPECT_TRUE(w.add("Lumenmere.ini", "settings", 8));
  EXPECT_TRUE(w.add(dir + "/big.bin"));                  // fetched from the disk
  // A missing file adds no entry, so four members are counted from here on, not five.
  EXPECT_FALSE(w.add(dir + "/missing.jpg"));             // nothing comes, nothing added
  // Only the part after the last backslash is kept, and of its 70 characters only the last 63.
  EXPECT_TRUE(w.add("C:\\music\\" + longName, "x", 1));  // named after the last backslash
  EXPECT_TRUE(w.add("empty.txt", "", 0));
  ASSERT_TRUE(w.finish());
  EXPECT_FALSE(exists(dir + "/newpacktemp!"));

  const std::string file = testenv::readFile(dir + "/out.pck");
  // A fixed 44 bytes, 96 bytes for each of the four entries, then the data: 8 for "settings", big,
  // 1 for "x" and 0 for the empty member.
  EXPECT_EQ(file.size(), 44 + 4 * 96 + 8 + big.size() + 1);
  Pack p;
  ASSERT_EQ(p.open(dir + "/out.pck"), 4);
  EXPECT_EQ(p.totalLength(), file.size());
  // A flat container leaves these header fields zero.
  EXPECT_EQ(p.reserved24() | p.reserved36() | p.reserved40(), 0u);
  const auto& e = p.entries();
  EXPECT_STREQ(e[0].name, "Lumenmere.ini");
  EXPECT_STREQ(e[1].name, "big.bin");
  // substr(7) of 70 characters keeps 63, so a long name loses its front, not its end.
  EXPECT_EQ(std::string(e[2].name), longName.substr(7));  // the last 63 characters
  EXPECT_STREQ(e[3].name, "empty.txt");
  // Offsets count from the start of the data area and each member follows the one before: 0, 8, 8
  // + big.size(), 9 + big.size().
  uint32_t offset = 0;
  for (const PackEntry& x : e) {
    EXPECT_EQ(x.offset, offset);
    // Flat entries carry no kind, checksum or tree links.
    EXPECT_EQ(x.kind | x.checksum | x.nextSibling | x.previousSibling | x.parent | x.firstChild, 0u);
    offset += x.length;
  }
  EXPECT_EQ(p.readRange(0), "settings");
  EXPECT_EQ(p.readRange(1), big);
  EXPECT_EQ(p.readRange(2), "x");
  EXPECT_EQ(p.readRange(3), "");
}

TEST(PackWriter, TemporaryFilesGoOnEveryPath) {
  const std::string dir = testenv::freshDir("flatfail");
  {
    // The target can't be created: no container, no data file left.
    PackWriter w;
    // begin succeeds although the target's folder is missing, because the work file goes in the
    // second argument's directory; the failure only shows at finish.
    ASSERT_TRUE(w.begin(dir + "/no/such/dir/out.pck", dir));
    EXPECT_TRUE(w.add("a", "abc", 3));
    EXPECT_FALSE(w.finish());
    EXPECT_FALSE(exists(dir + "/newpacktemp!"));
    // finish does not create missing folders for the target.
    EXPECT_FALSE(exists(dir + "/no"));
  }
  {
    // Destroyed before finishing.
    PackWriter w;
    ASSERT_TRUE(w.begin(dir + "/out.pck", dir));
    EXPECT_TRUE(w.add("a", "abc", 3));
    EXPECT_TRUE(exists(dir + "/newpacktemp!"));
  }
  // Destroying an unfinished writer removes its work file and writes no container.
  EXPECT_FALSE(exists(dir + "/newpacktemp!"));
  EXPECT_FALSE(exists(dir + "/out.pck"));
  {
    PackWriter w;
    // Once begin has failed, add and finish fail too, and no work file is made.
    EXPECT_FALSE(w.begin(std::string(260, 'p'), dir));  // longer than 259 characters
    EXPECT_FALSE(w.add("a", "abc", 3));
    EXPECT_FALSE(w.finish());
  }
  EXPECT_FALSE(exists(dir + "/newpacktemp!"));
}

// ---------------------------------------------------------------------------
// Trees

namespace {

// A nested tree: sub-directories in sub-directories, empty directories,
// files of 0 bytes and of several 256 KiB blocks.
void makeTree(const std::string& root) {
  // Gives 12 entries: the root, 4 root children (readme.txt, zero.bin, docs, empty) and 7 under
  // docs; ".hidden" is expected to be left out.
  ASSERT_TRUE(platform::makeDirectories(root + "/docs/deep/deeper"));
  ASSERT_TRUE(platform::makeDirectories(root + "/empty"));
  ASSERT_TRUE(platform::makeDirectories(root + "/docs/also-empty"));
  ASSERT_TRUE(testenv::writeFile(root + "/readme.txt", "read me\n"));
  ASSERT_TRUE(testenv::writeFile(root + "/zero.bin", ""));
  ASSERT_TRUE(testenv::writeFile(root + "/docs/big.dat", pattern(2 * 0x40000 + 1000, 9)));
  ASSERT_TRUE(testenv::writeFile(root + "/docs/deep/a.mp3", pattern(0x40000, 10)));
  ASSERT_TRUE(testenv::writeFile(root + "/docs/deep/deeper/z", ""));
  ASSERT_TRUE(testenv::writeFile(root + "/docs/deep/deeper/last.jpg", pattern(777, 11)));
  ASSERT_TRUE(testenv::writeFile(root + "/.hidden", "left out"));
}

// Number of entries below directory entry `i` (by parent links).
size_t subtreeSize(const std::vector<PackEntry>& e, size_t i) {
  // Counts every entry k whose chain of parents reaches i before reaching the root at 0; for
  // "docs" that is 7 (big.dat, deep, also-empty, a.mp3, deeper, z, last.jpg).
  size_t n = 0;
  for (size_t k = 1; k < e.size(); ++k) {
    // The k != i condition keeps i from counting itself.
    for (size_t a = e[k].parent; k != i;) {
      if (a == i) {
        ++n;
        break;
      }
      if (a == 0) break;
      a = e[a].parent;
    }
  }
  return n;
}

std::string entryPath(const std::vector<PackEntry>& e, size_t i) {
  // Prepends parent names up to entry 0, so the root's name is always included, e.g.
  // "Product/docs/deep/a.mp3"; for i = 0 it is just the root's name.
  std::string path = e[i].name;
  while (i != 0) {
    i = e[i].parent;
    path = std::string(e[i].name) + "/" + path;
  }
  return path;
}

}  // namespace

TEST(PackTree, NestedTreeRoundTripsWithLogAndProgress) {
  const std::string src = testenv::freshDir("treesrc");
  makeTree(src + "/Product");
  const std::string pck = src + "/product.pck";
  PackTreeWriter tw;
  ASSERT_TRUE(tw.build(src + "/Product")) << tw.error();
  ASSERT_TRUE(tw.write(pck));

  Pack p;
  ASSERT_EQ(p.open(pck), 12);
  const auto& e = p.entries();
  EXPECT_STREQ(e[0].name, "Product");
  // Root has 2 sub-directories (docs, empty) and 2 files (readme.txt, zero.bin), matching the rule
  // checked in SubtreesAreContiguousAndLinksAgree.
  EXPECT_EQ(e[0].offset, 2u);  // the root: files, then sub-directories
  EXPECT_EQ(e[0].length, 2u);
  EXPECT_EQ(p.totalLength(), testenv::readFile(pck).size());

  const std::string target = testenv::freshDir("treedst");
  std::vector<std::string> lines;
  std::vector<double> progress;
  // The lambdas capture locals by reference, so the hooks are reset before those locals go out of
  // scope.
  packHooks().log = [&](std::string_view line) { lines.emplace_back(line); };
  packHooks().progress = [&](double f) { progress.push_back(f); };
  const uint64_t written = p.extractTree(target);
  packHooks() = PackHooks();

  std::map<std::string, std::string> before = snapshot(src + "/Product");
  before.erase(".hidden");
  EXPECT_EQ(snapshot(target + "/Product"), before);
  // Only file bytes count: 8 for readme.txt, plus big.dat, a.mp3 and last.jpg; the two empty files
  // add nothing.
  EXPECT_EQ(written, 8u + 2 * 0x40000 + 1000 + 0x40000 + 777);

  // One line per entry, in entry (walk) order, with absolute paths in the
  // system's own form (backslashes on Windows, never mixed).
  const std::string absTarget = platform::resolvedPath(target);
  ASSERT_FALSE(absTarget.empty());
  std::vector<std::string> expected;
  for (size_t i = 0; i < e.size(); ++i)
    expected.push_back((e[i].kind == 1 || i == 0 ? "Makedir:" : "Copyfile:") +
                       platform::joinPath(absTarget, entryPath(e, i)));
  EXPECT_EQ(lines, expected);
  ASSERT_FALSE(progress.empty());
  // The last progress value is exactly 1.0, not merely close to it.
  EXPECT_EQ(progress.back(), 1.0);
  for (double f : progress) {
    EXPECT_GT(f, 0.0);
    EXPECT_LE(f, 1.0);
  }

  // Extracting again over the tree makes no directories and logs only files.
  lines.clear();
  packHooks().log = [&](std::string_view line) { lines.emplace_back(line); };
  p.extractTree(target);
  packHooks() = PackHooks();
  // A second extraction over the same tree creates no folders, so no "Makedir:" line appears, and
  // leaves the same bytes.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Makedir:", 0) == 0; }),
            0);
  EXPECT_EQ(snapshot(target + "/Product"), before);
}

TEST(PackTree, SubtreesAreContiguousAndLinksAgree) {
  const std::string src = testenv::freshDir("treeidx");
  makeTree(src + "/Root");
  PackTreeWriter tw;
  ASSERT_TRUE(tw.build(src + "/Root"));
  const auto& e = tw.entries();
  ASSERT_EQ(e.size(), 12u);
  for (size_t i = 1; i < e.size(); ++i) {
    const PackEntry& x = e[i];
    // Files have no subtree; a directory's subtree is every entry whose parent chain reaches it.
    const size_t size = x.kind == 1 ? subtreeSize(e, i) : 0;
    // The whole subtree stands right after its directory...
    for (size_t k = i + 1; k <= i + size; ++k) {
      size_t a = e[k].parent;
      while (a != 0 && a != i) a = e[a].parent;
      EXPECT_EQ(a, i) << "entry " << k << " is not below " << i;
    }
    // ...and the next sibling follows it.
    if (x.nextSibling) {
      // So the next sibling sits just past the subtree; for "docs", with 7 entries below, it is i
      // + 8.
      EXPECT_EQ(x.nextSibling, i + 1 + size) << x.name;
      EXPECT_EQ(e[x.nextSibling].previousSibling, i);
      EXPECT_EQ(e[x.nextSibling].parent, x.parent);
    }
    if (x.kind == 1) {
      // An empty directory ("empty", "also-empty") has firstChild 0 rather than pointing at its
      // neighbour.
      EXPECT_EQ(x.firstChild, size ? i + 1 : 0u) << x.name;
      uint32_t dirs = 0, files = 0;
      for (size_t k = i + 1; k <= i + size; ++k)
        if (e[k].parent == i) (e[k].kind == 1 ? dirs : files)++;
      // A directory's offset holds its count of direct sub-directories and its length its count of
      // direct files; "docs" gives 2 (deep, also-empty) and 1 (big.dat).
      EXPECT_EQ(x.offset, dirs) << x.name;
      EXPECT_EQ(x.length, files) << x.name;
    }
  }
  // The children of the root are chained from index 1.
  size_t rootChildren = 0;
  // The root's first child is always index 1, and the chain ends at nextSibling 0; here it visits
  // readme.txt, zero.bin, docs and empty.
  for (uint32_t c = 1; c != 0; c = e[c].nextSibling) {
    EXPECT_EQ(e[c].parent, 0u);
    ++rootChildren;
  }
  EXPECT_EQ(rootChildren, 4u);
}

TEST(PackTree, ChecksumsAndTheCurrentDirectoryForm) {
  const std::string dir = testenv::freshDir("treecwd");
  ASSERT_TRUE(platform::setCurrentDirectory(dir));
  ASSERT_TRUE(platform::makeDirectories(dir + "/Only/sub"));
  ASSERT_TRUE(platform::makeDirectories(dir + "/.git"));  // does not count
  ASSERT_TRUE(testenv::writeFile(dir + "/Only/sub/f", std::string("\x01\x02\xff", 3)));
  ASSERT_TRUE(testenv::writeFile(dir + "/loose.txt", "not a directory"));
  PackTreeWriter tw;
  // With no argument, build uses the current directory's single sub-directory; ".git" and the
  // plain file loose.txt do not count, leaving "Only".
  ASSERT_TRUE(tw.build());
  ASSERT_TRUE(tw.write());  // "<root>.pck"
  Pack p;
  ASSERT_EQ(p.open(dir + "/Only.pck"), 3);
  // The checksum sums the bytes as unsigned values, so "\xff" adds 255 (1 + 2 + 255 = 258), not
  // -1.
  EXPECT_EQ(p.entries()[2].checksum, 1u + 2u + 255u);

  ASSERT_TRUE(platform::makeDirectories(dir + "/Second"));
  // With two candidate folders, build fails and also clears the entries of the earlier build, so
  // write has nothing to write.
  EXPECT_FALSE(tw.build());  // two sub-directories: nothing built
  EXPECT_TRUE(tw.entries().empty());
  EXPECT_FALSE(tw.write());

  // Names longer than the format holds are refused, not cut.
  ASSERT_TRUE(testenv::writeFile(dir + "/Second/" + std::string(64, 'L'), "x"));
  EXPECT_FALSE(tw.build(dir + "/Second"));
  // A 64-character name fails the build, and the error mentions the 63-character limit.
  EXPECT_NE(tw.error().find("63"), std::string::npos);
}

TEST(PackTree, ExtractMemberCopiesTheFirstEntryOfThatName) {
  const std::string dir = testenv::freshDir("member");
  const std::string bytes = pattern(0x40000 + 3, 4);
  Pack p;
  ASSERT_TRUE(testenv::writeFile(dir + "/c.pck", flatContainer({{"Product.exe", bytes}, {"x", "y"}})));
  ASSERT_EQ(p.open(dir + "/c.pck"), 2);
  // Name lookup ignores case; the result counts the member found, not the file written.
  EXPECT_EQ(p.extractMember("product.EXE", dir + "/out.scr"), 1);
  EXPECT_EQ(testenv::readFile(dir + "/out.scr"), bytes);
  // A path is not matched to a member by its last part.
  EXPECT_EQ(p.extractMember("dir/Product.exe", dir + "/no.scr"), 0);  // the whole name counts
  EXPECT_FALSE(exists(dir + "/no.scr"));
  // The target's folder does not exist, yet the member is still reported found.
  EXPECT_EQ(p.extractMember("x", dir + "/missing/dir/x"), 1);  // found, nothing written
  // The reporting form tells a copy that was written from one that was not.
  const MemberExtraction notWritten = p.extractMemberReporting("x", dir + "/missing/dir/x");
  EXPECT_TRUE(notWritten.found);
  EXPECT_FALSE(notWritten.written);
  EXPECT_EQ(notWritten.error.code(), ENOENT) << notWritten.error.message();
  const MemberExtraction written = p.extractMemberReporting("x", dir + "/x.out");
  EXPECT_TRUE(written.found && written.written) << written.error.message();
  EXPECT_FALSE(written.error);
  EXPECT_FALSE(p.extractMemberReporting("nothing", dir + "/n.out").found);
  // A target named with the system's own separator ('\\' on Windows).
  EXPECT_EQ(p.extractMember("product.exe", platform::joinPath(dir, "system.scr")), 1);
  EXPECT_EQ(testenv::readFile(dir + "/system.scr"), bytes);

  // A member reaching past the end of the file leaves no partial copy.
  RawEntry lying;
  lying.name = "lying";
  lying.length = 1000;
  ASSERT_TRUE(testenv::writeFile(dir + "/l.pck", container({lying}, "short")));
  Pack l;
  ASSERT_EQ(l.open(dir + "/l.pck"), 1);
  EXPECT_EQ(l.extractMember("lying", dir + "/lying.out"), 1);
  EXPECT_FALSE(exists(dir + "/lying.out"));

  // A target that is a link to another file is replaced, never written
  // through: the other file keeps its bytes.
  ASSERT_TRUE(testenv::writeFile(dir + "/elsewhere", "keep"));
  // A hard link shares its bytes with "elsewhere", so writing in place would change both files.
  ASSERT_TRUE(hardLink(dir + "/elsewhere", dir + "/hard.scr"));
  EXPECT_EQ(p.extractMember("product.exe", dir + "/hard.scr"), 1);
  EXPECT_EQ(testenv::readFile(dir + "/hard.scr"), bytes);
  EXPECT_EQ(testenv::readFile(dir + "/elsewhere"), "keep");
  // A copy that fails leaves neither a part nor the old file behind.
  ASSERT_TRUE(testenv::writeFile(dir + "/old.out", "old"));
  // A failed copy deletes the old target as well as the partial one.
  EXPECT_EQ(l.extractMember("lying", dir + "/old.out"), 1);
  EXPECT_FALSE(exists(dir + "/old.out"));
  ASSERT_TRUE(testenv::writeFile(dir + "/old.out", "old"));
  const MemberExtraction cut = l.extractMemberReporting("lying", dir + "/old.out");
  EXPECT_TRUE(cut.found);
  EXPECT_FALSE(cut.written);
  EXPECT_TRUE(cut.error);
  EXPECT_FALSE(exists(dir + "/old.out"));
  // No leftover partial copies, which would carry ".part-" in their names, remain in the folder.
  for (const auto& f : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(f.path().filename().string().find(".part-"), std::string::npos) << f.path();
}

// ---------------------------------------------------------------------------
// Hostile containers

TEST(PackTree, HostileContainersStayInsideTheTarget) {
  // Every case reads its members from these ten bytes, so "234" is 3 bytes from offset 2.
  const std::string data = "0123456789";
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    std::map<std::string, std::string> expect;  // what the target holds afterwards
  };
  const std::vector<Case> cases = {
      {"traversal names",
       {fileEntry("root", 0, 0, 0, 0), fileEntry("..", 0, 2, 0, 1), fileEntry("../escape", 0, 3, 0, 1),
        fileEntry("..\\escape", 0, 4, 0, 1), dirEntry("..", 0, 6, 5), fileEntry("up", 4, 0, 0, 1),
        fileEntry("/abs", 0, 7, 0, 1), fileEntry("", 0, 8, 0, 1), fileEntry(".", 0, 9, 0, 1),
        fileEntry("ok.txt", 0, 0, 2, 3)},
       {{"root", "<dir>"}, {"root/ok.txt", "234"}}},
      {"a traversal root", {fileEntry("..", 0, 0, 0, 0), fileEntry("f", 0, 0, 0, 1)}, {}},
      {"a cycle of siblings",
       {fileEntry("root", 0, 0, 0, 0), fileEntry("a", 0, 2, 0, 1), fileEntry("b", 0, 1, 1, 1)},
       {{"root", "<dir>"}, {"root/a", "0"}, {"root/b", "1"}}},
      {"a sibling beyond the count",
       {fileEntry("root", 0, 0, 0, 0), fileEntry("a", 0, 99, 0, 2)},
       {{"root", "<dir>"}, {"root/a", "01"}}},
      {"a sibling back into a walked subtree",
       {fileEntry("root", 0, 0, 0, 0), dirEntry("d", 0, 2, 2), fileEntry("in", 1, 0, 0, 1)},
       {{"root", "<dir>"}, {"root/d", "<dir>"}, {"root/d/in", "0"}}},
      {"a member past the data area",
       {fileEntry("root", 0, 0, 0, 0), fileEntry("a", 0, 2, 0, 1), fileEntry("big", 0, 3, 5, 100),
        fileEntry("after", 0, 0, 0, 1)},
       {{"root", "<dir>"}, {"root/a", "0"}}},
      {"a child directory that is its own sibling",
       {fileEntry("root", 0, 0, 0, 0), dirEntry("d", 0, 1, 2), fileEntry("f", 1, 0, 4, 2)},
       {{"root", "<dir>"}, {"root/d", "<dir>"}, {"root/d/f", "45"}}},
  };
  for (const Case& c : cases) {
    const std::string base = testenv::freshDir("hostile");
    const std::string target = base + "/target";
    ASSERT_TRUE(platform::makeDirectories(target));
    ASSERT_TRUE(testenv::writeFile(base + "/c.pck", container(c.entries, data)));
    Pack p;
    ASSERT_EQ(p.open(base + "/c.pck"), static_cast<int>(c.entries.size())) << c.what;
    bool ended = false;
    // Even a broken walk must end by reporting progress 1.0.
    packHooks().progress = [&](double f) { ended = ended || f == 1.0; };
    p.extractTree(target);
    packHooks() = PackHooks();
    EXPECT_TRUE(ended) << c.what;
    EXPECT_EQ(snapshot(target), c.expect) << c.what;
    std::map<std::string, std::string> outside = snapshot(base);
    outside.erase("c.pck");
    for (auto it = outside.begin(); it != outside.end();)
      it = it->first.rfind("target", 0) == 0 ? outside.erase(it) : std::next(it);
    EXPECT_TRUE(outside.empty()) << c.what << ": wrote " << outside.begin()->first;
  }
}

TEST(PackWriter, HoldsTenThousandMembersAndRefusesMore) {
  // 10,000 entries is what the writers reserve and what the reader's one
  // directory read of 1 MiB can hold; a further member is refused rather
  // than written where no reader would find it.
  const std::string dir = testenv::freshDir("many");
  PackWriter w;
  ASSERT_TRUE(w.begin(dir + "/many.pck", dir));
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "m" + std::to_string(i);
    ASSERT_TRUE(w.add(name, name.data(), name.size()));
  }
  EXPECT_FALSE(w.add("one-too-many", "x", 1));
  EXPECT_FALSE(w.add("dir/", "x", 1));  // no name to find it by
  ASSERT_TRUE(w.finish());
  Pack p;
  ASSERT_EQ(p.open(dir + "/many.pck"), 10000);
  // The lookup ignores case, and each member's bytes equal its own name.
  EXPECT_EQ(p.readRange(p.findMember("M9999")), "m9999");
  EXPECT_EQ(p.findMember("one-too-many"), -1);
}

TEST(PackTree, AHardLinkInTheTargetIsReplacedNeverWrittenThrough) {
  const std::string base = testenv::freshDir("hardlink");
  const std::string target = base + "/target";
  ASSERT_TRUE(platform::makeDirectories(target + "/root"));
  ASSERT_TRUE(testenv::writeFile(base + "/victim", "untouched"));
  ASSERT_TRUE(hardLink(base + "/victim", target + "/root/file"));
  const std::vector<RawEntry> entries = {fileEntry("root", 0, 0, 0, 0), fileEntry("file", 0, 0, 0, 5)};
  ASSERT_TRUE(testenv::writeFile(base + "/c.pck", container(entries, "EVIL!")));
  Pack p;
  ASSERT_EQ(p.open(base + "/c.pck"), 2);
  const TreeExtraction result = p.extractTreeReporting(target);
  // Replacing a hard-linked file still counts as a complete extraction.
  EXPECT_TRUE(result.complete());
  EXPECT_EQ(testenv::readFile(base + "/victim"), "untouched");
  EXPECT_EQ(testenv::readFile(target + "/root/file"), "EVIL!");
  // No temporary file is left beside it.
  EXPECT_EQ(snapshot(target), (std::map<std::string, std::string>{{"root", "<dir>"}, {"root/file", "EVIL!"}}));
}

TEST(PackTree, WhatIsNotExtractedIsReportedAndNoNameForgesALogLine) {
  const std::string base = testenv::freshDir("report");
  const std::string target = base + "/target";
  ASSERT_TRUE(platform::makeDirectories(target));
  // A name that would write a line of its own into the install log (which
  // the uninstaller replays), one leading outside, and a good one.
  const std::vector<RawEntry> entries = {fileEntry("root", 0, 0, 0, 0), fileEntry("a\nMakedir:/etc", 0, 2, 0, 2),
                                         fileEntry("..", 0, 3, 2, 2), fileEntry("good", 0, 0, 4, 2)};
  ASSERT_TRUE(testenv::writeFile(base + "/c.pck", container(entries, "xxyyzz")));
  Pack p;
  ASSERT_EQ(p.open(base + "/c.pck"), 4);
  std::vector<std::string> lines, problems;
  packHooks().log = [&](std::string_view line) { lines.emplace_back(line); };
  packHooks().problem = [&](std::string_view line) { problems.emplace_back(line); };
  const TreeExtraction result = p.extractTreeReporting(target);
  packHooks() = PackHooks();
  EXPECT_FALSE(result.complete());
  // The newline name and ".." are the two skipped entries, and the walk goes on to "good".
  EXPECT_EQ(result.notExtracted, 2u);
  EXPECT_FALSE(result.walkStopped);
  ASSERT_EQ(problems.size(), 2u);
  // The newline shows as "\x0a" in the problem report, so it can't start a line of its own.
  EXPECT_NE(problems[0].find("a\\x0aMakedir:/etc"), std::string::npos) << problems[0];
  for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  const std::string absTarget = platform::resolvedPath(target);
  // Only the folder and the one good file are logged.
  EXPECT_EQ(lines, (std::vector<std::string>{"Makedir:" + platform::joinPath(absTarget, "root"),
                                             "Copyfile:" + platform::joinPath(absTarget, "root/good")}));
  EXPECT_EQ(snapshot(target), (std::map<std::string, std::string>{{"root", "<dir>"}, {"root/good", "zz"}}));

  // The writers refuse such names in the first place.
  PackWriter w;
  ASSERT_TRUE(w.begin(base + "/flat.pck", base));
  // The part after the last slash holds a newline, so the flat writer refuses it; the same folder
  // with a plain name is accepted.
  EXPECT_FALSE(w.add("dir/a\nMakedir:x", "12", 2));
  EXPECT_TRUE(w.add("dir/fine", "12", 2));
  ASSERT_TRUE(w.finish());
}
