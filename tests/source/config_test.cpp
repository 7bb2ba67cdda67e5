// The settings file: block layout byte for byte, round trips, tags, the
// load order of its sources and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pack/fileops.h"
#include "pack/pack.h"
#include "pack/packwriter.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "source/config.h"
#include "tests/common/testenv.h"
#include "tests/source/configfixture.h"

using sourcetest::ConfigFileTest;

namespace {

// Reads four bytes at offset at as an unsigned little-endian value, the byte order of every length
// and field in the settings file. at + 3 must lie inside b, because std::vector::operator[] does
// no bounds check.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Fills a file-list section with values unlike its defaults, so each field shows up in the layout
// and round-trip checks. Seed 0 is used for the image list and seed 1 for the mp3 list, so the two
// differ in maxFiles, playMode, selectedDirs, kept and the middle extension.
void fillList(ConfigFileList& l, int seed) {
  l.listEnabled = 0;
  l.showPlayButtons = 1;
  l.maxFiles = 1234 + seed;
  l.playMode = 3 + seed;
  l.randomizeOrder = 0;
  // For seed 0 the first five slots run 4, 3, 2, 1, 0. Slot 5 is -1, stored as 0xFFFFFFFF, and
  // every later slot equals its index, so slot 255 holds 255.
  for (int i = 0; i < ConfigFileList::kSelectedDirs; ++i) l.selectedDirs[i] = i < 5 ? 4 - i + seed : (i == 5 ? -1 : i);
  l.editDirectories = 1;
  // Seed 1 passes nullptr for the middle extension; the round trip only requires that whatever the
  // setter makes of it survives saving and loading.
  l.setExtensions(".png", seed ? nullptr : ".gif", ".tif");
  l.fileList.append("/pics/a.jpg");
  l.fileList.append("/pics/with space/b.jpg");
  l.fileList.kept = 77 + seed;
  l.dirList.append("/d1");
  l.dirList.append("/d2/deeper");
  l.dirList.append("/d3");
  l.dirList.kept = 99;
}

// Moves every section of a Config away from its defaults: the root marker, each water field
// including all three extra words, and both file lists through fillList.
void fillAll(Config& c) {
  c.standaloneMarker = 4242;
  c.water.waterParam0 = -7;
  c.water.waterFlags = 0x3e;
  c.water.animationSpeed = 77;
  c.water.surfaceSize = 60;
  c.water.specularColor = 0x00123456;
  c.water.waterColor = 0x00abcdef;
  c.water.specularPower = 99;
  c.water.waterExtra[0] = 1;
  c.water.waterExtra[1] = 0xffffffff;
  c.water.waterExtra[2] = 3;
  fillList(c.images, 0);
  fillList(c.mp3, 1);
}

// Compares field by field with non-fatal expectations, so a mismatch reports every differing field
// rather than stopping at the first.
void expectListEq(const ConfigFileList& a, const ConfigFileList& b) {
  EXPECT_EQ(a.listEnabled, b.listEnabled);
  EXPECT_EQ(a.showPlayButtons, b.showPlayButtons);
  EXPECT_EQ(a.maxFiles, b.maxFiles);
  EXPECT_EQ(a.playMode, b.playMode);
  EXPECT_EQ(a.randomizeOrder, b.randomizeOrder);
  for (int i = 0; i < ConfigFileList::kSelectedDirs; ++i) EXPECT_EQ(a.selectedDirs[i], b.selectedDirs[i]) << i;
  EXPECT_EQ(a.editDirectories, b.editDirectories);
  // The three extension slots are compared as C strings, not as pointers.
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(a.extensions[i], b.extensions[i]);
  EXPECT_EQ(a.fileList.strings(), b.fileList.strings());
  EXPECT_EQ(a.fileList.kept, b.fileList.kept);
  EXPECT_EQ(a.dirList.strings(), b.dirList.strings());
  EXPECT_EQ(a.dirList.kept, b.dirList.kept);
}

void expectWaterEq(const ConfigWater& a, const ConfigWater& b) {
  EXPECT_EQ(a.waterParam0, b.waterParam0);
  EXPECT_EQ(a.waterFlags, b.waterFlags);
  EXPECT_EQ(a.animationSpeed, b.animationSpeed);
  EXPECT_EQ(a.surfaceSize, b.surfaceSize);
  EXPECT_EQ(a.specularColor, b.specularColor);
  EXPECT_EQ(a.waterColor, b.waterColor);
  EXPECT_EQ(a.specularPower, b.specularPower);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.waterExtra[i], b.waterExtra[i]);
}

