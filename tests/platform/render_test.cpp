// The back end's Direct3D device against Direct3D 8's fixed-function
// results, read back from the back buffer and compared with values worked
// out by hand.  Runs headless: on Linux the OpenGL device on SDL's offscreen
// driver with Mesa's software rasteriser, on Windows d3d8.dll (under wine on
// a virtual display).
#include <gtest/gtest.h>

#include "tests/common/testenv.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render/d3d8.h"
#include "platform/render/d3dx.h"
#include "platform/window/window.h"
#include "tools/aqrender/devicewindow.h"

using namespace platform;

namespace {

// The back buffer and the device window are both W x H, and every pixel index below is y * W + x
// into the row-major pixels that read() returns.
constexpr int W = 32;
constexpr int H = 32;

// One vertex of the unlit draws: position, packed ARGB diffuse colour and one texture coordinate
// pair, in the order of the FVF D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, which the tests that
// pass the number write as 0x142.
struct V142 {
  float x, y, z;
  DWORD diffuse;
  float u, v;
};
// The lit layout is V142 with a normal between position and colour, in the order of D3DFVF_XYZ |
// D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, written as 0x152 where the number is passed.
struct V152 {
  float x, y, z;
  float nx, ny, nz;
  DWORD diffuse;
  float u, v;
};
// The sizes are passed as vertex strides, so any padding would shift every attribute: 3 floats +
// DWORD + 2 floats = 24 bytes, and 6 floats + DWORD + 2 floats = 36 bytes.
static_assert(sizeof(V142) == 24 && sizeof(V152) == 36, "vertex layouts of the scene");

// Clip-space x, y of a Direct3D screen position with identity transforms.
float ndcX(float x, int width) { return 2.0f * x / width - 1.0f; }
float ndcY(float y, int height) { return 1.0f - 2.0f * y / height; }

// Extracts one 8-bit channel of an ARGB pixel, with shift 24 for alpha, 16 red, 8 green and 0
// blue; for 0x804080C0 and shift 16 it gives 0x40 = 64.
int channel(DWORD p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Each test gets a fresh Direct3D object, window and W x H device from SetUp, so render and stage
// states set in one test never reach another.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a Direct3D object there is no display to render on, and the skip macro handles that
    // case with the reason given.
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "no display to render on");
    // A plain window of the back end's own: the Windows device needs a real
    // Win32 window, whatever the platform's window system is.
    std::string why;
    // why receives the reason text when the window cannot be made, and the assertion below prints
    // it.
    window = handleOf<HWND>(makeDeviceWindow(W, H, &why));
    ASSERT_NE(handleValue(window), 0u) << why;
    // A device that cannot be created stops the test here, so every test body may use dev.
    ASSERT_EQ(createDevice(W, H), D3D_OK);
  }

  // Makes a windowed A8R8G8B8 device with one back buffer and COPY swap on the fixture's window,
  // using mixed vertex processing. On success dev holds the new device, so a caller replacing it
  // releases the old one first, as the size tests do; widths and heights of 0 are passed through
  // as given.
  HRESULT createDevice(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev);
  }

  // Textures go before the device that made them, the device before its window, and the Direct3D
  // object it came from goes last; each pointer is checked because SetUp may have stopped early.
  void TearDown() override {
    releaseTextures();
    if (dev) dev->Release();
    destroyDeviceWindow(handleValue(window));
    if (d3d) d3d->Release();
  }

  // Uses EXPECT rather than ASSERT, so a failed read still returns what it got and the test goes
  // on to report its pixel checks; the size checks tie the buffer to the W x H indexing.
  std::vector<DWORD> read() {
    std::vector<DWORD> pixels;
    UINT w = 0, h = 0;
    EXPECT_EQ(dev->readBackBuffer(&pixels, &w, &h), D3D_OK);
    EXPECT_EQ(w, static_cast<UINT>(W));
    EXPECT_EQ(h, static_cast<UINT>(H));
    return pixels;
  }

  // A texture filled through a system-memory staging texture and UpdateTexture.
  Direct3DTexture8* texture(UINT width, UINT height, D3DFORMAT format, const std::vector<DWORD>& texels) {
    // Default-pool textures cannot be locked (DeviceRulesOfTexturesScenesAndReset checks this), so
    // texels are written into a system-memory twin of the same size and format and copied across.
    // The fixture owns the result through textures, so callers must not release it; nullptr comes
    // back when either creation fails.
    Direct3DTexture8* staging = nullptr;
    Direct3DTexture8* tex = nullptr;
    EXPECT_EQ(dev->CreateTexture(width, height, 1, 0, format, D3DPOOL_SYSTEMMEM, &staging), D3D_OK);
    EXPECT_EQ(dev->CreateTexture(width, height, 1, 0, format, D3DPOOL_DEFAULT, &tex), D3D_OK);
    if (!staging || !tex) return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Each texel is copied as the first bpp bytes of its DWORD, which on a little-endian host are
    // its low bytes, so 0x8C3F fills a 2-byte A4R4G4B4 texel. Rows step by locked.Pitch, not width
    // * bpp, because a locked row may be longer than its texels; the 3 x 2 test has 6 bytes of
    // texels per row.
    UINT bpp = bytesPerTexel(format);
    for (UINT y = 0; y < height; ++y)
      for (UINT x = 0; x < width; ++x) {
        DWORD t = texels[y * width + x];
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bpp, &t, bpp);
      }
    EXPECT_EQ(staging->UnlockRect(0), D3D_OK);
    EXPECT_EQ(dev->UpdateTexture(staging, tex), D3D_OK);
    // The staging copy is no longer needed once UpdateTexture has copied it into the default-pool
    // texture.
    staging->Release();
    textures.push_back(tex);
    return tex;
  }

  // A quad from screen (x0, y0) to (x1, y1), clockwise on screen, with
  // identity transforms.
  void quad(float x0, float y0, float x1, float y1, DWORD colour, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1) {
    // Corners run top-left, top-right, bottom-right, bottom-left at depth 0.5, and indices 0-1-2
    // and 0-2-3 keep both triangles clockwise on screen. For fullQuad the corners are -0.5 and
    // 31.5, clip x from -1.03125 to 0.96875, so pixel centre 0 sits at u = 0.5 / 32, the middle of
    // texel 0.
    V142 v[4] = {{ndcX(x0, W), ndcY(y0, H), 0.5f, colour, u0, v0},
                 {ndcX(x1, W), ndcY(y0, H), 0.5f, colour, u1, v0},
                 {ndcX(x1, W), ndcY(y1, H), 0.5f, colour, u1, v1},
                 {ndcX(x0, W), ndcY(y1, H), 0.5f, colour, u0, v1}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, v, sizeof(V142)), D3D_OK);
  }

  // The whole viewport, with the half-pixel offset that puts texel centres
  // on pixel centres.
  void fullQuad(DWORD colour) { quad(-0.5f, -0.5f, W - 0.5f, H - 0.5f, colour); }

  // With lighting off, the vertex diffuse colour goes straight to stage 0 (the device starts with
  // lighting on, as the reset test checks). With no culling, either winding draws.
  void unlit() {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  // Only the colour target is cleared: the depth 1.0 and stencil 0 arguments are given, but only
  // D3DCLEAR_TARGET is requested.
  void clear(D3DCOLOR colour) { ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK); }

  Direct3D8* d3d = nullptr;
  Direct3DDevice8* dev = nullptr;
  HWND window{};
  // Every texture made by texture(), released together by releaseTextures or TearDown.
  std::vector<Direct3DTexture8*> textures;

  // Tests that bind a texture unbind it with SetTexture(0, nullptr) before calling this.
  void releaseTextures() {
    for (auto* t : textures) t->Release();
    textures.clear();
  }
};

