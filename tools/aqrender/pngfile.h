#pragma once
// Frames and screenshots as PNG files (libpng): 8-bit RGB rows from the
// top.  The tools, the frame comparison and the tests' screenshots on both
// systems write theirs through it.
#include <cstdint>
#include <string>
#include <vector>

// Writes 0xAARRGGBB pixels (alpha ignored) as an RGB PNG, replacing the
// file whole; false with a reason in `error` when it can't be written.
bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
              std::string* error = nullptr);
// Reads an 8-bit RGB or RGBA PNG into 0xFFRRGGBB pixels.
bool readPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);
