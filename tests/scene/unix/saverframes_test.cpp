// The saver's frames as a user meets them: the water application on the
// OpenGL device (SDL's offscreen driver, Mesa's software rasteriser), driven
// frame by frame.  Resizing the window, an empty screen with the boat, and
// the cross-fade between two plain pictures.  Frames worth looking at are
// kept as PNG files in the build's screenshots folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "source/config.h"
#include "tests/scene/scenetest.h"
#include "tools/aqrender/headless.h"
#include "tools/aqrender/pngfile.h"

using namespace scenetest;

namespace {

int red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
int brightness(uint32_t p) { return red(p) + green(p) + blue(p); }

// A boat picture: an opaque orange hull in a transparent surround.
std::string writeBoat(const std::string& dir) {
  const int w = 32, h = 16;
  std::vector<uint8_t> stored(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &stored[(static_cast<size_t>(y) * w + x) * 4];
      const bool hull = x > 3 && x < w - 4 && y > 3 && y < h - 4;
      p[0] = 0x20;
      p[1] = 0x80;
      p[2] = 0xF0;
      p[3] = hull ? 0xFF : 0x00;
    }
  testenv::writeFile(dir + "/boat.tga", tgaBytes(w, h, stored));
  return dir;
}

std::string screenshotPath(const std::string& name) {
  std::filesystem::create_directories(LM_SCREENSHOT_DIR);
  return std::string(LM_SCREENSHOT_DIR) + "/" + name;
}

class SaverFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  }

  void SetUp() override {
    previousProgramDirectory_ = Config::programDirectory();
    config_.mp3.listEnabled = 0;
    config_.images.clearLists();
    config_.images.playMode = ConfigFileList::kFileList;
    config_.images.randomizeOrder = 0;
    config_.water.surfaceSize = 60;
  }

  void TearDown() override {
    saver_.reset();
    Config::publish(nullptr);
    Config::setProgramDirectory(previousProgramDirectory_);
  }

  // The saver on a window of the size with the pictures as its list; false
  // when there is no renderer.
  bool open(int w, int h, uint32_t flags, const std::vector<std::string>& pictures,
            std::shared_ptr<const RgbPicture> desktop = nullptr) {
    config_.water.waterFlags = flags;
    for (const std::string& p : pictures) config_.images.fileList.append(p);
    Config::publish(&config_);
    saver_ = std::make_unique<HeadlessSaver>();
    std::string error;
    return saver_->open(w, h, std::move(desktop), &error);
  }

  std::vector<uint32_t> frame(int* w = nullptr, int* h = nullptr) {
    saver_->renderFrame(1.0 / 30.0);
    EXPECT_TRUE(saver_->present());
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(saver_->readFrame(pixels, width, height));
    if (w) *w = width;
    if (h) *h = height;
    return pixels;
  }

  Config config_;
  std::unique_ptr<HeadlessSaver> saver_;
  std::string previousProgramDirectory_;
};

#define OPEN_OR_SKIP(...) \
  if (!open(__VA_ARGS__)) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "no renderer to draw on")

}  // namespace