// Each channel may be off by 1 because the hand-worked values are rounded while the device may
// truncate: 64.25 can come out as 64 and 167.91 as 167.
void expectPixel(DWORD actual, int a, int r, int g, int b, const std::string& what) {
  EXPECT_NEAR(channel(actual, 24), a, 1) << what << " alpha of " << std::hex << actual;
  EXPECT_NEAR(channel(actual, 16), r, 1) << what << " red of " << std::hex << actual;
  EXPECT_NEAR(channel(actual, 8), g, 1) << what << " green of " << std::hex << actual;
  EXPECT_NEAR(channel(actual, 0), b, 1) << what << " blue of " << std::hex << actual;
}

}  // namespace

// Texel 0x804080C0 (A 128, R 64, G 128, B 192) and vertex diffuse 0x60FF8020
// (A 96, R 255, G 128, B 32) through the stage operations the scene uses.
TEST_F(RenderTest, TextureStageOperationsMatchHandWorkedValues) {
  // One stage-0 setup, with the ARGB result expected from texel 0x804080C0 under diffuse
  // 0x60FF8020.
  struct Case {
    const char* name;
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    int a, r, g, b;
  };
  const Case cases[] = {
      // SELECTARG1 of the texture: the texel as it is.
      {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_CURRENT, 128, 64, 128, 192},
      // CURRENT: stage 0's current is the diffuse colour.
      {"select current", D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT,
       D3DTA_TEXTURE, 96, 255, 128, 32},
      // MODULATE: 64*255/255 = 64, 128*128/255 = 64.25, 192*32/255 = 24.09;
      // alpha 128*96/255 = 48.19.
      {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, 48, 64,
       64, 24},
      // MODULATE with the complemented current: 64*0/255, 128*127/255 = 63.75,
      // 192*223/255 = 167.91; alpha 128*159/255 = 79.81.
      {"modulate complement", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT | D3DTA_COMPLEMENT, D3DTOP_MODULATE,
       D3DTA_TEXTURE, D3DTA_CURRENT | D3DTA_COMPLEMENT, 80, 0, 64, 168},
      // SELECTARG1 of the complemented texture: 255 - x.
      {"select complement texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT,
       D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT, 127, 191, 127, 63},
      // DIFFUSE as an argument is the iterated colour itself.
      {"select diffuse", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
       D3DTA_TEXTURE, 96, 255, 128, 32},
      // The lower picture pass: colour modulated, alpha from the picture only.
      {"lower picture pass", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_CURRENT, 128, 64, 64, 24},
      // A disabled stage 0 ends the cascade at once: the diffuse colour, its
      // alpha operation ignored.
      {"disabled", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, 96,
       255, 128, 32},
  };
  // The 2 x 2 texture is uniform, so the sampled texel is the same wherever the quad lands and
  // whatever the filter.
  Direct3DTexture8* tex = texture(2, 2, D3DFMT_A8R8G8B8, std::vector<DWORD>(4, 0x804080C0));
  ASSERT_NE(tex, nullptr);
  // Each case clears to transparent black first, so a case that draws nothing cannot pass on the
  // previous case's pixels.
  for (const Case& c : cases) {
    unlit();
    clear(0x00000000);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
    // With stage 1 disabled, stage 0's result is the final colour.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    fullQuad(0x60FF8020);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<DWORD> px = read();
    // Checks pixel (7, 5) and the bottom-right corner (31, 31); the corner is covered only because
    // fullQuad reaches to 31.5.
    expectPixel(px[5 * W + 7], c.a, c.r, c.g, c.b, c.name);
    expectPixel(px[(H - 1) * W + (W - 1)], c.a, c.r, c.g, c.b, c.name);
  }
  dev->SetTexture(0, nullptr);
  releaseTextures();
}

