// The picture formats of today's cameras, phones and screenshots (PNG,
// WebP, GIF) through their own libraries, the EXIF orientation through
// libexif, and the recognition of a file's format by its first bytes.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <gif_lib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
}

#include "source/loadimage.h"

namespace {

bool resizeOrFail(PixelBuffer& pixels, size_t bytes) {
  try {
    pixels.clear();
    pixels.resize(bytes);
  } catch (const std::bad_alloc&) {
    pixels.clear();
    return false;
  }
  return true;
}

// The caps every loader keeps: the pixels, the file and the decoder's own
// copy of the picture (RGBA, or the rows of a PNG) must fit in the memory
// one picture may take.
bool sizeAccepted(uint64_t width, uint64_t height, size_t fileSize, uint64_t workingBytesPerPixel) {
  const uint64_t pixels = width * height;
  if (width == 0 || height == 0 || pixels > kMaxImagePixels) return false;
  return pixels * (3 + workingBytesPerPixel) + fileSize <= kMaxImageMemory;
}

// Pixels with alpha come out composited over black: the picture passes
// draw opaque pictures, and black is what shows where nothing is.
uint8_t overBlack(unsigned value, unsigned alpha) { return uint8_t((value * alpha + 127) / 255); }

void rgbaToRgb(const uint8_t* rgba, size_t pixels, uint8_t* rgb) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4, rgb += 3) {
    const unsigned a = rgba[3];
    rgb[0] = overBlack(rgba[0], a);
    rgb[1] = overBlack(rgba[1], a);
    rgb[2] = overBlack(rgba[2], a);
  }
}

// ------------------------------------------------------------------- PNG

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t next;
};

void pngRead(png_structp png, png_bytep out, size_t count) {
  PngReader* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (count > r->size - r->next) png_error(png, "read past the end of the data");
  std::memcpy(out, r->data + r->next, count);
  r->next += count;
}

[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings (an unknown chunk, a bad CRC in an ancillary chunk) change
// nothing a user would see; nobody reads standard error of a screen saver.
void pngWarning(png_structp, png_const_charp) {}

// Kept free of objects with destructors where the library may jump back.
// `rows` and `rowPointers` are the caller's, so that a jump back from the
// library finds them to free.
bool decodePngCore(const uint8_t* data, size_t size, PixelBuffer* pixels, int* width, int* height,
                   std::vector<uint8_t>* exif, uint8_t** rows, png_bytep** rowPointers) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngReader reader{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] * rows;
    *rows = nullptr;
    delete[] * rowPointers;
    *rowPointers = nullptr;
    pixels->clear();
    return false;
  }
  png_set_read_fn(png, &reader, pngRead);
  // Sizes are checked against the loader's own caps below.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
  if (!sizeAccepted(w, h, size, 4)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
#ifdef PNG_eXIf_SUPPORTED
  png_uint_32 exifLength = 0;
  png_bytep exifData = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exifData) && exifData && exifLength > 0)
    exif->assign(exifData, exifData + exifLength);
#endif

  // Everything becomes 8-bit RGBA: 16-bit samples rounded to 8 bits,
  // palettes and grey expanded, a transparent colour made alpha.
  png_set_scale_16(png);
  png_set_packing(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row size");

  // The RGBA rows are read whole (an interlaced picture needs them all),
  // then composited into the RGB pixels.
  const size_t rgbaBytes = size_t(w) * size_t(h) * 4;
  *rows = new (std::nothrow) uint8_t[rgbaBytes];
  if (!*rows) png_error(png, "out of memory");
  *rowPointers = new (std::nothrow) png_bytep[h];
  if (!*rowPointers) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < h; ++y) (*rowPointers)[y] = *rows + size_t(y) * size_t(w) * 4;
  png_read_image(png, *rowPointers);
  // The rest of the file (after the pixels) may hold the eXIf chunk.
  png_read_end(png, info);
#ifdef PNG_eXIf_SUPPORTED
  if (exif->empty() && png_get_eXIf_1(png, info, &exifLength, &exifData) && exifData && exifLength > 0)
    exif->assign(exifData, exifData + exifLength);
