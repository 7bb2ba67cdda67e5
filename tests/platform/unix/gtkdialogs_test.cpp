// The GTK dialog host on a real (virtual) display: a template of every kind
// of control becomes widgets that show what the procedure sets, report what
// the user does, follow Escape and Enter, tab through the controls in
// reading order, keep every text whole, and stay responsive while a worker
// thread reports progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/dialog/dialog.h"
#include "platform/dialog/gtk/testing/probes.h"
#include "tests/common/testenv.h"

using namespace platform;

namespace {

// Ids of the template's controls. A negative id, as kGroup's, is used only as the fourth field of
// other entries, which names the container they sit in; kTabText names kTabs the same way.
enum : int {
  kName = 20,
  kEdit = 21,
  kCheck = 22,
  kRadioA = 23,
  kRadioB = 24,
  kCombo = 25,
  kList = 26,
  kSlider = 27,
  kTabs = 28,
  kTabText = 29,
  kProgress = 30,
  kColour = 31,
  kHidden = 32,
  kGroup = -200,
};

// Built once on first call through a function-local static initialised by a lambda, then shared by
// every test; id 9200 is what DialogBoxParamA finds after registerDialogTemplate. It holds one
// control of each kind, the edit set beside its label by kSameRow and one text given kHidden.
const DialogTemplate& everyKind() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 9200;
    d.caption = "Every Kind";
    d.width = 220;
    d.controls = {
        {kName, ControlKind::text, "&Name:", 0, ControlStyle::kLabelsNext, "", 0},
        {kEdit, ControlKind::edit, "", 0, ControlStyle::kSameRow, "", 40},
        {kGroup, ControlKind::group, "Options", 0, 0, "", 0},
        {kCheck, ControlKind::checkBox, "&Remember", kGroup, 0, "", 0},
        {kRadioA, ControlKind::radioButton, "Fast", kGroup, 0, "", 0},
        {kRadioB, ControlKind::radioButton, "Slow", kGroup, ControlStyle::kSameRow, "", 0},
        {kColour, ControlKind::colorButton, "", kGroup, 0, "Colour", 0},
        {kCombo, ControlKind::dropDownList, "", 0, 0, "Mode", 0},
        {kList, ControlKind::listBox, "", 0, 0, "Files", 0},
        {kSlider, ControlKind::trackbar, "", 0, 0, "Speed", 0},
        {kTabs, ControlKind::tab, "", 0, 0, "", 0},
        {kTabText, ControlKind::text, "A page of the tabs", kTabs, 0, "", 0},
        {kProgress, ControlKind::progress, "", 0, 0, "", 0},
        {kHidden, ControlKind::text, "never shown", 0, ControlStyle::kHidden, "", 0},
        {IDOK, ControlKind::pushButton, "OK", 0, ControlStyle::kButtonRow, "", 0},
        {IDCANCEL, ControlKind::pushButton, "Cancel", 0, ControlStyle::kButtonRow, "", 0},
    };
    return d;
  }();
  return t;
}

// Everything the procedure sees, for the tests to check after the dialog closes. The worker thread
// lives here so TearDown can join it before the record goes away.
struct Record {
  std::vector<std::pair<int, int>> commands;  // id, notification
  std::vector<UINT> checkStates;              // of kCheck at each of its clicks
  std::vector<int> tabChanges;                // the selected tab at each TCN_SELCHANGE
  std::vector<COLORREF> fills;
  std::atomic<int> progress{0};
  std::thread worker;
};
// Points at the running test's record_ only between SetUp and TearDown; the procedure dereferences
// it unguarded, so dialogs may run only inside a fixture test.
Record* record = nullptr;

