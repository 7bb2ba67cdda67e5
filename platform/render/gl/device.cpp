// The HAL device of Direct3D 8 on OpenGL: an OpenGL context on the device
// window; it renders into a frame buffer object the size of the back
// buffer, which Present copies to the window.  The frame buffer object holds
// the picture in Direct3D's row order (row 0 is the top), which is also what
// readBackBuffer returns.  It keeps the states, lights and transforms and
// sets them on OpenGL for each draw: blending, culling (CW / CCW as seen on
// screen), depth test when a depth buffer was asked for, filters and
// addressing per stage; the shaders (shader.h) do the rest.
#include "platform/render/gl/device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/render/gl/formats.h"
#include "platform/render/gl/shader.h"
#include "platform/render/gl/texture.h"

namespace platform::gl {

namespace {

// Budget that GetAvailableTextureMem counts against: 512 MiB of texture bytes outside the
// system-memory pool. CreateTexture refuses a non-system-memory texture that would go beyond what
// is left.
constexpr UINT kTextureBudget = 512u * 1024u * 1024u;

// Maps a Direct3D blend factor to OpenGL's; `source` says which side of glBlendFunc the result is
// for. The BOTH* factors serve both sides at once: BOTHSRCALPHA gives the source SRC_ALPHA and the
// destination ONE_MINUS_SRC_ALPHA, and BOTHINVSRCALPHA swaps the two. Any value not listed falls
// back to ONE for the source and ZERO for the destination, the pair that leaves the incoming
// colour unblended.
GLenum blendFactor(DWORD b, bool source) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BOTHSRCALPHA: return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_BOTHINVSRCALPHA: return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    default: return source ? GL_ONE : GL_ZERO;
  }
}

// Depth comparison map; any value not listed, ALWAYS included, gives GL_ALWAYS.
GLenum compareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// BORDER samples the stage's border colour, which setSampler loads from BORDERCOLOR. MIRRORONCE is
// drawn as plain mirrored repeat. WRAP and any unknown value repeat.
GLenum addressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

