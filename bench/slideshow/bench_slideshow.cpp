// The slideshow's step with today's phone photos: the saver at 1920 x 1080
// showing 6000 x 4000 JPEG pictures with real detail (made at run time: a
// texture of noise, gradients and edges, quality 90, 10-20 MB each).  The
// frames run with the time they really took as their time step, as the
// saver's frame clock gives it, so the slideshow steps every few seconds of
// wall time as it does on a screen.  Printed: the longest frame during the
// steps against the median frame of the same run (goal: at most 1.5), and
// the longest frame that had no step.
//
//   SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 build/bench/bench_slideshow [STEPS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/os/crtrand.h"
#include "source/config.h"
#include "tools/aqrender/headless.h"

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

// A photo-sized JPEG whose every block has detail: a colour gradient, a
// pattern of edges that differs per picture, and noise.
bool writePhoto(const std::string& path, unsigned seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kPhotoWidth;
  c.image_height = kPhotoHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(kPhotoWidth) * 3);
  uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < kPhotoHeight; ++y) {
    for (int x = 0; x < kPhotoWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 27) - 16;
      const bool edge = ((x / (37 + int(seed) * 5)) + (y / (23 + int(seed) * 3))) % 3 == 0;
      const int r = x * 255 / kPhotoWidth + (edge ? 40 : 0) + n;
      const int g = y * 255 / kPhotoHeight + (edge ? -30 : 10) + n;
      const int b = ((x ^ y) >> 4) % 200 + int(seed) * 10 + n;
      row[size_t(x) * 3] = uint8_t(std::clamp(r, 0, 255));
      row[size_t(x) * 3 + 1] = uint8_t(std::clamp(g, 0, 255));
      row[size_t(x) * 3 + 2] = uint8_t(std::clamp(b, 0, 255));
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(2, std::atoi(argv[1])) : 4;
  // Each step's line is out at once: a long run stopped early keeps them.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  char dirTemplate[] = "/tmp/bench_slideshow.XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) return 1;
  Config config;
  config.water.surfaceSize = 160;
  // As the saver runs by default: random drops keep starting cross-fades
  // (without them the water settles and the show stops), the boat sails.
  config.water.waterFlags = ConfigWater::ripple | ConfigWater::specular | ConfigWater::waterDrop | ConfigWater::boat;
  config.mp3.listEnabled = 0;
  config.images.clearLists();
  for (unsigned i = 0; i < 4; ++i) {
    const std::string path = std::string(dir) + "/photo" + std::to_string(i) + ".jpg";
    if (!writePhoto(path, i)) {
      std::fprintf(stderr, "bench_slideshow: could not write %s\n", path.c_str());
      return 1;
    }
    config.images.fileList.append(path);
  }
  config.images.playMode = ConfigFileList::kFileList;
  config.images.randomizeOrder = 0;
  Config::publish(&config);
  platform::srand(1);
  int status = 0;
  {
    HeadlessSaver saver;
    std::string error;
    if (!saver.open(1920, 1080, nullptr, &error)) {
      std::fprintf(stderr, "bench_slideshow: %s\n", error.c_str());
      status = 1;
    } else {
      saver.drag(100, 100, 1800, 1000);
      using Clock = std::chrono::steady_clock;
      double dt = 1.0 / 30.0;
      for (int i = 0; i < 10; ++i) {
        saver.renderFrame(dt);
        saver.present();
      }
      std::vector<double> frames, stepFrames, quietFrames;
      int seen = 0;
      int lastNext = saver.scene()->nextImage;
      while (seen < steps) {
        const auto start = Clock::now();
        saver.renderFrame(dt);
        saver.present();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        frames.push_back(ms);
        // A step shows as the slideshow moving on to its next place.
        if (saver.scene()->nextImage != lastNext) {
          lastNext = saver.scene()->nextImage;
          ++seen;
          stepFrames.push_back(ms);
          std::printf("step %d: %.1f ms (median so far %.1f ms)\n", seen, ms, medianOf(frames));
        } else {
          quietFrames.push_back(ms);
        }
        dt = std::min(ms / 1000.0, 0.25);
      }
      const double median = medianOf(frames);
      const double longestStep = *std::max_element(stepFrames.begin(), stepFrames.end());
      const double longestQuiet = quietFrames.empty() ? 0.0 : *std::max_element(quietFrames.begin(), quietFrames.end());
      std::printf(
          "1920x1080, %d steps with 6000x4000 JPEG photos, %zu frames: longest step frame %.1f ms, median frame "
          "%.1f ms, ratio %.2f (goal <= 1.5); longest frame without a step %.1f ms (ratio %.2f)\n",
          steps, frames.size(), longestStep, median, median > 0.0 ? longestStep / median : 0.0, longestQuiet,
          median > 0.0 ? longestQuiet / median : 0.0);
    }
  }
  Config::publish(nullptr);
  for (unsigned i = 0; i < 4; ++i) std::remove((std::string(dir) + "/photo" + std::to_string(i) + ".jpg").c_str());
  platform::removeDirectory(dir);
  return status;
}