// Sets every control in WM_INITDIALOG and then records what arrives: commands, tab changes,
// owner-draw fills and the worker's progress posts. The value passed to EndDialog becomes the
// dialog call's result.
INT_PTR everyKindProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dialog, kEdit, "hello");
      CheckDlgButton(dialog, kCheck, BST_CHECKED);
      CheckRadioButton(dialog, kRadioA, kRadioB, kRadioB);
      for (const char* item : {"Random", "Play the file list", "Play selected directories"}) {
        // ComboBox_AddString returns the new item's index, so the item data is 100 plus it: index
        // 2, "Play selected directories", carries 102.
        const int i = ComboBox_AddString(dialog, kCombo, item);
        ComboBox_SetItemData(dialog, kCombo, i, 100 + i);
      }
      // Index 1 selects "Play the file list", the text the first test reads back.
      ComboBox_SetCurSel(dialog, kCombo, 1);
      for (int i = 1; i <= 30; ++i) {
        char row[64];
        // %3d pads the number to three columns and %02d the file number to two, so row 1 reads "
        // 1  /home/user/pictures/picture-01.jpg".
        std::snprintf(row, sizeof row, "%3d  /home/user/pictures/picture-%02d.jpg", i, i);
        ListBox_AddString(dialog, kList, row);
      }
      // Rows 2 and 5 selected, which ListBox_GetSelItems must return in that order.
      ListBox_SetSel(dialog, kList, TRUE, 2);
      ListBox_SetSel(dialog, kList, TRUE, 5);
      ListBox_SetHorizontalExtent(dialog, kList, 500);
      // Range 60..160 with the thumb at 120; a later position of 500 must clamp to 160.
      setTrackbarRange(dialog, kSlider, TRUE, 60, 160);
      setTrackbarPosition(dialog, kSlider, 120);
      setTrackbarPageSize(dialog, kSlider, 10);
      setTrackbarTickFrequency(dialog, kSlider, 10);
      TabCtrl_InsertItem(dialog, kTabs, 0, "Monitor 1");
      TabCtrl_InsertItem(dialog, kTabs, 1, "Monitor 2");
      setProgressRange(dialog, kProgress, 0, 1000);
      setProgressPosition(dialog, kProgress, 250);
      (void)lParam;
      return TRUE;
    case WM_COMMAND:
      // Every WM_COMMAND is kept in arrival order, so values set here in WM_INITDIALOG must not
      // produce any.
      record->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
      // The check state is read inside the click's own command, so it shows whether the toggle
      // happened before the report.
      if (LOWORD(wParam) == kCheck) record->checkStates.push_back(IsDlgButtonChecked(dialog, kCheck));
      if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only TCN_SELCHANGE is recorded, with the tab that is selected once it arrives.
      if (header->code == TCN_SELCHANGE) record->tabChanges.push_back(TabCtrl_GetCurSel(dialog, kTabs));
      return TRUE;
    }
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // The only owner-draw item is the colour button; the fill is also noted so a test knows the
      // procedure drew before it reads pixels.
      fillSolidRect(item->hDC, &item->rcItem, RGB(0x20, 0x80, 0xE0));
      record->fills.push_back(RGB(0x20, 0x80, 0xE0));
      return TRUE;
    }
    // Sent by the worker thread: wParam is the new position, 0 to 1000.
    case WM_APP + 1:
      setProgressPosition(dialog, kProgress, static_cast<int>(wParam));
      record->progress = static_cast<int>(wParam);
      return TRUE;
    // 77 is the result the progress test waits for from DialogBoxIndirectParamA.
    case WM_APP + 2: EndDialog(dialog, 77); return TRUE;
    default: return FALSE;
  }
}

std::string screenshotDir() {
  const std::string dir = LM_SCREENSHOT_DIR;
  // mkdir -p succeeds when the directory already exists; the command's result is not checked.
  std::system(("mkdir -p '" + dir + "'").c_str());
  return dir;
}

// Pixel (x, y) of a widget as drawn, 0x00RRGGBB.
uint32_t pixelOf(GtkWidget* w, int x, int y) {
  // Draws the widget at its allocated size into a fresh 32-bit RGB24 surface; the top byte of each
  // pixel is unused, hence the mask. Rows can be padded, so the row address uses the stride, not
  // width times four. x and y must lie inside the allocation.
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(w, cr);
  cairo_destroy(cr);
  // Flush before reading the data so cairo's drawing is in memory.
  cairo_surface_flush(s);
  const uint32_t* row =
      reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
  const uint32_t p = row[x] & 0xFFFFFF;
  cairo_surface_destroy(s);
  return p;
}

// Lets GTK lay out and draw what waits (its frame clock runs from the main loop).
void settle() {
  // Drains every pending main-loop event without blocking for 200 ms (200000 µs), sleeping 5 ms
  // between rounds, roughly 40 rounds, so the frame clock gets time to tick.
  const gint64 until = g_get_monotonic_time() + 200000;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
}

