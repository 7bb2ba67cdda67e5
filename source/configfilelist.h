#pragma once
// One user-edited media list (the pictures or the songs): single files,
// directories, a selection among the directories, up to three file-name
// extensions, a play mode, a maximum number of files and a "randomize"
// switch.  drawPlayList turns it into a fresh play list of full paths.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "coms/configbase.h"
#include "platform/files/files.h"
#include "source/stringlist.h"

// A drawn play list: a double-NUL list of paths (each followed by a NUL,
// the whole by one more), or none.  The receiver owns it.
class PlayList {
 public:
  PlayList() = default;
  explicit PlayList(std::string doubleNul) : present_(true), data_(std::move(doubleNul)) {}

  bool present() const { return present_; }
  explicit operator bool() const { return present_; }
  // The double-NUL list, or nullptr for none.
  const char* data() const { return present_ ? data_.c_str() : nullptr; }
  // Its bytes including the final NUL (0 for none).
  size_t size() const { return present_ ? data_.size() : 0; }
  const std::string& bytes() const { return data_; }
  size_t count() const;
  std::vector<std::string> paths() const;

 private:
  bool present_ = false;
  std::string data_;
};

class ConfigFileList : public ConfigBase {
 public:
  static constexpr uint32_t kFixedLength = 1096;
  static constexpr int kSelectedDirs = 256;
  static constexpr int kExtensionSlots = 3;
  static constexpr int kExtensionSize = 5;  // four characters and a NUL
  // The working buffer a play list is collected in.
  static constexpr size_t kPlayListCapacity = 0x200000;

  enum PlayMode : int32_t {
    kRandom = 0,
    kFileList = 1,
    kSelectedDirectories = 2,
    kOneRandomDirectory = 3,
    kFiveRandomDirectories = 7,
    kAllFilesRandomly = 8,
  };

  ConfigFileList();

  void saveBody(std::vector<uint8_t>& out, uint32_t* length) override;
  bool loadBody(const uint8_t* data, size_t available, uint32_t* length) override;
  // The list's dialog: "Image list" (185) or "Mp3 File List" (202).
  intptr_t dialogProc(platform::HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // A fresh play list drawn by the play mode, partly at random (platform::rand);
  // none when the list is disabled or the mode is outside 0..8.  Mode 0 is
  // replaced, for good, by a mode drawn at random.
  PlayList drawPlayList();
  // The number of entries of a play list drawn for the purpose.
  size_t countPlayList();
  // Each a text of up to 4 characters; null or empty for none.
  void setExtensions(const char* first, const char* second, const char* third);
  std::string extension(int slot) const { return extensions[slot]; }
  // Appends every path of a double-NUL list to fileList.
  void addFiles(const char* doubleNulList);
  void clearLists();

  // The list boxes of the list dialogs; the settings file stores the one of
  // the edited list by its id.
  static constexpr int kDirectoryListBox = 1093;
  static constexpr int kFileListBox = 1092;
  // List box of the edited list as the file stores it.
  int32_t editedListBox() const { return editDirectories == 1 ? kDirectoryListBox : kFileListBox; }

  int32_t listEnabled = 1;
  int32_t showPlayButtons = 0;
  int32_t maxFiles = 99;
  int32_t playMode = kAllFilesRandomly;
  int32_t randomizeOrder = 1;
  int32_t selectedDirs[kSelectedDirs];
  int32_t editDirectories = 0;
  char extensions[kExtensionSlots][kExtensionSize] = {};
  StringList fileList;
  StringList dirList;
  // The fixed part length as the file stored it (1096 is always written).
  uint32_t storedFixedLength = kFixedLength;
  // A directory of the list gives the files of every folder below it too.
  // Not a field of the settings file (whose layout older copies read): the
  // settings keep it in the registry, and their lists start with it on
  // (Config); a list on its own starts as the file's layout knows it.
  bool includeSubfolders = false;

  // The file-name patterns a directory is listed with, in the order the
  // play list takes them: "*" and each extension; with the image list's
  // defaults (".jpg", ".bmp") every picture format the loader decodes.
  std::vector<std::string> listPatterns() const;
  // The most files a walk below the directories collects.
  size_t walkFileLimit() const;
  // The most names a walk looks at, matching or not: a list pointing at
  // the root of a large disk ends in reasonable time.
  static constexpr size_t kWalkNameLimit = 1000000;

 private:
  friend class PlayListDrawing;
  std::vector<size_t> chooseDirectories(int32_t mode);
};

// How a drawing lists a folder: platform::listDirectory, unless a test has
// put a slow or blocking one in place.  Answers the one it replaces; an
// empty one puts the platform's back.
using FolderLister =
    std::function<bool(const std::string& dir, std::string_view pattern, std::vector<platform::DirEntry>& out)>;
FolderLister setFolderLister(FolderLister lister);

// One drawing of a play list in two halves, so that the walk of a large
// tree or of a slow network drive keeps no thread waiting that has other
// work (the water): the constructor takes the random choices of the
// directories, the folders are then walked on a worker (or at once), and
// finish takes the final random choices.  Construct and finish on the same
// thread: the process-wide generator is then drawn from on that thread
// only and in the order drawPlayList draws it.  The drawing copies what it
// needs; the list may change or go meanwhile.
class PlayListDrawing {
 public:
  enum class Walk { here, onWorker };
  PlayListDrawing(ConfigFileList& list, Walk walk);
  // Stops the walk at its next folder and waits for the worker, half a
  // second at most: a listing that hangs is left to end on its own.
  ~PlayListDrawing();
  PlayListDrawing(const PlayListDrawing&) = delete;
  PlayListDrawing& operator=(const PlayListDrawing&) = delete;

  // The folders have been walked: finish will not wait.
  bool gathered() const;
  // The play list drawPlayList would have given; waits for the walk when it
  // is not done.  Once only: a second call gives none.
  PlayList finish();

 private:
  struct Gathering;
  static void gatherInto(Gathering& g);
  std::shared_ptr<Gathering> state_;
  std::thread worker_;
  bool finished_ = false;
};

// The extensions of the picture formats the loader decodes, which a folder
// of an image list with the default extensions gives.
inline constexpr const char* kPictureExtensions[] = {".jpg", ".bmp", ".jpeg", ".jpe", ".jfif", ".png", ".webp", ".gif"};

// The folders below `top` (itself first), depth first with the names of
// each folder in order, each with its regular files that match one of
// `patterns` (in name order).  A folder reached again through a link is
// not entered again; a folder that can't be read is passed over.  The
// walk stops once `fileLimit` files or `nameLimit` names have been seen.
struct WalkedFolder {
  std::string path;
  std::vector<std::string> files;
};
// `stop`, when given, ends the walk early once it is set.
std::vector<WalkedFolder> walkFolders(const std::string& top, const std::vector<std::string>& patterns,
                                      size_t fileLimit, size_t nameLimit, const std::atomic<bool>* stop = nullptr);
