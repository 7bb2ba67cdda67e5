// Direct3D 8 on Windows: the platform's Direct3D object, device and
// textures wrap the system's own from d3d8.dll.  Every call forwards; the
// records whose layout differs from the system's are copied field by field,
// and window and monitor handles carry the system's handle values.
//
// Before forwarding, the device refuses what the Linux device refuses (the
// texture operations and the alpha test the system never sets, textures of
// another device or of system memory where a drawable one is needed, indices
// outside the vertices named), so that both back ends answer alike.
#include "platform/base/windows/win32.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {

namespace {

// One string for the whole process, made on first use. Each call of createDirect3D8 overwrites it:
// it holds the latest failure's reason, or is empty after a success.
std::string& failureReason() {
  static std::string reason;
  return reason;
}

::HWND systemWindow(platform::HWND window) { return reinterpret_cast<::HWND>(platform::handleValue(window)); }

// The inverse of systemWindow: turns a system window back into the platform's handle that carries
// the same value. copyBack uses it so the window Direct3D reports reaches the caller as a platform
// handle.
platform::HWND platformWindow(::HWND window) {
  return platform::handleOf<platform::HWND>(reinterpret_cast<std::uintptr_t>(window));
}

// The records that are the same bytes on both sides (checked at compile
// time in vocabulary.cpp) are passed as the system's.
template <typename System, typename Ours>
System* same(Ours* record) {
  // Only the sizes are compared here; the matching field layout is the rule the caller of same
  // must keep.
  static_assert(sizeof(System) == sizeof(Ours));
  return reinterpret_cast<System*>(record);
}
// The const overload, for records that are only read, such as matrices, materials and rectangles
// passed in.
template <typename System, typename Ours>
const System* same(const Ours* record) {
  // Only the sizes are compared here; the matching field layout is the rule the caller of same
  // must keep.
  static_assert(sizeof(System) == sizeof(Ours));
  return reinterpret_cast<const System*>(record);
}

::D3DPRESENT_PARAMETERS systemParams(const platform::D3DPRESENT_PARAMETERS& p) {
  ::D3DPRESENT_PARAMETERS s{};
  // Starts from a zeroed record and copies each field, casting enums to the system's types,
  // because this record's layout differs from the system's. A field left 0 by the caller stays 0,
  // so Direct3D still fills it in.
  s.BackBufferWidth = p.BackBufferWidth;
  s.BackBufferHeight = p.BackBufferHeight;
  s.BackBufferFormat = static_cast<::D3DFORMAT>(p.BackBufferFormat);
  s.BackBufferCount = p.BackBufferCount;
  s.MultiSampleType = static_cast<::D3DMULTISAMPLE_TYPE>(p.MultiSampleType);
  s.SwapEffect = static_cast<::D3DSWAPEFFECT>(p.SwapEffect);
  // The device window is the one field that is not a plain number: its platform handle is
  // converted to the system handle carrying the same value.
  s.hDeviceWindow = systemWindow(p.hDeviceWindow);
  s.Windowed = p.Windowed;
  s.EnableAutoDepthStencil = p.EnableAutoDepthStencil;
  s.AutoDepthStencilFormat = static_cast<::D3DFORMAT>(p.AutoDepthStencilFormat);
  s.Flags = p.Flags;
  s.FullScreen_RefreshRateInHz = p.FullScreen_RefreshRateInHz;
  s.FullScreen_PresentationInterval = p.FullScreen_PresentationInterval;
  return s;
}

// Direct3D fills in what the caller left 0 (the window's size, the back
// buffer count): the caller sees it as with the system's own call.
void copyBack(const ::D3DPRESENT_PARAMETERS& s, platform::D3DPRESENT_PARAMETERS* p) {
  // Writes every field back, not just the ones that were 0. For example, a windowed caller passing
  // width 0 gets the window's client width here.
  p->BackBufferWidth = s.BackBufferWidth;
  p->BackBufferHeight = s.BackBufferHeight;
  p->BackBufferFormat = static_cast<platform::D3DFORMAT>(s.BackBufferFormat);
  p->BackBufferCount = s.BackBufferCount;
  p->MultiSampleType = static_cast<platform::D3DMULTISAMPLE_TYPE>(s.MultiSampleType);
  p->SwapEffect = static_cast<platform::D3DSWAPEFFECT>(s.SwapEffect);
  p->hDeviceWindow = platformWindow(s.hDeviceWindow);
  p->Windowed = s.Windowed;
  p->EnableAutoDepthStencil = s.EnableAutoDepthStencil;
  p->AutoDepthStencilFormat = static_cast<platform::D3DFORMAT>(s.AutoDepthStencilFormat);
  p->Flags = s.Flags;
  p->FullScreen_RefreshRateInHz = s.FullScreen_RefreshRateInHz;
  p->FullScreen_PresentationInterval = s.FullScreen_PresentationInterval;
}

// The caps name only what the device draws: the texture operations and the
// alpha comparison it refuses are taken out, as the Linux device leaves them
// out.
void maskCaps(platform::D3DCAPS8* caps) {
  // The masks are ANDed, so bits can only be cleared. A card that reports more operations keeps
  // only disable, select-first-argument and modulate, and only those of the three that it reports.
  caps->TextureOpCaps &= D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE;
  // Only the "always" comparison can survive, which matches SetRenderState refusing to turn the
  // alpha test on.
  caps->AlphaCmpCaps &= D3DPCMPCAPS_ALWAYS;
}

// Declared ahead because Texture keeps a Device pointer, while Device's methods need Texture's
// full definition.
class Device;

// Wraps a system texture together with the device that made it and the pool it was made in.
// SetTexture and UpdateTexture read the owner and pool to refuse textures of other devices or of
// the wrong pool.
class Texture final : public platform::Direct3DTexture8 {
 public:
  // A texture keeps its device, as Direct3D's own do.
  Texture(Device* owner, ::IDirect3DTexture8* real, platform::D3DPOOL pool);