// A default-constructed ConfigWater is the reference for a water section that no load has touched.
void expectDefaultWater(const ConfigWater& w) { expectWaterEq(w, ConfigWater()); }

// The byte positions of the four blocks of a serialized chain.
struct Layout {
  // Offsets from the start of the buffer. end is one past the last block and equals the buffer
  // size for a well-formed file.
  size_t root = 0, water = 0, images = 0, mp3 = 0, end = 0;
};
// Walks the chain by lengths alone. Each block starts with its own total length L, so the next
// block begins at start + L; with defaults the root is 49 bytes, so water starts at 49 and images
// at 49 + 74 = 123. It trusts those lengths, so it is only applied to buffers that serialize()
// produced.
Layout layoutOf(const std::vector<uint8_t>& b) {
  Layout l;
  l.water = le32(b, 0);
  l.images = l.water + le32(b, l.water);
  l.mp3 = l.images + le32(b, l.images);
  l.end = l.mp3 + le32(b, l.mp3);
  return l;
}

// Pins the four section tags and every default. Later tests use these defaults to tell a section
// that was loaded from one left alone.
TEST(ConfigLayout, DefaultsAndTags) {
  Config c;
  EXPECT_EQ(c.tag(), "$saveconfig$");
  EXPECT_EQ(c.water.tag(), "$saveconfigwater$");
  EXPECT_EQ(c.images.tag(), "$saveconfigfilelist$");
  EXPECT_EQ(ConfigBase().tag(), "$saveconfigbase$");
  EXPECT_EQ(c.standaloneMarker, 0);
  EXPECT_EQ(c.water.waterParam0, 1);
  EXPECT_EQ(c.water.waterFlags, 1u);
  EXPECT_EQ(c.water.animationSpeed, 26);
  EXPECT_EQ(c.water.surfaceSize, 120);
  EXPECT_EQ(c.water.specularColor, 0xFF80FFFFu);
  EXPECT_EQ(c.water.waterColor, 0xFFFFFFFFu);
  EXPECT_EQ(c.water.specularPower, 35);
  for (const ConfigFileList* l : {&c.images, &c.mp3}) {
    EXPECT_EQ(l->listEnabled, 1);
    EXPECT_EQ(l->showPlayButtons, 0);
    EXPECT_EQ(l->maxFiles, 99);
    EXPECT_EQ(l->playMode, 8);
    EXPECT_EQ(l->randomizeOrder, 1);
    EXPECT_EQ(l->selectedDirs[0], -1);
    // Index 255 is the last selected-directory slot; checking it with index 0 shows both ends
    // start at -1.
    EXPECT_EQ(l->selectedDirs[255], -1);
    EXPECT_EQ(l->editDirectories, 0);
    EXPECT_TRUE(l->fileList.empty());
    EXPECT_TRUE(l->dirList.empty());
  }
  EXPECT_STREQ(c.images.extensions[0], ".jpg");
  EXPECT_STREQ(c.images.extensions[1], ".bmp");
  EXPECT_STREQ(c.images.extensions[2], "");
  EXPECT_STREQ(c.mp3.extensions[0], ".mp3");
  EXPECT_STREQ(c.mp3.extensions[1], "");
}

