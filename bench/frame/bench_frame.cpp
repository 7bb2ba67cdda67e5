// The saver's frame on this machine's renderer (SDL offscreen + the OpenGL
// device, Mesa's llvmpipe where there is no GPU): 1920 x 1080 and 1280 x
// 720, surface size 160, ripples, specular light and the boat on, two
// pictures.  Each iteration is one frame as the saver draws and shows it
// (render + Present); the counter cpu_ms is the scene's own arithmetic in
// that frame (frame update, simulation, vertex and index building), outside
// the GL driver.  Each size also prints the triangles each pass sent per
// frame, out of those its tiles hold (on a software renderer the frame's
// cost follows them), and what each pass costs in processor time: the
// last frame's water drawn again with that pass left out.
//
// The floor: on the same device, in the same run, frames of three
// full-screen textured passes (one opaque, one alpha-blended, one
// additive) and a Present, the least any frame drawn as those three passes
// can cost.  floor_ms is its median, ratio the saver frame's median over it;
// cpu_ratio is the same ratio in processor time of the whole process (the
// driver's threads included), the steadier figure on a busy machine.
//
//   SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 build/bench/bench_frame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/os/crtrand.h"
#include "source/config.h"
#include "tools/aqrender/headless.h"

namespace {

// A 24-bit bitmap of the size, from a colour function.
template <class F>
std::string writeBitmap(const std::string& path, int w, int h, F colour) {
  const int rowBytes = (w * 3 + 3) & ~3;
  std::vector<uint8_t> b(54 + static_cast<size_t>(rowBytes) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * rowBytes + static_cast<size_t>(x) * 3];
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  return path;
}

// A pretransformed vertex: screen position, colour, texture coordinate.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Processor time of the whole process (the driver's rasteriser threads
// included) in milliseconds: on a machine shared with other work it moves
// far less than the wall time does.
double processMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Medians of one kind of frame: wall and processor time.
struct Medians {
  double wallMs = 0.0, processMs = 0.0;
};

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The floor's frames on the saver's device: three full-screen passes of a
// 256 x 256 texture stretched over the screen (as the picture tiles are
// stretched), opaque, alpha-blended, additive, then Present.  The medians
// of `frames` frames in milliseconds; 0 when the device refuses.
Medians floorMedians(Direct3DDevice8* device, int width, int height, int frames) {
  Direct3DTexture8* staging = nullptr;
  Direct3DTexture8* texture = nullptr;
  if (FAILED(device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging)) ||
      FAILED(device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture))) {
    if (staging) staging->Release();
    return Medians{};
  }
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(staging->LockRect(0, &locked, nullptr, 0))) {
    for (int y = 0; y < 256; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < 256; ++x) row[x] = 0x80000000u | static_cast<uint32_t>((x << 16) | (y << 8) | (x ^ y));
    }
    staging->UnlockRect(0);
  }
  device->UpdateTexture(staging, texture);
  staging->Release();

  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const ScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                {w - 0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f},
                                {-0.5f, h - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f},
                                {w - 0.5f, h - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTexture(0, texture);
  device->SetVertexShader(kScreenFvf);

  std::vector<double> times, processTimes;
  for (int f = 0; f < frames + 3; ++f) {
    const auto start = std::chrono::steady_clock::now();
    const double processStart = processMs();
    device->BeginScene();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(ScreenVertex));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(ScreenVertex));
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(ScreenVertex));
    device->EndScene();
    device->Present(nullptr, nullptr, {}, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (f >= 3) {  // the first frames warm the driver up
      times.push_back(ms);
      processTimes.push_back(processMs() - processStart);
    }
  }
  device->SetTexture(0, nullptr);
  texture->Release();
  return Medians{medianOf(times), medianOf(processTimes)};
}

// Where the frame's time goes: the water as the last frame left it, drawn
// again with the passes the scene draws (the boat aside), and with one of
// them left out each time; the differences are what each pass costs.
// Medians of processor time in milliseconds, in the order all, without the
// lower picture, without the upper picture, without the light.
std::vector<double> passMedians(Direct3DDevice8* device, WaterScene& scene, bool light, int frames) {
  WaterSurface& surface = *scene.surface();
  // The four kinds of frame take turns, so that a change in the machine's
  // load falls on all of them alike.
  std::vector<double> processTimes[4];
  for (int f = 0; f < frames + 2; ++f) {
    for (int without = 0; without < 4; ++without) {
      const double processStart = processMs();
      device->BeginScene();
      drawFrame(device, surface);
      if (without != 1) drawPicture(device, surface, *scene.lowerSet(), D3DTOP_SELECTARG1, nullptr, scene.upperSet());
      if (without != 2) drawPicture(device, surface, *scene.upperSet(), D3DTOP_MODULATE);
      if (without != 3 && light) drawSpecular(device, surface, *scene.lowerSet());
      device->EndScene();
      device->Present(nullptr, nullptr, {}, nullptr);
      if (f >= 2) processTimes[without].push_back(processMs() - processStart);
    }
  }
  std::vector<double> out;
  for (const std::vector<double>& times : processTimes) out.push_back(medianOf(times));
  return out;
}

