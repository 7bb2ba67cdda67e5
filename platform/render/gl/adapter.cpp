// Direct3D 8 on OpenGL 3.3 core (through libepoxy) and SDL: the Direct3D
// object.  Adapters are the SDL displays; each device is an OpenGL context
// on its window (device.cpp).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/render/d3d8.h"
#include "platform/render/gl/device.h"
#include "platform/render/gl/formats.h"
#include "platform/window/sdl/backend.h"

namespace platform {

namespace {

using gl::formatOfSdl;
using gl::GLFormat;
using gl::glFormatOf;
using gl::openGLCaps;

// A stable identifier per display: two FNV-1a hashes of what names it.
GUID adapterGuid(int index) {
  // The key joins driver, display name and index, so a display keeps its GUID across runs on the
  // same driver while two displays with the same name still differ by index.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* name = SDL_GetDisplayName(index);
  std::string key = std::string("lumenmere-adapter:") + (driver ? driver : "") + ":" + (name ? name : "") + ":" +
                    std::to_string(index);
  uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
  for (unsigned char c : key) {
    h1 = (h1 ^ c) * 0x100000001b3ull;
    // The second hash starts from another basis and offsets each byte, so the two 64-bit values
    // differ even for the same key.
    h2 = (h2 ^ (c + 0x5Bu)) * 0x100000001b3ull;
  }
  GUID g;
  // h1 fills Data1, Data2 and Data3 (32 + 16 + 16 bits, high to low); h2 fills the eight Data4
  // bytes, most significant first.
  g.Data1 = static_cast<DWORD>(h1 >> 32);
  g.Data2 = static_cast<WORD>(h1 >> 16);
  g.Data3 = static_cast<WORD>(h1);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(h2 >> (56 - 8 * i));
  return g;
}

std::vector<D3DDISPLAYMODE> adapterModes(int index) {
  std::vector<D3DDISPLAYMODE> modes;
  // SDL reports an error as a negative count, which leaves the loop empty.
  int count = SDL_GetNumDisplayModes(index);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(index, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    D3DDISPLAYMODE d;
    d.Width = static_cast<UINT>(m.w);
    d.Height = static_cast<UINT>(m.h);
    d.RefreshRate = static_cast<UINT>(m.refresh_rate);
    d.Format = formatOfSdl(m.format);
    // Entries equal in size, refresh rate and format are kept once, in SDL's order.
    bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& o) {
      return o.Width == d.Width && o.Height == d.Height && o.RefreshRate == d.RefreshRate && o.Format == d.Format;
    });
    if (!seen) modes.push_back(d);
  }
  // The desktop's own mode is always usable, even where the driver lists
  // no modes (the headless one).
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(index, &m) == 0 && m.w > 0 && m.h > 0) {
    D3DDISPLAYMODE d{static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                     formatOfSdl(m.format)};
    bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& o) {
      // Refresh rate is ignored here, so the desktop mode is added only when no listed mode has
      // its size and format, e.g. a listed 1920x1080 at 60 Hz hides a desktop 1920x1080 at 59 Hz
      // of the same format.
      return o.Width == d.Width && o.Height == d.Height && o.Format == d.Format;
    });
    if (!seen) modes.push_back(d);
  }
  return modes;
}

