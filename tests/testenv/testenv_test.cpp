// The test environment's per-OS services: a program started with awkward
// arguments gets each as one word, its input and error output go where
// asked, and standard input can be fed through a pipe.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/testenv.h"

TEST(TestEnvironment, ProgramsGetEachArgumentAsOneWord) {
  const std::vector<std::string> args = {
      "plain", "two words", "it's", "say \"hi\"", "trailing\\", "back\\slash", "", "*.mp3", "<in>", "a|b",
  };
  const testenv::CommandRun r = testenv::runProgram(LM_ECHOARGS_PATH, args);
  std::string expected;
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, static_cast<int>(args.size()));
}

TEST(TestEnvironment, ProgramsReadTheirInputAndTheErrorsGoWhereAsked) {
  const std::string dir = testenv::freshDir("input");
  const std::string in = dir + "/in put.txt";
  ASSERT_TRUE(testenv::writeFile(in, "line one\nline two\n"));
  EXPECT_EQ(testenv::runProgram(LM_ECHOARGS_PATH, {"x"}, in).out, "x\nline one\nline two\n");
  // Without an input file the program reads nothing, never the terminal.
  const testenv::CommandRun none = testenv::runProgram(LM_ECHOARGS_PATH);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.status, 0);
  const testenv::CommandRun joined = testenv::runProgram(LM_ECHOARGS_PATH, {}, "", testenv::Errors::withOutput);
  EXPECT_NE(joined.out.find("echoargs: done"), std::string::npos) << joined.out;
}

TEST(TestEnvironment, StandardInputFromAPipeAndBackAgain) {
  const std::string bytes(100000, 'w');  // more than a pipe holds
  {
    testenv::StdinPipe in;
    ASSERT_TRUE(in.ok());
    std::thread feeder([&] {
      EXPECT_TRUE(in.feed(bytes));
      in.closeFeed();
    });
    std::string got;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) got.append(buffer, n);
    feeder.join();
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
  }
  // A second pipe after the first: the first's end of input is forgotten.
  testenv::StdinPipe again;
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(again.feed("abc"));
  again.closeFeed();
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stdin), 3u);
  EXPECT_EQ(std::string(buffer), "abc");
}