TEST(ConfigLayout, DefaultFileIsByteExact) {
  Config c;
  const std::vector<uint8_t> b = c.serialize();
  // root: 4 + "$saveconfig$" (12) + 1 + 32
  ASSERT_EQ(le32(b, 0), 49u);
  // The tag follows the 4-byte length and ends in a NUL, so the root body starts at 4 + 12 + 1 =
  // 17.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "$saveconfig$");
  // Body word 4 holds the body size alone, without length word and tag: 32 for the root, 52 for
  // water and 1096 for a list.
  EXPECT_EQ(le32(b, 17 + 4), 32u);
  const size_t w = 49;
  ASSERT_EQ(le32(b, w), 4u + 17 + 1 + 52);
  // The water header is the length word plus the 17-character tag and its NUL, 22 bytes in all.
  const size_t wb = w + 4 + 18;  // water body
  // Water fields begin at body offset 12, one 32-bit word each in declaration order. Body word 0
  // is zero, and word 8 is not pinned here.
  EXPECT_EQ(le32(b, wb + 0), 0u);
  EXPECT_EQ(le32(b, wb + 4), 52u);
  EXPECT_EQ(le32(b, wb + 12), 1u);
  EXPECT_EQ(le32(b, wb + 16), 1u);
  EXPECT_EQ(le32(b, wb + 20), 26u);
  EXPECT_EQ(le32(b, wb + 24), 120u);
  EXPECT_EQ(le32(b, wb + 28), 0xFF80FFFFu);
  EXPECT_EQ(le32(b, wb + 32), 0xFFFFFFFFu);
  EXPECT_EQ(le32(b, wb + 36), 35u);
  // The image block follows water at 49 + 74 = 123; its header is 4 + 20 + 1 = 25 bytes.
  const size_t i = w + 4 + 18 + 52;
  // list: 4 + "$saveconfigfilelist$" (20) + 1 + 1096 + two empty lists of 56
  ASSERT_EQ(le32(b, i), 4u + 20 + 1 + 1096 + 56 + 56);
  const size_t ib = i + 25;
  EXPECT_EQ(le32(b, ib + 4), 1096u);
  EXPECT_EQ(le32(b, ib + 16), 1u);   // listEnabled
  EXPECT_EQ(le32(b, ib + 24), 99u);  // maxFiles
  EXPECT_EQ(le32(b, ib + 28), 8u);   // playMode
  EXPECT_EQ(le32(b, ib + 32), 1u);   // randomizeOrder
  EXPECT_EQ(le32(b, ib + 36), 0xFFFFFFFFu);
  // The word at body offset 1068 is 1092 with the default extensions and 1093 with the three
  // extensions of the next test. The test pins the value without deriving it.
  EXPECT_EQ(le32(b, ib + 1068), 1092u);
  // Extensions are packed back to back from offset 1072, each with its NUL, and the rest of the 16
  // bytes checked is zero.
  EXPECT_EQ(std::memcmp(&b[ib + 1072], ".jpg\0.bmp\0\0\0\0\0\0", 16), 0);
  // An empty string list is a 56-byte block of header only, with a count of 0 at offset 8 and no
  // string bytes.
  EXPECT_EQ(le32(b, ib + 1096), 56u);
  EXPECT_EQ(le32(b, ib + 1096 + 8), 0u);
  // The mp3 block is found from the image block's own length. The file ends exactly where the mp3
  // length says, with no trailing bytes.
  const size_t m = i + le32(b, i);
  EXPECT_EQ(std::memcmp(&b[m + 25 + 1072], ".mp3\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
  EXPECT_EQ(b.size(), m + le32(b, m));
}

TEST(ConfigLayout, EveryFieldAtItsOffset) {
  Config c;
  fillAll(c);
  const std::vector<uint8_t> b = c.serialize();
  const Layout l = layoutOf(b);
  ASSERT_EQ(l.end, b.size());
  // The marker sits at root body offset 12, byte 29 of the file. The 16 body bytes after it stay
  // zero even with every field set.
  EXPECT_EQ(le32(b, 17 + 12), 4242u);  // root body offset 12
  for (int k = 0; k < 16; ++k) EXPECT_EQ(b[17 + 16 + k], 0);
  const size_t wb = l.water + 22;
  // A negative field is stored in two's complement, so -7 reads back as uint32_t(-7).
  EXPECT_EQ(le32(b, wb + 12), uint32_t(-7));
  EXPECT_EQ(le32(b, wb + 16), 0x3eu);
  EXPECT_EQ(le32(b, wb + 20), 77u);
  EXPECT_EQ(le32(b, wb + 24), 60u);
  EXPECT_EQ(le32(b, wb + 28), 0x00123456u);
  EXPECT_EQ(le32(b, wb + 32), 0x00abcdefu);
  EXPECT_EQ(le32(b, wb + 36), 99u);
  EXPECT_EQ(le32(b, wb + 40), 1u);
  EXPECT_EQ(le32(b, wb + 44), 0xffffffffu);
  EXPECT_EQ(le32(b, wb + 48), 3u);

  const size_t ib = l.images + 25;
  EXPECT_EQ(le32(b, ib + 16), 0u);
  EXPECT_EQ(le32(b, ib + 20), 1u);
  EXPECT_EQ(le32(b, ib + 24), 1234u);
  EXPECT_EQ(le32(b, ib + 28), 3u);
  EXPECT_EQ(le32(b, ib + 32), 0u);
  // selectedDirs start at body offset 36, four bytes per slot. Slot 255 ends at 36 + 4 * 256 =
  // 1060, where editDirectories begins.
  EXPECT_EQ(le32(b, ib + 36), 4u);
  EXPECT_EQ(le32(b, ib + 36 + 4 * 4), 0u);
  EXPECT_EQ(le32(b, ib + 36 + 4 * 5), 0xFFFFFFFFu);
  EXPECT_EQ(le32(b, ib + 36 + 4 * 255), 255u);
  EXPECT_EQ(le32(b, ib + 1060), 1u);
  EXPECT_EQ(le32(b, ib + 1064), 0u);
  EXPECT_EQ(le32(b, ib + 1068), 1093u);
  EXPECT_EQ(std::memcmp(&b[ib + 1072], ".png\0.gif\0.tif\0\0", 16), 0);
  // fileList block
  const size_t f = ib + 1096;
  const std::string s1 = "/pics/a.jpg", s2 = "/pics/with space/b.jpg";
  // A non-empty list is its 56-byte header, each string with its NUL (12 + 23 = 35 bytes here),
  // and one more NUL that closes the list: 56 + 35 + 1 = 92.
  const uint32_t fl = 56 + uint32_t(s1.size() + s2.size() + 2) + 1;
  EXPECT_EQ(le32(b, f), fl);
  // Word 4 is zero, the count is at 8, kept is at 12, and the strings begin at offset 56.
  EXPECT_EQ(le32(b, f + 4), 0u);
  EXPECT_EQ(le32(b, f + 8), 2u);
  EXPECT_EQ(le32(b, f + 12), 77u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[f + 56])), s1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[f + 56 + s1.size() + 1])), s2);
  EXPECT_EQ(b[f + fl - 1], 0);
  // The directory list follows the file list directly and ends exactly where the mp3 block starts.
  const size_t d = f + fl;
  EXPECT_EQ(le32(b, d + 8), 3u);
  EXPECT_EQ(le32(b, d + 12), 99u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[d + 56])), "/d1");
  EXPECT_EQ(d + le32(b, d), l.mp3);
  // The list block's L covers tag, fixed part and both lists.
  EXPECT_EQ(le32(b, l.images), 25 + 1096 + fl + le32(b, d));
}