// The Direct3D object over SDL displays; the creator holds the first reference, and the last
// Release deletes it.
class GLDirect3D8 : public Direct3D8 {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    if (refs_ == 0) return 0;
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
  }

  UINT GetAdapterCount() override {
    // Queried from SDL on every call, and a negative (error) count is reported as no adapters.
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? static_cast<UINT>(n) : 0;
  }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) override {
    if (!id || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER8{};
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* name = SDL_GetDisplayName(static_cast<int>(adapter));
    std::snprintf(id->Driver, sizeof id->Driver, "OpenGL 3.3 on SDL %s", driver ? driver : "");
    // A missing or empty display name becomes "Display".
    std::snprintf(id->Description, sizeof id->Description, "%s", name && *name ? name : "Display");
    id->DeviceIdentifier = adapterGuid(static_cast<int>(adapter));
    return D3D_OK;
  }

  UINT GetAdapterModeCount(UINT adapter) override {
    if (adapter >= GetAdapterCount()) return 0;
    // Both this and EnumAdapterModes rebuild the list, so an index from one matches the other only
    // while SDL's mode list stays the same.
    return static_cast<UINT>(adapterModes(static_cast<int>(adapter)).size());
  }

  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override {
    if (!out || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    std::vector<D3DDISPLAYMODE> modes = adapterModes(static_cast<int>(adapter));
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
    SDL_DisplayMode m;
    if (!out || adapter >= GetAdapterCount() || SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &m) != 0)
      return D3DERR_INVALIDCALL;
    *out = D3DDISPLAYMODE{static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                          formatOfSdl(m.format)};
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL windowed) override {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (windowed) {
      D3DDISPLAYMODE desktop;
      if (FAILED(GetAdapterDisplayMode(adapter, &desktop))) return D3DERR_INVALIDCALL;
      // Windowed, the display format must be the desktop's and the back buffer one of the windowed
      // formats.
      return display == desktop.Format && windowedBackBuffer(back) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    std::vector<D3DDISPLAYMODE> modes = adapterModes(static_cast<int>(adapter));
    bool listed = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) { return m.Format == display; });
    // Full-screen, some listed mode must have the display format and the back buffer must match it
    // or be its alpha form, e.g. X8R8G8B8 accepts A8R8G8B8 but not R5G6B5.
    return listed && (back == display || isAlphaForm(display, back)) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
    if (!caps || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    *caps = openGLCaps(adapter);
    return D3D_OK;
  }

  HMONITOR GetAdapterMonitor(UINT adapter) override {
    return adapter < GetAdapterCount() ? sdlMonitorOfDisplay(static_cast<int>(adapter)) : HMONITOR{};
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                       Direct3DDevice8** device) override {
    // Cleared first so that every failure below leaves the caller's pointer null.
    if (device) *device = nullptr;
    if (!device || !params || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    DWORD processing = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                    D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one vertex-processing flag must be set; none, or two combined, is rejected.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
      return D3DERR_INVALIDCALL;
    if (params->BackBufferCount > 3 || params->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // The device window falls back to the focus window when the parameters name none.
    HWND windowHandle = !isNull(params->hDeviceWindow) ? params->hDeviceWindow : focusWindow;
    SDL_Window* window = sdlWindowOf(windowHandle);
    if (!window) return D3DERR_INVALIDCALL;
    if (params->Windowed) {
      D3DDISPLAYMODE desktop;
      GetAdapterDisplayMode(adapter, &desktop);
      // A windowed request with D3DFMT_UNKNOWN takes the desktop's format for its back buffer.
      D3DFORMAT back = params->BackBufferFormat == D3DFMT_UNKNOWN ? desktop.Format : params->BackBufferFormat;
      if (FAILED(CheckDeviceType(adapter, type, desktop.Format, back, TRUE))) return D3DERR_INVALIDCALL;
    } else if (FAILED(CheckDeviceType(adapter, type, params->BackBufferFormat, params->BackBufferFormat, FALSE))) {
      return D3DERR_INVALIDCALL;
    }
    return gl::createDevice(adapter, window, behaviour, *params, device);
  }

 private:
  ULONG refs_ = 1;
};

// Process-wide text for describeDirect3DFailure, filled by createDirect3D8.
std::string& failureReason() {
  static std::string reason;
  return reason;
}

}  // namespace

Direct3D8* createDirect3D8() {
  // Returns nullptr whenever SDL video cannot be started, and no object is made.
  if (!ensureSdlVideo()) {
    // SDL's own words, kept from the first failure.
    if (failureReason().empty()) failureReason() = std::string("no display: ") + SDL_GetError();
    return nullptr;
  }
  return new GLDirect3D8;
}

std::string describeDirect3DFailure(Direct3DFailure failure) {
  switch (failure) {
    case Direct3DFailure::noObject:
      // Adds SDL's recorded reason when createDirect3D8 stored one.
      return "here Direct3D is drawn with OpenGL 3.3 through SDL, which could not start: " +
             (failureReason().empty() ? std::string("no display") : failureReason());
    case Direct3DFailure::noSuitableDevice:
      return "here every display is an OpenGL 3.3 device, and none offers what this screen saver needs "
             "(mixed vertex processing, vertex shaders 1.1); check that OpenGL 3.3 works on this display";
  }
  // A value outside the enum gives an empty string.
  return {};
}

}  // namespace platform
