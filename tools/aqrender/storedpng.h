#pragma once
// PNG files without a library (Windows has no libpng of ours): 8-bit RGB,
// the picture in stored (uncompressed) deflate blocks.  For the frames and
// screenshots the tests compare and keep; the Linux tools read and write
// theirs through libpng (pngfile.h).
#include <cstdint>
#include <string>
#include <vector>

// Writes 0x??RRGGBB pixels, rows from the top, as an RGB PNG file: written
// beside and renamed, so that no half-written file is left.  False when it
// can't be written.
bool writeStoredPng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);