  // The reference count is kept here and not forwarded: the wrapper holds exactly one reference on
  // the system texture and gives it back when this count reaches 0.
  platform::ULONG AddRef() override { return ++refs_; }
  platform::ULONG Release() override;
  platform::DWORD GetLevelCount() override { return real_->GetLevelCount(); }
  // A null desc is refused here, before the call is forwarded to the system.
  platform::HRESULT GetLevelDesc(UINT level, platform::D3DSURFACE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    // The system fills the caller's record directly; same<> only reinterprets the pointer.
    return real_->GetLevelDesc(level, same<::D3DSURFACE_DESC>(desc));
  }
  platform::HRESULT LockRect(UINT level, platform::D3DLOCKED_RECT* locked, const platform::RECT* rect,
                             platform::DWORD flags) override {
    // Only system-memory (and managed) textures are written by the CPU here.
    if (!locked || pool_ == platform::D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // A null rect reinterprets as null, and Direct3D then locks the whole level.
    return real_->LockRect(level, same<::D3DLOCKED_RECT>(locked), same<::RECT>(rect), flags);
  }
  // Forwarded unchecked; pairing each unlock with a successful LockRect on the same level is the
  // caller's rule.
  platform::HRESULT UnlockRect(UINT level) override { return real_->UnlockRect(level); }

  // Read by Device to reject textures that a different device created.
  Device* owner() const { return owner_; }
  ::IDirect3DTexture8* real() const { return real_; }
  // The pool it was created in. It decides where LockRect, SetTexture and UpdateTexture accept
  // this texture, and whether the device counts it as a default-pool texture.
  platform::D3DPOOL pool() const { return pool_; }

 private:
  // Private, so only Release can destroy a texture, once its count reaches 0.
  ~Texture() override = default;

  // Held with a reference taken in the constructor, so the device outlives every texture it made.
  Device* owner_;
  ::IDirect3DTexture8* real_;
  platform::D3DPOOL pool_;
  // Starts at 1 for the reference that CreateTexture hands to its caller.
  platform::ULONG refs_ = 1;
};

// The back buffer's pixel as 0xAARRGGBB.
platform::DWORD pixelOf(const uint8_t* p, ::D3DFORMAT format) {
  // Rounds an n-bit channel to 8 bits, so the channel's maximum maps to 255. For example, 5 bits:
  // 31 gives (7905+15)/31 = 255 and 16 gives 4095/31 = 132. For 6 bits: 63 gives 16096/63 = 255.
  auto scale = [](platform::DWORD value, int bits) {
    return (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
  };
  switch (format) {
    // Already in 0xAARRGGBB order, so the 32-bit value is returned as read.
    case ::D3DFMT_A8R8G8B8: return *reinterpret_cast<const uint32_t*>(p);
    // The X byte is undefined, so alpha is forced to opaque.
    case ::D3DFMT_X8R8G8B8: return *reinterpret_cast<const uint32_t*>(p) | 0xFF000000u;
    case ::D3DFMT_R5G6B5: {
      const platform::DWORD v = *reinterpret_cast<const uint16_t*>(p);
      // Red is the top 5 bits, green the middle 6 and blue the low 5. For example, 0xF800 gives
      // red 255 and green and blue 0, so 0xFFFF0000.
      return 0xFF000000u | scale((v >> 11) & 31, 5) << 16 | scale((v >> 5) & 63, 6) << 8 | scale(v & 31, 5);
    }
    case ::D3DFMT_X1R5G5B5:
    case ::D3DFMT_A1R5G5B5: {
      const platform::DWORD v = *reinterpret_cast<const uint16_t*>(p);
      // X1R5G5B5 is always opaque. A1R5G5B5 is opaque only when its top bit is set, and otherwise
      // fully transparent.
      const platform::DWORD a = (format == ::D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0;
      return a | scale((v >> 10) & 31, 5) << 16 | scale((v >> 5) & 31, 5) << 8 | scale(v & 31, 5);
    }
    // Any other back-buffer format reads as 0 for every pixel.
    default: return 0;
  }
}

// Wraps a system device. It keeps its own reference count, a count of live default-pool textures
// that Reset checks, the number of texture stages it fills with a white texel, and the white
// texture itself.
class Device final : public platform::Direct3DDevice8 {
 public:
  // Sets how many stages bindWhite fills: the card's MaxSimultaneousTextures capped at the 8
  // stages this class accepts. If the caps cannot be read, it stays 1.
  explicit Device(::IDirect3DDevice8* real) : real_(real) {
    ::D3DCAPS8 caps{};
    if (SUCCEEDED(real_->GetDeviceCaps(&caps))) stages_ = std::min<platform::DWORD>(caps.MaxSimultaneousTextures, 8);
    // Binds white before the caller can draw, so no stage starts out sampling whatever the driver
    // leaves there.
    bindWhite();
  }

  platform::ULONG AddRef() override { return ++refs_; }
  // When the last reference goes, the stages are unbound before the white texture and the system
  // device are released, and only then is the wrapper deleted.
  platform::ULONG Release() override {
    const platform::ULONG left = --refs_;
    if (left == 0) {
      // Nothing stays bound to the device that goes.
      for (platform::DWORD stage = 0; stage < 8; ++stage) real_->SetTexture(stage, nullptr);
      if (white_) white_->Release();
      real_->Release();
      delete this;
    }
    return left;
  }

  // The bool adds 1 only for the default pool. Textures in the managed and system-memory pools are
  // not counted.
  void textureMade(platform::D3DPOOL pool) { defaultTextures_ += pool == platform::D3DPOOL_DEFAULT; }
  // The matching decrement; Texture::Release calls it with the same pool that textureMade was
  // given.
  void textureGone(platform::D3DPOOL pool) { defaultTextures_ -= pool == platform::D3DPOOL_DEFAULT; }

  platform::HRESULT TestCooperativeLevel() override { return real_->TestCooperativeLevel(); }
  UINT GetAvailableTextureMem() override { return real_->GetAvailableTextureMem(); }
  platform::HRESULT GetDeviceCaps(platform::D3DCAPS8* caps) override {
    if (!caps) return D3DERR_INVALIDCALL;
    // The system fills the caller's record directly; maskCaps then trims it to what this device
    // draws.
    const platform::HRESULT hr = real_->GetDeviceCaps(same<::D3DCAPS8>(caps));
    if (SUCCEEDED(hr)) maskCaps(caps);
    return hr;
  }
  platform::HRESULT Reset(platform::D3DPRESENT_PARAMETERS* params) override {
    // A default-pool texture still alive is refused before anything
    // changes (Direct3D itself would lose the device).
    if (!params || defaultTextures_ > 0) return D3DERR_INVALIDCALL;
    ::D3DPRESENT_PARAMETERS s = systemParams(*params);
    const platform::HRESULT hr = real_->Reset(&s);
    if (SUCCEEDED(hr)) {
      // Only on success are the values Direct3D chose written back to the caller.
      copyBack(s, params);
      // Reset unbinds the stages. The white texture is managed and is kept across the reset, so
      // bindWhite only rebinds it here.
      bindWhite();
    }
    return hr;
  }
  platform::HRESULT Present(const platform::RECT* source, const platform::RECT* dest, platform::HWND overrideWindow,
                            const void* dirtyRegion) override {
    // The rectangles are passed as the system's own (null still means the whole surface). The
    // override window is converted to the system handle, and the region pointer is passed as
    // system region data.
    return real_->Present(same<::RECT>(source), same<::RECT>(dest), systemWindow(overrideWindow),
                          static_cast<const ::RGNDATA*>(dirtyRegion));
  }

  platform::HRESULT BeginScene() override { return real_->BeginScene(); }
  platform::HRESULT EndScene() override { return real_->EndScene(); }
  platform::HRESULT Clear(platform::DWORD count, const platform::RECT* rects, platform::DWORD flags,
                          platform::D3DCOLOR colour, float z, platform::DWORD stencil) override {
    // With count 0 the rects may be null, which Direct3D takes as the whole target. A nonzero
    // count needs an array.
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    return real_->Clear(count, same<::D3DRECT>(rects), flags, colour, z, stencil);
  }

  platform::HRESULT SetTransform(platform::D3DTRANSFORMSTATETYPE state, const platform::D3DMATRIX* matrix) override {
    if (!matrix) return D3DERR_INVALIDCALL;
    return real_->SetTransform(static_cast<::D3DTRANSFORMSTATETYPE>(state), same<::D3DMATRIX>(matrix));
  }
  platform::HRESULT GetTransform(platform::D3DTRANSFORMSTATETYPE state, platform::D3DMATRIX* matrix) override {
    if (!matrix) return D3DERR_INVALIDCALL;
    return real_->GetTransform(static_cast<::D3DTRANSFORMSTATETYPE>(state), same<::D3DMATRIX>(matrix));
  }
  platform::HRESULT SetMaterial(const platform::D3DMATERIAL8* material) override {
    if (!material) return D3DERR_INVALIDCALL;
    return real_->SetMaterial(same<::D3DMATERIAL8>(material));
  }
  platform::HRESULT GetMaterial(platform::D3DMATERIAL8* material) override {
    if (!material) return D3DERR_INVALIDCALL;
    return real_->GetMaterial(same<::D3DMATERIAL8>(material));
  }
  platform::HRESULT SetLight(platform::DWORD index, const platform::D3DLIGHT8* light) override {
    if (!light) return D3DERR_INVALIDCALL;
    return real_->SetLight(index, same<::D3DLIGHT8>(light));
  }
  platform::HRESULT GetLight(platform::DWORD index, platform::D3DLIGHT8* light) override {
    if (!light) return D3DERR_INVALIDCALL;
    return real_->GetLight(index, same<::D3DLIGHT8>(light));
  }
  platform::HRESULT LightEnable(platform::DWORD index, BOOL enable) override {
    return real_->LightEnable(index, enable);
  }
  platform::HRESULT GetLightEnable(platform::DWORD index, BOOL* enable) override {
    if (!enable) return D3DERR_INVALIDCALL;
    return real_->GetLightEnable(index, enable);
  }
  platform::HRESULT SetRenderState(platform::D3DRENDERSTATETYPE state, platform::DWORD value) override {
    // States at 256 or above are refused before the system sees them. The same bound is used in
    // GetRenderState.
    if (state >= 256) return D3DERR_INVALIDCALL;
    // The Linux device draws no alpha test; the system never turns it on.
    if (state == platform::D3DRS_ALPHATESTENABLE && value) return D3DERR_INVALIDCALL;
    return real_->SetRenderState(static_cast<::D3DRENDERSTATETYPE>(state), value);
  }
  platform::HRESULT GetRenderState(platform::D3DRENDERSTATETYPE state, platform::DWORD* value) override {
    if (!value || state >= 256) return D3DERR_INVALIDCALL;
    return real_->GetRenderState(static_cast<::D3DRENDERSTATETYPE>(state), reinterpret_cast<::DWORD*>(value));
  }
  platform::HRESULT SetTextureStageState(platform::DWORD stage, platform::D3DTEXTURESTAGESTATETYPE type,
                                         platform::DWORD value) override {
    // There are 8 stages (0 to 7) and types 0 to 31. The same bounds are used by
    // GetTextureStageState.
    if (stage >= 8 || type >= 32) return D3DERR_INVALIDCALL;
    // The operations the system uses, and the only ones the Linux device
    // draws.
    if ((type == platform::D3DTSS_COLOROP || type == platform::D3DTSS_ALPHAOP) && value != platform::D3DTOP_DISABLE &&
        value != platform::D3DTOP_SELECTARG1 && value != platform::D3DTOP_MODULATE)
      return D3DERR_INVALIDCALL;
    // Every other stage state, and these three values of the colour and alpha operations, are
    // forwarded unchanged.
    return real_->SetTextureStageState(stage, static_cast<::D3DTEXTURESTAGESTATETYPE>(type), value);
  }
  platform::HRESULT GetTextureStageState(platform::DWORD stage, platform::D3DTEXTURESTAGESTATETYPE type,
                                         platform::DWORD* value) override {
    if (!value || stage >= 8 || type >= 32) return D3DERR_INVALIDCALL;
    return real_->GetTextureStageState(stage, static_cast<::D3DTEXTURESTAGESTATETYPE>(type),
                                       reinterpret_cast<::DWORD*>(value));
  }
  platform::HRESULT SetTexture(platform::DWORD stage, platform::Direct3DTexture8* texture) override {
    if (stage >= 8) return D3DERR_INVALIDCALL;
    // A null texture casts to null, as does a texture that is not this file's Texture. The next
    // check tells these two cases apart by looking at the original pointer.
    auto* t = dynamic_cast<Texture*>(texture);
    // A texture of another device, or one the card cannot sample.
    if (texture && (!t || t->owner() != this || t->pool() == platform::D3DPOOL_SYSTEMMEM)) return D3DERR_INVALIDCALL;
    // An unbound stage samples opaque white, as on the Linux device (Direct3D
    // leaves what it samples to the driver).
    if (!t && stage < stages_ && white_) return real_->SetTexture(stage, white_);
    // Only the system texture inside the wrapper reaches Direct3D.
    return real_->SetTexture(stage, t ? t->real() : nullptr);
  }
  platform::HRESULT SetVertexShader(platform::DWORD handle) override { return real_->SetVertexShader(handle); }

  platform::HRESULT CreateTexture(UINT width, UINT height, UINT levels, platform::DWORD usage,
                                  platform::D3DFORMAT format, platform::D3DPOOL pool,
                                  platform::Direct3DTexture8** texture) override {
    // Cleared first, so every refused or failed call leaves the caller holding null.
    if (texture) *texture = nullptr;
    // Render targets and depth textures are not part of the platform's
    // device (the Linux device refuses them too).
    if (!texture || width == 0 || height == 0 || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        pool > platform::D3DPOOL_SYSTEMMEM)
      return D3DERR_INVALIDCALL;
    ::IDirect3DTexture8* real = nullptr;
    // width, height and levels are passed through; Direct3D decides what levels of 0 means.
    const platform::HRESULT hr = real_->CreateTexture(width, height, levels, usage, static_cast<::D3DFORMAT>(format),
                                                      static_cast<::D3DPOOL>(pool), &real);
    // On failure, the system's own error is passed back and no wrapper is made.
    if (FAILED(hr)) return hr;
    // A success that yields no texture is reported as a driver error, so that the wrapper never
    // holds null.
    if (!real) return D3DERR_DRIVERINTERNALERROR;
    *texture = new Texture(this, real, pool);
    // The new Texture takes a reference on this device and counts itself if it is in the default
    // pool; both are undone in Texture::Release.
    return D3D_OK;
  }
  platform::HRESULT UpdateTexture(platform::Direct3DTexture8* source,
                                  platform::Direct3DTexture8* destination) override {
    // Both ends must be this file's textures of this device. The only direction allowed is system
    // memory to default pool.
    auto* src = dynamic_cast<Texture*>(source);
    auto* dst = dynamic_cast<Texture*>(destination);
    if (!src || !dst || src->owner() != this || dst->owner() != this || src->pool() != platform::D3DPOOL_SYSTEMMEM ||
        dst->pool() != platform::D3DPOOL_DEFAULT)
      return D3DERR_INVALIDCALL;
    // The system-side textures are passed, so Direct3D checks sizes and formats itself.
    return real_->UpdateTexture(src->real(), dst->real());
  }

  platform::HRESULT DrawIndexedPrimitiveUP(platform::D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                           UINT primitiveCount, const void* indexData, platform::D3DFORMAT indexFormat,
                                           const void* vertexData, UINT vertexStride) override {
    // Only the index total matters here; a total of 0 is refused along with the other invalid
    // arguments.
    const UINT count = primitiveIndexCount(type, primitiveCount);
    // Only 16-bit and 32-bit indices are read in the loop below, so any other index format is
    // refused.
    if (!vertexData || !indexData || count == 0 || vertexStride == 0 || numVertices == 0 ||
        (indexFormat != platform::D3DFMT_INDEX16 && indexFormat != platform::D3DFMT_INDEX32))
      return D3DERR_INVALIDCALL;
    // An index outside the range named would make Direct3D read beyond the
    // caller's vertices.
    const UINT end = minVertexIndex + numVertices;
    // Every index is read before anything is drawn. For example, with minVertexIndex 2 and
    // numVertices 3, end is 5, so 2 to 4 pass and 1 or 5 refuses the whole call.
    for (UINT i = 0; i < count; ++i) {
      const UINT index = indexFormat == platform::D3DFMT_INDEX32 ? static_cast<const uint32_t*>(indexData)[i]
                                                                 : static_cast<const uint16_t*>(indexData)[i];
      if (index < minVertexIndex || index >= end) return D3DERR_INVALIDCALL;
    }
    return real_->DrawIndexedPrimitiveUP(static_cast<::D3DPRIMITIVETYPE>(type), minVertexIndex, numVertices,
                                         primitiveCount, indexData, static_cast<::D3DFORMAT>(indexFormat), vertexData,
                                         vertexStride);
  }

  // Returns the back buffer as 0xAARRGGBB values, row by row from the top, with its size. pixels,
  // width and height are written only when every step succeeds.
  platform::HRESULT readBackBuffer(std::vector<platform::DWORD>* pixels, UINT* width, UINT* height) override {
    if (!pixels || !width || !height) return D3DERR_INVALIDCALL;
    ::IDirect3DSurface8* back = nullptr;
    // GetBackBuffer adds a reference to the surface, which is given back once it has been copied.
    platform::HRESULT hr = real_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (FAILED(hr)) return hr;
    ::D3DSURFACE_DESC desc{};
    // The copy is made with the back buffer's own size and format, so CopyRects can copy it
    // without scaling or conversion.
    back->GetDesc(&desc);
    // The back buffer is not lockable: it is copied into system memory.
    ::IDirect3DSurface8* copy = nullptr;
    // Each later step runs only if every earlier one succeeded, and hr carries the first failure
    // to the return.
    hr = real_->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy);
    // With null rectangle lists and a count of 0, the whole surface is copied to the same place.
    if (SUCCEEDED(hr)) hr = real_->CopyRects(back, nullptr, 0, copy, nullptr);
    // Released whether or not the copy worked, since the only surface still needed is the copy.
    back->Release();
    ::D3DLOCKED_RECT locked{};
    // Locked read-only, because it is only read from.
    if (SUCCEEDED(hr)) hr = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hr)) {
      // Bytes per pixel: 4 for the two 32-bit formats and 2 for every other format. Any format
      // pixelOf does not know still reads as 0 for every pixel.
      const UINT bytes = desc.Format == ::D3DFMT_A8R8G8B8 || desc.Format == ::D3DFMT_X8R8G8B8 ? 4 : 2;
      // Resized and zeroed in one call, so a vector from an earlier, larger read keeps no stale
      // pixels.
      pixels->assign(static_cast<size_t>(desc.Width) * desc.Height, 0);
      for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by Pitch, not by width times bytes, because a locked row may be padded.
        // The product is taken in ptrdiff_t.
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x)
          (*pixels)[static_cast<size_t>(y) * desc.Width + x] = pixelOf(row + x * bytes, desc.Format);
      }
      // Unlocked before width and height are written; copy is still released below.
      copy->UnlockRect();
      *width = desc.Width;
      *height = desc.Height;
    }
    // copy is non-null here whenever CreateImageSurface succeeded, even if a later step failed.
    if (copy) copy->Release();
    return hr;
  }

 private:
  // Private, so only Release can destroy a device, once its count reaches 0.
  ~Device() override = default;

  // Every stage the device has starts with the white texel, and gets it back
  // after a reset.
  void bindWhite() {
    // The texture is made once. If making or locking it fails, white_ stays null, no stage is
    // bound, and SetTexture then leaves unbound stages empty.
    if (!white_) {
      ::IDirect3DTexture8* t = nullptr;
      // The managed pool keeps it in system memory that can be locked. It also keeps the texture
      // through Reset, so it never needs to be made again.
      if (FAILED(real_->CreateTexture(1, 1, 1, 0, ::D3DFMT_A8R8G8B8, ::D3DPOOL_MANAGED, &t)) || !t) return;
      ::D3DLOCKED_RECT locked{};
      if (FAILED(t->LockRect(0, &locked, nullptr, 0))) {
        t->Release();
        return;
      }
      *static_cast<uint32_t*>(locked.pBits) = 0xFFFFFFFFu;
      // The level is unlocked before it is kept, so Direct3D can upload it the first time a stage
      // samples it.
      t->UnlockRect(0);
      white_ = t;
    }
    // Only the stages the card reports are filled; stages from stages_ to 7 are left unbound.
    for (platform::DWORD stage = 0; stage < stages_; ++stage) real_->SetTexture(stage, white_);
  }

  ::IDirect3DDevice8* real_;
  ::IDirect3DTexture8* white_ = nullptr;
  // 1 until the constructor reads the card's caps. It is never more than 8, the number of stages
  // SetTexture accepts.
  platform::DWORD stages_ = 1;
  // Default-pool textures still alive. Reset refuses while this is above 0.
  int defaultTextures_ = 0;
  // Starts at 1 for the reference that CreateDevice hands out.
  platform::ULONG refs_ = 1;
};

