#pragma once
// Pictures from files: Windows bitmaps, uncompressed 32-bit TGA, JPEG, PNG,
// WebP and GIF, read through the process-wide pack so that a standalone
// copy finds its pictures in its own container.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator whose vectors leave grown bytes uninitialised: a decoder
// writes every byte it delivers, and clearing a 36 MB picture first would
// cost a tenth of its decoding time.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The pixels loadImage delivers, owned by the caller.
using PixelBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

// Loads the picture at `path`:
//   ".bmp"  rows top-down, R G B, bits report 8 when the bitmap has a colour
//           table (else left as the caller set it); a JPEG, PNG, WebP or
//           GIF file under that name is decoded as what it is;
//   ".tga"  the file's pixel bytes as stored (B G R A, rows in file order),
//           bits report 32;
//   other   the file recognised by its content (JPEG, PNG, WebP, GIF; else
//           tried as JPEG): rows top-down, R G B, turned upright by its EXIF
//           orientation, alpha composited over black, bits report left as
//           set.
// A bitmap or TGA that can't be decoded, and a file of any other extension
// that is missing or can't be decoded, is looked for as the same name with
// ".jpg" in place of the extension.  `bits` may be null.
struct ImageLoad {
  // Why there are no pixels, naming each file tried ("" when there are).
  std::string problem;
  bool ok() const { return problem.empty(); }
};
// The pixels, or `pixels` empty and the reason.
ImageLoad loadImage(std::string_view path, PixelBuffer& pixels, int& width, int& height, int* bits = nullptr);

// The decoders on bytes in memory; false (and `pixels` empty) when they
// give no pixels.  Nothing outside [data, data + size) is ever read.
bool decodeBitmap(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height, int* bits);
bool decodeTga(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height);
// JPEG, PNG, WebP and GIF: rows top-down, R G B; the EXIF orientation a
// JPEG, PNG or WebP file carries is applied; alpha (and GIF transparency)
// is composited over black; an animation gives its first frame.  The
// libraries' messages are dropped.
bool decodeJpeg(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height);
bool decodePng(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height);
bool decodeWebp(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height);
bool decodeGif(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height);
// The format of a file by its first bytes.
enum class PictureFormat { unknown, jpeg, png, webp, gif, bitmap };
PictureFormat recognisePicture(const uint8_t* data, size_t size);
// JPEG, PNG, WebP or GIF by the content; anything else is tried as JPEG.
bool decodePicture(const uint8_t* data, size_t size, PixelBuffer& pixels, int& width, int& height);
// The orientation (1..8; 1 when there is none or it can't be read) of an
// EXIF block: the bare TIFF structure or one after "Exif\0\0".
int exifOrientation(const uint8_t* data, size_t size);
// Turns RGB pixels stored in EXIF orientation 1..8 upright (width and
// height swap for 5..8); false, pixels kept, when memory runs out.
bool applyOrientation(PixelBuffer& pixels, int& width, int& height, int orientation);

// Bitmaps larger than this in either direction give no pixels.
inline constexpr int kMaxBitmapSide = 32768;
// Nor does a picture of any format with more pixels than this (768 MiB of
// RGB): a few bytes of a damaged header must not claim gigabytes.
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 28;
// The memory one picture load may take: the file's bytes, the pixels and
// the decoder's working memory (libjpeg is held to what is left) together.
// A picture that would need more gives no pixels; sizes are checked right
// after the header, before any of it is taken.
inline constexpr uint64_t kMaxImageMemory = uint64_t(1) << 30;
// A run-length bitmap claiming more pixels than this, and more than this
// many per byte of its data, gives no pixels: an encoder paints at most 255
// pixels with two bytes, so only a damaged or hostile header claims more.
inline constexpr uint64_t kMaxUnpaintedRunLengthPixels = uint64_t(1) << 20;
inline constexpr uint64_t kMaxRunLengthPixelsPerByte = 1024;
