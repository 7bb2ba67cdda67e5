// The "Image list" and "Mp3 File List" dialogs through the scripted host.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dialog/scripted/host.h"
#include "platform/files/files.h"
#include "source/config.h"
#include "source/settingsdialogs.h"
#include "tests/common/testenv.h"

using namespace platform;

namespace {

// Control IDs of the directory list and the file list; both dialogs use the same two, so every
// test finds each list by these IDs alone.
constexpr int kDirs = 1093;
constexpr int kFiles = 1092;

// Copies the list's strings so that a whole list can be compared with a vector in one expectation.
std::vector<std::string> names(const StringList& list) { return list.strings(); }

// Builds the rows a list box is expected to show: the 1-based index right-aligned in three
// columns, two spaces, then the path, so the first row reads "  1  /pics/one". The 300-byte buffer
// cuts longer paths.
std::vector<std::string> rowsOf(std::initializer_list<std::string> paths) {
  std::vector<std::string> out;
  int i = 0;
  for (const std::string& p : paths) {
    char text[300];
    std::snprintf(text, sizeof text, "%3d  %s", ++i, p.c_str());
    out.emplace_back(text);
  }
  return out;
}

// Each test scripts a dialog with host.onDialog before opening it. The guard sends every dialog
// opened during the fixture's lifetime to that scripted host.
class ListDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last-chosen folders live for the whole process and outlive each test. They are cleared
    // here, or a folder picked in one test would become the start folder of the next.
    registerSettingsDialogs();
    Config::publish(&config);
    lastChosenFolder().clear();
    lastFilesFolder().clear();
  }
  void TearDown() override {
    Config::publish(nullptr);
    // Any unexpected call that the scripted host noticed fails the test at its end. front() is
    // only evaluated when the expectation fails, that is when the list is not empty.
    EXPECT_TRUE(host.problems.empty()) << host.problems.front();
  }
  // Both dialogs run modally. As the tests below show, the result is 0 after Escape and 1 after
  // button 1034.
  INT_PTR openImages() { return DialogBoxParamA({}, kImageListDialog, {}, imageListDialogEntry, 0); }
  INT_PTR openSongs() { return DialogBoxParamA({}, kMp3ListDialog, {}, mp3ListDialogEntry, 0); }
  // Five files, a to e, in the starting order that every move case is written against.
  void fiveFiles() {
    for (const char* p : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg", "/p/e.jpg"}) images.fileList.append(p);
  }

  Config config;
  // A reference into config, so the tests set up the image list without going through config each
  // time.
  ConfigFileList& images = config.images;
  ScriptedDialogHost host;
  ScopedDialogHost guard{host};
};

TEST_F(ListDialogTest, OpensShowingTheList) {
  images.dirList.append("/pics/one");
  images.dirList.append("/pics/two");
  images.dirList.append("/pics/three");
  images.fileList.append("/pics/x.jpg");
  // selectedDirs is a list of row indices ended by -1. Here it names rows 2 and 0; the 1 after the
  // -1 must be ignored.
  images.selectedDirs[0] = 2;
  images.selectedDirs[1] = 0;
  images.selectedDirs[2] = -1;
  images.selectedDirs[3] = 1;  // after the end marker: not selected
  images.maxFiles = 42;
  images.playMode = 3;
  images.showPlayButtons = 1;
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    EXPECT_EQ(d.caption(), "Image list");
    EXPECT_EQ(d.text(1045), "Enable Image Show");
    EXPECT_TRUE(d.checked(1045));
    EXPECT_TRUE(d.checked(1000));
    EXPECT_FALSE(d.visible(1000));
    EXPECT_TRUE(d.checked(1098));
    EXPECT_EQ(d.text(1046), "42");
    const ScriptedControl& modes = d.control(1041);
    // The combo holds nine play modes, each item pairing its text with its mode value, and its
    // selection equals playMode 3.
    ASSERT_EQ(modes.items.size(), 9u);
    EXPECT_EQ(modes.items[0].first, "Random");
    EXPECT_EQ(modes.items[8].first, "Pick from all files randomly");
    EXPECT_EQ(modes.items[6].second, 6);
    EXPECT_EQ(modes.selection, 3);
    EXPECT_EQ(d.control(kDirs).rowTexts(), rowsOf({"/pics/one", "/pics/two", "/pics/three"}));
    // Rows come back in ascending order, so the stored order 2, 0 shows as 0, 2.
    EXPECT_EQ(d.control(kDirs).selectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(d.control(kFiles).rowTexts(), rowsOf({"/pics/x.jpg"}));
    EXPECT_EQ(d.control(kDirs).horizontalExtent, 500);
    EXPECT_EQ(d.control(kFiles).horizontalExtent, 500);
    // Editing the file list: its box is the enabled one.
    EXPECT_TRUE(d.checked(1048));
    EXPECT_FALSE(d.checked(1047));
    EXPECT_TRUE(d.enabled(kFiles));
    EXPECT_FALSE(d.enabled(kDirs));
    d.pressEscape();
  });
  // Escape ends the dialog with 0.
  EXPECT_EQ(openImages(), 0);

  host.onDialog(kMp3ListDialog, [](ScriptedDialog& d) {
    EXPECT_EQ(d.caption(), "Mp3 File List");
    EXPECT_EQ(d.text(1045), "Enable Mp3 Player");
    d.click(1034);
  });
  // The song dialog has the same layout and differs in its caption and in the text of box 1045.
  // Button 1034 ends it with 1.
  EXPECT_EQ(openSongs(), 1);
}