// The reference on the owner keeps the device, and with it the system device, alive while this
// texture exists.
Texture::Texture(Device* owner, ::IDirect3DTexture8* real, platform::D3DPOOL pool)
    : owner_(owner), real_(real), pool_(pool) {
  // Taken here so the device cannot be deleted before this texture's Release runs.
  owner_->AddRef();
  // Counted only for the default pool, because those are the textures that must be gone before
  // Reset.
  owner_->textureMade(pool_);
}

// When the count reaches 0, the system texture is released first, then the owner's count is
// updated and the wrapper is deleted. The owner reference is given back last, since it may be the
// device's final one.
platform::ULONG Texture::Release() {
  const platform::ULONG left = --refs_;
  if (left == 0) {
    // Copied to a local first, because owner_ no longer exists after delete this, yet the owner is
    // still used afterwards.
    Device* owner = owner_;
    real_->Release();
    owner->textureGone(pool_);
    delete this;
    // If this was the last reference, the device unbinds its stages and is destroyed here, after
    // this texture is already gone.
    owner->Release();
  }
  return left;
}

// Wraps the system's Direct3D object. It forwards adapter queries, refuses what the platform does
// not offer, and wraps each device it creates.
class Direct3D final : public platform::Direct3D8 {
 public:
  // Takes over the one reference that Direct3DCreate8 returned, and gives it back in Release.
  explicit Direct3D(::IDirect3D8* real) : real_(real) {}

