/*
 * Turns picture files and desktop snapshots into packed RGB pictures with rows from the top, and
 * shrinks any that are larger than the screen. loadPicture converts a TGA's bottom-up
 * blue-green-red-alpha rows, and loadFittedPicture chains loading, fitScale and reducePicture.
 * PicturePreparer runs loadFittedPicture on one worker thread and joins it before any read of the
 * fields that thread writes, so a take gives a picture only when it names the same path and screen
 * size as the prepare before it.
 */
#include "scene/pictures.h"

#include <strings.h>
#include <cstring>
#include <system_error>

#include "platform/desktop/desktop.h"

namespace {

// The extension counts only when the last dot comes after the last slash or backslash, so
// "dir.tga/photo" is not a TGA; case is ignored.
bool hasTgaExtension(std::string_view path) {
  const size_t nameAt = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (nameAt != std::string_view::npos && dot < nameAt)) return false;
  const std::string extension(path.substr(dot));
  return strcasecmp(extension.c_str(), ".tga") == 0;
}

}  // namespace

std::optional<RgbPicture> loadPicture(std::string_view path) {
  RgbPicture picture;
  if (!loadImage(path, picture.rgb, picture.width, picture.height).ok() || picture.width <= 0 || picture.height <= 0)
    return std::nullopt;
  // Counted in size_t, so that width times height cannot overflow an int.
  const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  // A TGA delivers 4 bytes a pixel; when it could not be read and its
  // ".jpg" twin was, the pixels are already RGB rows from the top.
  if (hasTgaExtension(path) && picture.rgb.size() == pixels * 4) {
    PixelBuffer rgb(pixels * 3);
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y) {
      // Output row y reads stored row height - 1 - y: with height 3, output row 0 comes from
      // stored row 2.
      const uint8_t* source = picture.rgb.data() + static_cast<size_t>(picture.height - 1 - y) * rowBytes;
      uint8_t* target = rgb.data() + static_cast<size_t>(y) * picture.width * 3;
      for (int x = 0; x < picture.width; ++x, source += 4, target += 3) {
        // Bytes 2, 1 and 0 become red, green and blue; the alpha byte is dropped.
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
      }
    }
    picture.rgb = std::move(rgb);
  }
  // Any buffer not holding exactly 3 bytes a pixel here, such as 4-byte pixels from a file without
  // the ".tga" extension, is refused.
  if (picture.rgb.size() != pixels * 3) return std::nullopt;
  return picture;
}

std::optional<RgbPicture> captureDesktop() {
  std::optional<platform::DesktopPicture> desktop = platform::captureDesktop();
  if (!desktop || desktop->width <= 0 || desktop->height <= 0 ||
      desktop->rgb.size() != static_cast<size_t>(desktop->width) * desktop->height * 3)
    return std::nullopt;
  RgbPicture picture;
  picture.width = desktop->width;
  picture.height = desktop->height;
  picture.rgb.assign(desktop->rgb.begin(), desktop->rgb.end());
  return picture;
}

bool acceptDesktopSize(int& width, int& height, int screenHeight) {
  if (width < 100 || width > 4096 || height < 50 || height > 3072) return false;
  // With a 768-row screen, a 1024 x 769 snapshot is shown as 1024 x 768; one 99 pixels wide is
  // refused.
  if (height == screenHeight + 1) --height;
  return true;
}

float fitScale(int width, int height, int screenWidth, int screenHeight) {
  // With a 1024 x 768 screen, 2048 x 1536 gives 0.5 and 800 x 1200 gives 0.64, while 800 x 600
  // stays at 1 because the height ratio of 1.28 is not smaller.
  float a = width > screenWidth ? static_cast<float>(screenWidth) / static_cast<float>(width) : 1.0f;
  const float byHeight = static_cast<float>(screenHeight) / static_cast<float>(height);
  if (byHeight < a) a = byHeight;
  return a;
}

