/*
 * Checks the stream and file-table layers that read pack members, the standalone copy builder and
 * the aqpack command-line tool, using real files in fresh folders. The stream tests publish a Pack
 * process-wide through PublishedPack so that lookups by path reach its members. They then compare
 * each stream, step by step, with the C library reading the same bytes. The standalone tests build
 * a copy, reopen it as a Pack, and check member order, member content and that no temporary files
 * remain. The tool tests run the built program and compare its normalised output and exit status.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "pack/fileops.h"
#include "pack/pack.h"
#include "pack/packstream.h"
#include "pack/standalone.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"
#include "tests/pack/packbytes.h"

using namespace packtest;

namespace {

// A path whose status cannot be read gets an unknown status and counts as absent, while
// symlink_status lets a dangling link count as present.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Publishes a Pack for one test and takes it back afterwards.
class PublishedPack {
 public:
  // Publishes even when open finds no container, so each test checks count itself before relying
  // on members.
  explicit PublishedPack(const std::string& path) {
    count = pack.open(path);
    publishProcessPack(&pack);
  }
  // The destructor body unpublishes before the pack member is destroyed, so the process-wide
  // pointer never outlives the object it points to.
  ~PublishedPack() { publishProcessPack(nullptr); }
  Pack pack;
  int count = 0;
};

}  // namespace

TEST(PackStream, BehavesLikeTheCLibraryOverAMember) {
  const std::string dir = testenv::freshDir("stream");
  const std::string song = pattern(5000, 21);
  ASSERT_TRUE(testenv::writeFile(dir + "/c.pck", flatContainer({{"first.bin", "xyz"}, {"Song.mp3", song}})));
  ASSERT_TRUE(testenv::writeFile(dir + "/plain.mp3", song));
  PublishedPack published(dir + "/c.pck");
  ASSERT_EQ(published.count, 2);

  // Backslashes, a made-up folder and a different case still reach "Song.mp3", member 1, because
  // lookup uses the file name and ignores case.
  PackStream* member = PackStream::open("C:\\music\\song.MP3", "rb");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->source(), PackStream::kMember);
  EXPECT_EQ(member->memberIndex(), 1);
  // A path that matches no member falls through to the disk file.
  PackStream* disk = PackStream::open((dir + "/plain.mp3").c_str(), "rb");
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->source(), PackStream::kDiskFile);
  // The C library stream over the same bytes serves as the expected result for every step.
  std::FILE* reference = std::fopen((dir + "/plain.mp3").c_str(), "rb");
  ASSERT_NE(reference, nullptr);

  // a is the byte count or seek offset, and b is the whence value for seeks. Traced on 5000 bytes:
  // -20 from the end lands at 4980, so the next read of 100 yields 20. A seek to -1 from the start
  // is refused. A seek to 6000 is accepted past the end, tells 6000 and then reads nothing.
  enum Op { kRead, kSeek, kTell };
  struct Step {
    Op op;
    long a;
    int b;
  } steps[] = {
      {kRead, 100, 0},        {kTell, 0, 0},         {kSeek, 10, SEEK_CUR}, {kRead, 7, 0},
      {kSeek, -20, SEEK_END}, {kTell, 0, 0},         {kRead, 100, 0},       {kTell, 0, 0},
      {kRead, 5, 0},          {kSeek, 0, SEEK_SET},  {kRead, 4096, 0},      {kSeek, -5, SEEK_CUR},
      {kRead, 10, 0},         {kSeek, -1, SEEK_SET}, {kTell, 0, 0},         {kSeek, 6000, SEEK_SET},
      {kTell, 0, 0},          {kRead, 10, 0},        {kSeek, 0, SEEK_END},  {kTell, 0, 0},
      {kRead, 1, 0},
  };
  // Both streams start at offset 0, so the reference is rewound before each run through the table.
  for (PackStream* s : {member, disk}) {
    std::rewind(reference);
    int i = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << (s == member ? "member" : "disk") << " step " << i++);
      switch (step.op) {
        case kRead: {
          // Only the first n bytes, the count the C library actually read, are compared, so a
          // short read near the end leaves the rest of both buffers unchecked.
          std::string want(static_cast<size_t>(step.a), '\0'), got(static_cast<size_t>(step.a), '\0');
          const size_t n = std::fread(want.data(), 1, want.size(), reference);
          ASSERT_EQ(s->read(got.data(), 1, got.size()), n);
          EXPECT_EQ(got.substr(0, n), want.substr(0, n));
          break;
        }
        case kSeek: {
          // A refused seek leaves both streams where they were (the
          // reference is put back by hand: Windows' C library loses its
          // place then).
          const long before = std::ftell(reference);
          const bool refused = std::fseek(reference, step.a, step.b) != 0;
          if (refused) std::fseek(reference, before, SEEK_SET);
          // Seeks return 0 on success, as fseek does; only success against refusal is compared,
          // not the nonzero value.
          EXPECT_EQ(s->seek(step.a, step.b) == 0, !refused);
          break;
        }
        case kTell: EXPECT_EQ(s->tell(), std::ftell(reference)); break;
      }
    }
  }
  // Items larger than one byte: a member stream reports bytes.
  ASSERT_EQ(member->seek(0, SEEK_SET), 0);
  char four[8];
  // Two items of four bytes return 8, where fread would return the item count 2.
  EXPECT_EQ(member->read(four, 4, 2), 8u);
  EXPECT_EQ(std::string(four, 8), song.substr(0, 8));
  // An item size of zero reads nothing and returns 0.
  EXPECT_EQ(member->read(four, 0, 2), 0u);

  std::fclose(reference);
  EXPECT_EQ(PackStream::close(member), 0);
  EXPECT_EQ(PackStream::close(disk), 0);
  // With no member and no disk file of that name, open returns null.
  EXPECT_EQ(PackStream::open((dir + "/absent.mp3").c_str(), "rb"), nullptr);
  // The first member (index 0) is a member like any other.
  PackStream* first = PackStream::open("first.bin", "rb");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->memberIndex(), 0);
  EXPECT_EQ(PackStream::close(first), 0);
}

// A song or picture in a folder named in another script opens, from disk
// and through the engine's table: on Windows only the wide calls reach it.
TEST(PackStream, AFileInAFolderNamedInAnyScriptOpens) {
  // The folder name mixes accented Latin and Cyrillic letters, and the file inside it is written
  // with four bytes.
  const std::string dir = platform::joinPath(testenv::freshDir("script"), "Café Путь");
  ASSERT_TRUE(platform::makeDirectories(dir));
  const std::string path = platform::joinPath(dir, "песня.mp3");
  ASSERT_TRUE(platform::writeFileAtomically(path, "tune", 4));
  PackStream* disk = PackStream::open(path.c_str(), "rb");
  ASSERT_NE(disk, nullptr) << path;
  EXPECT_EQ(PackStream::close(disk), 0);
  void* h = engineFileOps().open(path.c_str(), "rb");
  ASSERT_NE(h, nullptr) << path;
  char buffer[8];
  // Asking for 8 bytes from a 4-byte file gives a short count of 4 through the table's read.
  EXPECT_EQ(engineFileOps().read(buffer, 1, sizeof buffer, h), 4u);
  EXPECT_EQ(engineFileOps().close(h), 0);
}

TEST(PackStream, TheEngineTableSwitchesAllFiveAtOnce) {
  const std::string dir = testenv::freshDir("fileops");
  ASSERT_TRUE(testenv::writeFile(dir + "/c.pck", flatContainer({{"tune.mp3", "packed tune"}})));
  ASSERT_TRUE(testenv::writeFile(dir + "/tune.mp3", "disk tune"));
  PublishedPack published(dir + "/c.pck");
  const std::string path = dir + "/tune.mp3";

  // Opens one fixed disk path through the given table, so any difference in the result comes only
  // from which table is in use.
  auto readAll = [&path](const FileOps& ops) {
    void* h = ops.open(path.c_str(), "rb");
    if (!h) return std::string("<none>");
    char buffer[64];
    const size_t n = ops.read(buffer, 1, sizeof buffer, h);
    std::string out(buffer, n);
    EXPECT_EQ(ops.seek(h, 2, SEEK_SET), 0);
    EXPECT_EQ(ops.tell(h), 2);
    EXPECT_EQ(ops.close(h), 0);
    return out;
  };
  // By default the table opens disk files, and resetEngineFileOps returns it to that state.
  EXPECT_FALSE(engineFileOpsUsePack());
  EXPECT_EQ(readAll(engineFileOps()), "disk tune");
  switchEngineFileOpsToPack();
  EXPECT_TRUE(engineFileOpsUsePack());
  // Once switched, the same path resolves by file name to the member tune.mp3 instead of the disk
  // file.
  EXPECT_EQ(readAll(engineFileOps()), "packed tune");
  resetEngineFileOps();
  EXPECT_FALSE(engineFileOpsUsePack());
  EXPECT_EQ(readAll(engineFileOps()), "disk tune");
}

// ---------------------------------------------------------------------------
// The standalone copy

TEST(Standalone, CopyHoldsTheProgramThenItsOwnContainer) {
  const std::string dir = testenv::freshDir("standalone");
  const std::string program = pattern(1001, 30);  // not a multiple of 4
  ASSERT_TRUE(testenv::writeFile(dir + "/aquaveil", program));
  ASSERT_TRUE(testenv::writeFile(dir + "/boat.tga", "boat pixels"));
  ASSERT_TRUE(platform::makeDirectories(dir + "/p1"));
  ASSERT_TRUE(platform::makeDirectories(dir + "/p2"));
  ASSERT_TRUE(testenv::writeFile(dir + "/p1/pic.jpg", "first picture"));
  ASSERT_TRUE(testenv::writeFile(dir + "/p2/pic.jpg", "second picture"));
  ASSERT_TRUE(testenv::writeFile(dir + "/p1/b.bmp", pattern(0x40000 + 9, 31)));
  ASSERT_TRUE(testenv::writeFile(dir + "/s1.mp3", "song one"));

  StandaloneContents c;
  // The explicit length of 14 keeps the embedded NUL, where a plain C string would stop after
  // "settings".
  c.settings = std::string("settings\0bytes", 14);
  // gone.jpg does not exist and gets no entry. Settings, boat.tga, three pictures, one song and
  // greeting.txt make the 7 entries checked below.
  c.images = {dir + "/p1/pic.jpg", dir + "/p2/pic.jpg", dir + "/gone.jpg", dir + "/p1/b.bmp"};
  c.songs = {dir + "/s1.mp3"};
  c.builderName = "Ada";
  c.programFile = dir + "/aquaveil";
  const std::string out = dir + "/copy.exe";
  // Returns the number of bytes written, which is compared with the copy's size on disk.
  const uint64_t written = buildStandalone(out, c);

  const std::string copy = testenv::readFile(out);
  EXPECT_EQ(written, copy.size());
  ASSERT_GT(copy.size(), program.size());
  // The 1001 program bytes come first and unchanged, so the container's signature sits at offset
  // 1001.
  EXPECT_EQ(copy.substr(0, program.size()), program);
  // Neither temporary file named here may remain after a successful build.
  EXPECT_FALSE(exists(dir + "/test.pck"));
  EXPECT_FALSE(exists(dir + "/newpacktemp!"));

  Pack p;
  ASSERT_EQ(p.open(out), 7);
  EXPECT_EQ(p.signatureOffset(), program.size());
  // Expected order: settings, boat, the pictures in the order given, the songs, and then the
  // builder name.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Lumenmere.ini", c.settings}, {"boat.tga", "boat pixels"},         {"pic.jpg", "first picture"},
      {"pic.jpg", "second picture"}, {"b.bmp", pattern(0x40000 + 9, 31)}, {"s1.mp3", "song one"},
      {"greeting.txt", "Ada"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::string(p.entries()[i].name), expected[i].first);
    EXPECT_EQ(p.readRange(static_cast<int>(i)), expected[i].second) << i;
  }
  EXPECT_EQ(standaloneBuilderName(p), "Ada");
  // The copy reads its pictures by file name: the first of two wins.
  std::string bytes;
  // Two members share the name pic.jpg, and a lookup by file name returns the first.
  EXPECT_EQ(p.load("C:\\elsewhere\\PIC.jpg", bytes), kPackLoadFromPack);
  EXPECT_EQ(bytes, "first picture");
}

TEST(Standalone, ACopyOfACopyCarriesOnlyTheNewContainer) {
  const std::string dir = testenv::freshDir("copycopy");
  const std::string program = pattern(333, 40);
  // The old program already ends in a container holding old settings.
  ASSERT_TRUE(testenv::writeFile(dir + "/old.exe", program + flatContainer({{"Lumenmere.ini", "old settings"}})));
  // The running program's own container supplies the boat.
  ASSERT_TRUE(testenv::writeFile(dir + "/running.pck", flatContainer({{"boat.tga", "packed boat"}})));
  // Publishing makes the running pack the source of boat.tga, ahead of the disk file written next.
  PublishedPack published(dir + "/running.pck");
  ASSERT_TRUE(testenv::writeFile(dir + "/boat.tga", "disk boat"));

  StandaloneContents c;
  c.settings = "new settings";
  c.programFile = dir + "/old.exe";
  ASSERT_GT(buildStandalone(dir + "/new.exe", c), 0u);
  Pack p;
  ASSERT_EQ(p.open(dir + "/new.exe"), 2);
  // The signature offset equals the 333 program bytes, so the old trailing container was cut off
  // and only the new one is found.
  EXPECT_EQ(p.signatureOffset(), program.size());
  EXPECT_EQ(p.readRange(0), "new settings");
  // Member 1 holds the packed boat, not "disk boat".
  EXPECT_EQ(p.readRange(1), "packed boat");
  // With no builder name there is no greeting member, so only 2 entries remain.
  EXPECT_EQ(standaloneBuilderName(p), "");
}

TEST(Standalone, AFailedBuildLeavesNothingBehind) {
  const std::string dir = testenv::freshDir("failed");
  ASSERT_TRUE(testenv::writeFile(dir + "/aquaveil", "program"));
  StandaloneContents c;
  c.settings = "s";
  c.programFile = dir + "/aquaveil";
  // An output folder that does not exist makes the build return 0 without creating that folder.
  EXPECT_EQ(buildStandalone(dir + "/missing/dir/copy.exe", c), 0u);
  EXPECT_FALSE(exists(dir + "/test.pck"));
  EXPECT_FALSE(exists(dir + "/newpacktemp!"));
  EXPECT_FALSE(exists(dir + "/missing"));
  c.programFile = dir + "/no-program";
  // A missing program file also makes the build return 0 and leaves no output file.
  EXPECT_EQ(buildStandalone(dir + "/copy.exe", c), 0u);
  EXPECT_FALSE(exists(dir + "/copy.exe"));
  EXPECT_FALSE(exists(dir + "/test.pck"));
  std::vector<platform::DirEntry> left;
  ASSERT_TRUE(platform::listDirectory(dir, "*", left));
  // The folder holds only aquaveil after both failed builds.
  EXPECT_EQ(left.size(), 1u);  // only the program
}

// ---------------------------------------------------------------------------
// The inspector

namespace {

// The tool's output with its lines ended by '\n' (a Windows console
// program writes text with "\r\n").
testenv::CommandRun runTool(const std::vector<std::string>& args, testenv::Errors errors = testenv::Errors::discarded) {
  // Runs the aqpack program with empty input; the errors argument decides what happens to its
  // error output.
  testenv::CommandRun r = testenv::runProgram(LM_AQPACK_PATH, args, "", errors);
  // Windows line endings are turned into plain newlines so the expected text can be compared
  // directly.
  r.out = testenv::withNewlines(std::move(r.out));
  return r;
}

}  // namespace

TEST(Aqpack, ListsTheHeaderAndEveryEntry) {
  const std::string dir = testenv::freshDir("aqpack");
  RawEntry a;
  a.name = "a.txt";
  a.checksum = 77;
  a.offset = 0;
  a.length = 3;
  a.next = 2;
  a.previous = 4;
  a.parent = 5;
  a.firstChild = 6;
  RawEntry b;
  b.name = "sub dir";
  b.kind = 1;
  b.offset = 3;
  // Three prefix bytes put the header at offset 3. total is printed as stored, 999, even though
  // the file is shorter. The reserved words print in r24, r36, r40 order, giving 11, 12, 1.
  std::string file = "xyz" + header(999, 2, 11, 12, 1) + entry(a) + entry(b) + "abc";
  ASSERT_TRUE(testenv::writeFile(dir + "/c.pck", file));
  const testenv::CommandRun r = runTool({"list", dir + "/c.pck"});
  EXPECT_EQ(r.status, 0);
  // Each entry line gives index, kind, offset, length, next, previous, parent, first child,
  // checksum and then name, so a.txt prints 0, 0, 0, 3, 2, 4, 5, 6, 77.
  EXPECT_EQ(r.out,
            "offset=3 total=999 count=2 reserved=11,12,1\n"
            "0\t0\t0\t3\t2\t4\t5\t6\t77\ta.txt\n"
            "1\t1\t3\t0\t0\t0\t0\t0\t0\tsub dir\n");
  ASSERT_TRUE(testenv::writeFile(dir + "/plain", "no container"));
  EXPECT_EQ(runTool({"list", dir + "/plain"}).status, 1);
  EXPECT_EQ(runTool({"list", dir + "/absent"}).status, 1);
}

TEST(Aqpack, PacksAndUnpacksTrees) {
  const std::string dir = testenv::freshDir("aqtree");
  ASSERT_TRUE(platform::makeDirectories(dir + "/Tree/sub"));
  ASSERT_TRUE(testenv::writeFile(dir + "/Tree/sub/f.txt", "inside"));
  // tree packs the folder Tree with its subfolder. extract then recreates it under out and prints
  // each created folder and copied file with its resolved path.
  ASSERT_EQ(runTool({"tree", dir + "/Tree", dir + "/t.pck"}).status, 0);
  ASSERT_TRUE(platform::makeDirectories(dir + "/out"));
  const testenv::CommandRun r = runTool({"extract", dir + "/t.pck", dir + "/out"});
  EXPECT_EQ(r.status, 0);
  const std::string out = platform::resolvedPath(dir + "/out");
  EXPECT_EQ(r.out, "Makedir:" + platform::joinPath(out, "Tree") + "\nMakedir:" + platform::joinPath(out, "Tree/sub") +
                       "\nCopyfile:" + platform::joinPath(out, "Tree/sub/f.txt") + "\n");
  EXPECT_EQ(testenv::readFile(dir + "/out/Tree/sub/f.txt"), "inside");

  // flat packs the named file as the only member, and a missing input file makes it exit with
  // status 1.
  ASSERT_EQ(runTool({"flat", dir + "/f.pck", dir + "/Tree/sub/f.txt"}).status, 0);
  Pack p;
  ASSERT_EQ(p.open(dir + "/f.pck"), 1);
  EXPECT_EQ(p.readRange(0), "inside");
  EXPECT_EQ(runTool({"flat", dir + "/g.pck", dir + "/nothing.txt"}).status, 1);
}

TEST(Aqpack, ExtractionFailsWhenAnythingIsNotExtracted) {
  const std::string dir = testenv::freshDir("aqfail");
  ASSERT_TRUE(platform::makeDirectories(dir + "/Tree"));
  ASSERT_TRUE(testenv::writeFile(dir + "/Tree/f.txt", "inside"));
  ASSERT_EQ(runTool({"tree", dir + "/Tree", dir + "/t.pck"}).status, 0);
  // The target is missing.
  EXPECT_EQ(runTool({"extract", dir + "/t.pck", dir + "/missing"}).status, 1);
  // A name was refused: what was extracted stays, and the run fails.
  RawEntry root;
  // Three entries: root at index 0, ".." at index 1 with next set to 2, and good at index 2. ".."
  // takes data byte "a" and good takes "b".
  root.name = "root";
  RawEntry bad;
  bad.name = "..";
  bad.next = 2;
  bad.parent = 0;
  bad.length = 1;
  RawEntry good;
  good.name = "good";
  good.offset = 1;
  good.length = 1;
  ASSERT_TRUE(
      testenv::writeFile(dir + "/h.pck", header(0, 3, 0, 0, 0) + entry(root) + entry(bad) + entry(good) + "ab"));
  ASSERT_TRUE(platform::makeDirectories(dir + "/out"));
  const testenv::CommandRun run = runTool({"extract", dir + "/h.pck", dir + "/out"}, testenv::Errors::withOutput);
  EXPECT_EQ(run.status, 1);
  // Extraction carries on past the refused name, so good still holds "b" even though the run
  // fails.
  EXPECT_EQ(testenv::readFile(dir + "/out/root/good"), "b");
  const std::string& said = run.out;
  EXPECT_NE(
      said.find(platform::joinPath(platform::resolvedPath(dir + "/out"), "root/..") + ": unsafe file name refused"),
      std::string::npos)
      << said;
  // The walk stops on an inconsistent directory.
  good.next = 7;
  ASSERT_TRUE(
      testenv::writeFile(dir + "/i.pck", header(0, 3, 0, 0, 0) + entry(root) + entry(bad) + entry(good) + "ab"));
  EXPECT_EQ(runTool({"extract", dir + "/i.pck", dir + "/out"}).status, 1);
}