void frameBenchmark(benchmark::State& state, int width, int height) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  char dirTemplate[] = "/tmp/bench_frame.XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string first = writeBitmap(std::string(dir) + "/one.bmp", width, height, [&](int x, int y) {
    return static_cast<uint32_t>(((x * 255 / width) << 16) | ((y * 255 / height) << 8) | 128);
  });
  const std::string second = writeBitmap(std::string(dir) + "/two.bmp", width, height, [](int x, int y) {
    return static_cast<uint32_t>((((x / 60 + y / 60) % 2) ? 0xC87830 : 0x3078C8));
  });

  Config config;
  config.water.surfaceSize = 160;
  config.water.waterFlags = ConfigWater::ripple | ConfigWater::specular | ConfigWater::boat;
  config.mp3.listEnabled = 0;
  config.images.clearLists();
  config.images.fileList.append(first);
  config.images.fileList.append(second);
  config.images.playMode = ConfigFileList::kFileList;
  config.images.randomizeOrder = 0;
  Config::publish(&config);
  platform::srand(1);
  {
    FrameProfile profile;
    HeadlessSaver saver;
    saver.app().profile = &profile;
    std::string error;
    if (!saver.open(width, height, nullptr, &error)) {
      state.SkipWithError(error.c_str());
    } else {
      saver.scene()->profile = &profile;
      // Ripples everywhere, the boat under way.
      saver.drag(100 * width / 1920, 100 * height / 1080, 1800 * width / 1920, 1000 * height / 1080);
      for (int i = 0; i < 10; ++i) {
        saver.renderFrame(1.0 / 30.0);
        saver.present();
      }
      double cpu = 0.0;
      FrameProfile::Triangles lower, upper, lit;
      std::vector<double> times, processTimes;
      for (auto _ : state) {
        profile.clear();
        const auto start = std::chrono::steady_clock::now();
        const double processStart = processMs();
        saver.renderFrame(1.0 / 30.0);
        saver.present();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        processTimes.push_back(processMs() - processStart);
        cpu += profile.updateSeconds + profile.buildSeconds;
        for (auto [sum, pass] : {std::pair{&lower, &profile.lower}, {&upper, &profile.upper}, {&lit, &profile.lit}}) {
          sum->sent += pass->sent;
          sum->held += pass->held;
        }
      }
      state.counters["cpu_ms"] =
          benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()), benchmark::Counter::kDefaults);
      const std::vector<double> passes =
          passMedians(saver.device(), *saver.scene(), (config.water.waterFlags & ConfigWater::specular) != 0, 21);
      // The floor on the same device and size, measured right after.
      const Medians floor = floorMedians(saver.device(), width, height, 40);
      const double frame = medianOf(times), frameProcess = medianOf(processTimes);
      const double ratio = floor.wallMs > 0.0 ? frame / floor.wallMs : 0.0;
      const double processRatio = floor.processMs > 0.0 ? frameProcess / floor.processMs : 0.0;
      state.counters["frame_median_ms"] = benchmark::Counter(frame);
      state.counters["floor_ms"] = benchmark::Counter(floor.wallMs);
      state.counters["ratio"] = benchmark::Counter(ratio);
      state.counters["cpu_ratio"] = benchmark::Counter(processRatio);
      std::printf(
          "%dx%d: frame median %.1f ms, floor (3 full-screen passes) %.1f ms, ratio %.2f; "
          "processor time %.1f ms against %.1f ms, ratio %.2f\n",
          width, height, frame, floor.wallMs, ratio, frameProcess, floor.processMs, processRatio);
      // Where the rasteriser's work comes from: the triangles each pass sent.
      const double frames = static_cast<double>(state.iterations());
      std::printf(
          "%dx%d: triangles sent per frame: lower picture %.0f of %.0f, upper picture %.0f of %.0f, light %.0f of "
          "%.0f\n",
          width, height, static_cast<double>(lower.sent) / frames, static_cast<double>(lower.held) / frames,
          static_cast<double>(upper.sent) / frames, static_cast<double>(upper.held) / frames,
          static_cast<double>(lit.sent) / frames, static_cast<double>(lit.held) / frames);
      std::printf(
          "%dx%d: processor time of the passes (boat aside) %.1f ms; the lower picture %.1f ms of it, the upper "
          "%.1f ms, the light %.1f ms\n",
          width, height, passes[0], passes[0] - passes[1], passes[0] - passes[2], passes[0] - passes[3]);
    }
  }
  Config::publish(nullptr);
  std::remove(first.c_str());
  std::remove(second.c_str());
  rmdir(dir);
}

void BM_Frame1920x1080(benchmark::State& state) { frameBenchmark(state, 1920, 1080); }
void BM_Frame1280x720(benchmark::State& state) { frameBenchmark(state, 1280, 720); }
BENCHMARK(BM_Frame1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Frame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