void pressKey(GtkWidget* window, guint keyval) {
  GdkWindow* gw = gtk_widget_get_window(window);
  GdkDisplay* display = gdk_window_get_display(gw);
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  // The window is referenced because gdk_event_free releases the event's window.
  e->key.window = GDK_WINDOW(g_object_ref(gw));
  e->key.keyval = keyval;
  // The keycode is filled in from the keymap's first entry when one exists; otherwise it stays
  // unset and only the keyval is sent.
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0)
    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  // Dispatched straight into GTK, bypassing the display server; only a press is sent, never a
  // release.
  gtk_main_do_event(e);
  gdk_event_free(e);
}

class GtkDialogsTest : public ::testing::Test {
 protected:
  // Tab order and keys need the keyboard focus: no other test's window may
  // take it meanwhile.
  testenv::DisplayLock displayLock;

  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "no X display");
    // The accessibility bus is the AT-SPI test's business, not these tests'.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // Skips unless the display is required, in which case it fails; host stays null when skipped.
    if (!ensureGtkDialogHost() || !gtkDialogHost()) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "GTK can't start");
    host = gtkDialogHost();
    record = &record_;
  }
  void TearDown() override {
    if (host) {
      // The hooks capture locals of the test that set them and must not outlive it.
      host->onShown = nullptr;
      host->onSystemDialogShown = nullptr;
    }
    // Joined before record_ is destroyed and before record is cleared, since the worker's posts
    // reach the procedure.
    if (record_.worker.joinable()) record_.worker.join();
    record = nullptr;
  }
  GtkDialogHost* host = nullptr;
  Record record_;
};

TEST_F(GtkDialogsTest, EveryControlShowsWhatItsProcedureSetAndReportsTheUser) {
  bool ran = false;
  // Runs while the dialog shows, after WM_INITDIALOG, so it sees the procedure's values and can
  // drive the widgets itself.
  host->onShown = [&](HWND d, const DialogTemplate&) {
    ran = true;
    EXPECT_EQ(dialogItemText(d, kEdit), "hello");
    EXPECT_EQ(IsDlgButtonChecked(d, kCheck), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), BST_UNCHECKED);
    EXPECT_EQ(ComboBox_GetCurSel(d, kCombo), 1);
    EXPECT_EQ(ComboBox_GetItemData(d, kCombo, 2), 102);
    EXPECT_EQ(dialogItemText(d, kCombo), "Play the file list");
    EXPECT_EQ(ListBox_GetCount(d, kList), 30);
    EXPECT_EQ(ListBox_GetSelItems(d, kList, 256), (std::vector<int>{2, 5}));
    EXPECT_EQ(ListBox_GetText(d, kList, 0), "  1  /home/user/pictures/picture-01.jpg");
    EXPECT_EQ(trackbarPosition(d, kSlider), 120);
    EXPECT_EQ(TabCtrl_GetCurSel(d, kTabs), 0);
    // Passes unless both the hidden text and its parent are visible.
    EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_parent(gtkprobe::widget(*host, d, kHidden))) &&
                 gtk_widget_get_visible(gtkprobe::widget(*host, d, kHidden)));
    // The text comes back with its ampersand as written in the template.
    EXPECT_EQ(dialogItemText(d, kName), "&Name:");
    ASSERT_FALSE(record->fills.empty());  // the colour button was drawn by its procedure
    GtkWidget* swatch = gtk_bin_get_child(GTK_BIN(gtkprobe::widget(*host, d, kColour)));
    EXPECT_EQ(pixelOf(swatch, 2, 2), 0x2080E0u);

    // Moving the list's top row and the trackbar's thumb by the program.
    ListBox_SetTopIndex(d, kList, 20);
    // The top row is read back only after GTK has laid the list out.
    settle();
    EXPECT_EQ(ListBox_GetTopIndex(d, kList), 20);
    setTrackbarPosition(d, kSlider, 500);
    EXPECT_EQ(trackbarPosition(d, kSlider), 160);

    // What a user does arrives as the procedure's messages.
    gtk_button_clicked(GTK_BUTTON(gtkprobe::widget(*host, d, kCheck)));
    gtk_button_clicked(GTK_BUTTON(gtkprobe::widget(*host, d, kRadioA)));
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkprobe::widget(*host, d, kCombo)), 2);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(gtkprobe::widget(*host, d, kTabs)), 1);
    EXPECT_TRUE(gtk_widget_is_ancestor(gtkprobe::widget(*host, d, kTabText),
                                       gtk_notebook_get_nth_page(GTK_NOTEBOOK(gtkprobe::widget(*host, d, kTabs)), 1)));
    // Escape acts as Cancel: it reports IDCANCEL's BN_CLICKED, and the procedure ends the dialog
    // with IDCANCEL.
    gtkprobe::sendKey(*host, d, GDK_KEY_Escape);
  };
  // Blocks until EndDialog; onShown runs inside this call.
  EXPECT_EQ(DialogBoxIndirectParamA({}, everyKind(), {}, everyKindProc, 0), IDCANCEL);
  ASSERT_TRUE(ran);
  // Setting values in WM_INITDIALOG reported nothing; the user's four actions did.
  const std::vector<std::pair<int, int>> expected = {
      {kCheck, BN_CLICKED}, {kRadioA, BN_CLICKED}, {kCombo, CBN_SELCHANGE}, {IDCANCEL, BN_CLICKED}};
  EXPECT_EQ(record_.commands, expected);
  // The template check started checked, so one click leaves BST_UNCHECKED.
  EXPECT_EQ(record_.checkStates, std::vector<UINT>{BST_UNCHECKED});  // toggled before it reported
  EXPECT_EQ(record_.tabChanges, std::vector<int>{1});
}