bool reducePicture(const uint8_t* rgb, int width, int height, float scale, RgbPicture& out) {
  // A NaN scale fails both comparisons, so it is refused too.
  if (!rgb || width <= 0 || height <= 0 || !(scale < 1.0f) || !(scale > 0.0f)) return false;
  // The sizes are truncated: 1000 pixels at 0.64 become 640.
  const int newWidth = static_cast<int>(scale * static_cast<float>(width));
  const int newHeight = static_cast<int>(scale * static_cast<float>(height));
  if (newWidth <= 0 || newHeight <= 0) return false;
  out.width = newWidth;
  out.height = newHeight;
  out.rgb.resize(static_cast<size_t>(newWidth) * newHeight * 3);
  const size_t stride = static_cast<size_t>(width) * 3;
  uint8_t* target = out.rgb.data();
  for (int y = 0; y < newHeight; ++y) {
    // Output row y samples source row y / scale, and fy weights the next row; at scale 0.5, row 3
    // reads row 6 with fy = 0.
    const float sy = static_cast<float>(y) / scale;
    int r = static_cast<int>(sy);
    const float fy = sy - static_cast<float>(r);
    // The sample's lower neighbours stay inside the picture even where the
    // float division lands on its last row or column.
    if (r > height - 1) r = height - 1;
    const int r1 = r + 1 < height ? r + 1 : height - 1;
    const uint8_t* row0 = rgb + static_cast<size_t>(r) * stride;
    const uint8_t* row1 = rgb + static_cast<size_t>(r1) * stride;
    for (int x = 0; x < newWidth; ++x, target += 3) {
      const float sx = static_cast<float>(x) / scale;
      int c = static_cast<int>(sx);
      const float fx = sx - static_cast<float>(c);
      if (c > width - 1) c = width - 1;
      const int c1 = c + 1 < width ? c + 1 : width - 1;
      for (int k = 0; k < 3; ++k) {
        const float p00 = row0[c * 3 + k], p10 = row1[c * 3 + k];
        const float p01 = row0[c1 * 3 + k], p11 = row1[c1 * 3 + k];
        // The four weights sum to 1, so the value stays within 0..255; the cast truncates rather
        // than rounds.
        const float value = (1.0f - fx) * ((1.0f - fy) * p00 + fy * p10) + fx * ((1.0f - fy) * p01 + fy * p11);
        target[k] = static_cast<uint8_t>(value);
      }
    }
  }
  return true;
}

std::vector<std::string> splitPlayList(const char* doubleNul) {
  std::vector<std::string> paths;
  if (!doubleNul) return paths;
  // Each step skips past a string and its NUL, and the walk stops at the empty string that the
  // second NUL forms, so a list starting with NUL is empty.
  for (const char* p = doubleNul; *p; p += std::strlen(p) + 1) paths.emplace_back(p);
  return paths;
}

std::optional<RgbPicture> loadFittedPicture(std::string_view path, int screenWidth, int screenHeight) {
  std::optional<RgbPicture> picture = loadPicture(path);
  if (!picture) return std::nullopt;
  RgbPicture reduced;
  if (reducePicture(picture->rgb.data(), picture->width, picture->height,
                    fitScale(picture->width, picture->height, screenWidth, screenHeight), reduced))
    return reduced;
  // When reducePicture refuses because the scale is not below 1, the loaded picture is returned at
  // its own size.
  return picture;
}

void PicturePreparer::prepare(const std::string& path, int screenWidth, int screenHeight) {
  // Joining the previous worker first means no two threads write these fields at once.
  drop();
  path_ = path;
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
  try {
    // The worker reads path_ and the screen size through this, so the object must outlive it; the
    // destructor's drop joins it.
    worker_ = std::thread([this] {
      std::optional<RgbPicture> fitted = loadFittedPicture(path_, screenWidth_, screenHeight_);
      loaded_ = fitted.has_value();
      if (fitted) picture_ = std::move(*fitted);
    });
  } catch (const std::system_error&) {
    path_.clear();  // no thread to be had: the step loads the picture itself
  }
}

PicturePreparer::Outcome PicturePreparer::take(const std::string& path, int screenWidth, int screenHeight,
                                               RgbPicture& out) {
  // The join orders the worker's writes before the reads below.
  if (worker_.joinable()) worker_.join();
  Outcome outcome = Outcome::none;
  // A picture fitted for another path or screen size is thrown away.
  if (!path_.empty() && path_ == path && screenWidth_ == screenWidth && screenHeight_ == screenHeight) {
    outcome = loaded_ ? Outcome::ready : Outcome::failed;
    if (loaded_) out = std::move(picture_);
  }
  // Cleared whatever the outcome, so pending() is then false and a second take gives none.
  path_.clear();
  loaded_ = false;
  picture_ = RgbPicture();
  return outcome;
}

void PicturePreparer::drop() {
  if (worker_.joinable()) worker_.join();
  path_.clear();
  loaded_ = false;
  picture_ = RgbPicture();
}