// Boxes 1047 and 1048 choose which list is edited. Exactly one of them stays checked, and only its
// list is enabled.
TEST_F(ListDialogTest, TheEditCheckBoxesActAsAPairOfRadioButtons) {
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.click(1047);
    EXPECT_TRUE(d.checked(1047));
    EXPECT_FALSE(d.checked(1048));
    EXPECT_TRUE(d.enabled(kDirs));
    EXPECT_FALSE(d.enabled(kFiles));
    d.click(1047);  // clicking the checked one keeps it checked
    EXPECT_TRUE(d.checked(1047));
    d.click(1048);
    EXPECT_TRUE(d.checked(1048));
    EXPECT_FALSE(d.checked(1047));
    EXPECT_FALSE(d.enabled(kDirs));
    d.click(1047);
    d.pressEscape();
  });
  openImages();
  // editDirectories follows the last click on 1047 even though the dialog ended with Escape.
  EXPECT_EQ(images.editDirectories, 1);  // the list edits last even when the dialog is cancelled
}

// name labels the generated test; button is the one pressed; after is the file list afterwards,
// written as the letters of fiveFiles; selectedAfter is the rows selected afterwards.
struct MoveCase {
  const char* name;
  int button;
  std::vector<int> selected;
  std::vector<std::string> after;  // of a, b, c, d, e
  std::vector<int> selectedAfter;
};

class ListMoves : public ListDialogTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ListMoves, MoveTheSelectionOfTheEditedList) {
  const MoveCase& c = GetParam();
  fiveFiles();
  host.onDialog(kImageListDialog, [&](ScriptedDialog& d) {
    ASSERT_TRUE(d.selectRows(kFiles, c.selected));
    d.click(c.button);
    std::vector<std::string> paths;
    for (const std::string& n : c.after) paths.push_back("/p/" + n + ".jpg");
    std::vector<std::string> expectedRows;
    for (size_t i = 0; i < paths.size(); ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "%3d  %s", static_cast<int>(i + 1), paths[i].c_str());
      expectedRows.emplace_back(text);
    }
    EXPECT_EQ(d.control(kFiles).rowTexts(), expectedRows);
    EXPECT_EQ(names(images.fileList), paths);
    // After 1096 removes the selected rows, the remaining selection is not checked.
    if (c.button != 1096) {
      EXPECT_EQ(d.control(kFiles).selectedRows(), c.selectedAfter);
    }
    d.click(1034);
  });
  EXPECT_EQ(openImages(), 1);
}

