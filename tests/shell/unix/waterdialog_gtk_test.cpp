// The water settings dialog on the real GTK host: its three trackbars line
// up one under the other.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dialog/gtk/testing/probes.h"
#include "source/config.h"
#include "source/settingsdialogs.h"
#include "tests/common/testenv.h"
#include "tests/shell/unix/gtksettings.h"

using namespace platform;

namespace {

// Each place is measured from inside onShown, once the dialog has been laid out, and relative to
// the dialog's own top-level window, so the three x values share one origin.
class WaterDialogGtkTest : public shelltest::GtkSettingsFixture<> {
 protected:
  WaterDialogGtkTest() : GtkSettingsFixture("waterlook") {}
};

TEST_F(WaterDialogGtkTest, TheThreeTrackbarsLineUp) {
  struct Place {
    int x, width;
  };
  std::vector<Place> places;
  host->onShown = [&](HWND d, const DialogTemplate&) {
    GtkWidget* window = gtkprobe::window(*host, d);
    // The three ids are the dialog's trackbars as the test reads them; a missing one stops the
    // test at the assertion rather than measuring a null widget.
    for (int id : {1031, 1015, 1016}) {
      GtkWidget* scale = gtkprobe::widget(*host, d, id);
      ASSERT_NE(scale, nullptr);
      int x = 0, y = 0;
      ASSERT_TRUE(gtk_widget_translate_coordinates(scale, window, 0, 0, &x, &y));
      places.push_back({x, gtk_widget_get_allocated_width(scale)});
    }
    // EndDialog makes DialogBoxParamA return, so the checks below run after the dialog has closed.
    EndDialog(d, 0);
  };
  DialogBoxParamA({}, kWaterDialog, {}, waterDialogEntry, 0);
  ASSERT_EQ(places.size(), 3u);
  for (size_t i = 1; i < places.size(); ++i) {
    EXPECT_EQ(places[i].x, places[0].x) << "trackbar " << i;
    EXPECT_EQ(places[i].width, places[0].width) << "trackbar " << i;
  }
  // Equal but collapsed widths would also pass the loop above; this bound asks for a trackbar of
  // real width.
  EXPECT_GT(places[0].width, 100);
}

}  // namespace