TEST_F(GtkDialogsTest, TidyLayoutReadingTabOrderAndAScreenshot) {
  host->onShown = [&](HWND d, const DialogTemplate&) {
    const std::vector<std::string> problems = gtkprobe::layoutProblems(*host, d);
    // The message is built only when the expectation fails, so front() is called only on a
    // non-empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Tab visits the controls in the template's reading order.
    const std::vector<int> order = gtkprobe::tabOrder(*host, d);
    // Texts, the group, the progress bar and the hidden text are not stops, and of the radio pair
    // only the checked kRadioB is.
    const std::vector<int> expected = {kEdit, kCheck, kRadioB, kColour, kCombo, kList, kSlider, kTabs, IDOK, IDCANCEL};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(host->screenshot(d, screenshotDir() + "/platform-every-kind.png"));
    // The check sees a text squeezed below what it needs.
    GtkAllocation squeezed{0, 0, 8, 4};
    gtk_widget_size_allocate(gtkprobe::widget(*host, d, kName), &squeezed);
    const std::vector<std::string> cut = gtkprobe::layoutProblems(*host, d);
    ASSERT_FALSE(cut.empty());
    EXPECT_NE(cut.front().find("Name"), std::string::npos) << cut.front();
    // Enter in the edit box clicks the default button (OK here).
    gtk_widget_grab_focus(gtkprobe::widget(*host, d, kEdit));
    // Return in the edit presses the default button, so the dialog ends with IDOK.
    gtkprobe::sendKey(*host, d, GDK_KEY_Return);
  };
  EXPECT_EQ(DialogBoxIndirectParamA({}, everyKind(), {}, everyKindProc, 0), IDOK);
}

TEST_F(GtkDialogsTest, AWorkerThreadsProgressArrivesWhileTheDialogKeepsDrawing) {
  int draws = 0;
  host->onShown = [&](HWND d, const DialogTemplate&) {
    // Counts the progress bar's draw signals; returning FALSE leaves GTK's own drawing in place.
    // The unary plus turns the capture-free lambda into a plain function pointer.
    g_signal_connect(gtkprobe::widget(*host, d, kProgress), "draw",
                     G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) -> gboolean {
                       ++*static_cast<int*>(n);
                       return FALSE;
                     }),
                     &draws);
    // A worker reporting progress while the dialog runs.
    record->worker = std::thread([d] {
      // 21 posts, 0 to 1000 in steps of 50 and 20 ms apart, about 420 ms in all, then WM_APP + 2
      // ends the dialog with 77.
      for (int p = 0; p <= 1000; p += 50) {
        postDialogMessage(d, WM_APP + 1, static_cast<WPARAM>(p), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      postDialogMessage(d, WM_APP + 2, 0, 0);
    });
  };
  EXPECT_EQ(DialogBoxIndirectParamA({}, everyKind(), {}, everyKindProc, 1), 77);
  // The last post was 1000.
  EXPECT_EQ(record_.progress.load(), 1000);
  // The bar was redrawn as the posts came, not once at the end.
  EXPECT_GT(draws, 3);
}

