// The image list dialog on the real GTK host, used as a person does: a row
// clicked (it becomes the cursor), more rows added with Ctrl, then the
// buttons that move and remove entries.  A row's selection goes with the
// row; no other row becomes selected on the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog/gtk/testing/probes.h"
#include "source/config.h"
#include "source/settingsdialogs.h"
#include "tests/common/testenv.h"
#include "tests/shell/unix/gtksettings.h"

using namespace platform;

namespace {

constexpr int kDirectoryBox = 1093;
constexpr int kFileBox = 1092;
constexpr int kTop = 1088, kUp = 1089, kDown = 1090, kBottom = 1091, kRemove = 1096, kClose = 1034;

// Lets GTK deliver what waits (button clicks report from an idle handler).
void settle() {
  const gint64 until = g_get_monotonic_time() + 100000;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

std::vector<int> selectedRows(GtkWidget* view) {
  std::vector<int> out;
  GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), nullptr);
  for (GList* r = rows; r; r = r->next) out.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(r->data))[0]);
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return out;
}

// A click on a row: the cursor moves there and it alone is selected.
void clickRow(GtkWidget* view, int row) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
  gtk_tree_path_free(path);
}

// A Ctrl-click: the row joins the selection.
void ctrlClickRow(GtkWidget* view, int row) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), path);
  gtk_tree_path_free(path);
}

struct Case {
  const char* name;
  bool directories;                 // edit the directory list, else the file list
  std::vector<int> clicks;          // the first a click, the rest Ctrl-clicks
  std::vector<int> buttons;         // pressed in order
  std::vector<int> expectSelected;  // rows selected afterwards
  std::vector<int> expectOrder;     // the former positions of the entries, in their new order
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ListSelectionTest : public shelltest::GtkSettingsFixture<::testing::TestWithParam<Case>> {
 protected:
  ListSelectionTest() : GtkSettingsFixture("listsel") {}
};

TEST_P(ListSelectionTest, TheSelectionMovesWithItsRowsAndNoOtherRowIsSelected) {
  const Case& c = GetParam();
  StringList& list = c.directories ? config.images.dirList : config.images.fileList;
  for (int i = 0; i < 6; ++i) list.append("/home/user/Pictures/entry-" + std::to_string(i));
  config.images.editDirectories = c.directories ? 1 : 0;

  std::vector<int> selected;
  std::vector<std::string> rows;
  host->onShown = [&](HWND d, const DialogTemplate&) {
    GtkWidget* view = gtkprobe::widget(*host, d, c.directories ? kDirectoryBox : kFileBox);
    ASSERT_NE(view, nullptr);
    clickRow(view, c.clicks.front());
    for (size_t i = 1; i < c.clicks.size(); ++i) ctrlClickRow(view, c.clicks[i]);
    settle();
    for (int id : c.buttons) {
      gtk_button_clicked(GTK_BUTTON(gtkprobe::widget(*host, d, id)));
      settle();
    }
    selected = selectedRows(view);
    for (int i = 0; i < ListBox_GetCount(d, c.directories ? kDirectoryBox : kFileBox); ++i)
      rows.push_back(ListBox_GetText(d, c.directories ? kDirectoryBox : kFileBox, i));
    gtk_button_clicked(GTK_BUTTON(gtkprobe::widget(*host, d, kClose)));
  };
  ASSERT_EQ(DialogBoxParamA({}, kImageListDialog, {}, imageListDialogEntry, 0), 1);

  EXPECT_EQ(selected, c.expectSelected) << c.name;
  ASSERT_EQ(list.count(), c.expectOrder.size()) << c.name;
  ASSERT_EQ(rows.size(), c.expectOrder.size()) << c.name;
  for (size_t i = 0; i < c.expectOrder.size(); ++i) {
    const std::string path = "/home/user/Pictures/entry-" + std::to_string(c.expectOrder[i]);
    EXPECT_EQ(list.at(i), path) << c.name << " entry " << i;
    char number[16];
    std::snprintf(number, sizeof number, "%3d  ", static_cast<int>(i + 1));
    EXPECT_EQ(rows[i], number + path) << c.name << " row " << i;
  }
  // What Close keeps as the chosen directories is what was highlighted.
  if (c.directories) {
    std::vector<int> kept;
    for (int i = 0; i < ConfigFileList::kSelectedDirs && config.images.selectedDirs[i] >= 0; ++i)
      kept.push_back(config.images.selectedDirs[i]);
    EXPECT_EQ(kept, c.expectSelected) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ListSelectionTest,
    ::testing::Values(
        Case{"UpTwiceMovesOneEntryTwoPlaces", false, {3}, {kUp, kUp}, {1}, {0, 3, 1, 2, 4, 5}},
        Case{"DownTwiceMovesOneEntryTwoPlaces", false, {1}, {kDown, kDown}, {3}, {0, 2, 3, 1, 4, 5}},
        Case{"TopWithTwoRowsSelectsTheFirstTwo", false, {2, 3}, {kTop}, {0, 1}, {2, 3, 0, 1, 4, 5}},
        Case{"BottomWithTwoRowsSelectsTheLastTwo", false, {1, 2}, {kBottom}, {4, 5}, {0, 3, 4, 5, 1, 2}},
        Case{"UpWithSpreadRows", false, {2, 4}, {kUp}, {1, 3}, {0, 2, 1, 4, 3, 5}},
        Case{"RemovingTheOnlySelectedDirectoryLeavesNoneSelected", true, {2}, {kRemove}, {}, {0, 1, 3, 4, 5}},
        Case{"RemovingTwoDirectoriesLeavesNoneSelected", true, {1, 3}, {kRemove}, {}, {0, 2, 4, 5}},
        Case{"UpThenRemoveInTheDirectoryList", true, {4}, {kUp, kUp, kRemove}, {}, {0, 1, 2, 3, 5}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