// Loads every non-default value into a fresh Config and serializes it again. loadData reports 4
// here, against 3 when one block is foreign, and identical bytes show that no field is lost or
// moved.
TEST(ConfigLayout, RoundTripEveryField) {
  Config a;
  fillAll(a);
  const std::vector<uint8_t> b = a.serialize();
  Config c;
  EXPECT_EQ(c.loadData(b.data(), b.size()), 4);
  EXPECT_EQ(c.standaloneMarker, 4242);
  expectWaterEq(c.water, a.water);
  expectListEq(c.images, a.images);
  expectListEq(c.mp3, a.mp3);
  EXPECT_EQ(c.serialize(), b);
}

TEST(ConfigLayout, TagsCompareWithoutCase) {
  Config a;
  a.water.specularPower = 3;
  a.mp3.maxFiles = 5;
  std::vector<uint8_t> b = a.serialize();
  const Layout l = layoutOf(b);
  // The replacement tags keep their exact lengths of 17 and 20 bytes, so no offset moves and only
  // the letter case differs.
  std::memcpy(&b[l.water + 4], "$SaveConfigWATER$", 17);
  std::memcpy(&b[l.mp3 + 4], "$SAVECONFIGFILELIST$", 20);
  Config c;
  EXPECT_EQ(c.loadData(b.data(), b.size()), 4);
  EXPECT_EQ(c.water.specularPower, 3);
  EXPECT_EQ(c.mp3.maxFiles, 5);
}

