// A play list drawn on a worker while its owner goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "source/configfilelist.h"
#include "tests/common/testenv.h"

namespace {

// A drive whose listing answers only when the test lets it (or, should
// something wait for it, after a while, so that the test can fail).  Shared
// with the lister, which may outlive the drawing that called it.
struct HangingDrive {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false, released = false, returned = false;
};

TEST(PlayListDrawing, AListingThatHangsDoesNotHoldItsOwnerAtTheEnd) {
  const std::string dir = testenv::freshDir("drive");
  ASSERT_TRUE(testenv::writeFile(dir + "/a.jpg", "x"));
  auto drive = std::make_shared<HangingDrive>();
  struct Restore {
    FolderLister previous;
    ~Restore() { setFolderLister(std::move(previous)); }
  } restore{setFolderLister(
      [drive](const std::string& folder, std::string_view pattern, std::vector<platform::DirEntry>& out) {
        std::unique_lock<std::mutex> hold(drive->lock);
        drive->entered = true;
        drive->changed.notify_all();
        drive->changed.wait_for(hold, std::chrono::seconds(20), [&] { return drive->released; });
        hold.unlock();
        const bool listed = platform::listDirectory(folder, pattern, out);
        std::lock_guard<std::mutex> done(drive->lock);
        drive->returned = true;
        drive->changed.notify_all();
        return listed;
      })};

  ConfigFileList list;
  list.setExtensions(".jpg", ".bmp", nullptr);
  list.dirList.append(dir);
  list.playMode = ConfigFileList::kAllFilesRandomly;
  {
    PlayListDrawing drawing(list, PlayListDrawing::Walk::onWorker);
    std::unique_lock<std::mutex> hold(drive->lock);
    ASSERT_TRUE(drive->changed.wait_for(hold, std::chrono::seconds(10), [&] { return drive->entered; }));
    EXPECT_FALSE(drawing.gathered());
  }  // the owner ends while the listing still hangs
  {
    std::unique_lock<std::mutex> hold(drive->lock);
    EXPECT_FALSE(drive->returned) << "the end waited for the hanging listing";
    drive->released = true;
  }
  drive->changed.notify_all();
  // The worker left behind ends on its own once the drive answers.
  std::unique_lock<std::mutex> hold(drive->lock);
  EXPECT_TRUE(drive->changed.wait_for(hold, std::chrono::seconds(20), [&] { return drive->returned; }));
}

}  // namespace
