// The list dialogs "Image list" (185) and "Mp3 File List" (202): one
// ConfigFileList each.  Adding, removing and moving entries change the live
// lists at once; the other settings are taken by "Close".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/product.h"
#include "platform/files/files.h"
#include "source/configfilelist.h"
#include "source/settingsdialogs.h"

using namespace platform;
using namespace ControlStyle;

namespace {

// Control ids of both list dialogs (the two list boxes: ConfigFileList).
constexpr int kEnableBox = 1045;
// Hidden in the template, yet still set on opening and read back on Close, so showPlayButtons
// keeps whatever value it had.
constexpr int kPlayButtonsBox = 1000;
constexpr int kMaxFilesEdit = 1046;
constexpr int kRandomizeBox = 1098;
constexpr int kPlayModeList = 1041;
constexpr int kEditDirectoriesBox = 1047;
constexpr int kEditFilesBox = 1048;
constexpr int kAddDirectoryButton = 1099;
constexpr int kAddFilesButton = 1095;
constexpr int kTopButton = 1088;
constexpr int kUpButton = 1089;
constexpr int kDownButton = 1090;
constexpr int kBottomButton = 1091;
constexpr int kRemoveButton = 1096;
constexpr int kRemoveAllButton = 1097;
constexpr int kCloseButton = 1034;
// Added to the list dialogs: whether a directory gives its subfolders' files.
constexpr int kSubfoldersBox = 1102;

// Matches ConfigFileList::kSelectedDirs: no more than 256 selected rows are ever read, so filling
// selectedDirs on Close stays inside its 256 slots.
constexpr int kMaxSelection = 256;
// The characters the open-file dialog may write for a multiple choice; a choice that needs more
// fails with FNERR_BUFFERTOOSMALL, which Add Files reports.
constexpr size_t kOpenBufferSize = 33280;

// Listed in play-mode order, so each entry's index is its mode value (kRandom 0 to
// kAllFilesRandomly 8); WM_INITDIALOG stores that index as item data and Close reads it back.
constexpr const char* kPlayModes[] = {
    "Random",
    "Play the file list",
    "Play selected directories",
    "Play a random directory",
    "Play 2 random directories",
    "Play 3 random directories",
    "Play 4 random directories",
    "Play 5 random directories",
    "Pick from all files randomly",
};

// Builds the layout shared by both list dialogs, which differ only in dialog id, caption and the
// text of the enable box; the two list boxes take their ids from ConfigFileList, the settings
// file's record of the edited list.
DialogTemplate listTemplate(int id, const char* caption, const char* enableText) {
  using K = ControlKind;
  DialogTemplate d;
  d.id = id;
  d.caption = caption;
  d.width = 224;
  d.height = 252;
  d.controls = {
      {kEnableBox, K::checkBox, enableText, 0, 0, "", 0},
      {kPlayButtonsBox, K::checkBox, "Show Play buttons", 0, kHidden, "", 0},
      {IDC_STATIC, K::text, "Maximum files to play", 0, kLabelsNext | kNoWrap, "", 0},
      {kMaxFilesEdit, K::edit, "", 0, kSameRow | kDigitsOnly, "", 0},
      {kRandomizeBox, K::checkBox, "Randomize Order", 0, 0, "", 0},
      {kSubfoldersBox, K::checkBox, "Include subfolders", 0, kSameRow, "", 0},
      {kPlayModeList, K::dropDownList, "", 0, 0, "Play mode", 0},
      {kEditDirectoriesBox, K::checkBox, "Edit Directory list", 0, 0, "", 0},
      {ConfigFileList::kDirectoryListBox, K::listBox, "", 0, 0, "Directory list", 0},
      {kEditFilesBox, K::checkBox, "EDIT File list", 0, 0, "", 0},
      {ConfigFileList::kFileListBox, K::listBox, "", 0, 0, "File list", 0},
      {kAddDirectoryButton, K::pushButton, "Add Directory", 0, 0, "", 0},
      {kAddFilesButton, K::pushButton, "Add Files", 0, kSameRow, "", 0},
      {kTopButton, K::pushButton, "Top", 0, 0, "", 0},
      {kUpButton, K::pushButton, "Up", 0, kSameRow, "", 0},
      {kDownButton, K::pushButton, "Down", 0, kSameRow, "", 0},
      {kBottomButton, K::pushButton, "Bottom", 0, kSameRow, "", 0},
      {kRemoveButton, K::pushButton, "Remove", 0, kSameRow, "", 0},
      {kRemoveAllButton, K::pushButton, "Remove All", 0, kSameRow, "", 0},
      {kCloseButton, K::pushButton, "Close", 0, kButtonRow | kDefaultButton, "", 0},
  };
  return d;
}

// Prefixes the 1-based position, right-aligned in three places, then two spaces: index 4 and
// "C:\a" give "  5  C:\a". The number is shown only; the list itself keeps the bare path.
std::string row(size_t index, const std::string& path) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d  ", static_cast<int>(index + 1));
  return number + path;
}