  platform::ULONG AddRef() override { return ++refs_; }
  // The count is kept here; the system object is released exactly once, when the count reaches 0.
  platform::ULONG Release() override {
    const platform::ULONG left = --refs_;
    if (left == 0) {
      real_->Release();
      delete this;
    }
    return left;
  }

  UINT GetAdapterCount() override { return real_->GetAdapterCount(); }
  platform::HRESULT GetAdapterIdentifier(UINT adapter, platform::DWORD flags,
                                         platform::D3DADAPTER_IDENTIFIER8* identifier) override {
    if (!identifier) return D3DERR_INVALIDCALL;
    ::D3DADAPTER_IDENTIFIER8 s{};
    // Read into a local system record first, because the caller's record cannot be handed to the
    // system as it is.
    const platform::HRESULT hr = real_->GetAdapterIdentifier(adapter, flags, &s);
    if (FAILED(hr)) return hr;
    // Field by field: the system's record is packed differently.
    static_assert(sizeof(identifier->Driver) == sizeof(s.Driver));
    static_assert(sizeof(identifier->Description) == sizeof(s.Description));
    std::memcpy(identifier->Driver, s.Driver, sizeof(s.Driver));
    // Set to '\0' after the copy, so the caller's string always ends inside the array, even if the
    // system filled it to the end.
    identifier->Driver[sizeof(identifier->Driver) - 1] = '\0';
    std::memcpy(identifier->Description, s.Description, sizeof(s.Description));
    identifier->Description[sizeof(identifier->Description) - 1] = '\0';
    // The 64-bit driver version is taken from the LARGE_INTEGER as one value.
    identifier->DriverVersion = s.DriverVersion.QuadPart;
    identifier->VendorId = s.VendorId;
    identifier->DeviceId = s.DeviceId;
    identifier->SubSysId = s.SubSysId;
    identifier->Revision = s.Revision;
    // The GUID is copied member by member, the 8-byte Data4 array in a single copy.
    identifier->DeviceIdentifier.Data1 = s.DeviceIdentifier.Data1;
    identifier->DeviceIdentifier.Data2 = s.DeviceIdentifier.Data2;
    identifier->DeviceIdentifier.Data3 = s.DeviceIdentifier.Data3;
    std::memcpy(identifier->DeviceIdentifier.Data4, s.DeviceIdentifier.Data4, sizeof(s.DeviceIdentifier.Data4));
    identifier->WHQLLevel = s.WHQLLevel;
    return hr;
  }
  // Adapter numbers are passed unchecked; the system answers for an adapter that does not exist.
  UINT GetAdapterModeCount(UINT adapter) override { return real_->GetAdapterModeCount(adapter); }
  platform::HRESULT EnumAdapterModes(UINT adapter, UINT mode, platform::D3DDISPLAYMODE* displayMode) override {
    if (!displayMode) return D3DERR_INVALIDCALL;
    // The system fills the caller's record directly.
    return real_->EnumAdapterModes(adapter, mode, same<::D3DDISPLAYMODE>(displayMode));
  }
  platform::HRESULT GetAdapterDisplayMode(UINT adapter, platform::D3DDISPLAYMODE* displayMode) override {
    if (!displayMode) return D3DERR_INVALIDCALL;
    return real_->GetAdapterDisplayMode(adapter, same<::D3DDISPLAYMODE>(displayMode));
  }
  platform::HRESULT CheckDeviceType(UINT adapter, platform::D3DDEVTYPE type, platform::D3DFORMAT displayFormat,
                                    platform::D3DFORMAT backBufferFormat, BOOL windowed) override {
    // A software device needs one registered with RegisterSoftwareDevice,
    // which the platform does not offer.
    if (type == platform::D3DDEVTYPE_SW) return D3DERR_NOTAVAILABLE;
    // Every other device type goes to the system, with its enums cast.
    return real_->CheckDeviceType(adapter, static_cast<::D3DDEVTYPE>(type), static_cast<::D3DFORMAT>(displayFormat),
                                  static_cast<::D3DFORMAT>(backBufferFormat), windowed);
  }
  platform::HRESULT GetDeviceCaps(UINT adapter, platform::D3DDEVTYPE type, platform::D3DCAPS8* caps) override {
    if (!caps) return D3DERR_INVALIDCALL;
    // The caps are trimmed exactly as in Device::GetDeviceCaps, so the same card reports the same
    // caps both ways.
    const platform::HRESULT hr = real_->GetDeviceCaps(adapter, static_cast<::D3DDEVTYPE>(type), same<::D3DCAPS8>(caps));
    if (SUCCEEDED(hr)) maskCaps(caps);
    return hr;
  }
  platform::HMONITOR GetAdapterMonitor(UINT adapter) override {
    // The monitor handle crosses as the system's value, just as window handles do.
    return platform::handleOf<platform::HMONITOR>(reinterpret_cast<std::uintptr_t>(real_->GetAdapterMonitor(adapter)));
  }
  platform::HRESULT CreateDevice(UINT adapter, platform::D3DDEVTYPE type, platform::HWND focusWindow,
                                 platform::DWORD behaviourFlags, platform::D3DPRESENT_PARAMETERS* params,
                                 platform::Direct3DDevice8** device) override {
    // Cleared first, so every refused or failed call leaves the caller holding null.
    if (device) *device = nullptr;
    if (!device || !params) return D3DERR_INVALIDCALL;
    // Exactly one kind of vertex processing, as Direct3D 8 requires (wine
    // takes none as well).
    const platform::DWORD processing =
        behaviourFlags &
        (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // processing & (processing - 1) clears the lowest set bit, so it is nonzero when two or more
    // flags are set. For example, software with hardware is refused, as is no flag at all.
    if (processing == 0 || (processing & (processing - 1)) != 0) return D3DERR_INVALIDCALL;
    // A full-screen format the adapter cannot show is refused before the
    // display changes.
    if (!params->Windowed &&
        FAILED(CheckDeviceType(adapter, type, params->BackBufferFormat, params->BackBufferFormat, FALSE)))
      return D3DERR_INVALIDCALL;
    ::D3DPRESENT_PARAMETERS s = systemParams(*params);
    ::IDirect3DDevice8* real = nullptr;
    // behaviourFlags goes through whole, including any flags that are not vertex-processing flags.
    const platform::HRESULT hr = real_->CreateDevice(adapter, static_cast<::D3DDEVTYPE>(type),
                                                     systemWindow(focusWindow), behaviourFlags, &s, &real);
    // The caller's params are written back only when the device has been made.
    if (FAILED(hr)) return hr;
    if (!real) return D3DERR_DRIVERINTERNALERROR;
    // Direct3D may have filled in zero fields, such as the back buffer's size from the window, and
    // the caller sees those values.
    copyBack(s, params);
    *device = new Device(real);
    return D3D_OK;
  }

 private:
  ~Direct3D() override = default;

  ::IDirect3D8* real_;
  platform::ULONG refs_ = 1;
};

}  // namespace