#endif
  png_destroy_read_struct(&png, &info, nullptr);
  delete[] * rowPointers;
  *rowPointers = nullptr;
  if (!resizeOrFail(*pixels, size_t(w) * size_t(h) * 3)) {
    delete[] * rows;
    *rows = nullptr;
    return false;
  }
  rgbaToRgb(*rows, size_t(w) * size_t(h), pixels->data());
  delete[] * rows;
  *rows = nullptr;
  *width = int(w);
  *height = int(h);
  return true;
}

// ------------------------------------------------------------------ WebP

bool decodeWebpCore(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height,
                    std::vector<uint8_t>& exif) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return false;
  const WebPData whole{data, size};
  WebPDemuxer* demux = WebPDemux(&whole);
  if (!demux) return false;
  const uint32_t canvasWidth = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvasHeight = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
  WebPChunkIterator chunk;
  if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
    exif.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
  if (!sizeAccepted(canvasWidth, canvasHeight, size, 4)) return false;

  std::vector<uint8_t> rgba;
  try {
    rgba.resize(size_t(canvasWidth) * size_t(canvasHeight) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (features.has_animation) {
    // The first frame as the animation shows it: composed on the canvas,
    // which starts transparent.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* anim = WebPAnimDecoderNew(&whole, &options);
    if (!anim) return false;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    const bool got = WebPAnimDecoderGetNext(anim, &frame, &timestamp) && frame;
    if (got) std::memcpy(rgba.data(), frame, rgba.size());
    WebPAnimDecoderDelete(anim);
    if (!got) return false;
  } else {
    if (uint32_t(features.width) != canvasWidth || uint32_t(features.height) != canvasHeight) return false;
    if (!WebPDecodeRGBAInto(data, size, rgba.data(), rgba.size(), int(canvasWidth) * 4)) return false;
  }
  if (!resizeOrFail(pixels, size_t(canvasWidth) * size_t(canvasHeight) * 3)) return false;
  rgbaToRgb(rgba.data(), size_t(canvasWidth) * size_t(canvasHeight), pixels.data());
  width = int(canvasWidth);
  height = int(canvasHeight);
  return true;
}

// ------------------------------------------------------------------- GIF

struct GifReader {
  const uint8_t* data;
  size_t size;
  size_t next;
};

int gifRead(GifFileType* gif, GifByteType* out, int count) {
  GifReader* r = static_cast<GifReader*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(size_t(count), r->size - r->next);
  std::memcpy(out, r->data + r->next, n);
  r->next += n;
  return int(n);
}

// The first image of the file, drawn on its logical screen as a viewer
// shows the first frame: where the image does not reach, and where it is
// transparent, the screen is black.
bool decodeGifFirstFrame(GifFileType* gif, size_t fileSize, PixelBuffer& pixels, int& width, int& height) {
  const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
  int transparent = NO_TRANSPARENT_COLOR;
  GifRecordType record;
  for (;;) {
    if (DGifGetRecordType(gif, &record) != GIF_OK) return false;
    if (record == TERMINATE_RECORD_TYPE) return false;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(gif) != GIF_OK) return false;
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
  if (!map || image.Width <= 0 || image.Height <= 0) return false;
  // A logical screen smaller than its first image (some encoders write 0)
  // is taken to be the image's own size.
  int w = screenWidth, h = screenHeight;
  if (image.Left + image.Width > w || image.Top + image.Height > h) {
    w = std::max(w, image.Left + image.Width);
    h = std::max(h, image.Top + image.Height);
  }
  if (!sizeAccepted(uint64_t(w), uint64_t(h), fileSize, 1)) return false;
  if (!resizeOrFail(pixels, size_t(w) * size_t(h) * 3)) return false;
  std::fill(pixels.begin(), pixels.end(), uint8_t(0));
  std::vector<GifPixelType> line(size_t(image.Width));
  // Interlaced rows come in four passes.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = image.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = image.Interlace ? kStart[pass] : 0, step = image.Interlace ? kStep[pass] : 1;
    for (int row = start; row < image.Height; row += step) {
      if (DGifGetLine(gif, line.data(), image.Width) != GIF_OK) {
        pixels.clear();
        return false;
      }
      uint8_t* out = pixels.data() + (size_t(image.Top + row) * size_t(w) + size_t(image.Left)) * 3;
      for (int x = 0; x < image.Width; ++x, out += 3) {
        const int index = line[size_t(x)];
        if (index == transparent || index >= map->ColorCount) continue;
        out[0] = map->Colors[index].Red;
        out[1] = map->Colors[index].Green;
        out[2] = map->Colors[index].Blue;
      }
    }
  }
  width = w;
  height = h;
  return true;
}