// Rebuilds every row from the list, numbered 1 to count.
void fillListBox(HWND dialog, int id, const StringList& list) {
  ListBox_ResetContent(dialog, id);
  for (size_t i = 0; i < list.count(); ++i) ListBox_AddString(dialog, id, row(i, list.at(i)).c_str());
}

// Moves entry `from` of the list to `to`; the entries between shift by one
// place, their rows are numbered anew, and row `to` is selected.
void moveEntry(HWND dialog, int listBox, StringList& list, int from, int to) {
  // A move the list refuses changes no row. Deleting and inserting one row mirrors the list's
  // shift, so the box and the list keep the same order.
  if (from == to || !list.move(static_cast<size_t>(from), static_cast<size_t>(to))) return;
  ListBox_DeleteString(dialog, listBox, from);
  ListBox_InsertString(dialog, listBox, to, row(static_cast<size_t>(to), list.at(static_cast<size_t>(to))).c_str());
  // Every row from the lower index to the higher changed place, so each one is renumbered: a move
  // from 4 to 1 renumbers rows 1 to 4.
  for (int i = std::min(from, to); i <= std::max(from, to); ++i)
    setListItemText(dialog, listBox, i, row(static_cast<size_t>(i), list.at(static_cast<size_t>(i))).c_str());
  // The inserted row starts unselected, so it is selected again; repeated Up or Down presses then
  // keep acting on the same entry.
  ListBox_SetSel(dialog, listBox, TRUE, to);
}

// The rows of the paths that a list refused, for the message that says so.
void refuseLongPaths(HWND dialog, const std::vector<std::string>& refused) {
  if (refused.empty()) return;
  std::string text = refused.size() == 1
                         ? "This path is too long for the list (at most 259 characters) and was not added:"
                         : "These paths are too long for the list (at most 259 characters each) and were not added:";
  // At most five paths are named: with eight refused, five follow the heading, then "... and 3
  // more".
  for (size_t i = 0; i < refused.size() && i < 5; ++i) text += "\n" + refused[i];
  if (refused.size() > 5) text += "\n... and " + std::to_string(refused.size() - 5) + " more";
  showMessageBox(dialog, text.c_str(), product::kName, MB_OK | MB_ICONWARNING);
}

}  // namespace

void registerListDialogs() {
  static const DialogTemplate images = listTemplate(kImageListDialog, "Image list", "Enable Image Show");
  static const DialogTemplate mp3s = listTemplate(kMp3ListDialog, "Mp3 File List", "Enable Mp3 Player");
  registerDialogTemplate(images);
  registerDialogTemplate(mp3s);
}

