// The settings a standalone copy carries, and the copy built from one
// drawing of the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pack/fileops.h"
#include "pack/pack.h"
#include "pack/standalone.h"
#include "platform/files/files.h"
#include "platform/os/crtrand.h"
#include "source/standalonesettings.h"
#include "tests/common/testenv.h"

namespace {

// Six pictures in one directory plus a single listed file. maxFiles 4 is below the six pictures,
// so the drawing has to choose. The song list is disabled and holds one song.
class StandaloneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::freshDir("standalone");
    pictures_ = dir_ + "/pictures";
    ASSERT_TRUE(platform::makeDirectories(pictures_));
    for (int i = 0; i < 6; ++i)
      testenv::writeFile(pictures_ + "/p" + std::to_string(i) + ".jpg", "picture " + std::to_string(i));
    testenv::writeFile(dir_ + "/song.mp3", "song");
    config_.images.dirList.append(pictures_);
    config_.images.fileList.append(dir_ + "/single.jpg");
    testenv::writeFile(dir_ + "/single.jpg", "single");
    config_.images.maxFiles = 4;
    config_.images.playMode = 3;  // one random directory: the only one
    config_.mp3.listEnabled = 0;
    config_.mp3.fileList.append(dir_ + "/song.mp3");
    config_.mp3.maxFiles = 7;
  }
  std::string dir_, pictures_;
  Config config_;
};

TEST_F(StandaloneTest, CopySettingsNameTheDrawnFiles) {
  // Seeding the C library's generator makes the random drawing repeat from run to run.
  platform::srand(3);
  StandaloneSettings s = serializeStandaloneSettings(config_);
  EXPECT_EQ(config_.images.playMode, 3) << "the caller's settings are untouched";
  EXPECT_EQ(config_.images.dirList.count(), 1u);

  Config copy;
  // The copy's settings drop the directory and name the drawn files instead, with playMode 8 and
  // randomize 1. loadData must return 4 for them.
  ASSERT_EQ(copy.loadData(s.settings.data(), s.settings.size()), 4);
  EXPECT_EQ(copy.standaloneMarker, Config::kStandaloneMarker);
  EXPECT_EQ(copy.images.playMode, 8);
  EXPECT_TRUE(copy.images.dirList.empty());
  EXPECT_EQ(copy.images.maxFiles, 4);
  EXPECT_EQ(copy.images.randomizeOrder, 1);
  ASSERT_TRUE(s.images.present());
  EXPECT_EQ(s.images.count(), 4u);
  // The settings and the pack members come from the same drawing, so the copy's file list must
  // equal the drawn paths exactly.
  EXPECT_EQ(copy.images.fileList.strings(), s.images.paths()) << "one drawing for the settings and the members";
  // A disabled list draws nothing and stays empty and disabled.
  EXPECT_FALSE(s.songs.present());
  EXPECT_EQ(copy.mp3.listEnabled, 0);
  EXPECT_TRUE(copy.mp3.fileList.empty());
  // Even a disabled list gets playMode 8 while keeping its own maxFiles of 7.
  EXPECT_EQ(copy.mp3.playMode, 8);
  EXPECT_EQ(copy.mp3.maxFiles, 7);
}

TEST_F(StandaloneTest, BuildsACopyWhoseSettingsAndMembersAgree) {
  // The songs are enabled here so that the built copy carries a song as well as four pictures.
  config_.mp3.listEnabled = 1;
  Config::resetDirectories();
  Config::setProgramDirectory(dir_);
  ASSERT_TRUE(config_.save());
  const std::string program = dir_ + "/aquaveil";
  // The program consists of 5000 'P' bytes, so the pack must begin at offset 5000, right after
  // them.
  testenv::writeFile(program, std::string(5000, 'P'));

  StandaloneSettings prepared = prepareStandalone();
  ASSERT_EQ(prepared.images.count(), 4u);
  ASSERT_EQ(prepared.songs.count(), 1u);
  const std::string output = dir_ + "/copy.exe";
  ASSERT_GT(buildStandaloneCopy(output, prepared, "Ada", program), 5000u);

  Pack pack;
  ASSERT_GT(pack.open(output), 0);
  EXPECT_EQ(pack.signatureOffset(), 5000u);
  std::string settings;
  // The settings travel inside the pack as a member named like the settings file.
  ASSERT_EQ(pack.load("Lumenmere.ini", settings), kPackLoadFromPack);
  Config copy;
  ASSERT_EQ(copy.loadData(reinterpret_cast<const uint8_t*>(settings.data()), settings.size()), 4);
  EXPECT_EQ(copy.standaloneMarker, Config::kStandaloneMarker);
  // Every file named by the copy's settings must be a member holding the same bytes as the file on
  // disk.
  for (const std::string& path : copy.images.fileList.strings()) {
    std::string bytes;
    EXPECT_EQ(pack.findMember(path) >= 0, true) << path;
    EXPECT_EQ(pack.load(path, bytes), kPackLoadFromPack);
    EXPECT_EQ(bytes, testenv::readFile(path));
  }
  ASSERT_EQ(copy.mp3.fileList.count(), 1u);
  EXPECT_GE(pack.findMember("song.mp3"), 0);
  EXPECT_EQ(standaloneBuilderName(pack), "Ada");
  // Undoes the file operations and directories this test set, so later tests start from the
  // fixture's state.
  resetEngineFileOps();
  Config::resetDirectories();
}

// The copy takes every picture format the loader reads, from the folders
// below a directory of the list too, as it takes JPEG files.
TEST_F(StandaloneTest, NewFormatsAndSubfoldersGoAlong) {
  ASSERT_TRUE(platform::makeDirectories(pictures_ + "/2025/Summer"));
  // Named in the system's form, as the walk names them.
  std::vector<std::string> added;
  // Four pictures in other formats and subfolders, plus notes.txt, which is no picture. With
  // maxFiles 99, all six old pictures and the four new ones are drawn (ten in all), and the text
  // file is not.
  for (const char* name : {"2025/Summer/beach.png", "2025/boat.WEBP", "wave.gif", "phone.jpeg"})
    added.push_back(platform::joinPath(pictures_, name));
  for (const std::string& f : added) testenv::writeFile(f, "picture " + f);
  testenv::writeFile(pictures_ + "/2025/notes.txt", "no picture");
  config_.images.maxFiles = 99;
  ASSERT_TRUE(config_.images.includeSubfolders) << "on for a new list";
  StandaloneSettings s = serializeStandaloneSettings(config_);
  const std::vector<std::string> drawn = s.images.paths();
  EXPECT_EQ(drawn.size(), 6u + added.size());
  for (const std::string& f : added) EXPECT_NE(std::find(drawn.begin(), drawn.end(), f), drawn.end()) << f;

  const std::string program = dir_ + "/aquaveil";
  testenv::writeFile(program, std::string(100, 'P'));
  const std::string output = dir_ + "/copy.exe";
  // The pack must return each added picture under the same system-form path by which the drawing
  // named it.
  ASSERT_GT(buildStandaloneCopy(output, s, "Ada", program), 100u);
  Pack pack;
  ASSERT_GT(pack.open(output), 0);
  for (const std::string& f : added) {
    std::string bytes;
    EXPECT_EQ(pack.load(f, bytes), kPackLoadFromPack) << f;
    EXPECT_EQ(bytes, "picture " + f);
  }
}

}  // namespace
