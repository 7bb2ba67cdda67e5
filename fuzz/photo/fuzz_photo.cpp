// Any bytes through the loader's recognition by content and the PNG, WebP
// and GIF decoders behind it (with the EXIF orientation of each), and any
// bytes as an EXIF block.  Beyond the sanitizers' checks: pixels given are
// exactly width x height of them, no pixels leave the buffer empty, and two
// runs into buffers that held different bytes give the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <webp/decode.h>
}

#include "source/loadimage.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_photo: %s\n", what);
  std::abort();
}

// Pictures claiming more pixels than this are left out: the decoders take
// up to 2^28 by design, and filling that much per input would leave the
// fuzzer no time for anything else.
constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 20;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }

// The largest picture the header claims (0 when there is none to read).
uint64_t claim(const uint8_t* data, size_t size) {
  switch (recognisePicture(data, size)) {
    case PictureFormat::png: return size >= 24 ? uint64_t(be32(data + 16)) * be32(data + 20) : 0;
    case PictureFormat::webp: {
      int w = 0, h = 0;
      // The canvas of an extended file is in its VP8X chunk.
      if (size >= 30 && std::memcmp(data + 12, "VP8X", 4) == 0) {
        w = int(data[24] | data[25] << 8 | data[26] << 16) + 1;
        h = int(data[27] | data[28] << 8 | data[29] << 16) + 1;
      } else if (!WebPGetInfo(data, size, &w, &h)) {
        return 0;
      }
      return uint64_t(w) * uint64_t(h);
    }
    case PictureFormat::gif: {
      if (size < 13) return 0;
      uint64_t w = le16(data + 6), h = le16(data + 8);
      // The first image may reach beyond the logical screen: find its
      // descriptor past the colour table and any extensions.
      size_t at = 13;
      if (data[10] & 0x80) at += size_t(3) << ((data[10] & 7) + 1);
      while (at < size && data[at] == 0x21) {
        at += 2;
        while (at < size && data[at] != 0) at += size_t(data[at]) + 1;
        ++at;
      }
      if (at + 9 <= size && data[at] == 0x2C) {
        w = std::max<uint64_t>(w, le16(data + at + 1) + uint64_t(le16(data + at + 5)));
        h = std::max<uint64_t>(h, le16(data + at + 3) + uint64_t(le16(data + at + 7)));
      }
      return w * h;
    }
    default: return ~uint64_t(0);  // JPEG and the rest: fuzz_image's
  }
}

void check(const uint8_t* data, size_t size) {
  PixelBuffer a(64, 0x00), b(64, 0xFF);
  int wa = -1, ha = -1, wb = -2, hb = -2;
  const bool okA = decodePicture(data, size, a, wa, ha);
  const bool okB = decodePicture(data, size, b, wb, hb);
  if (okA != okB) fail("two runs disagree");
  if (!okA) {
    if (!a.empty() || !b.empty()) fail("no pixels but a buffer left");
    return;
  }
  if (wa <= 0 || ha <= 0 || wa != wb || ha != hb) fail("sizes differ");
  if (a.size() != size_t(wa) * size_t(ha) * 3) fail("pixel count is not width x height");
  if (a != b) fail("two runs give different pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const PictureFormat format = recognisePicture(data, size);
  if ((format == PictureFormat::png || format == PictureFormat::webp || format == PictureFormat::gif) &&
      claim(data, size) <= kMaxFuzzPixels)
    check(data, size);
  // The same bytes as an EXIF block: an orientation of 1..8 whatever they hold.
  const int orientation = exifOrientation(data, size);
  if (orientation < 1 || orientation > 8) fail("orientation out of range");
  return 0;
}