TEST_F(GtkDialogsTest, MessageBoxesAnswerTheirButtonsAndEscape) {
  // The hook presses Escape for every box below until it is replaced: on OK/Cancel that gives
  // IDCANCEL, and on a lone OK it still gives IDOK.
  host->onSystemDialogShown = [](GtkWidget* w) { pressKey(w, GDK_KEY_Escape); };
  EXPECT_EQ(showMessageBox({}, "Too many files added, you will create a big file, create it any way ?", "Lumenmere",
                           MB_OKCANCEL),
            IDCANCEL);
  EXPECT_EQ(showMessageBox({}, "Created successfully", "Lumenmere", MB_OK), IDOK);
  // Answering with IDYES as the GTK response id must come back unchanged from showMessageBox.
  host->onSystemDialogShown = [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), IDYES); };
  EXPECT_EQ(showMessageBox({}, "Go on?", "Lumenmere", MB_YESNO | MB_ICONQUESTION), IDYES);
}

TEST_F(GtkDialogsTest, TheColourChooserStartsOnTheColourAndKeepsCustomColours) {
  COLORREF custom[16];
  for (COLORREF& c : custom) c = RGB(255, 255, 255);
  CHOOSECOLORA cc;
  cc.rgbResult = RGB(0x12, 0x34, 0x56);
  cc.lpCustColors = custom;
  // CC_RGBINIT makes the chooser open on rgbResult.
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  GdkRGBA seenColour{};
  host->onSystemDialogShown = [&](GtkWidget* w) {
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(w), &seenColour);
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
  };
  // Cancel returns FALSE and leaves rgbResult and the custom colours as they were.
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(0x12, 0x34, 0x56));
  // The chooser starts on 0x12, 0x56 scaled to 0..1, within rounding.
  EXPECT_NEAR(seenColour.red, 0x12 / 255.0, 1e-6);
  EXPECT_NEAR(seenColour.blue, 0x56 / 255.0, 1e-6);

  host->onSystemDialogShown = [&](GtkWidget* w) {
    const GdkRGBA made{0x40 / 255.0, 0x50 / 255.0, 0x60 / 255.0, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(w), &made);
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
  };
  EXPECT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(0x40, 0x50, 0x60));
  // After OK the chosen colour takes the first custom slot and the others keep their white.
  EXPECT_EQ(custom[0], RGB(0x40, 0x50, 0x60));  // a colour of one's own joins the custom colours
  EXPECT_EQ(custom[1], RGB(255, 255, 255));
}

// Every widget below `root` that `match` accepts and that is drawn.
void collect(GtkWidget* root, bool (*match)(GtkWidget*), std::vector<GtkWidget*>& out) {
  // An invisible widget is skipped with its whole subtree; root itself is tested too, depth first.
  if (!gtk_widget_get_visible(root)) return;
  if (match(root)) out.push_back(root);
  if (!GTK_IS_CONTAINER(root)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* c = children; c; c = c->next) collect(GTK_WIDGET(c->data), match, out);
  // The list is freed, but the widgets in it belong to their container.
  g_list_free(children);
}

