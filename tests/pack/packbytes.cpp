/*
 * Builds pack container bytes by hand for the tests, and reads a folder tree back so it can be
 * compared. le32 encodes numbers. header and entry lay out the fixed 44-byte header and the
 * 96-byte entries. container joins the header, the entries and the data area, while flatContainer
 * and the two entry makers fill in offsets and links. pattern supplies repeatable filler bytes,
 * and snapshot walks a directory recursively into one map sorted by path.
 */
#include "tests/pack/packbytes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pack/pack.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"

namespace packtest {

namespace {

// Keys grow from the parent's prefix, so a file c inside a/b is stored as "a/b/c". symlink_status
// keeps links from being followed, so a link to a directory is recorded as "<link>" and not
// walked. A failed ASSERT returns from this call only, which leaves the map partly filled and the
// test marked failed.
void snapshotInto(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out) {
  std::vector<platform::DirEntry> items;
  ASSERT_TRUE(platform::listDirectory(dir, "*", items));
  for (const auto& item : items) {
    const std::string rel = prefix.empty() ? item.name : prefix + "/" + item.name;
    const std::string full = dir + "/" + item.name;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(full, ec);
    ASSERT_FALSE(ec) << full;
    if (std::filesystem::is_symlink(st)) {
      out[rel] = "<link>";
    } else if (std::filesystem::is_directory(st)) {
      out[rel] = "<dir>";
      snapshotInto(full, rel, out);
    } else {
      out[rel] = testenv::readFile(full);
    }
  }
}

}  // namespace

std::string signature() {
  uint8_t s[packformat::kSignatureSize];
  packformat::signatureBytes(s);
  return std::string(reinterpret_cast<const char*>(s), sizeof s);
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  // Least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string header(uint32_t total, uint32_t count, uint32_t r24, uint32_t r36, uint32_t r40) {
  // The 24 signature bytes plus five 4-byte words make 44 bytes, and the word after the signature
  // is r24, not total.
  return signature() + le32(r24) + le32(total) + le32(count) + le32(r36) + le32(r40);
}

std::string entry(const RawEntry& e) {
  // Names longer than 64 bytes are cut and shorter ones are padded with NULs, so a name of exactly
  // 64 bytes keeps no terminator.
  std::string name = e.name.substr(0, 64);
  name.resize(64, '\0');
  return name + le32(e.checksum) + le32(e.kind) + le32(e.offset) + le32(e.length) + le32(e.next) + le32(e.previous) +
         le32(e.parent) + le32(e.firstChild);
}

std::string container(const std::vector<RawEntry>& entries, const std::string& data) {
  // Two entries and 3 data bytes give a total of 44 + 192 + 3 = 239.
  const uint32_t total = static_cast<uint32_t>(44 + 96 * entries.size() + data.size());
  std::string out = header(total, static_cast<uint32_t>(entries.size()));
  for (const RawEntry& e : entries) out += entry(e);
  return out + data;
}

std::string flatContainer(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<RawEntry> entries;
  std::string data;
  for (const auto& [name, bytes] : members) {
    RawEntry e;
    e.name = name;
    // Offsets count from the start of the data area, so members "ab" and "cde" get offsets 0 and 2
    // and lengths 2 and 3.
    e.offset = static_cast<uint32_t>(data.size());
    e.length = static_cast<uint32_t>(bytes.size());
    entries.push_back(e);
    data += bytes;
  }
  return container(entries, data);
}

std::string pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

RawEntry dirEntry(const std::string& name, uint32_t parent, uint32_t next, uint32_t firstChild) {
  RawEntry e;
  e.name = name;
  e.kind = 1;
  e.parent = parent;
  e.next = next;
  e.firstChild = firstChild;
  return e;
}

RawEntry fileEntry(const std::string& name, uint32_t parent, uint32_t next, uint32_t offset, uint32_t length) {
  RawEntry e;
  e.name = name;
  e.parent = parent;
  e.next = next;
  e.offset = offset;
  e.length = length;
  return e;
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  snapshotInto(dir, "", out);
  return out;
}

}  // namespace packtest
