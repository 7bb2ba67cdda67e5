// aqframes: draws fixed water scenes through the back end's Direct3D device
// and writes each last frame as a PNG file, so that the frames of two back
// ends (the Linux OpenGL device, Direct3D 8 on Windows) can be compared
// pixel for pixel.  The scenes are the water's renderer as the saver drives
// it, with pictures made here and a fixed frame time: a calm picture, a
// click, a cross-fade between two pictures, the specular light, and the
// boat (its picture "boat.tga" found as the saver finds it, beside the
// program) sailing over calm and over rippled water.
//   aqframes [--size WxH] [--surface-size N] OUTPUT_FOLDER
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/crtrand.h"
#include "platform/render/comptr.h"
#include "platform/render/d3d8.h"
#include "scene/boat.h"
#include "scene/renderer.h"
#include "scene/tileset.h"
#include "scene/watersurface.h"
#include "tools/aqrender/devicewindow.h"
#include "tools/aqrender/pngfile.h"

namespace {

constexpr uint32_t kSpecular = 4;
constexpr COLORREF kSpecularColour = 0xFF80FFFF;
constexpr int kSpecularPower = 35;
constexpr COLORREF kWaterColour = 0xFFFFFFFF;

[[noreturn]] void die(const std::string& message, int code = 1) {
  std::fprintf(stderr, "aqframes: %s\n", message.c_str());
  std::exit(code);
}

// ---- pictures -----------------------------------------------------------------

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Fine detail (a one-pixel grid, a checkerboard) shows any shift of the
// texture mapping; the gradients show any difference in filtering.
Picture patterned(int width, int height, int variant) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = &p.rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
      const bool check = ((x / 8) + (y / 8)) % 2 == 0;
      const bool line = x % 16 == 0 || y % 16 == 0;
      if (variant == 0) {
        q[0] = static_cast<uint8_t>(line ? 255 : 40 + 180 * x / width);
        q[1] = static_cast<uint8_t>(check ? 200 : 60 + 120 * y / height);
        q[2] = static_cast<uint8_t>(line ? 20 : 90);
      } else {
        q[0] = static_cast<uint8_t>(check ? 30 : 120);
        q[1] = static_cast<uint8_t>(line ? 250 : 40 + 100 * (x + y) / (width + height));
        q[2] = static_cast<uint8_t>(200 - 150 * y / height);
      }
    }
  return p;
}

// ---- scenes -------------------------------------------------------------------------

struct Scene {
  const char* name;
  uint32_t flags;
  int frames;
  int clickFrame;  // -1: none
  bool crossFade;
  bool boat = false;
};

bool drawScene(Direct3DDevice8* device, const Scene& scene, int width, int height, int surfaceSize,
               const Picture& first, const Picture& second, std::vector<uint32_t>& frame) {
  platform::srand(1);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const D3DFORMAT format = chooseTextureFormat(device, width, height);
  TileSet lowerSet, upperSet;
  TileSet* lower = &lowerSet;
  TileSet* upper = &upperSet;
  lower->allocate(device, format, width, height);
  upper->allocate(device, format, width, height);
  // A calm picture is the same picture in both sets, as when the saver
  // starts; for a cross-fade the lower set holds the next picture, which a
  // click reveals.
  if (!upper->upload(device, first.rgb.data(), first.width, first.height, aspect)) return false;
  const Picture& below = scene.crossFade ? second : first;
  if (!lower->upload(device, below.rgb.data(), below.width, below.height, aspect)) return false;

  WaterSurface surface;
  if (FAILED(surface.build(width, height, surfaceSize, kWaterColour, scene.flags))) return false;
  Camera camera;
  camera.build(static_cast<float>(surfaceSize), aspect);
  LightState light;
  setBaseStates(device);
  light.update(device, 0.0f, scene.flags, kSpecularColour, kSpecularPower);

  // The boat starts left of the middle under way to the right, and its wake
  // ripples the water as it goes.  Without its picture the scene fails: the
  // hull drawn instead is not what the saver shows.
  Boat boat;
  if (scene.boat) {
    boat.loadTexture(device);
    if (!boat.texture) {
      std::fprintf(stderr, "aqframes: no boat picture (boat.tga beside the program)\n");
      return false;
    }
    boat.setPosition(D3DXVECTOR3(-12.0f, 0.0f, -4.0f));
    boat.velocity = D3DXVECTOR3(6.0f, 0.0f, 1.5f);
    boat.setTarget(D3DXVECTOR3(14.0f, 0.0f, 6.0f), 20.0f);
  }

  const float dt = 1.0f / 10.0f;
  for (int f = 0; f < scene.frames; ++f) {
    // A drop starts the cross-fade to the lower picture there.
    if (f == scene.clickFrame) surface.drop(width / 2, height / 2, 0x400);
    if (FAILED(device->BeginScene())) return false;
    device->SetVertexShader(kLitFvf);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    surface.step(camera.eye, dt * 0.5f);
    if (scene.boat) {
      D3DXVECTOR3 from, to;
      boat.move(&from, &to, dt);
      stampWake(surface, from, to);
    }
    camera.apply(device);
    drawFrame(device, surface);
    drawPicture(device, surface, *lower, D3DTOP_SELECTARG1, nullptr, upper);
    drawPicture(device, surface, *upper, D3DTOP_MODULATE);
    if (scene.flags & kSpecular) drawSpecular(device, surface, *lower);
    if (scene.boat) boat.draw(device);
    device->SetTransform(D3DTS_WORLD, &camera.world);
    light.update(device, dt, scene.flags, kSpecularColour, kSpecularPower);
    if (FAILED(device->EndScene())) return false;
  }
  std::vector<DWORD> words;
  UINT w = 0, h = 0;
  if (FAILED(device->readBackBuffer(&words, &w, &h)) || static_cast<int>(w) != width || static_cast<int>(h) != height)
    return false;
  frame.assign(words.begin(), words.end());
  return true;
}