TEST_F(GtkDialogsTest, TheFullColourChooserShowsItsEditorOnTheColourAndTheCustomColoursOnceLabelled) {
  COLORREF custom[16];
  // Sixteen distinct custom colours, red stepping by 10 from 0 to 150.
  for (int i = 0; i < 16; ++i) custom[i] = RGB(10 * i, 200, 100);
  CHOOSECOLORA cc;
  cc.rgbResult = RGB(0x12, 0x34, 0x56);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  std::vector<std::string> labels;
  size_t swatches = 0;
  bool editorShown = false;
  GdkRGBA editorColour{};
  host->onSystemDialogShown = [&](GtkWidget* w) {
    // Lets the chooser finish laying out before its widgets are walked.
    settle();
    std::vector<GtkWidget*> found;
    collect(
        w, [](GtkWidget* x) -> bool { return GTK_IS_LABEL(x); }, found);
    for (GtkWidget* l : found) labels.emplace_back(gtk_label_get_text(GTK_LABEL(l)));
    found.clear();
    collect(
        w, [](GtkWidget* x) -> bool { return std::strcmp(G_OBJECT_TYPE_NAME(x), "GtkColorSwatch") == 0; }, found);
    // The editor's own sample swatch is one of them.
    swatches = found.size();
    found.clear();
    collect(
        w, [](GtkWidget* x) -> bool { return std::strcmp(G_OBJECT_TYPE_NAME(x), "GtkColorEditor") == 0; }, found);
    editorShown = found.size() == 1;
    if (editorShown) gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(found[0]), &editorColour);
    host->screenshotWindow(w, std::string(LM_SCREENSHOT_DIR) + "/platform-colour-chooser.png");
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);  // one Cancel ends it
  };
  // Made here, before the dialog, so the screenshot inside the hook has a directory to land in.
  screenshotDir();
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_TRUE(editorShown);
  EXPECT_NEAR(editorColour.red, 0x12 / 255.0, 1e-6);
  EXPECT_NEAR(editorColour.green, 0x34 / 255.0, 1e-6);
  EXPECT_NEAR(editorColour.blue, 0x56 / 255.0, 1e-6);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Custom colours"), 1);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Custom"), 0);  // GTK's own list of them is not shown
  // The total of swatches the host is expected to show, counting the editor's sample.
  EXPECT_EQ(swatches, 48u + 16u + 1u);
}

TEST_F(GtkDialogsTest, ATrackbarsTicksReachBothEnds) {
  const struct {
    int minimum, maximum, every;
    std::vector<int> ticks;
  } cases[] = {
      {1, 100, 10, {1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 100}},
      {60, 160, 10, {60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}},
      {0, 25, 10, {0, 10, 20, 25}},
  };
  for (const auto& c : cases) {
    std::vector<int> seen;
    host->onShown = [&](HWND d, const DialogTemplate&) {
      setTrackbarRange(d, kSlider, TRUE, c.minimum, c.maximum);
      setTrackbarTickFrequency(d, kSlider, c.every);
      seen = gtkprobe::trackbarTicks(*host, d, kSlider);
      EndDialog(d, IDOK);
    };
    // The template is registered under id 9200 before DialogBoxParamA looks it up by id; each case
    // registers it again.
    registerDialogTemplate(everyKind());
    DialogBoxParamA({}, everyKind().id, {}, everyKindProc, 0);
    EXPECT_EQ(seen, c.ticks) << c.minimum << ".." << c.maximum << " every " << c.every;
  }
}

TEST_F(GtkDialogsTest, TheOpenFileFilterMatchesTheFilesOwnNameEvenWhenItIsNotUtf8) {
  OPENFILENAMEA request;
  // A Win32 filter: display text, then pattern list, ending in a double NUL. The trailing
  // semicolon leaves an empty pattern that must not let notes.txt through.
  const char filter[] = ".jpg.bmp\0*.jpg;*.bmp;\0\0";
  char names[1024] = {};
  request.lpstrFilter = filter;
  request.lpstrFile = names;
  request.nMaxFile = sizeof names;
  request.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
  const struct {
    const char* name;
    bool shown;
  } cases[] = {
      {"caf\xe9.jpg", true},  // Latin-1, not UTF-8
      {"IMG_0001.JPG", true}, {"\xff\xfe.bmp", true}, {"notes.txt", false}, {"caf\xe9.txt", false},
  };
  std::vector<bool> shown;
  host->onSystemDialogShown = [&](GtkWidget* w) {
    GtkFileFilter* f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w));
    for (const auto& c : cases) {
      const std::string path = std::string("/home/user/Pictures/") + c.name;
      // The display name is the byte name made valid UTF-8, so the filter gets both forms of the
      // name.
      gchar* display = g_filename_display_name(c.name);
      GtkFileFilterInfo info{};
      info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
      info.filename = path.c_str();
      info.display_name = display;
      // A missing filter counts as not shown.
      shown.push_back(f && gtk_file_filter_filter(f, &info));
      g_free(display);
    }
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
  };
  EXPECT_FALSE(GetOpenFileNameA(&request));
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].shown) << i;
}

}  // namespace
