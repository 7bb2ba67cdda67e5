#pragma once
// The standalone builder's fixture: a program and four pictures in a fresh
// folder, and what else the folder holds after a build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/standalone.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"

namespace packtest {

class StandaloneBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::freshDir("build");
    program = dir + "/aquaveil";
    testenv::writeFile(program, std::string(200000, 'P'));
    for (int i = 0; i < 4; ++i) {
      const std::string picture = dir + "/p" + std::to_string(i) + ".jpg";
      testenv::writeFile(picture, std::string(300000, static_cast<char>('a' + i)));
      contents.images.push_back(picture);
    }
    contents.settings = "settings";
    contents.programFile = program;
  }
  // Everything in the folder but what the test made itself.
  std::vector<std::string> leftovers() {
    std::vector<platform::DirEntry> items;
    platform::listDirectory(dir, "*", items);
    std::vector<std::string> out;
    for (const auto& item : items)
      if (item.name != "aquaveil" && item.name.rfind("p", 0) != 0) out.push_back(item.name);
    return out;
  }
  std::string dir, program;
  StandaloneContents contents;
};

}  // namespace packtest