// The device advertises exactly DISABLE, SELECTARG1 and MODULATE, and only ALWAYS for alpha
// comparison. Its setters refuse the operations outside that set.
TEST_F(RenderTest, TheDeviceRefusesTheOperationsItDoesNotDraw) {
  D3DCAPS8 caps;
  ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.TextureOpCaps, D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE);
  EXPECT_EQ(caps.AlphaCmpCaps, D3DPCMPCAPS_ALWAYS);
  for (D3DTEXTURESTAGESTATETYPE type : {D3DTSS_COLOROP, D3DTSS_ALPHAOP}) {
    // Each accepted op is set in turn, so stage 1 leaves this loop holding MODULATE, the value
    // checked after every refusal below.
    for (DWORD op : {DWORD{D3DTOP_DISABLE}, DWORD{D3DTOP_SELECTARG1}, DWORD{D3DTOP_MODULATE}})
      EXPECT_EQ(dev->SetTextureStageState(1, type, op), D3D_OK) << type << " " << op;
    // Refused, the stage keeps what it had.
    for (DWORD op :
         {DWORD{D3DTOP_SELECTARG2}, DWORD{D3DTOP_ADD}, DWORD{D3DTOP_BLENDCURRENTALPHA}, DWORD{0}, DWORD{17}}) {
      // SELECTARG2, ADD and BLENDCURRENTALPHA are operations outside the advertised caps, and the
      // values 0 and 17 are refused along with them.
      EXPECT_EQ(dev->SetTextureStageState(1, type, op), D3DERR_INVALIDCALL) << type << " " << op;
      DWORD value = 0;
      ASSERT_EQ(dev->GetTextureStageState(1, type, &value), D3D_OK);
      EXPECT_EQ(value, DWORD{D3DTOP_MODULATE});
    }
  }
  // Turning alpha testing on is refused, while turning it off succeeds.
  EXPECT_EQ(dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE), D3D_OK);
}

TEST_F(RenderTest, StageOneModulatesTheFirstStagesResult) {
  // Stage 0 selects the texture (R 64), stage 1 modulates CURRENT with the
  // diffuse colour (R 255, G 128, B 32): 64, 128*128/255 = 64.25, 192*32/255.
  Direct3DTexture8* tex = texture(1, 1, D3DFMT_A8R8G8B8, {0x804080C0});
  unlit();
  clear(0);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Stage 1's alpha selects the diffuse 96, so the texel's alpha of 128 never reaches the pixel.
  dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  dev->BeginScene();
  fullQuad(0x60FF8020);
  dev->EndScene();
  // Pixel (3, 3); the 1 x 1 texture covers the whole quad.
  expectPixel(read()[3 * W + 3], 96, 64, 64, 24, "two stages");
  dev->SetTexture(0, nullptr);
  releaseTextures();
}

TEST_F(RenderTest, StageWithoutTextureSamplesOpaqueWhite) {
  unlit();
  clear(0);
  dev->SetTexture(0, nullptr);
  // Texture x diffuse and texture alpha alone: white leaves the diffuse
  // colour, and the alpha is white's 255.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // The arguments stay at their defaults, TEXTURE and CURRENT, so both operations read the unbound
  // texture.
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->BeginScene();
  fullQuad(0x40336699);
  dev->EndScene();
  // Pixel (20, 10): the diffuse alpha 0x40 is replaced by the 255 of the white that an unbound
  // stage samples.
  expectPixel(read()[10 * W + 20], 255, 0x33, 0x66, 0x99, "no texture");
}