// ------------------------------------------------------------ orientation

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

int exifOrientation(const uint8_t* data, size_t size) {
  if (!data || size < 8) return 1;
  // libexif reads an APP1 payload, which begins with "Exif\0\0"; a PNG's
  // eXIf chunk and most WebP EXIF chunks hold the bare TIFF block.
  std::vector<uint8_t> block;
  if (size < 6 || std::memcmp(data, kExifHeader, 6) != 0) {
    block.assign(kExifHeader, kExifHeader + 6);
    block.insert(block.end(), data, data + size);
    data = block.data();
    size = block.size();
  }
  ExifData* exif = exif_data_new();
  if (!exif) return 1;
  // Read as stored: the library is not to add or mend entries.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, data, unsigned(std::min<size_t>(size, 0xFFFFFFF0u)));
  int orientation = 1;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data && entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(exif);
  return orientation;
}

bool applyOrientation(PixelBuffer& pixels, int& width, int& height, int orientation) {
  if (orientation <= 1 || orientation > 8) return true;
  const size_t w = size_t(width), h = size_t(height);
  if (pixels.size() != w * h * 3) return false;
  const bool turned = orientation >= 5;
  const size_t outWidth = turned ? h : w, outHeight = turned ? w : h;
  PixelBuffer out;
  if (!resizeOrFail(out, pixels.size())) return false;
  // For each pixel (x, y) of the picture as it is to be seen, the stored
  // pixel it comes from.
  for (size_t y = 0; y < outHeight; ++y) {
    uint8_t* target = out.data() + y * outWidth * 3;
    for (size_t x = 0; x < outWidth; ++x, target += 3) {
      size_t sx = 0, sy = 0;
      switch (orientation) {
        case 2: sx = w - 1 - x, sy = y; break;          // mirrored left to right
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;  // upside down
        case 4: sx = x, sy = h - 1 - y; break;          // mirrored top to bottom
        case 5: sx = y, sy = x; break;                  // mirrored along the main diagonal
        case 6: sx = y, sy = h - 1 - x; break;          // to be turned a quarter clockwise
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;  // mirrored along the other diagonal
        default: sx = w - 1 - y, sy = x; break;         // 8: to be turned a quarter anticlockwise
      }
      const uint8_t* source = pixels.data() + (sy * w + sx) * 3;
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
    }
  }
  pixels = std::move(out);
  width = int(outWidth);
  height = int(outHeight);
  return true;
}

PictureFormat recognisePicture(const uint8_t* data, size_t size) {
  if (!data) return PictureFormat::unknown;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::jpeg;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return PictureFormat::png;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
    return PictureFormat::webp;
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return PictureFormat::gif;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::bitmap;
  return PictureFormat::unknown;
}

bool decodePng(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height) {
  pixels.clear();
  if (!data || recognisePicture(data, size) != PictureFormat::png) return false;
  std::vector<uint8_t> exif;
  uint8_t* rows = nullptr;
  png_bytep* rowPointers = nullptr;
  if (!decodePngCore(data, size, &pixels, &width, &height, &exif, &rows, &rowPointers)) return false;
  if (!applyOrientation(pixels, width, height, exifOrientation(exif.data(), exif.size()))) {
    pixels.clear();
    return false;
  }
  return true;
}

bool decodeWebp(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height) {
  pixels.clear();
  if (!data) return false;
  std::vector<uint8_t> exif;
  if (!decodeWebpCore(data, size, pixels, width, height, exif) ||
      !applyOrientation(pixels, width, height, exifOrientation(exif.data(), exif.size()))) {
    pixels.clear();
    return false;
  }
  return true;
}

bool decodeGif(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height) {
  pixels.clear();
  if (!data) return false;
  GifReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, gifRead, &error);
  if (!gif) return false;
  const bool ok = decodeGifFirstFrame(gif, size, pixels, width, height);
  DGifCloseFile(gif, &error);
  if (!ok) pixels.clear();
  return ok;
}