// Splices a 121-byte block (4 + 16 + 1 + 100) with an unknown tag in place of water. The loader
// steps over it by its length, so water keeps its defaults, both lists still load, and the count
// is 3.
TEST(ConfigLayout, ForeignBlockIsSteppedOverByItsLength) {
  Config a;
  fillAll(a);
  const std::vector<uint8_t> b = a.serialize();
  const Layout l = layoutOf(b);
  // Replace the water block by a longer one of another section.
  std::vector<uint8_t> foreign;
  // The length is written as 0 first and patched once the block's size is known.
  ConfigBase::appendLe32(foreign, 0);
  const std::string tag = "$saveotherthing$";
  foreign.insert(foreign.end(), tag.begin(), tag.end());
  foreign.push_back(0);
  foreign.insert(foreign.end(), 100, 0xAB);
  ConfigBase::writeLe32(foreign.data(), uint32_t(foreign.size()));
  std::vector<uint8_t> file(b.begin(), b.begin() + l.water);
  file.insert(file.end(), foreign.begin(), foreign.end());
  file.insert(file.end(), b.begin() + l.images, b.end());
  Config c;
  EXPECT_EQ(c.loadData(file.data(), file.size()), 3);
  expectDefaultWater(c.water);
  expectListEq(c.images, a.images);
  expectListEq(c.mp3, a.mp3);
}

// Calls one block's load directly to pin its results; len reports the declared length whenever the
// length word is readable.
TEST(ConfigLayout, BlockResults) {
  Config a;
  std::vector<uint8_t> b = a.serialize();
  ConfigWater w;
  uint32_t len = 0;
  const Layout l = layoutOf(b);
  EXPECT_EQ(w.load(&b[l.water], b.size() - l.water, &len), ConfigBase::kLoaded);
  EXPECT_EQ(len, 74u);
  // Pointed at the root block, which is 49 bytes long and carries another tag.
  EXPECT_EQ(w.load(&b[0], b.size(), &len), ConfigBase::kTagDiffers);
  EXPECT_EQ(len, 49u);  // reported even when the tag differs
  // Declares 80 bytes where the water block has 74, so load reports kLengthDiffers instead of
  // reading a body of the wrong size.
  ConfigBase::writeLe32(&b[l.water], 80);
  EXPECT_EQ(w.load(&b[l.water], b.size() - l.water, &len), ConfigBase::kLengthDiffers);
  EXPECT_EQ(len, 80u);
  // Thirty bytes hold the length word but not the 74-byte block, and two bytes do not even hold
  // the length word; both cases give kTruncated.
  EXPECT_EQ(w.load(&b[l.water], 30, &len), ConfigBase::kTruncated);
  EXPECT_EQ(w.load(&b[l.water], 2, &len), ConfigBase::kTruncated);
}