TEST_F(RenderTest, A4R4G4B4TexelsKeepTheirFourBitValues) {
  // 0x8C3F: A 8, R C, G 3, B F; each 4-bit value n reads as n * 17.
  Direct3DTexture8* tex = texture(2, 1, D3DFMT_A4R4G4B4, {0x8C3F, 0x1E70});
  // The 2 x 1 texture spreads over 32 pixels, putting texel 0 on x 0 to 15 and texel 1 on x 16 to
  // 31. With the default point filtering, pixel 3 shows 0x8C3F as 0x88CC33FF and pixel 20 shows
  // 0x1E70 as 0x11EE7700.
  unlit();
  clear(0);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->BeginScene();
  fullQuad(0xFFFFFFFF);
  dev->EndScene();
  std::vector<DWORD> px = read();
  EXPECT_EQ(px[4 * W + 3], 0x88CC33FFu);
  EXPECT_EQ(px[4 * W + 20], 0x11EE7700u);
  dev->SetTexture(0, nullptr);
  releaseTextures();
}

TEST_F(RenderTest, ViewportQuadWithHalfPixelOffsetMapsEachTexelToItsPixel) {
  // A W x H texture of distinct texels over the whole viewport, shifted half
  // a pixel up and left as the scene does: with linear filtering every pixel
  // must show exactly its own texel (no blur, no shift).
  std::vector<DWORD> texels(W * H);
  // Red is x * 8, green y * 8 and blue (x + y) * 3, at most 248, 248 and 186, so no channel leaves
  // its byte and every texel differs; texel (5, 9) is 0xFF28482A.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) texels[y * W + x] = 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | ((x + y) * 3);
  Direct3DTexture8* tex = texture(W, H, D3DFMT_A8R8G8B8, texels);
  unlit();
  clear(0);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // Clamping stops linear filtering at the edge pixels from mixing in texels from the opposite
  // edge.
  dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  dev->BeginScene();
  fullQuad(0xFFFFFFFF);
  dev->EndScene();
  std::vector<DWORD> px = read();
  // Counting every mismatch gives one failure message with two sample pixels instead of up to 1024
  // separate failures.
  int wrong = 0;
  for (int i = 0; i < W * H; ++i)
    if (px[i] != texels[i]) ++wrong;
  EXPECT_EQ(wrong, 0) << "pixel (0,0) " << std::hex << px[0] << " texel " << texels[0] << "; pixel (5,9) "
                      << px[9 * W + 5] << " texel " << texels[9 * W + 5];
  dev->SetTexture(0, nullptr);
  releaseTextures();
}

TEST_F(RenderTest, PixelCentresAreIntegerScreenCoordinates) {
  // A quad from 4 to 8 covers the pixel centres 4, 5, 6 and 7 (top-left
  // rule), and a quad from 10.5 to 12.5 covers 11 and 12: Direct3D's
  // pixel (i, j) is covered when the point (i, j) is inside.
  unlit();
  // The background is opaque black, and the white diffuse colour marks the covered pixels.
  clear(0xFF000000);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  dev->BeginScene();
  // Edges at 4 and 8: centres 4 to 7 lie inside, and centre 8, on the right and bottom edges, is
  // left out.
  quad(4, 4, 8, 8, 0xFFFFFFFF);
  quad(10.5f, 10.5f, 12.5f, 12.5f, 0xFFFFFFFF);
  dev->EndScene();
  std::vector<DWORD> px = read();
  // Diagonal pixels 2 to 14 take in the uncovered gaps before, between and after the quads,
  // including centre 10, which lies just outside the 10.5 edge.
  for (int i = 2; i < 15; ++i) {
    bool first = i >= 4 && i < 8, second = i >= 11 && i < 13;
    EXPECT_EQ(px[i * W + i], (first || second) ? 0xFFFFFFFFu : 0xFF000000u) << "diagonal pixel " << i;
  }
  // And the rows run downwards: y = 4 is the fifth row from the top.
  EXPECT_EQ(px[4 * W + 5], 0xFFFFFFFFu);
  // Row 27 mirrors row 4 vertically and must stay black, so screen y is not flipped.
  EXPECT_EQ(px[(H - 1 - 4) * W + 5], 0xFF000000u);
}

TEST_F(RenderTest, CullingRemovesTrianglesByTheirOrderOnScreen) {
  // Left triangle clockwise on screen (top-left, top-right, bottom-left),
  // right triangle counter-clockwise.
  auto draw = [&](DWORD cull) {
    clear(0xFF000000);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, cull);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    V142 v[6] = {{ndcX(0, W), ndcY(0, H), 0.5f, 0xFFFF0000, 0, 0},   {ndcX(14, W), ndcY(0, H), 0.5f, 0xFFFF0000, 0, 0},
                 {ndcX(0, W), ndcY(14, H), 0.5f, 0xFFFF0000, 0, 0},  {ndcX(18, W), ndcY(0, H), 0.5f, 0xFF00FF00, 0, 0},
                 {ndcX(18, W), ndcY(14, H), 0.5f, 0xFF00FF00, 0, 0}, {ndcX(32, W), ndcY(0, H), 0.5f, 0xFF00FF00, 0, 0}};
    const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
    // 0x142 is the same FVF that quad() builds from named flags, matching V142.
    dev->SetVertexShader(0x142);
    dev->BeginScene();
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, 2, idx, D3DFMT_INDEX16, v, sizeof(V142)), D3D_OK);
    dev->EndScene();
    std::vector<DWORD> px = read();
    return std::pair<DWORD, DWORD>(px[2 * W + 3], px[2 * W + 24]);
  };
  auto cw = draw(D3DCULL_CW);
  EXPECT_EQ(cw.first, 0xFF000000u) << "clockwise triangle culled";
  EXPECT_EQ(cw.second, 0xFF00FF00u) << "counter-clockwise triangle kept";
  // CCW removes the right triangle instead, and NONE keeps both.
  auto ccw = draw(D3DCULL_CCW);
  EXPECT_EQ(ccw.first, 0xFFFF0000u);
  EXPECT_EQ(ccw.second, 0xFF000000u);
  auto none = draw(D3DCULL_NONE);
  EXPECT_EQ(none.first, 0xFFFF0000u);
  EXPECT_EQ(none.second, 0xFF00FF00u);
}