// A windowed reset after frames were drawn (the window resized): the
// textures the last draw left bound must not keep the device from its
// reset, and the water comes back at the new size.
TEST_F(SaverFrames, ResetAfterDrawnFramesBringsTheWaterBackAtTheNewSize) {
  struct Case {
    const char* name;
    uint32_t flags;  // with the boat, its texture is the last one bound
    int width, height;
  };
  const Case cases[] = {
      {"the picture bound last", ConfigWater::ripple, 400, 200},
      {"the boat bound last", ConfigWater::ripple | ConfigWater::boat, 240, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testenv::freshDir("reset");
    Config::setProgramDirectory(writeBoat(dir));
    const std::string picture = writeBitmap(dir, "green.bmp", 320, 240, solid(320, 240, 20, 200, 40));
    OPEN_OR_SKIP(320, 240, c.flags, {picture});
    if (c.flags & ConfigWater::boat) {
      ASSERT_NE(saver_->scene()->boat(), nullptr);
      ASSERT_NE(saver_->scene()->boat()->texture.get(), nullptr) << "boat.tga was not found";
    }
    for (int i = 0; i < 5; ++i) frame();

    WaterSaverApp& app = saver_->app();
    ASSERT_TRUE(platform::SetWindowPos(saver_->window(), {}, 0, 0, c.width, c.height, SWP_NOZORDER));
    app.saverProc(saver_->window(), WM_EXITSIZEMOVE, 0, 0);
    EXPECT_FALSE(app.errorMode) << "error " << std::hex << app.errorCode;
    ASSERT_NE(saver_->scene(), nullptr);
    ASSERT_TRUE(saver_->scene()->restored());
    EXPECT_EQ(saver_->scene()->screenWidth(), c.width);
    EXPECT_EQ(saver_->scene()->screenHeight(), c.height);

    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 3; ++i) pixels = frame(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // The picture fills the new window inside the black frame.
    const uint32_t middle = pixels[static_cast<size_t>(h / 2) * w + w / 2];
    EXPECT_GT(green(middle), 150);
    EXPECT_LT(red(middle), 80);
    writePng(screenshotPath(std::string("reset-") + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png"),
             pixels, w, h);
    saver_.reset();
    Config::publish(nullptr);
    config_.images.clearLists();
  }
}

// With no picture and no desktop snapshot only the black frame, the water
// and the boat show: each frame starts from black, so the boat leaves no
// trail of boats behind it.
TEST_F(SaverFrames, NothingToShowLeavesNoTrailOfBoats) {
  const std::string dir = testenv::freshDir("empty");
  Config::setProgramDirectory(writeBoat(dir));
  OPEN_OR_SKIP(320, 240, ConfigWater::ripple | ConfigWater::boat, {});
  ASSERT_NE(saver_->scene()->boat(), nullptr);
  auto lit = [](const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels)
      if (brightness(p) > 60) ++n;
    return n;
  };
  int w = 0, h = 0;
  std::vector<uint32_t> early, late;
  int most = 0, least = 1 << 30;
  for (int i = 0; i < 130; ++i) {
    // The boat crosses the screen from left to right.
    saver_->scene()->boat()->setPosition(D3DXVECTOR3(-20.0f + 0.3f * static_cast<float>(i), 0.0f, 2.0f));
    std::vector<uint32_t> pixels = frame(&w, &h);
    if (i == 20) early = pixels;
    if (i >= 20) {
      most = std::max(most, lit(pixels));
      least = std::min(least, lit(pixels));
    }
    late = std::move(pixels);
  }
  writePng(screenshotPath("empty-with-boat.png"), late, w, h);
  // The boat is there and has moved.
  EXPECT_GT(lit(late), 20);
  EXPECT_NE(early, late);
  // What is lit is the boat alone: as much in every frame, never a trail.
  EXPECT_LT(most, least * 2 + 20) << "lit pixels grew from " << least << " to " << most;
  // The picture's alpha cuts out the hull (24 x 8 of the 32 x 16 texels,
  // on a quad of about 27 x 27 pixels here): not the whole square.
  EXPECT_LT(most, 450);
}

// A cross-fade between two plain pictures spreads over several tiles:
// along the tile edges (where neighbouring tiles overlap) no column or row
// may stand out of its neighbours, as a strip faded twice would.
TEST_F(SaverFrames, NoSeamsAlongTheTileEdgesDuringACrossFade) {
  const std::string dir = testenv::freshDir("seams");
  const int w = 640, h = 480;
  const std::string dark = writeBitmap(dir, "dark.bmp", w, h, solid(w, h, 40, 40, 40));
  const std::string light = writeBitmap(dir, "light.bmp", w, h, solid(w, h, 220, 220, 220));
  OPEN_OR_SKIP(w, h, 0, {dark, light});
  frame();
  // Where the tiles meet on the screen (the canvas is the screen here).
  const TileSet& tiles = *saver_->scene()->upperSet();
  ASSERT_EQ(tiles.canvasWidth(), w);
  ASSERT_GE(tiles.pictureCols(), 3);
  ASSERT_GE(tiles.pictureRows(), 2);
  std::vector<int> seamColumns, seamRows;
  for (int j = 1; j < tiles.pictureCols(); ++j) seamColumns.push_back(253 * j + 1 - tiles.leftPad());
  for (int i = 1; i < tiles.pictureRows(); ++i) seamRows.push_back(253 * i + 1 - tiles.topPad());
  saver_->click(130, 120);
  int worst = 0, worstX = 0, worstY = 0, worstFrame = 0;
  bool fading = false;
  std::vector<uint32_t> shown;
  for (int f = 0; f < 45; ++f) {
    const std::vector<uint32_t> pixels = frame();
    if (f < 5) continue;  // the drop's first sharp point is no seam
    auto at = [&](int x, int y) { return brightness(pixels[static_cast<size_t>(y) * w + x]) / 3; };
    for (int y = 12; y < h - 12; ++y)
      for (int x = 12; x < w - 12; ++x)
        if (at(x, y) > 60 && at(x, y) < 200) fading = true;
    // A pixel on a tile edge lighter or darker than both its neighbours
    // two pixels away, across the edge: a strip that faded twice.
    auto stands = [](int v, int a, int b) { return std::max(std::min(v - a, v - b), std::min(a - v, b - v)); };
    auto note = [&](int by, int x, int y) {
      if (by <= worst) return;
      worst = by;
      worstX = x;
      worstY = y;
      worstFrame = f;
      shown = pixels;
    };
    for (int seam : seamColumns)
      for (int x = seam - 2; x <= seam + 2; ++x)
        for (int y = 12; y < h - 12; ++y) note(stands(at(x, y), at(x - 2, y), at(x + 2, y)), x, y);
    for (int seam : seamRows)
      for (int y = seam - 2; y <= seam + 2; ++y)
        for (int x = 12; x < w - 12; ++x) note(stands(at(x, y), at(x, y - 2), at(x, y + 2)), x, y);
  }
  EXPECT_TRUE(fading) << "the cross-fade never showed";
  if (!shown.empty()) writePng(screenshotPath("seams-worst-frame.png"), shown, w, h);
  EXPECT_LE(worst, 3) << "a line " << worst << " levels apart at (" << worstX << ", " << worstY << ") in frame "
                      << worstFrame;
  std::printf("seam check: the most a tile-edge pixel stands out is %d levels\n", worst);
}