// A file cut anywhere is read up to its end and no further; the sections
// not reached keep their values.  (The sanitizer build checks the "no
// further".)
TEST(ConfigLayout, TruncatedFilesNeverReadPastTheEnd) {
  Config a;
  fillAll(a);
  const std::vector<uint8_t> b = a.serialize();
  const Layout l = layoutOf(b);
  // Tries every cut from 0 bytes to one short of the whole file. Each cut is a fresh heap vector
  // of exactly n bytes, so any over-read lands outside its allocation.
  for (size_t n = 0; n < b.size(); ++n) {
    std::vector<uint8_t> cut(b.begin(), b.begin() + n);  // exactly n bytes on the heap
    Config c;
    c.loadData(cut.data(), cut.size());
    // Below l.water even the root is incomplete, so loading never reaches water.
    if (n < l.water) expectDefaultWater(c.water);
    if (n < l.mp3) {
      EXPECT_EQ(c.mp3.maxFiles, 99) << n;
      EXPECT_TRUE(c.mp3.fileList.empty()) << n;
    }
    // Once a cut reaches the image block, the whole water block lies inside it and must have been
    // taken.
    if (n >= l.images && n < l.mp3) expectWaterEq(c.water, a.water);
    // The last byte before the mp3 block is excluded because the list's closing NUL may go unread.
    if (n > l.images && n + 1 < l.mp3) {  // (the final NUL of the last list need not be read)
      // a list cut short is not taken in part
      EXPECT_EQ(c.images.maxFiles, 99) << n;
      EXPECT_TRUE(c.images.dirList.empty()) << n;
    }
  }
}

// Overwrites one length or count at a time with a false value. Whatever the loader takes, no list
// may hold more strings than were written: 2 files and 3 directories.
TEST(ConfigLayout, LyingLengths) {
  Config a;
  fillAll(a);
  const std::vector<uint8_t> good = a.serialize();
  const Layout l = layoutOf(good);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // files is the offset of the image file-list block, after the 25-byte header and 1096-byte body.
  // Its count is at files + 8, and the directory list starts at files plus that block's length.
  const size_t files = l.images + 25 + 1096;
  const Case cases[] = {
      {"root length huge", 0, 0xFFFFFFF0u},
      {"water length past end", l.water, 0x7FFFFFFFu},
      {"water length zero", l.water, 0},
      {"list length tiny", l.images, 3},
      {"string count huge", files + 8, 0xFFFFFFFFu},
      {"string list length huge", files, 0xFFFFFFFFu},
      {"dir count huge", files + le32(good, files) + 8, 0x10000000u},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> b = good;
    ConfigBase::writeLe32(&b[k.at], k.value);
    // the file ends right after the last block, with no slack to read into
    std::vector<uint8_t> exact(b.begin(), b.end());
    Config c;
    c.loadData(exact.data(), exact.size());
    SCOPED_TRACE(k.what);
    // whatever was read, the lists hold only what the file holds
    EXPECT_LE(c.images.fileList.count(), 2u);
    EXPECT_LE(c.images.dirList.count(), 3u);
    EXPECT_LE(c.mp3.dirList.count(), 3u);
  }
  // A root length past the end stops the chain: water keeps its defaults.
  std::vector<uint8_t> b = good;
  ConfigBase::writeLe32(&b[0], 0xFFFFFFF0u);
  Config c;
  // Only the root counts: its body is still read, giving marker 4242, but the chain cannot step to
  // water by that length.
  EXPECT_EQ(c.loadData(b.data(), b.size()), 1);
  EXPECT_EQ(c.standaloneMarker, 4242);
  expectDefaultWater(c.water);
  // An image list whose string count exceeds its strings stops at the final NUL.
  b = good;
  // Declares 50 strings where 2 are stored. Reading stops at the closing NUL, and the directory
  // list and mp3 block after it are still found by their lengths.
  ConfigBase::writeLe32(&b[files + 8], 50);
  Config d;
  d.loadData(b.data(), b.size());
  EXPECT_EQ(d.images.fileList.count(), 2u);
  EXPECT_EQ(d.images.dirList.count(), 3u);
  expectListEq(d.mp3, a.mp3);
}