TEST_F(RenderTest, BlendFactorsCombineSourceAndDestination) {
  struct Case {
    DWORD src, dst;
    D3DCOLOR background, colour;
    int r, g, b;
  };
  const Case cases[] = {
      // SRCALPHA / INVSRCALPHA with alpha 0x40 (0.251): red 255 over blue 255:
      // 255 * 0.251 = 64, blue 255 * 0.749 = 191.
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF0000FF, 0x40FF0000, 64, 0, 191},
      // ONE / ONE adds and saturates: (100+200, 50+60, 10+20) -> (255, 110, 30).
      {D3DBLEND_ONE, D3DBLEND_ONE, 0xFFC83C14, 0x1064320A, 255, 110, 30},
      // ONE / ZERO replaces.
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0xFF0000FF, 0x40FF0000, 255, 0, 0},
  };
  // Blending stays enabled after the loop, which is harmless because the next test starts on a
  // fresh device.
  for (const Case& c : cases) {
    unlit();
    clear(c.background);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, c.src);
    dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
    dev->BeginScene();
    fullQuad(c.colour);
    dev->EndScene();
    // Pixel (16, 16) is well inside the full quad; alpha is not compared.
    DWORD p = read()[16 * W + 16];
    EXPECT_NEAR(channel(p, 16), c.r, 1) << std::hex << p;
    EXPECT_NEAR(channel(p, 8), c.g, 1) << std::hex << p;
    EXPECT_NEAR(channel(p, 0), c.b, 1) << std::hex << p;
  }
}

TEST_F(RenderTest, SpecularPeaksWhereTheHalfVectorMeetsTheNormal) {
  // A lit grid of black diffuse in the plane z = -2, facing the camera, one
  // vertex on every pixel centre, under a light shining straight down the
  // view (L = (0, 0, 1)).  With the projection below, pixel (i, j) lies at
  // x = 2 (2i/W - 1), y = 2 (1 - 2j/H).  Local viewer: V = normalize(-P),
  // H = normalize(L + V), specular = (N.H)^power with N = (0, 0, 1).
  for (float power : {10.0f, 1000.0f}) {
    clear(0xFF000000);
    D3DXMATRIX identityMatrix, projection;
    D3DXMatrixIdentity(&identityMatrix);
    // With near plane 1 and an off-centre frustum of -1 to 1, a point at z = -2 lands at half its
    // x and y in clip space. So x = 2 (2i/W - 1) puts vertex i on pixel centre i, and i = 16 gives
    // x = 0, the centre.
    D3DXMatrixPerspectiveOffCenterRH(&projection, -1, 1, -1, 1, 1, 10);
    dev->SetTransform(D3DTS_WORLD, &identityMatrix);
    dev->SetTransform(D3DTS_VIEW, &identityMatrix);
    dev->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT8 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Specular = {1, 1, 1, 1};
    // The light travels along -z, so the vector towards the light is L = (0, 0, 1).
    light.Direction = D3DVECTOR(0, 0, -1);
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    D3DMATERIAL8 material;
    // Black diffuse material and black vertex colour make stage 0's result black, so the pixel
    // shows only the specular term that is added after the stages.
    material.Diffuse = {0, 0, 0, 1};
    material.Specular = {1, 1, 1, 1};
    material.Power = power;
    dev->SetMaterial(&material);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // This FVF is 0x152, matching V152.
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);

    std::vector<V152> vertices;
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) {
        float x = 2.0f * (2.0f * i / W - 1.0f), y = 2.0f * (1.0f - 2.0f * j / H);
        // 32 x 32 = 1024 vertices, so every index fits the 16-bit index format.
        vertices.push_back(V152{x, y, -2.0f, 0, 0, 1, 0xFF000000, 0, 0});
      }
    std::vector<uint16_t> indices;
    // Each grid cell gets two triangles, k, k+W+1, k+1 and k, k+W, k+W+1; 31 x 31 cells give 1922
    // triangles, and with culling off their winding does not matter.
    for (int j = 0; j + 1 < H; ++j)
      for (int i = 0; i + 1 < W; ++i) {
        uint16_t k = static_cast<uint16_t>(j * W + i);
        for (uint16_t t : {k, static_cast<uint16_t>(k + W + 1), static_cast<uint16_t>(k + 1), k,
                           static_cast<uint16_t>(k + W), static_cast<uint16_t>(k + W + 1)})
          indices.push_back(t);
      }
    dev->BeginScene();
    ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                          static_cast<UINT>(indices.size() / 3), indices.data(), D3DFMT_INDEX16,
                                          vertices.data(), sizeof(V152)),
              D3D_OK);
    dev->EndScene();
    std::vector<DWORD> px = read();

    // Worked case for pixel (17, 16): x = 0.125, so V is about (-0.0624, 0, 0.998) and N.H is
    // about 0.99951. With power 10 that gives about 254, and with power 1000 about 157, while the
    // centre gives 255 for both.
    auto expected = [&](int i, int j) {
      double x = 2.0 * (2.0 * i / W - 1.0), y = 2.0 * (1.0 - 2.0 * j / H), z = -2.0;
      double len = std::sqrt(x * x + y * y + z * z);
      double vx = -x / len, vy = -y / len, vz = -z / len;
      double hx = vx, hy = vy, hz = vz + 1.0;
      double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
      return 255.0 * std::pow(hz / hl, power);
    };
    // The brightest pixel is the centre, where V = L.
    int best = 0;
    for (int k = 0; k < W * H; ++k)
      if (channel(px[k], 16) > channel(px[best], 16)) best = k;
    // The strict > keeps the first pixel of the largest red value. Even at power 10 the centre's
    // 255 beats its neighbours' 254.
    EXPECT_EQ(best % W, W / 2) << "power " << power;
    EXPECT_EQ(best / W, H / 2) << "power " << power;
    // The samples run from the peak outwards along the row and column and out to the corner
    // region, where power 1000 drives the value to 0.
    for (auto [i, j] : {std::pair{16, 16}, {17, 16}, {18, 16}, {20, 16}, {16, 21}, {24, 24}, {2, 30}}) {
      DWORD p = px[j * W + i];
      double e = expected(i, j);
      EXPECT_NEAR(channel(p, 16), e, 1.5) << "power " << power << " at " << i << "," << j;
      EXPECT_NEAR(channel(p, 8), e, 1.5) << "power " << power << " at " << i << "," << j;
      EXPECT_NEAR(channel(p, 0), e, 1.5) << "power " << power << " at " << i << "," << j;
    }
  }
}