// A worked case, TopThreeAndFive: with c and e selected, 1088 puts them first in their own order
// and the others follow unchanged, giving c, e, a, b, d with rows 0 and 1 selected. 1089 and 1090
// move each selected row by one place unless it is already at that end. 1097 empties the list
// whatever is selected.
INSTANTIATE_TEST_SUITE_P(
    Examples, ListMoves,
    ::testing::Values(MoveCase{"UpAtTheTopMovesNothing", 1089, {0, 1}, {"a", "b", "c", "d", "e"}, {0, 1}},
                      MoveCase{"UpMovesEachOnePlace", 1089, {2, 4}, {"a", "c", "b", "e", "d"}, {1, 3}},
                      MoveCase{"TopKeepsTheOrder", 1088, {3, 4}, {"d", "e", "a", "b", "c"}, {0, 1}},
                      MoveCase{"TopThreeAndFive", 1088, {2, 4}, {"c", "e", "a", "b", "d"}, {0, 1}},
                      MoveCase{"DownMovesEachOnePlace", 1090, {1, 3}, {"a", "c", "b", "e", "d"}, {2, 4}},
                      MoveCase{"DownAtTheBottomMovesNothing", 1090, {3, 4}, {"a", "b", "c", "d", "e"}, {3, 4}},
                      MoveCase{"BottomKeepsTheOrder", 1091, {0, 2}, {"b", "d", "e", "a", "c"}, {3, 4}},
                      MoveCase{"RemoveTwoOfFive", 1096, {1, 3}, {"a", "c", "e"}, {}},
                      MoveCase{"RemoveAll", 1097, {1}, {}, {}}),
    [](const ::testing::TestParamInfo<MoveCase>& param) { return std::string(param.param.name); });

// Seven rows show that Top also keeps the order of the rows it passes over: r3 and r5 go first,
// then r0, r1, r2, r4, r6.
TEST_F(ListDialogTest, TopWithRowsThreeAndFiveOfSeven) {
  for (const char* p : {"r0", "r1", "r2", "r3", "r4", "r5", "r6"}) images.fileList.append(p);
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.selectRows(kFiles, {3, 5});
    d.click(1088);
    d.click(1034);
  });
  openImages();
  EXPECT_EQ(names(images.fileList), (std::vector<std::string>{"r3", "r5", "r0", "r1", "r2", "r4", "r6"}));
}

// With editDirectories 1, the move buttons act on the directory list and leave the five files as
// they were.
TEST_F(ListDialogTest, MovesActOnTheDirectoryListWhenItIsEdited) {
  images.dirList.append("/d/one");
  images.dirList.append("/d/two");
  fiveFiles();
  images.editDirectories = 1;
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.selectRows(kDirs, {1});
    d.click(1088);
    EXPECT_EQ(d.control(kDirs).rowTexts(), rowsOf({"/d/two", "/d/one"}));
    d.click(1034);
  });
  openImages();
  EXPECT_EQ(names(images.dirList), (std::vector<std::string>{"/d/two", "/d/one"}));
  EXPECT_EQ(images.fileList.count(), 5u);
  // On close, selectedDirs is rewritten from the list's selection: the moved row, now at index 0,
  // then the -1 end marker.
  EXPECT_EQ(images.selectedDirs[0], 0);  // the moved row stayed selected
  EXPECT_EQ(images.selectedDirs[1], -1);
}

TEST_F(ListDialogTest, AddsSeveralFilesFromOneDirectory) {
  images.fileList.append("/old.jpg");
  images.editDirectories = 1;  // files go to the file list whichever list is edited
  // Each entry of openAnswers answers one file dialog, in order. This one gives three files picked
  // in a single directory.
  host.openAnswers.push_back(
      std::vector<std::string>{"/home/u/pics/a.jpg", "/home/u/pics/b.JPG", "/home/u/pics/c.bmp"});
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.click(1095);
    EXPECT_EQ(d.control(kFiles).rowTexts(),
              rowsOf({"/old.jpg", platform::joinPath("/home/u/pics", "a.jpg"),
                      platform::joinPath("/home/u/pics", "b.JPG"), platform::joinPath("/home/u/pics", "c.bmp")}));
    // The list is scrolled so that index 3, the last row added, is the top row.
    EXPECT_EQ(d.control(kFiles).topIndex, 3);  // the last new row at the top
    d.click(1034);
  });
  openImages();
  // The new ones joined in the system's form.
  EXPECT_EQ(names(images.fileList), (std::vector<std::string>{"/old.jpg", platform::joinPath("/home/u/pics", "a.jpg"),
                                                              platform::joinPath("/home/u/pics", "b.JPG"),
                                                              platform::joinPath("/home/u/pics", "c.bmp")}));
  ASSERT_EQ(host.openRequests.size(), 1u);
  const auto& r = host.openRequests[0];
  EXPECT_EQ(r.title, "Open File");
  ASSERT_EQ(r.filters.size(), 1u);
  // The one filter is built from the list's extensions. Its description joins them and its
  // patterns prefix each with "*".
  EXPECT_EQ(r.filters[0].description, ".jpg.bmp");
  EXPECT_EQ(r.filters[0].patterns, (std::vector<std::string>{"*.jpg", "*.bmp"}));
  EXPECT_EQ(r.flags, OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
  EXPECT_EQ(r.defaultExtension, "MP*");
  // The exact buffer size handed to the file dialog is part of what the request must carry.
  EXPECT_EQ(r.bufferSize, 33280u);
}

