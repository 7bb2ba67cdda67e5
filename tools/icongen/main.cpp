// icongen: draws the product's icon, a white boat on a disc of lit water
// with rings spreading from its bow, and writes it as a Windows icon file
// holding each size Windows asks for (32-bit colour with alpha, and the
// 1-bit mask older systems read).
//
//   icongen OUT.ico
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Colour {
  float r, g, b, a;
};

// The sizes of the icon: the small and big icons of every scaling from 100
// to 200 %, and Explorer's largest view.
constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

constexpr float kDiscRadius = 0.47f;

Colour mix(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The boat seen from above, bow up: half its width at v (0 at the bow,
// 1 at the stern), negative outside.
float hullHalfWidth(float v) {
  if (v < 0.0f || v > 1.0f) return -1.0f;
  if (v < 0.55f) {
    const float t = (0.55f - v) / 0.55f;
    return 0.5f * std::pow(1.0f - t * t, 0.7f);
  }
  const float t = (v - 0.55f) / 0.45f;
  return 0.5f * (1.0f - 0.2f * t * t);
}

// The colour at (x, y), both 0..1 from the top left.
Colour sample(float x, float y) {
  const float dx = x - 0.5f, dy = y - 0.5f;
  const float r = std::sqrt(dx * dx + dy * dy);
  if (r > kDiscRadius) return {0, 0, 0, 0};
  // Water lit from the top left: pale turquoise to deep blue.
  const Colour light{0.45f, 0.85f, 0.95f, 1.0f}, deep{0.02f, 0.22f, 0.52f, 1.0f};
  Colour c = mix(light, deep, (x + y) * 0.6f - 0.1f);
  // Rings spreading from the bow, fading with their distance.
  const float bx = 0.5f, by = 0.3f;
  const float ring = std::sqrt((x - bx) * (x - bx) + (y - by) * (y - by));
  const float wave = 0.5f + 0.5f * std::cos(ring * 45.0f);
  c = mix(c, Colour{0.85f, 0.97f, 1.0f, 1.0f}, std::pow(wave, 6.0f) * std::max(0.0f, 0.6f - ring));
  // The boat: 0.22 wide, from y 0.3 to 0.72, a white hull with a wooden
  // deck and a blue-windowed cabin.
  const float v = (y - 0.3f) / 0.42f;
  const float half = hullHalfWidth(v) * 0.22f;
  const float across = std::fabs(x - 0.5f);
  if (half > 0.0f && across <= half) {
    const float edge = half - across;
    if (edge < 0.022f || v < 0.05f || v > 0.95f) return {0.98f, 0.98f, 0.96f, 1.0f};
    if (v > 0.38f && v < 0.7f && across < 0.055f) {
      if (v < 0.45f) return {0.2f, 0.42f, 0.7f, 1.0f};
      return {0.9f, 0.92f, 0.94f, 1.0f};
    }
    return {0.66f, 0.45f, 0.25f, 1.0f};
  }
  // A dark rim round the disc, so that it stands out on a light desktop.
  if (r > kDiscRadius - 0.025f) c = mix(c, Colour{0.0f, 0.1f, 0.25f, 1.0f}, 0.7f);
  return c;
}

void put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One image of the icon file: a BITMAPINFOHEADER whose height counts the
// colour rows and the mask rows, the BGRA rows from the bottom, then the
// mask (1 = transparent), each row padded to 32 bits.
std::vector<uint8_t> drawImage(int size) {
  const int sub = size <= 64 ? 8 : 4;  // samples a pixel along each axis
  std::vector<float> bgra(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < sub; ++sy)
        for (int sx = 0; sx < sub; ++sx) {
          const Colour c =
              sample((static_cast<float>(x) + (sx + 0.5f) / static_cast<float>(sub)) / static_cast<float>(size),
                     (static_cast<float>(y) + (sy + 0.5f) / static_cast<float>(sub)) / static_cast<float>(size));
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      float* p = &bgra[(static_cast<size_t>(y) * size + x) * 4];
      // Unpremultiplied, as the icon format wants.
      p[0] = a > 0 ? b / a : 0;
      p[1] = a > 0 ? g / a : 0;
      p[2] = a > 0 ? r / a : 0;
      p[3] = a / static_cast<float>(sub * sub);
    }
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  const int maskStride = (size + 31) / 32 * 4;
  std::vector<uint8_t> out;
  put32(out, 40);
  put32(out, static_cast<uint32_t>(size));
  put32(out, static_cast<uint32_t>(size * 2));
  put16(out, 1);   // planes
  put16(out, 32);  // bits a pixel
  put32(out, 0);   // BI_RGB
  put32(out, static_cast<uint32_t>(size * size * 4 + maskStride * size));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x)
      for (int k = 0; k < 4; ++k) out.push_back(byte(bgra[(static_cast<size_t>(y) * size + x) * 4 + k]));
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x)
      if (bgra[(static_cast<size_t>(y) * size + x) * 4 + 3] < 0.5f) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icongen OUT.ico\n");
    return 2;
  }
  constexpr int count = static_cast<int>(sizeof kSizes / sizeof kSizes[0]);
  std::vector<std::vector<uint8_t>> images;
  for (int size : kSizes) images.push_back(drawImage(size));
  // ICONDIR, then one 16-byte entry an image, then the images.
  std::vector<uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, count);
  uint32_t offset = 6 + 16 * count;
  for (int i = 0; i < count; ++i) {
    const int size = kSizes[i];
    file.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
    file.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
    file.push_back(0);  // no palette
    file.push_back(0);
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

  // Written whole under a temporary name, then renamed: a failed run leaves
  // no half icon for the resource compiler.
  const std::string path = argv[1];
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  std::remove(path.c_str());
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