TEST_F(RenderTest, DiffuseLightingFollowsTheNormalAndTheMaterialSource) {
  // White vertex colour as diffuse material (COLOR1), light diffuse
  // (0.5, 0.25, 1) from 60 degrees off the normal: N.L = 0.5, so
  // 255 * (0.25, 0.125, 0.5) = (64, 32, 128), alpha the vertex's 0x80.
  clear(0xFF000000);
  // Identity transforms put the quad straight into clip space, where corners at ±1.2 cover the
  // whole viewport.
  D3DXMATRIX identityMatrix;
  D3DXMatrixIdentity(&identityMatrix);
  dev->SetTransform(D3DTS_WORLD, &identityMatrix);
  dev->SetTransform(D3DTS_VIEW, &identityMatrix);
  dev->SetTransform(D3DTS_PROJECTION, &identityMatrix);
  D3DLIGHT8 light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  // The vector towards the light is (0, sqrt 3 / 2, 0.5), so with N = (0, 0, 1) N.L = 0.5, the
  // cosine of 60 degrees.
  light.Direction = D3DVECTOR(0, -std::sqrt(3.0f) / 2, -0.5f);
  dev->SetLight(0, &light);
  dev->LightEnable(0, TRUE);
  dev->SetRenderState(D3DRS_LIGHTING, TRUE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  V152 v[4] = {{-1.2f, 1.2f, 0.5f, 0, 0, 1, 0x80FFFFFF, 0, 0},
               {1.2f, 1.2f, 0.5f, 0, 0, 1, 0x80FFFFFF, 0, 0},
               {1.2f, -1.2f, 0.5f, 0, 0, 1, 0x80FFFFFF, 0, 0},
               {-1.2f, -1.2f, 0.5f, 0, 0, 1, 0x80FFFFFF, 0, 0}};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  // 0x152 matches the V152 layout.
  dev->SetVertexShader(0x152);
  dev->BeginScene();
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, v, sizeof(V152)), D3D_OK);
  dev->EndScene();
  // Pixel (9, 12), inside the quad.
  expectPixel(read()[12 * W + 9], 0x80, 64, 32, 128, "diffuse lighting");
}

TEST_F(RenderTest, FrameFormatWithoutTextureCoordinatesDraws) {
  // The black edge frame: FVF 0x42, texture-by-current modulation with no
  // texture bound.
  unlit();
  clear(0xFFFFFFFF);
  // A layout without texture coordinates: 3 floats and a DWORD, the 16-byte stride passed below.
  struct V42 {
    float x, y, z;
    DWORD diffuse;
  } v[3] = {{ndcX(0, W), ndcY(0, H), 0.5f, 0xFF000000},
            {ndcX(32, W), ndcY(0, H), 0.5f, 0xFF000000},
            {ndcX(0, W), ndcY(32, H), 0.5f, 0xFF000000}};
  const uint16_t idx[3] = {0, 1, 2};
  // 0x42 is D3DFVF_XYZ | D3DFVF_DIFFUSE. Stage 0 keeps its default MODULATE of TEXTURE and
  // CURRENT, and the unbound texture samples white.
  dev->SetVertexShader(0x42);
  dev->BeginScene();
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, v, 16), D3D_OK);
  dev->EndScene();
  std::vector<DWORD> px = read();
  // The triangle covers the top-left half where x + y < 32, so pixel (1, 1) is black and (30, 30)
  // keeps the white clear colour.
  EXPECT_EQ(px[1 * W + 1], 0xFF000000u);
  EXPECT_EQ(px[30 * W + 30], 0xFFFFFFFFu);
}