// d3d8.dll is loaded when first asked for, so that the programs that draw
// nothing start without it and a missing one is told, not a failed start.
Direct3D8* createDirect3D8() {
  using CreateFn = ::IDirect3D8*(WINAPI*)(UINT);
  // The lambda runs once, on the first call. A failed load is kept as null, so every later call
  // fails the same way without trying to load again.
  static CreateFn create = [] {
    ::HMODULE module = LoadLibraryA("d3d8.dll");
    if (!module) return CreateFn{};
    // The function pointer goes through void* on its way to the typed pointer.
    return reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(module, "Direct3DCreate8")));
  }();
  if (!create) {
    // The reason is left for describeDirect3DFailure to read.
    failureReason() = "d3d8.dll or its Direct3DCreate8 cannot be loaded";
    return nullptr;
  }
  ::IDirect3D8* real = create(D3D_SDK_VERSION);
  if (!real) {
    // The loader was found but returned no object; this reason replaces the one from any earlier
    // call.
    failureReason() = "Direct3DCreate8 made no Direct3D object";
    return nullptr;
  }
  // Cleared on success, so no earlier failure's reason remains.
  failureReason().clear();
  return new Direct3D(real);
}

// The system's own messages already give the Windows advice; what is added
// is why the object could not be made here, when it could not.
std::string describeDirect3DFailure(Direct3DFailure failure) {
  // Only a missing Direct3D object has a reason from this file. Every other failure gets an empty
  // string, and so does noObject when the last creation succeeded.
  return failure == Direct3DFailure::noObject ? failureReason() : std::string();
}

}  // namespace platform
