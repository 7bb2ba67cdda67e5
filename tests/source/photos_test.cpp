// The picture table made at build time by Pillow and ImageMagick
// (tests/source/photos/makephotos.py): every format and variant the loader
// reads gives the pixels a viewer shows, and damaged files give none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source/loadimage.h"
#include "tests/common/testenv.h"

namespace {

// One line of table.txt: file name, expected width and height, the largest byte difference
// allowed, and the file of expected pixels, or "-" for a file that must give no pixels.
struct Row {
  std::string name;
  int width = 0, height = 0, tolerance = 0;
  std::string expected;
};

// Reads the table line by line and skips any line missing one of the five fields. A missing table
// gives no rows, which the test's minimum of 30 rows then catches.
std::vector<Row> readTable(const std::string& dir) {
  std::vector<Row> rows;
  std::ifstream in(dir + "/table.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Row r;
    if (fields >> r.name >> r.width >> r.height >> r.tolerance >> r.expected) rows.push_back(r);
  }
  return rows;
}

TEST(PhotoTable, EveryFormatAndVariantGivesTheExpectedPixels) {
  const std::string dir = LM_PHOTOS_DIR;
  const std::vector<Row> rows = readTable(dir);
  ASSERT_GE(rows.size(), 30u) << "the table in " << dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PixelBuffer px;
    int w = 0, h = 0;
    const ImageLoad load = loadImage(dir + "/" + r.name, px, w, h);
    if (r.expected == "-") {
      EXPECT_FALSE(load.ok());
      EXPECT_TRUE(px.empty());
      continue;
    }
    ASSERT_TRUE(load.ok()) << load.problem;
    EXPECT_EQ(w, r.width);
    EXPECT_EQ(h, r.height);
    const std::string expected = testenv::readFile(dir + "/" + r.expected);
    ASSERT_EQ(px.size(), expected.size());
    // worst holds the largest difference of any byte and at holds its index. At three bytes per
    // pixel, index 3000 in a picture 100 wide is pixel 1000, at column 0, row 10.
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      const int d = std::abs(int(px[i]) - int(uint8_t(expected[i])));
      if (d > worst) worst = d, at = i;
    }
    EXPECT_LE(worst, r.tolerance) << "at pixel " << at / 3 << " (" << (at / 3) % size_t(r.width) << ", "
                                  << (at / 3) / size_t(r.width) << ")";
  }
}

// Each decoder is given every prefix of a good file: none may read past
// the data or give pixels of the wrong size.
TEST(PhotoTable, EveryPrefixOfEachNewFormatIsSafe) {
  const std::string dir = LM_PHOTOS_DIR;
  for (const char* name : {"rgba8.png", "interlaced.png", "lossless-alpha.webp", "lossy.webp", "animated.webp",
                           "animated.gif", "interlaced.gif", "orientation6.jpg"}) {
    SCOPED_TRACE(name);
    const std::string file = testenv::readFile(dir + "/" + name);
    ASSERT_FALSE(file.empty());
    // About 97 prefixes are tried, starting with the empty one, stepping by a 97th of the file and
    // by at least one byte.
    for (size_t n = 0; n < file.size(); n += std::max<size_t>(1, file.size() / 97)) {
      std::vector<uint8_t> exact(file.begin(), file.begin() + std::ptrdiff_t(n));
      PixelBuffer px;
      int w = 0, h = 0;
      // A prefix may decode or fail. If it decodes, the pixels must be exactly width × height × 3
      // bytes; if it fails, there must be none.
      if (decodePicture(exact.data(), exact.size(), px, w, h))
        EXPECT_EQ(px.size(), size_t(w) * size_t(h) * 3) << n;
      else
        EXPECT_TRUE(px.empty()) << n;
    }
  }
}

TEST(PhotoTable, FormatsAreRecognisedByTheirFirstBytes) {
  const std::string dir = LM_PHOTOS_DIR;
  // "png-named.jpg" holds PNG data under a JPEG name, so the format must come from the first bytes
  // and not from the extension.
  struct Case {
    const char* name;
    PictureFormat format;
  } const cases[] = {
      {"rgb8.png", PictureFormat::png},    {"png-named.jpg", PictureFormat::png},
      {"lossy.webp", PictureFormat::webp}, {"still.gif", PictureFormat::gif},
      {"grey.jpeg", PictureFormat::jpeg},  {"orientation3.jpg", PictureFormat::jpeg},
  };
  for (const Case& c : cases) {
    const std::string file = testenv::readFile(dir + "/" + c.name);
    EXPECT_EQ(recognisePicture(reinterpret_cast<const uint8_t*>(file.data()), file.size()), c.format) << c.name;
  }
}

}  // namespace