// Checks the device's rules for resources, Reset and scene pairing, in that order. Reset is tried
// with a default-pool texture alive and then again after both textures are released.
TEST_F(RenderTest, DeviceRulesOfTexturesScenesAndReset) {
  Direct3DTexture8* def = nullptr;
  Direct3DTexture8* sys = nullptr;
  ASSERT_EQ(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def), D3D_OK);
  ASSERT_EQ(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &sys), D3D_OK);
  D3DLOCKED_RECT locked;
  EXPECT_EQ(def->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "default-pool textures are not lockable";
  EXPECT_EQ(dev->UpdateTexture(sys, def), D3DERR_INVALIDCALL) << "formats differ";
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 8;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  pp.hDeviceWindow = window;
  EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL) << "a default-pool texture still lives";
  def->Release();
  sys->Release();
  // Once the default-pool texture is gone, Reset succeeds and the back buffer takes the new 16 x 8
  // size.
  EXPECT_EQ(dev->Reset(&pp), D3D_OK);
  std::vector<DWORD> pixels;
  UINT w = 0, h = 0;
  EXPECT_EQ(dev->readBackBuffer(&pixels, &w, &h), D3D_OK);
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 8u);
  DWORD lighting = 0;
  dev->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, static_cast<DWORD>(TRUE)) << "Reset returns states to their defaults";
  // EndScene without a scene is refused, and a second BeginScene inside an open scene is refused
  // too.
  EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  // After a successful Reset, the device is still usable and presents.
  EXPECT_EQ(dev->Present(nullptr, nullptr, {}, nullptr), D3D_OK);
}

// The adapter reports an X8R8G8B8 desktop mode that also appears in its mode list, and a stable,
// non-empty identity. It accepts only the HAL device type and advertises hardware transform and
// lighting, windowed rendering and vertex shaders of at least 1.1.
TEST_F(RenderTest, HeadlessAdapterListsItsDesktopMode) {
  ASSERT_GE(d3d->GetAdapterCount(), 1u);
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_GT(desktop.Width, 0u);
  EXPECT_GT(desktop.Height, 0u);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
  bool found = false;
  for (UINT i = 0; i < d3d->GetAdapterModeCount(0); ++i) {
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
    if (m.Width == desktop.Width && m.Height == desktop.Height && m.Format == desktop.Format) found = true;
  }
  EXPECT_TRUE(found);
  D3DADAPTER_IDENTIFIER8 a, b;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &a), D3D_OK);
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &b), D3D_OK);
  EXPECT_STRNE(a.Description, "");
  // Two queries must return the same identifier, and it must not be the all-zero GUID.
  EXPECT_EQ(a.DeviceIdentifier, b.DeviceIdentifier);
  EXPECT_NE(a.DeviceIdentifier, GUID{});
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, desktop.Format, desktop.Format, FALSE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, desktop.Format, D3DFMT_A8R8G8B8, TRUE), D3D_OK);
  // Only the HAL type is offered, and the software device type is reported unavailable.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_SW, desktop.Format, desktop.Format, FALSE), D3DERR_NOTAVAILABLE);
  D3DCAPS8 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
  EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
  EXPECT_NE(handleValue(d3d->GetAdapterMonitor(0)), 0u);
}

TEST_F(RenderTest, WindowedDeviceOfSizeZeroTakesTheClientSize) {
  // The SetUp device is dropped so that createDevice can make a replacement with a 0 x 0 back
  // buffer.
  dev->Release();
  dev = nullptr;
  ASSERT_EQ(createDevice(0, 0), D3D_OK);
  std::vector<DWORD> pixels;
  UINT w = 0, h = 0;
  ASSERT_EQ(dev->readBackBuffer(&pixels, &w, &h), D3D_OK);
  // The test expects the back buffer to take the W x H size passed to makeDeviceWindow.
  EXPECT_EQ(w, static_cast<UINT>(W));
  EXPECT_EQ(h, static_cast<UINT>(H));
}