bool parseSize(const char* text, int* width, int* height) {
  char tail = 0;
  return std::sscanf(text, "%dx%d%c", width, height, &tail) == 2 && *width >= 16 && *height >= 16 && *width <= 4096 &&
         *height <= 4096;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 320, height = 240, surfaceSize = 60;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (!parseSize(argv[++i], &width, &height)) die("--size needs WxH, 16 to 4096 each", 2);
    } else if (a == "--surface-size" && i + 1 < argc) {
      surfaceSize = std::atoi(argv[++i]);
      if (surfaceSize < 60 || surfaceSize > 160) die("--surface-size needs 60..160", 2);
    } else if (!a.empty() && a[0] != '-' && folder.empty()) {
      folder = a;
    } else {
      die("usage: aqframes [--size WxH] [--surface-size N] OUTPUT_FOLDER", 2);
    }
  }
  if (folder.empty()) die("usage: aqframes [--size WxH] [--surface-size N] OUTPUT_FOLDER", 2);

  std::string why;
  const std::uintptr_t window = makeDeviceWindow(width, height, &why);
  if (!window) die(why);
  const auto hwnd = platform::handleOf<HWND>(window);
  platform::ComPtr<Direct3D8> d3d(platform::Direct3DCreate8(D3D_SDK_VERSION));
  if (!d3d)
    die(std::string("no Direct3D object: ") + platform::describeDirect3DFailure(platform::Direct3DFailure::noObject));
  D3DPRESENT_PARAMETERS params;
  params.BackBufferWidth = static_cast<UINT>(width);
  params.BackBufferHeight = static_cast<UINT>(height);
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_COPY;
  params.hDeviceWindow = hwnd;
  params.Windowed = TRUE;
  params.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  Direct3DDevice8* raw = nullptr;
  const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_MIXED_VERTEXPROCESSING, &params, &raw);
  if (FAILED(hr) || !raw) die("no Direct3D device could be created (" + std::to_string(hr) + ")");
  platform::ComPtr<Direct3DDevice8> device(raw);

  const Picture first = patterned(width, height, 0);
  const Picture second = patterned(width, height, 1);
  const Scene scenes[] = {
      {"calm", 0, 2, -1, false},
      {"click", 1, 12, 1, false},
      {"crossfade", 1, 14, 1, true},
      {"specular", 1 | kSpecular, 30, 2, false},
      {"calm-specular", kSpecular, 60, -1, false},
      {"boat-calm", 0, 20, -1, false, true},
      {"boat-rippled", 1, 20, 2, false, true},
  };
  int failed = 0;
  for (const Scene& scene : scenes) {
    std::vector<uint32_t> frame;
    const std::string path = folder + "/" + scene.name + ".png";
    if (!drawScene(device.get(), scene, width, height, surfaceSize, first, second, frame) ||
        !writePng(path, frame, width, height)) {
      std::fprintf(stderr, "aqframes: the %s scene could not be drawn or written\n", scene.name);
      ++failed;
      continue;
    }
    std::printf("%s %dx%d\n", path.c_str(), width, height);
  }
  device.reset();
  d3d.reset();
  destroyDeviceWindow(window);
  return failed == 0 ? 0 : 1;
}