TEST_F(ListDialogTest, AddsOneFileAndRefusesPathsTooLongForTheList) {
  // A path of 305 characters, too long for the list. It is the answer to the second click.
  const std::string longPath = "/" + std::string(300, 'x') + ".mp3";
  host.openAnswers.push_back(std::vector<std::string>{"/music/one.mp3"});
  host.openAnswers.push_back(std::vector<std::string>{longPath});
  host.onDialog(kMp3ListDialog, [](ScriptedDialog& d) {
    d.click(1095);
    d.click(1095);
    d.click(1034);
  });
  openSongs();
  EXPECT_EQ(names(config.mp3.fileList), std::vector<std::string>{"/music/one.mp3"});
  EXPECT_EQ(host.openRequests[0].filters[0].description, ".mp3");
  EXPECT_EQ(host.openRequests[0].filters[0].patterns, std::vector<std::string>{"*.mp3"});
  // The short path is added and the long one refused, with exactly one message box that names it.
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_NE(host.messageBoxes[0].text.find("too long"), std::string::npos);
  EXPECT_NE(host.messageBoxes[0].text.find(longPath), std::string::npos);
}

// The folder picker starts at the last folder chosen in this process, and both dialogs share it. A
// cancelled pick (nullopt) adds nothing and keeps that folder.
TEST_F(ListDialogTest, AddDirectoryStartsAtTheFolderChosenLastInThisProcess) {
  host.folderAnswers.push_back(std::string("/pics/summer"));
  host.folderAnswers.push_back(std::nullopt);  // cancelled: nothing added, nothing forgotten
  host.folderAnswers.push_back(std::string("/pics/winter"));
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.click(1099);
    d.click(1099);
    EXPECT_EQ(d.control(kDirs).rowTexts(), rowsOf({"/pics/summer"}));
    d.click(1034);
  });
  openImages();
  host.onDialog(kMp3ListDialog, [](ScriptedDialog& d) {
    d.click(1099);
    // With a single row in the directory list, its top index stays 0.
    EXPECT_EQ(d.control(kDirs).topIndex, 0);
    d.click(1034);
  });
  openSongs();
  ASSERT_EQ(host.folderRequests.size(), 3u);
  // The first pick has an empty start folder because nothing has been chosen yet.
  EXPECT_EQ(host.folderRequests[0].startFolder, "");
  EXPECT_EQ(host.folderRequests[0].title, "select directory");
  EXPECT_EQ(host.folderRequests[1].startFolder, "/pics/summer");
  EXPECT_EQ(host.folderRequests[2].startFolder, "/pics/summer");  // the other list's dialog too
  EXPECT_EQ(names(images.dirList), std::vector<std::string>{"/pics/summer"});
  EXPECT_EQ(names(config.mp3.dirList), std::vector<std::string>{"/pics/winter"});
  EXPECT_EQ(lastChosenFolder(), "/pics/winter");
}

// The file picker starts in the folder of the files added last: "/pics/summer" after a.jpg and
// b.jpg, kept through the cancel and into the song dialog, then "/music/sea" after one.mp3.
TEST_F(ListDialogTest, AddFilesStartsInTheFolderFilesWereAddedFromLast) {
  host.openAnswers.push_back(std::vector<std::string>{"/pics/summer/a.jpg", "/pics/summer/b.jpg"});
  host.openAnswers.push_back(std::nullopt);  // cancelled: the folder is kept
  host.openAnswers.push_back(std::vector<std::string>{"/music/sea/one.mp3"});
  host.openAnswers.push_back(std::vector<std::string>{"/music/two.mp3"});
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.click(1095);
    d.click(1095);
    d.click(1034);
  });
  openImages();
  host.onDialog(kMp3ListDialog, [](ScriptedDialog& d) {
    d.click(1095);
    d.click(1095);
    d.click(1034);
  });
  openSongs();
  ASSERT_EQ(host.openRequests.size(), 4u);
  EXPECT_EQ(host.openRequests[0].initialDir, "");  // the first time: where the program stands
  EXPECT_EQ(host.openRequests[1].initialDir, "/pics/summer");
  EXPECT_EQ(host.openRequests[2].initialDir, "/pics/summer");  // the other list's dialog too
  EXPECT_EQ(host.openRequests[3].initialDir, "/music/sea");
}

