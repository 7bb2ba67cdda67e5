/*
 * Turns frames of 0xAARRGGBB words into 8-bit RGB PNG files with libpng, and reads such files back
 * into the same layout. writePng encodes into a byte vector through its own write callbacks and
 * only then writes the file as a whole; alpha is dropped on writing. readPng uses libpng's
 * simplified API and sets every pixel's alpha to opaque, so a frame read back matches a frame
 * written.
 */
#include "tools/aqrender/pngfile.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "platform/files/files.h"

namespace {

// The I/O pointer is the vector handed to png_set_write_fn; each chunk that libpng produces is
// appended to it.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Nothing to flush: the bytes are already in memory.
void noFlush(png_structp) {}

}  // namespace

bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // pixels may be larger than width * height; only the first width * height words are read, rows
  // from the top.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height)
    return fail("no picture to write");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // The file is made in memory and then written whole, so that no
  // half-written frame is ever left where a comparison would read it.
  std::vector<uint8_t> encoded;
  // libpng jumps back here from any later call that fails; the structures are freed and false is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("libpng could not encode the picture");
  }
  png_set_write_fn(png, &encoded, appendBytes, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* source = pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // 0xFF336699 gives the bytes 0x33, 0x66, 0x99; the top byte, alpha, is not written.
      row[x * 3 + 0] = static_cast<png_byte>(source[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(source[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The reason for the failure is taken from errno.
  if (!platform::writeFileAtomically(path, encoded.data(), encoded.size())) return fail(std::strerror(errno));
  return true;
}

bool readPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // B, G, R, A in memory; on a little-endian machine each pixel reads as a 0xAARRGGBB word.
  image.format = PNG_FORMAT_BGRA;
  pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  // A stride of 0 means rows packed one after another. On failure `width` and `height` are left as
  // they were.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // Alpha is forced opaque, so files without alpha and frames written without it compare equal.
  for (uint32_t& p : pixels) p |= 0xFF000000u;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}