TEST_F(ConfigFileTest, SaveThenLoadInProgramDirectory) {
  std::string keyPath;
  // The hook lambda captures nothing, so it reaches the test's local through a function-static
  // pointer.
  static std::string* seen;
  seen = &keyPath;
  Config::saveDisplaySettingsHook = [](const char* key) {
    *seen = key;
    return std::string();
  };
  Config a;
  fillAll(a);
  ASSERT_TRUE(a.save());
  EXPECT_EQ(keyPath, "Software\\Tessolar\\Lumenmere");
  // The same folder, whichever separators the system spells it with.
  auto slashes = [](std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  };
  // After save the current directory is the fixture's directory; separators are normalized because
  // the two paths may spell them differently.
  EXPECT_EQ(slashes(platform::currentDirectory()), slashes(dir_));
  const std::string bytes = testenv::readFile(dir_ + "/Lumenmere.ini");
  const std::vector<uint8_t> expected = a.serialize();
  EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
  std::vector<platform::DirEntry> entries;
  // The pattern "*" lists every entry in the directory.
  ASSERT_TRUE(platform::listDirectory(dir_, "*", entries));
  EXPECT_EQ(entries.size(), 1u) << "no temporary file is left behind";

  // Moves the current directory away, so the load below cannot find the file relative to it.
  ASSERT_TRUE(platform::setCurrentDirectory(testenv::root()));
  Config c;
  EXPECT_TRUE(c.load());
  EXPECT_EQ(c.standaloneMarker, 4242);
  expectListEq(c.images, a.images);
  // The saved marker is 4242, not kStandaloneMarker, and no pack is published, so loading does not
  // switch file operations to the pack.
  EXPECT_FALSE(engineFileOpsUsePack());
}

TEST_F(ConfigFileTest, NoSourceKeepsDefaults) {
  Config c;
  c.water.surfaceSize = 61;
  // With no source found, load returns false and leaves fields as they were: 61 survives rather
  // than the default 120.
  EXPECT_FALSE(c.load());
  EXPECT_EQ(c.water.surfaceSize, 61);
}

TEST_F(ConfigFileTest, LongListsAreSavedWhole) {
  Config a;
  // Far beyond the 1,000,000 bytes a fixed buffer would hold.
  const std::string base = "/some/rather/long/directory/name/for/pictures/of/the/summer/holiday/";
  // About 1.6 million bytes of paths, 20,000 entries of 81 or 82 bytes with their NULs. Checking
  // the last entry shows the tail was not cut.
  for (int i = 0; i < 20000; ++i) a.images.fileList.append(base + "IMG_" + std::to_string(i) + ".JPG");
  ASSERT_TRUE(a.save());
  Config c;
  ASSERT_TRUE(c.load());
  ASSERT_EQ(c.images.fileList.count(), 20000u);
  EXPECT_EQ(c.images.fileList.at(19999), base + "IMG_19999.JPG");
}

// An installdir registry value names another directory. load takes the file there over the program
// directory's file, and save writes back to the same place.
TEST_F(ConfigFileTest, InstallDirReplacesTheProgramDirectory) {
  const std::string other = testenv::freshDir("installed");
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyExA(HKEY_CURRENT_USER, Config::kProductKey, &key), ERROR_SUCCESS);
  // The size includes the terminating NUL of the REG_SZ string.
  ASSERT_EQ(platform::RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                                     DWORD(other.size() + 1)),
            ERROR_SUCCESS);
  platform::RegCloseKey(key);

  Config inProgramDir;
  inProgramDir.water.surfaceSize = 70;
  testenv::writeFile(dir_ + "/Lumenmere.ini", [&] {
    auto v = inProgramDir.serialize();
    return std::string(v.begin(), v.end());
  }());
  Config inInstallDir;
  inInstallDir.water.surfaceSize = 150;
  testenv::writeFile(other + "/Lumenmere.ini", [&] {
    auto v = inInstallDir.serialize();
    return std::string(v.begin(), v.end());
  }());

  Config c;
  ASSERT_TRUE(c.load());
  EXPECT_EQ(c.water.surfaceSize, 150);
  EXPECT_EQ(Config::settingsDirectory(), other);
  c.water.surfaceSize = 155;
  ASSERT_TRUE(c.save());
  Config d;
  ASSERT_TRUE(d.loadData(reinterpret_cast<const uint8_t*>(testenv::readFile(other + "/Lumenmere.ini").data()),
                         testenv::readFile(other + "/Lumenmere.ini").size()));
  EXPECT_EQ(d.water.surfaceSize, 155);
  Config e;
  const std::string inProgram = testenv::readFile(dir_ + "/Lumenmere.ini");
  e.loadData(reinterpret_cast<const uint8_t*>(inProgram.data()), inProgram.size());
  EXPECT_EQ(e.water.surfaceSize, 70) << "the program directory's file is left alone";
}