// typed is the text put into box 1046; stored is the maxFiles expected after pressing 1034.
struct MaxFilesCase {
  const char* typed;
  int32_t stored;
};

class MaxFiles : public ListDialogTest, public ::testing::WithParamInterface<MaxFilesCase> {};

TEST_P(MaxFiles, CloseReadsTheFirstEightCharactersHeldToOneThroughNineThousandNineHundredNinetyNine) {
  host.onDialog(kImageListDialog, [&](ScriptedDialog& d) {
    d.type(1046, GetParam().typed);
    d.click(1034);
  });
  EXPECT_EQ(openImages(), 1);
  EXPECT_EQ(images.maxFiles, GetParam().stored);
}

// Worked cases: "0" and "" store the lower bound 1, and "123456" stores the upper bound 9999.
// "000000099" has nine characters, so only the first eight, "00000009", are read, giving 9.
// "12abc3" gives 123, so letters are skipped and do not end the number.
INSTANTIATE_TEST_SUITE_P(Values, MaxFiles,
                         ::testing::Values(MaxFilesCase{"0", 1}, MaxFilesCase{"", 1}, MaxFilesCase{"123456", 9999},
                                           MaxFilesCase{"250", 250}, MaxFilesCase{"9999", 9999},
                                           MaxFilesCase{"000000099", 9},  // only "00000009" is read
                                           MaxFilesCase{"12abc3", 123}));

TEST_F(ListDialogTest, CloseTakesTheSettingsAndEscapeTakesNone) {
  for (const char* p : {"/d/0", "/d/1", "/d/2", "/d/3"}) images.dirList.append(p);
  images.selectedDirs[0] = 0;
  images.selectedDirs[1] = -1;
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.click(1045);
    d.click(1098);
    d.selectCombo(1041, 2);
    d.click(1047);
    d.selectRows(kDirs, {1, 3});
    d.type(1046, "7");
    d.pressEscape();
  });
  // After Escape, every setting keeps the value a new Config gives it (enabled 1, randomize 1,
  // playMode 8, maxFiles 99) along with the first selection.
  EXPECT_EQ(openImages(), 0);
  EXPECT_EQ(images.listEnabled, 1);
  EXPECT_EQ(images.randomizeOrder, 1);
  EXPECT_EQ(images.playMode, 8);
  EXPECT_EQ(images.maxFiles, 99);
  EXPECT_EQ(images.selectedDirs[0], 0);
  EXPECT_EQ(images.selectedDirs[1], -1);

  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.click(1045);
    d.click(1098);
    d.selectCombo(1041, 2);
    d.selectRows(kDirs, {1, 3});
    d.click(1034);
  });
  // Close stores every control: both boxes toggled to 0, combo index 2 as playMode 2, and rows 1
  // and 3 in selectedDirs followed by -1, with the rest of the array also -1.
  EXPECT_EQ(openImages(), 1);
  EXPECT_EQ(images.listEnabled, 0);
  EXPECT_EQ(images.randomizeOrder, 0);
  EXPECT_EQ(images.playMode, 2);
  EXPECT_EQ(images.selectedDirs[0], 1);
  EXPECT_EQ(images.selectedDirs[1], 3);
  EXPECT_EQ(images.selectedDirs[2], -1);
  EXPECT_EQ(images.selectedDirs[255], -1);
}

TEST_F(ListDialogTest, APlayModeOutsideTheListIsKeptWhenNoneIsChosen) {
  images.playMode = 12;
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    // playMode 12 matches no combo item, so the combo shows no selection. Closing with nothing
    // chosen leaves 12 in place.
    EXPECT_EQ(d.control(1041).selection, -1);
    d.click(1034);
  });
  openImages();
  EXPECT_EQ(images.playMode, 12);
}

}  // namespace