// Any type not listed, TRIANGLELIST included, draws separate triangles.
GLenum primitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Splits a packed 0xAARRGGBB colour into red, green, blue and alpha floats in 0..1. For example,
// 0x80FF0000 gives {1, 0, 0, 128/255 ≈ 0.502}.
void colourOf(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Row-vector matrix product a * b.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  // Row i of a times column j of b. With row vectors (v * a * b), a applies first, so
  // multiply(world_, view_) takes a point through the world transform and then the view transform.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// The start value of the three kept transforms after resetStates, and what GetTransform reports
// for the transforms the device does not keep.
D3DMATRIX identity() {
  D3DMATRIX m;
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Gives its device object's reference back when it goes.
struct Releaser {
  template <class T>
  void operator()(T* object) const {
    if (object) object->Release();
  }
};
// Owns one reference. release() hands that reference on without dropping it, as CreateTexture does
// once every check has passed.
template <class T>
using ReleasingPtr = std::unique_ptr<T, Releaser>;

// The device behind createDevice. Textures reach back through TextureHost (makeCurrent, forget).
// State set through the API is only stored; prepare turns it into OpenGL state at each draw.
class GLDevice : public Direct3DDevice8, public TextureHost {
 public:
  // `behaviour` is not used. The window's ID is kept so that windowAlive can tell when the window
  // has been destroyed.
  GLDevice(UINT adapter, SDL_Window* window, DWORD behaviour)
      : adapter_(adapter), window_(window), windowId_(SDL_GetWindowID(window)) {
    (void)behaviour;
  }

  // Steps run in a fixed order: create the context and make it current, test-build the general
  // program, make the objects that every draw reuses, then applyParams. applyParams sizes the
  // frame buffer and resets every state, so it comes last. On any failure, createDevice releases
  // the half-built device.
  HRESULT initialise(const D3DPRESENT_PARAMETERS& params) {
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      std::fprintf(stderr, "aquaveil: no OpenGL 3.3 context: %s\n", SDL_GetError());
      return D3DERR_NOTAVAILABLE;
    }
    // False when the window is already gone; there is nothing to render to.
    if (!makeCurrent()) return D3DERR_NOTAVAILABLE;
    // The general program, every switch a uniform: if it builds here, every
    // specialised one does.
    const Program general = buildProgram(std::string());
    if (!general.id) return D3DERR_NOTAVAILABLE;
    glDeleteProgram(general.id);
    // A single vertex array object stays bound for the device's whole life. The vertex and index
    // buffers are refilled with GL_STREAM_DRAW at each draw.
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    // One sampler object per drawn stage. setSampler rewrites its parameters before every draw.
    glGenSamplers(kStages, samplers_);
    // Alignment 1 makes pixel rows tightly packed, with no padding to 4 bytes. This applies to
    // uploads and to readBackBuffer's glReadPixels alike. It matters for rows whose byte width is
    // not a multiple of 4, such as a 3-pixel row of 2-byte texels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Direct3D's flat shading takes the first vertex of each triangle.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    return applyParams(params);
  }

  // Textures are told first, so none calls back into the device being destroyed. Once the window
  // is gone the context can no longer be made current, so only the context is deleted, and
  // everything in it goes with it.
  ~GLDevice() override {
    for (GLTexture* t : textures_) t->deviceGone();
    if (context_ && !makeCurrent()) {
      // Without its window the context goes with everything in it.
      SDL_GL_DeleteContext(context_);
      context_ = nullptr;
    }
    if (context_) {
      if (fbo_) glDeleteFramebuffers(1, &fbo_);
      if (colour_) glDeleteRenderbuffers(1, &colour_);
      if (depth_) glDeleteRenderbuffers(1, &depth_);
      // Every program ever built lives in programs_; program_ only points into it.
      for (auto& [key, program] : programs_) glDeleteProgram(program.id);
      if (vbo_) glDeleteBuffers(1, &vbo_);
      if (ebo_) glDeleteBuffers(1, &ebo_);
      if (vao_) glDeleteVertexArrays(1, &vao_);
      glDeleteSamplers(kStages, samplers_);
      // The context is released from the window before it is deleted. A fullscreen device hands
      // the desktop mode back to the window.
      SDL_GL_MakeCurrent(window_, nullptr);
      SDL_GL_DeleteContext(context_);
      if (!params_.Windowed) SDL_SetWindowFullscreen(window_, 0);
    }
  }

  // The device window can be destroyed under the device (a preview whose
  // parent went away); from then on the device is lost for good.
  bool windowAlive() const { return SDL_GetWindowFromID(windowId_) == window_; }

  // Switches context only when another one is current, which spares a call at every entry point
  // that draws or uploads.
  bool makeCurrent() override {
    if (!windowAlive()) return false;
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
    return true;
  }

  // Called by a texture as it goes away, so textures_ holds no stale pointers. That set drives the
  // memory budget, the Reset check and the validation in SetTexture and UpdateTexture.
  void forget(GLTexture* t) override { textures_.erase(t); }

  // ---- IUnknown ----
  ULONG AddRef() override { return ++refs_; }
  // Refuses to go below zero. On the last reference it drops the stage bindings (each holds a
  // reference, taken in SetTexture) and then deletes itself; the destructor frees the OpenGL
  // objects.
  ULONG Release() override {
    if (refs_ == 0) return 0;
    if (--refs_ > 0) return refs_;
    for (int s = 0; s < kStages; ++s)
      if (bound_[s]) bound_[s]->Release();
    delete this;
    return 0;
  }

  // A windowed device is lost only when its window is destroyed. A fullscreen device becomes lost
  // when its window is minimised. It stays lost after the window comes back until Reset clears
  // lost_: it reports DEVICELOST while minimised and DEVICENOTRESET once restored.
  HRESULT TestCooperativeLevel() override {
    if (!windowAlive()) return D3DERR_DEVICELOST;
    if (!params_.Windowed) {
      bool minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
      if (minimised) lost_ = true;
      if (lost_) return minimised ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
  }

  // Sums byteSize over the default- and managed-pool textures and returns what is left of the
  // budget, with 0 once the budget is met. For example, two 256 MiB textures use 512 MiB, which is
  // the whole budget, so the result is 0.
  UINT GetAvailableTextureMem() override {
    size_t used = 0;
    for (GLTexture* t : textures_)
      if (t->pool() != D3DPOOL_SYSTEMMEM) used += t->byteSize();
    return used >= kTextureBudget ? 0 : static_cast<UINT>(kTextureBudget - used);
  }

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = openGLCaps(adapter_);
    return D3D_OK;
  }

  // Refused while any default-pool texture is alive. applyParams resets every state, so
  // transforms, lights, material and bound textures must be set again after a Reset. lost_ and the
  // scene flag are cleared only when applyParams succeeds.
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
    if (!params) return D3DERR_INVALIDCALL;
    for (GLTexture* t : textures_)
      if (t->pool() == D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;  // must be released first
    if (!makeCurrent()) return D3DERR_DEVICELOST;
    HRESULT hr = applyParams(*params);
    if (FAILED(hr)) return hr;
    lost_ = false;
    inScene_ = false;
    return D3D_OK;
  }

  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    // lost_ alone is enough to refuse: a fullscreen device whose window was restored but not yet
    // Reset cannot present either.
    if (lost_ || TestCooperativeLevel() == D3DERR_DEVICELOST || !makeCurrent()) return D3DERR_DEVICELOST;
    int w = 0, h = 0;
    // The whole back buffer goes onto the whole drawable; the rectangles and window override
    // passed in are not used.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Clear leaves the colour mask set and a draw may leave any colour mask; both are put back
    // here so the copy covers every pixel, whatever the last Clear or draw left set.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Equal sizes copy pixel for pixel with NEAREST. A stretch is filtered with LINEAR, for
    // example a 640 x 480 back buffer on a 1280 x 960 drawable.
    GLint bw = static_cast<GLint>(width_), bh = static_cast<GLint>(height_);
    // The back buffer's row 0 is the top: flip onto the window.
    glBlitFramebuffer(0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT, (bw == w && bh == h) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    // Binds the frame buffer object again as both read and draw target, so later draws and clears
    // land in it and not on the window.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return D3D_OK;
  }

  // A scene is only a flag: draws require it, and a second BeginScene without an EndScene is
  // refused.
  HRESULT BeginScene() override {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
  }

  // glFlush hands the scene's queued commands to the driver. If the window is gone, the flush is
  // skipped but the scene still ends.
  HRESULT EndScene() override {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    if (makeCurrent()) glFlush();
    return D3D_OK;
  }

  // The stencil value is not used. Depth is cleared only when there is a depth buffer. Every
  // rectangle is clipped to the viewport. For example, with a viewport of (0, 0, 640, 480), the
  // rect {600, 400, 700, 500} clears the 40 x 80 area at (600, 400).
  HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD) override {
    // A count of zero means the whole viewport; a non-zero count needs the rect array.
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    if (!makeCurrent()) return D3DERR_DEVICELOST;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    float c[4];
    colourOf(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    // Masks are opened so a draw's COLORWRITEENABLE or ZWRITEENABLE cannot block the clear. They
    // stay open afterwards; setRasterState sets them again before the next draw.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & D3DCLEAR_ZBUFFER) && depth_) mask |= GL_DEPTH_BUFFER_BIT;
    // Nothing left to clear, for example ZBUFFER alone on a device without a depth buffer: this
    // still succeeds.
    if (!mask) return D3D_OK;
    glEnable(GL_SCISSOR_TEST);
    RECT vp{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
            static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
    auto clearRect = [&](const RECT& r) {
      RECT x{std::max(r.left, vp.left), std::max(r.top, vp.top), std::min(r.right, vp.right),
             std::min(r.bottom, vp.bottom)};
      if (x.left >= x.right || x.top >= x.bottom) return;
      // Rows of the frame buffer object are Direct3D's rows.
      glScissor(x.left, x.top, x.right - x.left, x.bottom - x.top);
      glClear(mask);
    };
    if (count == 0)
      clearRect(vp);
    else
      for (DWORD i = 0; i < count; ++i) clearRect(rects[i]);
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
  }

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    if (!matrix) return D3DERR_INVALIDCALL;
    // Only world, view and projection are kept. Any other transform is accepted and dropped, and
    // GetTransform then reports identity for it.
    if (state == D3DTS_WORLD)
      world_ = *matrix;
    else if (state == D3DTS_VIEW)
      view_ = *matrix;
    else if (state == D3DTS_PROJECTION)
      projection_ = *matrix;
    else
      return D3D_OK;  // texture transforms are not used
    return D3D_OK;
  }

  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    if (!matrix) return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD)
      *matrix = world_;
    else if (state == D3DTS_VIEW)
      *matrix = view_;
    else if (state == D3DTS_PROJECTION)
      *matrix = projection_;
    else
      *matrix = identity();
    return D3D_OK;
  }

  HRESULT SetMaterial(const D3DMATERIAL8* material) override {
    if (!material) return D3DERR_INVALIDCALL;
    // Copied whole. It reaches the shaders as uniforms at each draw.
    material_ = *material;
    return D3D_OK;
  }

  HRESULT GetMaterial(D3DMATERIAL8* material) override {
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
  }

  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override {
    // lightSet_ records that the index has a light, which GetLight and GetLightEnable require.
    if (!light || index >= kLights) return D3DERR_INVALIDCALL;
    lights_[index] = *light;
    lightSet_[index] = true;
    return D3D_OK;
  }

  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override {
    if (!light || index >= kLights || !lightSet_[index]) return D3DERR_INVALIDCALL;
    *light = lights_[index];
    return D3D_OK;
  }

  HRESULT LightEnable(DWORD index, BOOL enable) override {
    if (index >= kLights) return D3DERR_INVALIDCALL;
    // Enabling a light that was never set installs Direct3D's default light first, so GetLight on
    // that index succeeds afterwards.
    if (!lightSet_[index]) {
      // Direct3D's default light: white, pointing along +z.
      lights_[index] = D3DLIGHT8{};
      lights_[index].Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
      lights_[index].Direction = D3DVECTOR(0.0f, 0.0f, 1.0f);
      lightSet_[index] = true;
    }
    lightOn_[index] = enable != FALSE;
    return D3D_OK;
  }

  HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
    if (!enable || index >= kLights || !lightSet_[index]) return D3DERR_INVALIDCALL;
    *enable = lightOn_[index] ? TRUE : FALSE;
    return D3D_OK;
  }

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    // renderStates_ has 256 entries. Turning alpha test on is refused, matching AlphaCmpCaps,
    // which lists ALWAYS only; setting it off is accepted.
    if (state >= 256) return D3DERR_INVALIDCALL;
    if (state == D3DRS_ALPHATESTENABLE && value) return D3DERR_INVALIDCALL;  // not drawn
    renderStates_[state] = value;
    return D3D_OK;
  }

  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    if (!value || state >= 256) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
  }

  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    // All eight stages of 32 states are stored and can be read back, although only kStages stages
    // are drawn.
    if (stage >= 8 || type >= 32) return D3DERR_INVALIDCALL;
    // The shaders draw these operations only (the caps say so).
    if ((type == D3DTSS_COLOROP || type == D3DTSS_ALPHAOP) && value != D3DTOP_DISABLE && value != D3DTOP_SELECTARG1 &&
        value != D3DTOP_MODULATE)
      return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
  }

  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
    if (!value || stage >= 8 || type >= 32) return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
  }

  // Stages at kStages and above accept only null. A texture must come from this device and not
  // live in system memory. The new texture is AddRef'd before the old one is released, so binding
  // the same texture again never drops its last reference.
  HRESULT SetTexture(DWORD stage, Direct3DTexture8* texture) override {
    if (stage >= 8) return D3DERR_INVALIDCALL;
    if (stage >= kStages) return texture ? D3DERR_INVALIDCALL : D3D_OK;
    auto* t = dynamic_cast<GLTexture*>(texture);
    if (texture && (!t || t->pool() == D3DPOOL_SYSTEMMEM || !textures_.count(t))) return D3DERR_INVALIDCALL;
    if (t) t->AddRef();
    if (bound_[stage]) bound_[stage]->Release();
    bound_[stage] = t;
    return D3D_OK;
  }

  HRESULT SetVertexShader(DWORD handle) override {
    // Only the code is stored; uploadVertices checks it at draw time.
    fvf_ = handle;
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        Direct3DTexture8** texture) override {
    // Cleared first, so every failing call leaves the caller's pointer null.
    if (texture) *texture = nullptr;
    GLFormat gf;
    // Sizes run from 1 to 8192, the format must be one glFormatOf maps, render-target and depth
    // usage are refused, and the pool must be one of the known pools up to SYSTEMMEM.
    if (!texture || width == 0 || height == 0 || width > 8192 || height > 8192 || !glFormatOf(format, &gf) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || pool > D3DPOOL_SYSTEMMEM)
      return D3DERR_INVALIDCALL;
    // Owned here until it is handed out; a refusal on the way releases it.
    // Not yet known to the device, it gives back only its own memory and
    // OpenGL name.
    ReleasingPtr<GLTexture> t(new GLTexture(this, width, height, levels, usage, format, pool));
    t->setLevelCount(t->GetLevelCount());
    // Only textures outside system memory count against the budget and get an OpenGL texture.
    // System-memory ones stay in CPU memory: SetTexture refuses them, and UpdateTexture takes them
    // as sources.
    if (pool != D3DPOOL_SYSTEMMEM) {
      if (static_cast<size_t>(GetAvailableTextureMem()) < t->byteSize()) return D3DERR_OUTOFVIDEOMEMORY;
      if (!makeCurrent() || !t->createGL()) return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Registered only after every check has passed. An earlier return releases the texture through
    // ReleasingPtr before the device ever knew it.
    textures_.insert(t.get());
    *texture = t.release();
    return D3D_OK;
  }

  HRESULT UpdateTexture(Direct3DTexture8* source, Direct3DTexture8* destination) override {
    auto* src = dynamic_cast<GLTexture*>(source);
    auto* dst = dynamic_cast<GLTexture*>(destination);
    // The source must live in system memory and the destination in the default pool; both need the
    // same format and size, and the source at least as many levels. A locked source is refused.
    if (!src || !dst || !textures_.count(src) || !textures_.count(dst) || src->pool() != D3DPOOL_SYSTEMMEM ||
        dst->pool() != D3DPOOL_DEFAULT || src->format() != dst->format() || src->width() != dst->width() ||
        src->height() != dst->height() || src->GetLevelCount() < dst->GetLevelCount() || src->locked())
      return D3DERR_INVALIDCALL;
    // Only the destination's levels are copied. For example, a 9-level source into a 1-level
    // destination copies level 0 alone. If the context cannot be made current, the bytes are still
    // copied and the call succeeds, but nothing is uploaded.
    for (UINT i = 0; i < dst->GetLevelCount(); ++i) dst->bytes(i) = src->bytes(i);
    if (makeCurrent()) dst->uploadAll();
    return D3D_OK;
  }

  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                 UINT vertexStride) override {
    // A count of zero covers both zero primitives and a type primitiveIndexCount gives no count
    // for; either way the draw is refused.
    UINT count = primitiveIndexCount(type, primitiveCount);
    if (!inScene_ || !vertexData || !indexData || count == 0 || vertexStride == 0 || numVertices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
      return D3DERR_INVALIDCALL;
    // Indices outside the range named would read beyond the caller's
    // vertices.
    UINT end = minVertexIndex + numVertices;
    // Every index must lie in [minVertexIndex, end). For example, min 10 and 5 vertices give end
    // 15: indices 10 to 14 pass, and 15 refuses the whole draw.
    for (UINT i = 0; i < count; ++i) {
      UINT index = indexFormat == D3DFMT_INDEX32 ? static_cast<const uint32_t*>(indexData)[i]
                                                 : static_cast<const uint16_t*>(indexData)[i];
      if (index < minVertexIndex || index >= end) return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent()) return D3DERR_DEVICELOST;
    // Vertices 0 to end - 1 are uploaded, end * stride bytes from vertexData, because the indices
    // address the caller's array from its start.
    if (!prepare(vertexData, end, vertexStride)) return D3DERR_INVALIDCALL;
    // 2 or 4 bytes per index, as the format says.
    size_t indexBytes = static_cast<size_t>(count) * (indexFormat == D3DFMT_INDEX32 ? 4 : 2);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), indexData, GL_STREAM_DRAW);
    glDrawElements(primitiveMode(type), static_cast<GLsizei>(count),
                   indexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    return D3D_OK;
  }

  // Fills width * height DWORDs. BGRA read as 8_8_8_8_REV puts alpha in the top byte and blue in
  // the low byte, so each pixel is a D3DCOLOR, 0xAARRGGBB, whatever the host's byte order. A back
  // buffer without alpha reads back alpha 0xFF.
  HRESULT readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height) override {
    if (!pixels || !width || !height) return D3DERR_INVALIDCALL;
    if (!makeCurrent()) return D3DERR_DEVICELOST;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    *width = width_;
    *height = height_;
    pixels->assign(static_cast<size_t>(width_) * height_, 0);
    // Rows come from the bottom of OpenGL's frame buffer, which holds
    // Direct3D's top row.
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
    // Any pending OpenGL error turns the call into D3DERR_DRIVERINTERNALERROR.
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
  }

 private:
  // Runs at the end of applyParams, so after initialise and after every Reset. States take
  // Direct3D's defaults, and bound textures lose their references. The viewport covers the new
  // back buffer, which is why width_ and height_ must be set before this runs.
  void resetStates() {
    for (DWORD s = 0; s < 256; ++s) renderStates_[s] = defaultRenderState(static_cast<D3DRENDERSTATETYPE>(s));
    for (DWORD stage = 0; stage < 8; ++stage)
      for (DWORD t = 0; t < 32; ++t)
        stageStates_[stage][t] = defaultTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t));
    world_ = view_ = projection_ = identity();
    material_ = D3DMATERIAL8{};
    for (int i = 0; i < kLights; ++i) {
      lightSet_[i] = false;
      lightOn_[i] = false;
    }
    for (int s = 0; s < kStages; ++s) {
      if (bound_[s]) bound_[s]->Release();
      bound_[s] = nullptr;
    }
    fvf_ = 0;
    viewport_ = D3DVIEWPORT8{0, 0, width_, height_, 0.0f, 1.0f};
  }

  // For fullscreen, asks SDL for the display mode closest to the requested format, size and
  // refresh rate, moves the window onto that display, then switches. A windowed device leaves
  // fullscreen. Then comes the back buffer, and finally the states.
  HRESULT applyParams(const D3DPRESENT_PARAMETERS& params) {
    if (params.Windowed) {
      SDL_SetWindowFullscreen(window_, 0);
    } else {
      // The adapter ordinal is used as the SDL display index.
      int display = static_cast<int>(adapter_);
      SDL_DisplayMode want{sdlOfFormat(params.BackBufferFormat), static_cast<int>(params.BackBufferWidth),
                           static_cast<int>(params.BackBufferHeight),
                           static_cast<int>(params.FullScreen_RefreshRateInHz), nullptr};
      SDL_DisplayMode closest;
      if (!SDL_GetClosestDisplayMode(display, &want, &closest)) return D3DERR_NOTAVAILABLE;
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(display, &bounds) == 0) SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      if (SDL_SetWindowDisplayMode(window_, &closest) != 0 ||
          SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
        std::fprintf(stderr, "aquaveil: cannot switch the display mode: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
      }
    }
    params_ = params;
    width_ = params.BackBufferWidth;
    height_ = params.BackBufferHeight;
    // A windowed device with a zero size takes the window's size, at least 1. For example, 0 x 0
    // on an 800 x 600 window gives an 800 x 600 back buffer.
    if (params.Windowed && (width_ == 0 || height_ == 0)) {
      int w = 0, h = 0;
      SDL_GetWindowSize(window_, &w, &h);
      if (width_ == 0) width_ = static_cast<UINT>(std::max(w, 1));
      if (height_ == 0) height_ = static_cast<UINT>(std::max(h, 1));
    }
    if (width_ == 0 || height_ == 0 || width_ > 16384 || height_ > 16384) return D3DERR_INVALIDCALL;
    // Only the two formats with alpha get RGBA8; the others get RGB8, where destination alpha
    // reads as 1.
    bool alpha = params.BackBufferFormat == D3DFMT_A8R8G8B8 || params.BackBufferFormat == D3DFMT_A1R5G5B5;
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    if (!colour_) glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, alpha ? GL_RGBA8 : GL_RGB8, static_cast<GLsizei>(width_),
                          static_cast<GLsizei>(height_));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    // The depth buffer is 24-bit depth with 8-bit stencil, the back buffer's size. Without auto
    // depth, the buffer is detached and deleted and depth_ returns to 0, which Clear and
    // setRasterState test before touching depth.
    if (params.EnableAutoDepthStencil) {
      if (!depth_) glGenRenderbuffers(1, &depth_);
      glBindRenderbuffer(GL_RENDERBUFFER, depth_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width_),
                            static_cast<GLsizei>(height_));
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    } else {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      if (depth_) glDeleteRenderbuffers(1, &depth_);
      depth_ = 0;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return D3DERR_OUTOFVIDEOMEMORY;
    // A new or resized back buffer starts black; Present shows it as is until something is drawn.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Every present waits for the display's refresh where the driver can
    // (a windowed device too: a saver has no use for frames nobody sees);
    // only an explicit "immediate" presents at once.  A driver without the
    // wait leaves the pacing to the caller.
    UINT interval = params.FullScreen_PresentationInterval;
    // Only ONE and IMMEDIATE are advertised; every other value, the default included, asks for
    // interval 1. The windowed device reads the same field.
    SDL_GL_SetSwapInterval(interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    resetStates();
    return D3D_OK;
  }

  // No bounds check: callers pass Direct3D constants below 256 and stages below 8.
  DWORD rs(D3DRENDERSTATETYPE s) const { return renderStates_[s]; }
  DWORD ts(int stage, D3DTEXTURESTAGESTATETYPE t) const { return stageStates_[stage][t]; }

  // What a vertex format carries, as a draw's states need it.
  struct VertexLayout {
    // XYZRHW positions. These turn lighting off in both the program key and the uniforms.
    bool pretransformed = false;
    bool hasDiffuse = false;
    bool hasSpecular = false;
  };

  // A uniform of the program in use; -1 (which OpenGL ignores) for a
  // switch that program has as a constant.
  GLint loc(const char* name) {
    // Each program caches its own lookups, the -1 results included, so a name is asked of OpenGL
    // only once per program.
    auto it = program_->locations.find(name);
    if (it != program_->locations.end()) return it->second;
    GLint l = glGetUniformLocation(program_->id, name);
    program_->locations[name] = l;
    return l;
  }

  // This draw's switches.
  ProgramKey programKey(const VertexLayout& v) const {
    // The order of the puts fixes each value's place in the key. A new switch needs its own put
    // and a larger ProgramKey, or the assert fires. TEXCOORDINDEX keeps only its low 16 bits, the
    // index itself.
    ProgramKey key{};
    size_t at = 0;
    auto put = [&](uint32_t value) { key[at++] = value; };
    auto stages = [&](D3DTEXTURESTAGESTATETYPE t, DWORD mask) {
      put(ts(0, t) & mask);
      put(ts(1, t) & mask);
    };
    put(v.pretransformed);
    // Lighting is computed exactly as setTransformsAndLights computes uLighting, so constant and
    // uniform agree.
    put(rs(D3DRS_LIGHTING) != 0 && !v.pretransformed);
    put(v.hasDiffuse);
    put(v.hasSpecular);
    put(rs(D3DRS_COLORVERTEX) != 0);
    put(rs(D3DRS_LOCALVIEWER) != 0);
    put(rs(D3DRS_NORMALIZENORMALS) != 0);
    put(rs(D3DRS_SPECULARENABLE) != 0);
    put(rs(D3DRS_DIFFUSEMATERIALSOURCE));
    put(rs(D3DRS_SPECULARMATERIALSOURCE));
    put(rs(D3DRS_AMBIENTMATERIALSOURCE));
    put(rs(D3DRS_EMISSIVEMATERIALSOURCE));
    // A stage counts as textured only when its texture has an OpenGL name, the same test
    // setTextureStages uses for uHasTex.
    put(bound_[0] && bound_[0]->name());
    put(bound_[1] && bound_[1]->name());
    stages(D3DTSS_TEXCOORDINDEX, 0xFFFF);
    stages(D3DTSS_COLOROP, ~0u);
    stages(D3DTSS_COLORARG1, ~0u);
    stages(D3DTSS_COLORARG2, ~0u);
    stages(D3DTSS_ALPHAOP, ~0u);
    stages(D3DTSS_ALPHAARG1, ~0u);
    stages(D3DTSS_ALPHAARG2, ~0u);
    put(rs(D3DRS_SHADEMODE) == D3DSHADE_FLAT);
    assert(at == key.size());  // one value for each of kSwitches' places
    return key;
  }

  // Makes the program for this draw's fixed-function switches current,
  // building it on first use.  A software rasteriser runs every branch of a
  // shader whose branches hang on uniforms, for every pixel; with the
  // switches as constants the compiler keeps only the path taken.  A scene
  // uses a handful of combinations.
  bool useProgramFor(const VertexLayout& v) {
    const ProgramKey key = programKey(v);
    // A program that fails to build is not cached, so the next draw with these switches tries
    // again; this draw is refused.
    auto found = programs_.find(key);
    if (found == programs_.end()) {
      Program built = buildProgram(specialisation(key));
      if (!built.id) return false;
      found = programs_.emplace(key, std::move(built)).first;
    }
    Program* program = &found->second;
    // glUseProgram only on a change. The pointer stays valid because std::map never moves its
    // elements on insert.
    if (program != program_) glUseProgram(program->id);
    program_ = program;
    return true;
  }

  // Sets every state a draw depends on, in four stages: the vertices and
  // their attributes, the transforms and lights, the texture stages and the
  // raster state.  False for a vertex format the device can't draw.
  bool prepare(const void* vertexData, UINT vertexCount, UINT stride) {
    // Vertices come first because their layout picks the program. The program must be current
    // before the uniforms that follow are set.
    const std::optional<VertexLayout> layout = uploadVertices(vertexData, vertexCount, stride);
    if (!layout || !useProgramFor(*layout)) return false;
    setTransformsAndLights(*layout);
    setTextureStages();
    setRasterState();
    return true;
  }

  // Uploads the vertices and points the attributes at them; an element the
  // format lacks gets Direct3D's value for it.
  std::optional<VertexLayout> uploadVertices(const void* vertexData, UINT vertexCount, UINT stride) {
    const DWORD fvf = fvf_;
    // The position must be XYZ or XYZRHW, so formats with blend weights are refused. Any bit in
    // the high 16 bits (texture coordinate sizes) is refused. The stride must cover the whole
    // vertex.
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return std::nullopt;
    if (fvf & 0xFFFF0000u) return std::nullopt;  // only two-component texture coordinates
    if (vertexSizeOfFVF(fvf) > stride) return std::nullopt;
    VertexLayout v;
    v.pretransformed = position == D3DFVF_XYZRHW;
    v.hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    v.hasSpecular = (fvf & D3DFVF_SPECULAR) != 0;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(static_cast<size_t>(vertexCount) * stride), vertexData,
                 GL_STREAM_DRAW);
    size_t offset = 0;
    // Offsets accumulate in the format's order: position, normal, point size, diffuse, specular,
    // texture sets. For example, XYZ | DIFFUSE | TEX1 puts position at 0 (12 bytes), diffuse at 12
    // (4 bytes) and texture set 0 at 16, 24 bytes in all.
    auto attribute = [&](GLuint index, GLint size, GLenum type, GLboolean normalised, size_t bytes) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, size, type, normalised, static_cast<GLsizei>(stride),
                            reinterpret_cast<const void*>(offset));
      offset += bytes;
    };
    // The array is switched off and the constant value stands in for every vertex.
    auto absent = [&](GLuint index, float x, float y, float z, float w) {
      glDisableVertexAttribArray(index);
      glVertexAttrib4f(index, x, y, z, w);
    };
    if (v.pretransformed)
      attribute(0, 4, GL_FLOAT, GL_FALSE, 16);
    else
      attribute(0, 3, GL_FLOAT, GL_FALSE, 12);
    if (fvf & D3DFVF_NORMAL)
      attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
    else
      absent(1, 0, 0, 0, 0);
    // Point size takes its 4 bytes but gets no attribute.
    if (fvf & D3DFVF_PSIZE) offset += 4;
    // Packed 0xAARRGGBB colours are the bytes B, G, R, A: OpenGL's BGRA.
    if (v.hasDiffuse)
      attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    else
      absent(2, 1, 1, 1, 1);
    if (v.hasSpecular)
      attribute(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    else
      absent(3, 0, 0, 0, 0);
    // Only the first two texture sets get attributes. A missing set reads (0, 0, 0, 1).
    DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (GLuint s = 0; s < 2; ++s) {
      if (s < sets)
        attribute(4 + s, 2, GL_FLOAT, GL_FALSE, 8);
      else
        absent(4 + s, 0, 0, 0, 1);
    }
    return v;
  }

  // The viewport, the matrices, the material and the directional lights.
  void setTransformsAndLights(const VertexLayout& v) {
    // Frame buffer rows are Direct3D's rows, so the viewport's Y goes to glViewport unchanged.
    glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y), static_cast<GLsizei>(viewport_.Width),
               static_cast<GLsizei>(viewport_.Height));
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    glUniform4f(loc("uViewport"), static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
    // Every switch is also sent as a uniform. In a program that has it as a constant, the location
    // is -1 and OpenGL ignores the call.
    glUniform1i(loc("uPretransformed"), v.pretransformed);

    // Row-major Direct3D matrices are passed untransposed.
    D3DMATRIX worldView = multiply(world_, view_);
    glUniformMatrix4fv(loc("uWorldView"), 1, GL_FALSE, &worldView.m[0][0]);
    glUniformMatrix4fv(loc("uProj"), 1, GL_FALSE, &projection_.m[0][0]);
    float normalMatrix[9];
    normalMatrixOf(worldView, normalMatrix);
    glUniformMatrix3fv(loc("uNormalMatrix"), 1, GL_FALSE, normalMatrix);

    bool lighting = rs(D3DRS_LIGHTING) != 0 && !v.pretransformed;
    glUniform1i(loc("uLighting"), lighting);
    glUniform1i(loc("uHasDiffuse"), v.hasDiffuse);
    glUniform1i(loc("uHasSpecular"), v.hasSpecular);
    glUniform1i(loc("uColorVertex"), rs(D3DRS_COLORVERTEX) != 0);
    glUniform1i(loc("uLocalViewer"), rs(D3DRS_LOCALVIEWER) != 0);
    glUniform1i(loc("uNormalize"), rs(D3DRS_NORMALIZENORMALS) != 0);
    bool specular = rs(D3DRS_SPECULARENABLE) != 0;
    glUniform1i(loc("uSpecularEnable"), specular);
    glUniform1i(loc("uDiffuseSource"), static_cast<GLint>(rs(D3DRS_DIFFUSEMATERIALSOURCE)));
    glUniform1i(loc("uSpecularSource"), static_cast<GLint>(rs(D3DRS_SPECULARMATERIALSOURCE)));
    glUniform1i(loc("uAmbientSource"), static_cast<GLint>(rs(D3DRS_AMBIENTMATERIALSOURCE)));
    glUniform1i(loc("uEmissiveSource"), static_cast<GLint>(rs(D3DRS_EMISSIVEMATERIALSOURCE)));
    glUniform4fv(loc("uMatDiffuse"), 1, &material_.Diffuse.r);
    glUniform4fv(loc("uMatAmbient"), 1, &material_.Ambient.r);
    glUniform4fv(loc("uMatSpecular"), 1, &material_.Specular.r);
    glUniform4fv(loc("uMatEmissive"), 1, &material_.Emissive.r);
    glUniform1f(loc("uMatPower"), material_.Power);
    float ambient[4];
    colourOf(rs(D3DRS_AMBIENT), ambient);
    glUniform4fv(loc("uAmbient"), 1, ambient);

    // Directional lights only; the direction goes to camera space and is
    // turned to point at the light.
    float dirs[kLights * 3], diffuse[kLights * 4], spec[kLights * 4], amb[kLights * 4];
    // Enabled directional lights are packed into the first `count` slots, in index order; other
    // light types are skipped.
    int count = 0;
    for (int i = 0; i < kLights; ++i) {
      if (!lightOn_[i] || lights_[i].Type != D3DLIGHT_DIRECTIONAL) continue;
      const D3DLIGHT8& l = lights_[i];
      float d[3];
      for (int c = 0; c < 3; ++c)
        d[c] = l.Direction.x * view_.m[0][c] + l.Direction.y * view_.m[1][c] + l.Direction.z * view_.m[2][c];
      float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A zero-length direction is skipped, and so is a NaN one, since the test fails for NaN.
      if (!(len > 0.0f)) continue;
      // Normalised and negated. For example, with an identity view, Direction (0, 0, 2) gives
      // length 2 and uLightDir (0, 0, -1).
      for (int c = 0; c < 3; ++c) dirs[count * 3 + c] = -d[c] / len;
      std::memcpy(&diffuse[count * 4], &l.Diffuse.r, sizeof(float) * 4);
      std::memcpy(&spec[count * 4], &l.Specular.r, sizeof(float) * 4);
      std::memcpy(&amb[count * 4], &l.Ambient.r, sizeof(float) * 4);
      ++count;
    }
    glUniform1i(loc("uLightCount"), count);
    // With no lights, the arrays are not sent at all.
    if (count) {
      glUniform3fv(loc("uLightDir"), count, dirs);
      glUniform4fv(loc("uLightDiffuse"), count, diffuse);
      glUniform4fv(loc("uLightSpecular"), count, spec);
      glUniform4fv(loc("uLightAmbient"), count, amb);
    }
  }

  // Each stage's texture, sampler, operations and arguments.
  void setTextureStages() {
    GLint hasTex[kStages], texIndex[kStages], colorOp[kStages], colorArg1[kStages], colorArg2[kStages],
        alphaOp[kStages], alphaArg1[kStages], alphaArg2[kStages];
    // Texture unit s, sampler s and the stage's uniforms are all filled from stage s.
    for (int s = 0; s < kStages; ++s) {
      GLTexture* t = bound_[s];
      hasTex[s] = t && t->name() ? 1 : 0;
      texIndex[s] = static_cast<GLint>(ts(s, D3DTSS_TEXCOORDINDEX) & 0xFFFF);
      colorOp[s] = static_cast<GLint>(ts(s, D3DTSS_COLOROP));
      colorArg1[s] = static_cast<GLint>(ts(s, D3DTSS_COLORARG1));
      colorArg2[s] = static_cast<GLint>(ts(s, D3DTSS_COLORARG2));
      alphaOp[s] = static_cast<GLint>(ts(s, D3DTSS_ALPHAOP));
      alphaArg1[s] = static_cast<GLint>(ts(s, D3DTSS_ALPHAARG1));
      alphaArg2[s] = static_cast<GLint>(ts(s, D3DTSS_ALPHAARG2));
      glActiveTexture(GL_TEXTURE0 + s);
      // A stage without a texture gets 0 bound on its unit.
      glBindTexture(GL_TEXTURE_2D, hasTex[s] ? t->name() : 0);
      glBindSampler(static_cast<GLuint>(s), samplers_[s]);
      setSampler(s, t);
    }
    // Unit 0 is left active.
    glActiveTexture(GL_TEXTURE0);
    glUniform1iv(loc("uHasTex"), kStages, hasTex);
    glUniform1iv(loc("uTexIndex"), kStages, texIndex);
    glUniform1iv(loc("uColorOp"), kStages, colorOp);
    glUniform1iv(loc("uColorArg1"), kStages, colorArg1);
    glUniform1iv(loc("uColorArg2"), kStages, colorArg2);
    glUniform1iv(loc("uAlphaOp"), kStages, alphaOp);
    glUniform1iv(loc("uAlphaArg1"), kStages, alphaArg1);
    glUniform1iv(loc("uAlphaArg2"), kStages, alphaArg2);
    float factor[4];
    colourOf(rs(D3DRS_TEXTUREFACTOR), factor);
    glUniform4fv(loc("uTFactor"), 1, factor);
    // Which vertex a flat triangle takes is set by glProvokingVertex in initialise.
    glUniform1i(loc("uFlat"), rs(D3DRS_SHADEMODE) == D3DSHADE_FLAT);
  }

  // Blending, culling, depth, colour writes and fill mode.
  void setRasterState() {
    // Blending is fully set on every draw, because OpenGL keeps whatever the previous draw left.
    if (rs(D3DRS_ALPHABLENDENABLE)) {
      glEnable(GL_BLEND);
      glBlendFunc(blendFactor(rs(D3DRS_SRCBLEND), true), blendFactor(rs(D3DRS_DESTBLEND), false));
      // BLENDOP values 2 to 5 select subtract, reverse subtract, min and max; any other value
      // adds.
      switch (rs(D3DRS_BLENDOP)) {
        case 2: glBlendEquation(GL_FUNC_SUBTRACT); break;
        case 3: glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); break;
        case 4: glBlendEquation(GL_MIN); break;
        case 5: glBlendEquation(GL_MAX); break;
        default: glBlendEquation(GL_FUNC_ADD); break;
      }
    } else {
      glDisable(GL_BLEND);
    }
    // Frame buffer rows are Direct3D's rows, so a triangle Direct3D sees
    // clockwise on screen has OpenGL's counter-clockwise (front) winding.
    switch (rs(D3DRS_CULLMODE)) {
      // Both modes leave CCW as the front face and differ only in which face is culled; the
      // mapping comes from the rows noted above.
      case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_FRONT);
        break;
      case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        break;
      default: glDisable(GL_CULL_FACE); break;
    }
    // Without a depth buffer, the depth test stays off even when ZENABLE is set.
    if (depth_ && rs(D3DRS_ZENABLE)) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(compareFunc(rs(D3DRS_ZFUNC)));
      glDepthMask(rs(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    // Bit 0 writes red, bit 1 green, bit 2 blue and bit 3 alpha. For example, 0x7 writes colour
    // and keeps the alpha already in the buffer.
    DWORD write = rs(D3DRS_COLORWRITEENABLE);
    glColorMask(write & 1, (write >> 1) & 1, (write >> 2) & 1, (write >> 3) & 1);
    glPolygonMode(GL_FRONT_AND_BACK, rs(D3DRS_FILLMODE) == D3DFILL_WIREFRAME ? GL_LINE
                                     : rs(D3DRS_FILLMODE) == D3DFILL_POINT   ? GL_POINT
                                                                             : GL_FILL);
  }

  // The minification filter combines MINFILTER and MIPFILTER. The mip part counts only for a
  // texture with more than one level, and a null texture counts as having one. Any filter at or
  // above LINEAR is treated as linear. For example, LINEAR/LINEAR on 8 levels gives
  // GL_LINEAR_MIPMAP_LINEAR; with 1 level it gives GL_LINEAR.
  void setSampler(int stage, GLTexture* t) {
    GLuint sampler = samplers_[stage];
    DWORD mag = ts(stage, D3DTSS_MAGFILTER), min = ts(stage, D3DTSS_MINFILTER), mip = ts(stage, D3DTSS_MIPFILTER);
    bool mips = t && t->GetLevelCount() > 1;
    GLenum minFilter;
    bool linear = min >= D3DTEXF_LINEAR;
    if (!mips || mip == D3DTEXF_NONE)
      minFilter = linear ? GL_LINEAR : GL_NEAREST;
    else if (mip == D3DTEXF_POINT)
      minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
      minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(ts(stage, D3DTSS_ADDRESSU))));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(ts(stage, D3DTSS_ADDRESSV))));
    float border[4];
    colourOf(ts(stage, D3DTSS_BORDERCOLOR), border);
    // Read only under BORDER addressing.
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  }

  // The inverse transpose of the world-view matrix's upper 3 x 3, in the
  // same row-vector layout as the matrices.
  static void normalMatrixOf(const D3DMATRIX& m, float out[9]) {
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    // A near-singular matrix, for example one scaled by 0 along an axis, falls back to identity.
    if (std::fabs(det) < 1e-20f) {
      const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      std::memcpy(out, id, sizeof id);
      return;
    }
    // inverse = adjugate / det with adjugate = transpose of the cofactors;
    // its transpose is the cofactor matrix / det.
    float r = 1.0f / det;
    // For example, a uniform scale of 2 gives A = 4 and det = 8, so the diagonal is 0.5.
    const float cof[9] = {A * r, B * r, C * r, D * r, E * r, F * r, G * r, H * r, I * r};
    std::memcpy(out, cof, sizeof cof);
  }

  // Starts at 1: the reference createDevice hands back.
  ULONG refs_ = 1;
  UINT adapter_;
  SDL_Window* window_;
  Uint32 windowId_;
  SDL_GLContext context_ = nullptr;
  D3DPRESENT_PARAMETERS params_;
  UINT width_ = 0, height_ = 0;
  bool inScene_ = false;
  // Set by TestCooperativeLevel when the fullscreen window is minimised, cleared by Reset.
  bool lost_ = false;
  // 0 means the object is not created. depth_ stays 0 on a device without a depth buffer.
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0, fbo_ = 0, colour_ = 0, depth_ = 0;
  GLuint samplers_[kStages] = {};
  std::map<ProgramKey, Program> programs_;  // built on first use
  Program* program_ = nullptr;              // the one in use
  // 256 states and 8 x 32 stage states, the bounds the Set and Get calls check.
  DWORD renderStates_[256] = {};
  DWORD stageStates_[8][32] = {};
  D3DMATRIX world_, view_, projection_;
  D3DMATERIAL8 material_;
  D3DLIGHT8 lights_[kLights];
  bool lightSet_[kLights] = {};
  bool lightOn_[kLights] = {};
  D3DVIEWPORT8 viewport_;
  // Every non-null entry holds one reference, taken in SetTexture and given back in resetStates,
  // SetTexture and Release.
  GLTexture* bound_[kStages] = {};
  DWORD fvf_ = 0;
  // Every live texture made by this device; forget removes each one as it goes.
  std::set<GLTexture*> textures_;
};

}  // namespace

// Starts from hardwareCaps and narrows it to what this device draws: kStages texture stages,
// kLights lights, two presentation intervals, three texture operations and the ALWAYS alpha
// comparison.
D3DCAPS8 openGLCaps(UINT adapter) {
  D3DCAPS8 c = hardwareCaps();
  c.AdapterOrdinal = adapter;
  c.MaxSimultaneousTextures = kStages;
  c.MaxTextureBlendStages = kStages;
  c.MaxActiveLights = kLights;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE;
  c.AlphaCmpCaps = D3DPCMPCAPS_ALWAYS;
  return c;
}

HRESULT createDevice(UINT adapter, SDL_Window* window, DWORD behaviour, const D3DPRESENT_PARAMETERS& params,
                     Direct3DDevice8** device) {
  auto* d = new GLDevice(adapter, window, behaviour);
  // On failure, Release drops the only reference and the destructor frees whatever initialise
  // made; *device is left untouched.
  HRESULT hr = d->initialise(params);
  if (FAILED(hr)) {
    d->Release();
    return hr;
  }
  *device = d;
  return D3D_OK;
}

}  // namespace platform::gl
