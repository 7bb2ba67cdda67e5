#pragma once
// The OpenGL Direct3D device: an OpenGL 3.3 core context on the device
// window, drawing into a frame buffer object the size of the back buffer.
#include <SDL2/SDL.h>

#include "platform/render/d3d8.h"

namespace platform::gl {

inline constexpr int kStages = 2;
inline constexpr int kLights = 8;

// What the device can do, as an adapter's caps.
D3DCAPS8 openGLCaps(UINT adapter);

// A device on the window, made ready for the parameters; the device or the
// reason it could not be made.
HRESULT createDevice(UINT adapter, SDL_Window* window, DWORD behaviour, const D3DPRESENT_PARAMETERS& params,
                     Direct3DDevice8** device);

}  // namespace platform::gl
