// The block every section of the settings file is stored in: its bytes, and
// what reading one back answers for each way a file can be wrong.
#include "coms/configbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> blockOf(ConfigBase& c) {
  std::vector<uint8_t> out;
  uint32_t length = 0;
  c.save(out, &length);
  EXPECT_EQ(length, out.size());
  return out;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(ConfigBlock, IsLengthTagAndBodyByteForByte) {
  ConfigBase base;
  const std::string expected(
      "\x21\0\0\0$saveconfigbase$\0"
      "\0\0\0\0\x0c\0\0\0\0\0\0\0",
      33);
  EXPECT_EQ(blockOf(base), bytes(expected));

  // A section with a longer body: the length covers it, the reserved word
  // carries the body length the section declares.
  struct Wider : ConfigBase {
    Wider() : ConfigBase("wider", 20) {}
    void saveBody(std::vector<uint8_t>& out, uint32_t* length) override {
      ConfigBase::saveBody(out, nullptr);
      appendLe32(out, 0x11223344);
      appendLe32(out, 0xFFFFFFFE);
      *length = 20;
    }
  } wider;
  const std::string widerBytes(
      "\x24\0\0\0$savewider$\0"
      "\0\0\0\0\x14\0\0\0\0\0\0\0\x44\x33\x22\x11\xfe\xff\xff\xff",
      36);
  EXPECT_EQ(blockOf(wider), bytes(widerBytes));
  // Blocks are appended, never written over what is already there.
  std::vector<uint8_t> chain = {0xAA};
  uint32_t length = 0;
  base.save(chain, &length);
  EXPECT_EQ(chain.size(), 1u + length);
  EXPECT_EQ(chain[0], 0xAA);
}

TEST(ConfigBlock, TagsAreCutAtTheirLongestLength) {
  ConfigBase longName(std::string(400, 'x'));
  EXPECT_EQ(longName.tag().size(), 259u);
  EXPECT_EQ(longName.tag().substr(0, 6), "$savex");
}

TEST(ConfigBlock, LoadAnswersForEachKindOfBlock) {
  ConfigBase writer;
  const std::vector<uint8_t> good = blockOf(writer);
  auto edited = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    int result;
    uint32_t length;
  };
  const Case cases[] = {
      {"as written", good, ConfigBase::kLoaded, 33},
      {"tag in capitals", edited(5, 'S'), ConfigBase::kLoaded, 33},
      {"other tag", edited(9, 'z'), ConfigBase::kTagDiffers, 33},
      {"declared length too long", edited(0, 0x22), ConfigBase::kLengthDiffers, 34},
      {"declared length too short", edited(0, 0x20), ConfigBase::kLengthDiffers, 32},
      {"no end to the tag", std::vector<uint8_t>(good.begin(), good.begin() + 20), ConfigBase::kTruncated, 33},
      {"body cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), ConfigBase::kTruncated, 33},
      {"length cut short", std::vector<uint8_t>(good.begin(), good.begin() + 3), ConfigBase::kTruncated, 0},
      {"nothing", {}, ConfigBase::kTruncated, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigBase reader;
    uint32_t length = 12345;
    EXPECT_EQ(reader.load(c.block.empty() ? nullptr : c.block.data(), c.block.size(), &length), c.result);
    EXPECT_EQ(length, c.length);
  }
}

// Every cut of a block is refused as truncated, and reading stops at the
// end of the bytes given (the sanitizer build checks the reading).
TEST(ConfigBlock, EveryCutIsTruncated) {
  ConfigBase writer;
  const std::vector<uint8_t> good = blockOf(writer);
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    ConfigBase reader;
    uint32_t length = 0;
    EXPECT_EQ(reader.load(cut.data(), cut.size(), &length), ConfigBase::kTruncated) << n;
  }
}