TEST_F(RenderTest, FullScreenDeviceTakesTheModeAndRendersAtItsSize) {
  dev->Release();
  dev = nullptr;
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = desktop.Width;
  pp.BackBufferHeight = desktop.Height;
  pp.BackBufferFormat = desktop.Format;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = FALSE;
  pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  // A format the adapter does not list is refused before anything changes.
  D3DPRESENT_PARAMETERS bad = pp;
  // A4R4G4B4 is not the desktop format the adapter lists.
  bad.BackBufferFormat = D3DFMT_A4R4G4B4;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &bad, &dev),
            D3DERR_INVALIDCALL);
  // A refused creation leaves dev untouched at nullptr, so TearDown's null check still holds.
  EXPECT_EQ(dev, nullptr);
  // Flags of 0 name no vertex-processing kind and are refused.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, &dev), D3DERR_INVALIDCALL)
      << "one kind of vertex processing must be named";
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
  std::vector<DWORD> pixels;
  UINT w = 0, h = 0;
  ASSERT_EQ(dev->readBackBuffer(&pixels, &w, &h), D3D_OK);
  EXPECT_EQ(w, desktop.Width);
  EXPECT_EQ(h, desktop.Height);
  // The bottom-right pixel of the desktop-sized buffer. The X8R8G8B8 buffer reads back alpha 255
  // although the clear colour's alpha is already FF.
  EXPECT_EQ(pixels[(h - 1) * w + (w - 1)], 0xFF204060u) << "an X8R8G8B8 back buffer reads alpha 255";
  EXPECT_EQ(dev->Present(nullptr, nullptr, {}, nullptr), D3D_OK);
}

TEST_F(RenderTest, FlatShadingTakesTheFirstVertexColour) {
  unlit();
  clear(0xFF000000);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // The vertices have three different colours, and the first vertex's colour is the one flat
  // shading must give.
  V142 v[3] = {{ndcX(0, W), ndcY(0, H), 0.5f, 0xFF102030, 0, 0},
               {ndcX(32, W), ndcY(0, H), 0.5f, 0xFFFFFFFF, 0, 0},
               {ndcX(0, W), ndcY(32, H), 0.5f, 0xFF808080, 0, 0}};
  const uint16_t idx[3] = {0, 1, 2};
  dev->SetVertexShader(0x142);
  // Both modes draw the same triangle over the same pixels without a clear between them, so the
  // Gouraud draw fully replaces the flat one.
  for (DWORD mode : {D3DSHADE_FLAT, D3DSHADE_GOURAUD}) {
    dev->SetRenderState(D3DRS_SHADEMODE, mode);
    dev->BeginScene();
    ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, v, sizeof(V142)), D3D_OK);
    dev->EndScene();
    // Pixel (10, 10) lies inside, since 10 + 10 < 32, and away from the first vertex, so Gouraud
    // shading blends colours there while flat shading gives 0xFF102030.
    DWORD p = read()[10 * W + 10];
    if (mode == D3DSHADE_FLAT)
      EXPECT_EQ(p, 0xFF102030u);
    else
      EXPECT_NE(p, 0xFF102030u);
  }
}

TEST_F(RenderTest, OddSizedSixteenBitTexturesKeepTheirRows) {
  // 3 x 2 texels of 6 bytes a row: each lands on its own part of the
  // viewport, rows top to bottom.
  const std::vector<DWORD> texels = {0xF100, 0xF020, 0xF003, 0xF400, 0xF050, 0xF006};
  Direct3DTexture8* tex = texture(3, 2, D3DFMT_A4R4G4B4, texels);
  unlit();
  clear(0);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->BeginScene();
  fullQuad(0xFFFFFFFF);
  dev->EndScene();
  std::vector<DWORD> px = read();
  // Each 4-bit value n reads as n * 17, so 0xF100 becomes alpha 0xFF and red 0x11, which is
  // 0xFF110000.
  const DWORD expected[6] = {0xFF110000, 0xFF002200, 0xFF000033, 0xFF440000, 0xFF005500, 0xFF000066};
  // Each texel spans 32 / 3, about 10.7 pixels across and 16 down, and with default point
  // filtering x 5, 16, 26 and y 8, 24 fall inside a different one each.
  const int xs[3] = {5, 16, 26}, ys[2] = {8, 24};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(px[ys[r] * W + xs[c]], expected[r * 3 + c]) << "texel " << c << "," << r;
}

TEST_F(RenderTest, ClampAddressingHoldsTheEdgeTexelsWhereWrapRepeats) {
  // Red and blue texels under u from -1 to 2.  At pixel 8, u = -1 + 3 *
  // 8.5 / 32 = -0.20: clamped that is the red texel, wrapped (0.80) the blue.
  Direct3DTexture8* tex = texture(2, 1, D3DFMT_A8R8G8B8, {0xFFFF0000, 0xFF0000FF});
  // Both addressing modes run over the same quad and texture, with u stretched from -1 to 2.
  for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
    unlit();
    clear(0);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
    dev->BeginScene();
    quad(-0.5f, -0.5f, W - 0.5f, H - 0.5f, 0xFFFFFFFF, -1.0f, 0.0f, 2.0f, 1.0f);
    dev->EndScene();
    std::vector<DWORD> px = read();
    // The mask drops alpha so that only the sampled colour is compared.
    EXPECT_EQ(px[4 * W + 8] & 0xFFFFFF, address == D3DTADDRESS_CLAMP ? 0xFF0000u : 0x0000FFu);
    // At pixel 30, u = -1 + 3 * 30.5 / 32, about 1.86. Clamped that is the right edge and wrapped
    // it is 0.86, both in the blue texel.
    EXPECT_EQ(px[4 * W + 30] & 0xFFFFFF, 0x0000FFu);
  }
}
