// The kernels' shared tables, their plain C++ build, and the choice of the
// build that runs.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mpegaudio/kernel_common.h"
#include "mpegaudio/tables.h"

namespace mpegaudio::detail {

// Filled only by buildTables, run once from choose(); kernels() and useSimdPath call choose()
// first, so no kernel reaches these tables before they hold values. g_dct4 is the 18x18 DCT-IV
// matrix that imdctLanes multiplies for long blocks.
float g_dct4[18][18];
float g_imdctShort[12][6];
float g_imdctWindow[4][36];
float g_imdctSignedWindow[4][36];
// The 32-byte alignment is needed because windowAvx2 and windowSse2 read these tables with aligned
// loads at offsets that are multiples of 8 and 4 floats.
alignas(32) float g_synthWindow32[512];
alignas(32) float g_synthWindow16[256];
alignas(32) float g_synthWindow8[128];
// Only rows 0..4 are filled, one per butterfly size n = 32, 16, 8, 4, 2, with n/2 factors each.
// This matches the level that dctLee picks for N.
float g_dctFactor[6][16];

namespace {

constexpr double kPi = 3.14159265358979323846;

void buildTables() {
  // Layer III IMDCT: the 36-point IMDCT folds onto an 18-point DCT-IV.
  for (int j = 0; j < 18; ++j)
    for (int k = 0; k < 18; ++k) g_dct4[j][k] = float(std::cos(kPi / 72.0 * (2 * j + 1) * (2 * k + 1)));
  // This is the 12-point IMDCT from 6 inputs. The +6 is the phase term N/2 for N = 12, which gives
  // the pi/24 step.
  for (int i = 0; i < 12; ++i)
    for (int k = 0; k < 6; ++k) g_imdctShort[i][k] = float(std::cos(kPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
  // Windows by block type: 0 normal, 1 start, 2 short (12 taps), 3 stop.
  double win[4][36] = {};
  for (int i = 0; i < 36; ++i) win[0][i] = std::sin(kPi / 36.0 * (i + 0.5));
  // The start window is the normal window's first half, then 6 ones, then the falling half of the
  // short window at 24..29. Entries 30..35 stay 0 from the initializer.
  for (int i = 0; i < 18; ++i) win[1][i] = win[0][i];
  for (int i = 18; i < 24; ++i) win[1][i] = 1.0;
  for (int i = 24; i < 30; ++i) win[1][i] = std::sin(kPi / 12.0 * (i - 18 + 0.5));
  for (int i = 0; i < 12; ++i) win[2][i] = std::sin(kPi / 12.0 * (i + 0.5));
  // The stop window is the mirror of the start window: 0..5 stay 0, 6..11 rise, 12..17 are 1, and
  // the rest is the normal window's second half.
  for (int i = 6; i < 12; ++i) win[3][i] = std::sin(kPi / 12.0 * (i - 6 + 0.5));
  for (int i = 12; i < 18; ++i) win[3][i] = 1.0;
  for (int i = 18; i < 36; ++i) win[3][i] = win[0][i];
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 36; ++i) g_imdctWindow[t][i] = float(win[t][i]);
  // Entries from 9 on are negated. This folds the minus signs of y[i] for i >= 9 into the window,
  // so imdctLanes only multiplies.
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 36; ++i) g_imdctSignedWindow[t][i] = i < 9 ? g_imdctWindow[t][i] : -g_imdctWindow[t][i];

  // Synthesis window D[0..511] (the table holds half; the rest by symmetry).
  double full[512];
  for (int i = 0; i < 512; ++i) {
    // The half table is mirrored about 256. For example, i = 300 reads entry 212, and i = 256
    // reads entry 256 itself.
    const int h = i <= 256 ? tables::kSynthesisWindowHalf[i] : tables::kSynthesisWindowHalf[512 - i];
    // Every other run of 64 taps (64..127, 192..255, ...) is negated. Dividing by 65536 turns the
    // table's integers into fractions.
    full[i] = ((i >> 6) & 1 ? -h : h) / 65536.0;
  }
  // The reduced filter banks take every 2nd or 4th tap; they sum as many
  // taps per output sample as the full one, so the gain stays.
  for (int i = 0; i < 512; ++i) g_synthWindow32[i] = float(full[i] * 32768.0);
  // The 16-band window keeps taps 0, 2, 4, ... of the full window.
  for (int i = 0; i < 256; ++i) g_synthWindow16[i] = float(full[i * 2] * 32768.0);
  for (int i = 0; i < 128; ++i) g_synthWindow8[i] = float(full[i * 4] * 32768.0);
  // The Lee butterfly scales its odd half by 1/(2 cos((2k+1) pi / 2n)). For example, n = 2 and k =
  // 0 give 0.5 / cos(pi/4), about 0.7071.
  for (int level = 0, n = 32; n >= 2; ++level, n >>= 1)
    for (int k = 0; k < n / 2; ++k) g_dctFactor[level][k] = float(0.5 / std::cos((2 * k + 1) * kPi / (2 * n)));
}

// ---- Plain C++ kernels -------------------------------------------------------

template <int N>
void windowScalar(const History& h, float* out) {
  const float* window = synthWindow<N>();
  for (int j = 0; j < N; ++j) out[j] = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // The 16-slot history holds 8 even/odd pairs starting at the newest slot. Each even slot
    // contributes its first N values and each odd slot its second N, which gives 16N taps in all
    // (512 for N = 32).
    const float* even = h.v[(h.newest + 2 * i) & 15];
    const float* odd = h.v[(h.newest + 2 * i + 1) & 15];
    const float* w = window + 2 * N * i;
    for (int j = 0; j < N; ++j) out[j] += even[j] * w[j] + odd[N + j] * w[N + j];
  }
}

template <int N>
void synthScalar(History& h, const float* in, int stride, int slots, float* out) {
  // Lane1 has a width of 1, so synthSlots skips its vector loop and runs every slot through
  // dctLee.
  synthSlots<Lane1, N>(h, in, stride, slots, out, windowScalar<N>);
}

void pcm16MonoScalar(const float* a, int n, uint8_t* out) { pcm16MonoFrom(a, 0, n, out); }

void pcm16StereoScalar(const float* a, const float* b, int n, uint8_t* out) { pcm16StereoFrom(a, b, 0, n, out); }

// The 1 is this build's IMDCT lane width, as 4 and 8 are in the SSE2 and AVX2 builds.
const Kernels kScalar = {SimdPath::scalar, imdctRange<Lane1>, 1, synthScalar<32>, synthScalar<16>, synthScalar<8>,
                         pcm16MonoScalar,  pcm16StereoScalar};

// ---- Choice ------------------------------------------------------------------

const Kernels* available(SimdPath path) {
  // This is null for a build that is not compiled in or, for AVX2, that the processor can't run.
  switch (path) {
    case SimdPath::scalar: return scalarKernels();
    case SimdPath::sse2: return sse2Kernels();
    case SimdPath::avx2: return avx2Kernels();
  }
  return nullptr;
}

const Kernels* bestKernels() {
  // A known and available name forces that build. Any other value falls through to the automatic
  // order of AVX2, SSE2, scalar.
  if (const char* forced = std::getenv("LM_MPEGAUDIO_SIMD")) {
    const std::optional<SimdPath> p = parseSimdPath(forced);
    if (p && available(*p)) return available(*p);
  }
  if (const Kernels* k = avx2Kernels()) return k;
  if (const Kernels* k = sse2Kernels()) return k;
  return scalarKernels();
}

std::once_flag g_chosenOnce;
const Kernels* g_active = nullptr;

void choose() {
  std::call_once(g_chosenOnce, [] {
    buildTables();
    g_active = bestKernels();
  });
}

}  // namespace