// editedBox and edited are chosen anew for each message from editDirectories, so after the edit
// boxes switch lists, the following button presses act on the other list.
intptr_t ConfigFileList::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // The list the editing buttons act on.
  const bool editingDirectories = editDirectories == 1;
  const int editedBox = editingDirectories ? kDirectoryListBox : kFileListBox;
  StringList& edited = editingDirectories ? dirList : fileList;

  // Keeps the two edit boxes as a pair, one checked and one not, and enables only the list box
  // being edited.
  auto showEditedList = [&] {
    const bool dirs = editDirectories == 1;
    CheckDlgButton(dialog, kEditDirectoriesBox, dirs ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kEditFilesBox, dirs ? BST_UNCHECKED : BST_CHECKED);
    enableDialogItem(dialog, kDirectoryListBox, dirs);
    enableDialogItem(dialog, kFileListBox, !dirs);
  };

  switch (message) {
    case WM_INITDIALOG: {
      CheckDlgButton(dialog, kEnableBox, listEnabled ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, kPlayButtonsBox, showPlayButtons ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, kRandomizeBox, randomizeOrder ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, kSubfoldersBox, includeSubfolders ? BST_CHECKED : BST_UNCHECKED);
      SetDlgItemInt(dialog, kMaxFilesEdit, static_cast<UINT>(maxFiles), TRUE);
      ComboBox_ResetContent(dialog, kPlayModeList);
      // Each mode's value goes in as item data, so Close takes the mode from the chosen item and
      // not from its row.
      for (int i = 0; i < 9; ++i) {
        const int at = ComboBox_AddString(dialog, kPlayModeList, kPlayModes[i]);
        ComboBox_SetItemData(dialog, kPlayModeList, at, i);
      }
      ComboBox_SetCurSel(dialog, kPlayModeList, playMode);
      fillListBox(dialog, kDirectoryListBox, dirList);
      // selectedDirs ends at its first negative entry; the constructor and Close fill the unused
      // slots with -1.
      for (int i = 0; i < kSelectedDirs && selectedDirs[i] >= 0; ++i)
        ListBox_SetSel(dialog, kDirectoryListBox, TRUE, selectedDirs[i]);
      fillListBox(dialog, kFileListBox, fileList);
      // A horizontal extent of 500 lets paths wider than the box scroll sideways.
      ListBox_SetHorizontalExtent(dialog, kDirectoryListBox, 500);
      ListBox_SetHorizontalExtent(dialog, kFileListBox, 500);
      showEditedList();
      return TRUE;
    }

    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kEditDirectoriesBox:
        case kEditFilesBox:
          editDirectories = id == kEditDirectoriesBox ? 1 : 0;
          showEditedList();
          return TRUE;

        case kAddFilesButton: {
          // One filter from the list's extensions: ".jpg.bmp" with "*.jpg;*.bmp;".
          std::string description, patterns;
          for (int i = 0; i < kExtensionSlots; ++i) {
            description += extensions[i];
            if (extensions[i][0]) patterns += std::string("*") + extensions[i] + ";";
          }
          std::string filter = description;
          filter.push_back('\0');
          filter += patterns;
          filter.push_back('\0');
          filter.push_back('\0');
          // Zero-filled, so the returned names always end in NUL characters that the parsing below
          // can rely on.
          std::unique_ptr<char[]> names(new char[kOpenBufferSize]());
          OPENFILENAMEA request;
          request.hwndOwner = dialog;
          request.lpstrFilter = filter.c_str();
          request.nFilterIndex = 1;
          request.lpstrFile = names.get();
          request.nMaxFile = kOpenBufferSize;
          request.lpstrTitle = "Open File";
          request.Flags =
              OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
          request.lpstrDefExt = "MP*";
          const std::string startFolder = lastFilesFolder();
          request.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
          // Cancelling, or any failure, changes nothing; only a buffer too small for the choice
          // gets a message.
          if (!GetOpenFileNameA(&request)) {
            if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
              showMessageBox(dialog, "Too many files were chosen at once. Please add them in smaller groups.",
                             product::kName, MB_OK | MB_ICONWARNING);
            return TRUE;
          }
          // One file: its full path; several: the folder, then each name.
          std::vector<std::string> chosen;
          const char* first = names.get();
          // The result holds either one full path followed by an empty string, or a folder
          // followed by each name and a final empty string; an empty second string therefore means
          // a single file.
          const char* next = first + std::strlen(first) + 1;
          if (*next == '\0') {
            chosen.emplace_back(first);
            lastFilesFolder() = directoryPart(first);
          } else {
            lastFilesFolder() = first;
            for (const char* name = next; *name; name += std::strlen(name) + 1) chosen.push_back(joinPath(first, name));
          }
          std::vector<std::string> refused;
          int last = -1;
          for (const std::string& path : chosen) {
            // Paths longer than kMaxListPath are collected and reported, not added. Each accepted
            // path is appended to fileList and shown numbered by its new position, count() - 1.
            if (path.size() > kMaxListPath) {
              refused.push_back(path);
              continue;
            }
            fileList.append(path);
            last = ListBox_AddString(dialog, kFileListBox, row(fileList.count() - 1, path).c_str());
          }
          // Scrolls so that the last added row is in view.
          if (last >= 0) ListBox_SetTopIndex(dialog, kFileListBox, last);
          refuseLongPaths(dialog, refused);
          return TRUE;
        }

        case kAddDirectoryButton: {
          // Owned by the dialog, so that the chooser can't open behind it.
          const std::optional<std::string> folder = chooseFolder(dialog, "select directory", lastChosenFolder());
          // Cancelling, or an empty answer, leaves both the list and the remembered folder as they
          // were.
          if (!folder || folder->empty()) return TRUE;
          // Remembered even when it turns out too long, so the next chooser opens there.
          lastChosenFolder() = *folder;
          if (folder->size() > kMaxListPath) {
            refuseLongPaths(dialog, {*folder});
            return TRUE;
          }
          dirList.append(*folder);
          const int at = ListBox_AddString(dialog, kDirectoryListBox, row(dirList.count() - 1, *folder).c_str());
          ListBox_SetTopIndex(dialog, kDirectoryListBox, at);
          return TRUE;
        }

        case kTopButton: {
          // The selected rows come in ascending order. The k-th one moves to row k, and a move
          // only shifts rows above it, so the rows still to move keep their indices: {2, 5} moves
          // 2 to 0, then 5 to 1.
          const std::vector<int> selected = ListBox_GetSelItems(dialog, editedBox, kMaxSelection);
          for (size_t k = 0; k < selected.size(); ++k)
            if (selected[k] > static_cast<int>(k))
              moveEntry(dialog, editedBox, edited, selected[k], static_cast<int>(k));
          return TRUE;
        }
        case kUpButton: {
          const std::vector<int> selected = ListBox_GetSelItems(dialog, editedBox, kMaxSelection);
          // Each selected row moves up one place unless it already sits in the block packed at the
          // top: {0, 1, 4} leaves 0 and 1 and moves 4 to 3.
          for (size_t k = 0; k < selected.size(); ++k)
            if (selected[k] != static_cast<int>(k))  // not in the block packed at the top
              moveEntry(dialog, editedBox, edited, selected[k], selected[k] - 1);
          return TRUE;
        }
        case kDownButton: {
          const std::vector<int> selected = ListBox_GetSelItems(dialog, editedBox, kMaxSelection);
          const int count = static_cast<int>(edited.count());
          const int n = static_cast<int>(selected.size());
          // Works from the last selected row backwards, mirroring Up. The k-th selected row is
          // already packed at the bottom when it sits at count - (n - k): with 6 rows and {3, 5},
          // row 5 stays and row 3 moves to 4.
          for (int k = n - 1; k >= 0; --k)
            if (selected[static_cast<size_t>(k)] != count - (n - k))  // not in the block packed at the bottom
              moveEntry(dialog, editedBox, edited, selected[static_cast<size_t>(k)],
                        selected[static_cast<size_t>(k)] + 1);
          return TRUE;
        }
        case kBottomButton:
        case kRemoveButton: {  // to the bottom, then cut off
          const std::vector<int> selected = ListBox_GetSelItems(dialog, editedBox, kMaxSelection);
          const int count = static_cast<int>(edited.count());
          const int n = static_cast<int>(selected.size());
          // The j-th row from the last selected goes to count - 1 - j. Going from the last
          // selected row backwards moves no selected row that is still to come: with 6 rows and
          // {1, 3}, 3 goes to 5, then 1 goes to 4.
          for (int j = 0; j < n; ++j) {
            const int from = selected[static_cast<size_t>(n - 1 - j)];
            const int to = count - 1 - j;
            if (from < to) moveEntry(dialog, editedBox, edited, from, to);
          }
          // Remove then deletes the n rows gathered at the bottom, from both the box and the list,
          // and scrolls to where the first selected row was, held to the last row left.
          if (id == kRemoveButton && n > 0) {
            for (int j = 0; j < n; ++j) ListBox_DeleteString(dialog, editedBox, count - 1 - j);
            edited.dropLast(static_cast<size_t>(n));
            const int rows = ListBox_GetCount(dialog, editedBox);
            if (rows > 0) ListBox_SetTopIndex(dialog, editedBox, std::min(selected.front(), rows - 1));
          }
          return TRUE;
        }
        case kRemoveAllButton:
          // Empties only the edited list; selectedDirs keeps its indices.
          edited.clear();
          ListBox_ResetContent(dialog, editedBox);
          return TRUE;

        case kCloseButton: {
          // Only Close takes the checkboxes, the maximum, the play mode and the directory
          // selection; list edits were already applied as they were made.
          listEnabled = IsDlgButtonChecked(dialog, kEnableBox) == BST_CHECKED ? 1 : 0;
          showPlayButtons = IsDlgButtonChecked(dialog, kPlayButtonsBox) == BST_CHECKED ? 1 : 0;
          randomizeOrder = IsDlgButtonChecked(dialog, kRandomizeBox) == BST_CHECKED ? 1 : 0;
          includeSubfolders = IsDlgButtonChecked(dialog, kSubfoldersBox) == BST_CHECKED;
          // The first 8 characters as a decimal number, held to 1..9999.
          char digits[9];
          GetDlgItemTextA(dialog, kMaxFilesEdit, digits, sizeof digits);
          const long value = std::strtol(digits, nullptr, 10);
          maxFiles = static_cast<int32_t>(std::clamp(value, 1L, 9999L));
          // With no item chosen, ComboBox_GetCurSel gives -1 and playMode keeps its value.
          const int mode = ComboBox_GetCurSel(dialog, kPlayModeList);
          if (mode >= 0) playMode = static_cast<int32_t>(ComboBox_GetItemData(dialog, kPlayModeList, mode));
          // Refilled from scratch: the selected directory rows fill the first slots and -1 fills
          // the rest, which marks where the selection ends.
          std::fill(std::begin(selectedDirs), std::end(selectedDirs), -1);
          const std::vector<int> dirs = ListBox_GetSelItems(dialog, kDirectoryListBox, kMaxSelection);
          for (size_t i = 0; i < dirs.size(); ++i) selectedDirs[i] = dirs[i];
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          // The close button or Escape: the settings stay, the list edits too.
          EndDialog(dialog, 0);
          return TRUE;
        // Other commands are left to the dialog's default handling.
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}