TEST_F(ConfigFileTest, EmptyInstallDirIsIgnored) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyExA(HKEY_CURRENT_USER, Config::kProductKey, &key), ERROR_SUCCESS);
  // A value holding only the NUL is ignored, and the settings directory stays the fixture's
  // program directory.
  ASSERT_EQ(platform::RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
            ERROR_SUCCESS);
  platform::RegCloseKey(key);
  Config c;
  c.load();
  EXPECT_EQ(Config::settingsDirectory(), dir_);
}

// A pack member with the settings file's name wins over the file on disk, and its
// kStandaloneMarker switches engine file operations to the pack, but only once it is loaded.
TEST_F(ConfigFileTest, PackMemberWinsOverFileAndMarkerSwitchesEngine) {
  Config onDisk;
  onDisk.water.surfaceSize = 70;
  auto diskBytes = onDisk.serialize();
  testenv::writeFile(dir_ + "/Lumenmere.ini", std::string(diskBytes.begin(), diskBytes.end()));

  Config inPack;
  inPack.water.surfaceSize = 140;
  inPack.standaloneMarker = Config::kStandaloneMarker;
  auto packBytes = inPack.serialize();
  const std::string packDir = testenv::freshDir("pack");
  ASSERT_TRUE(platform::setCurrentDirectory(packDir));
  {
    PackWriter w;
    ASSERT_TRUE(w.begin(packDir + "/test.pck"));
    ASSERT_TRUE(w.add("Lumenmere.ini", packBytes.data(), packBytes.size()));
    ASSERT_TRUE(w.finish());
  }
  Pack pack;
  ASSERT_GT(pack.open(packDir + "/test.pck"), 0);
  publishProcessPack(&pack);

  // Publishing the pack alone does not switch file operations; the load below does.
  EXPECT_FALSE(engineFileOpsUsePack());
  Config c;
  ASSERT_TRUE(c.load());
  EXPECT_EQ(c.water.surfaceSize, 140);
  EXPECT_EQ(c.standaloneMarker, Config::kStandaloneMarker);
  EXPECT_TRUE(engineFileOpsUsePack());
  // Unpublishes before pack, a local, goes out of scope.
  publishProcessPack(nullptr);
}

// With nothing published, ensureInstance creates a Config that instance() then returns. Once
// another Config is published, ensureInstance returns that one instead.
TEST(ConfigInstance, EnsureInstanceMakesOne) {
  Config::resetDirectories();
  // A fresh program directory keeps settings files from other tests out of reach, and the reset at
  // the end leaves directories clean for later tests.
  Config::setProgramDirectory(testenv::freshDir("instance"));
  Config::publish(nullptr);
  Config& c = Config::ensureInstance();
  EXPECT_EQ(Config::instance(), &c);
  Config mine;
  Config::publish(&mine);
  EXPECT_EQ(&Config::ensureInstance(), &mine);
  // Unpublishes mine before it goes out of scope.
  Config::publish(nullptr);
  Config::resetDirectories();
}

}  // namespace