void buildKernelTables() { choose(); }

const Kernels* scalarKernels() { return &kScalar; }

const Kernels* avx2Kernels() {
#if defined(__x86_64__) || defined(__i386__)
  // Both features are required because LaneAvx2 and windowAvx2 use fused multiply-add. The check
  // runs only once.
  static const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return usable ? avx2KernelsBuilt() : nullptr;
#else
  return nullptr;
#endif
}

const Kernels& kernels() {
  choose();
  // g_active is never null here, because bestKernels ends with the scalar build.
  return *g_active;
}

}  // namespace mpegaudio::detail

namespace mpegaudio {

SimdPath simdPath() { return detail::kernels().path; }

bool simdPathAvailable(SimdPath path) { return detail::available(path) != nullptr; }

bool useSimdPath(SimdPath path) {
  // choose() runs first so that a later first call to kernels() cannot replace this choice and the
  // tables are built. An unavailable path returns false and leaves the current build in place.
  detail::choose();
  const detail::Kernels* k = detail::available(path);
  if (!k) return false;
  detail::g_active = k;
  return true;
}

const char* simdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::scalar: return "scalar";
    case SimdPath::sse2: return "sse2";
    case SimdPath::avx2: return "avx2";
  }
  return "?";
}

std::optional<SimdPath> parseSimdPath(const char* name) {
  // Names match simdPathName exactly and are case-sensitive. A null pointer gives no path.
  if (!name) return std::nullopt;
  for (SimdPath p : {SimdPath::scalar, SimdPath::sse2, SimdPath::avx2})
    if (std::strcmp(name, simdPathName(p)) == 0) return p;
  return std::nullopt;
}

}  // namespace mpegaudio
