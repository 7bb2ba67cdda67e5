#pragma once
// Pixel formats of the OpenGL Direct3D device: Direct3D's, SDL's display
// formats and OpenGL's texel layouts.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/render/d3d8.h"

namespace platform::gl {

// The Direct3D format of a display mode.
D3DFORMAT formatOfSdl(Uint32 f);
// The SDL format asked for a full-screen back buffer.
Uint32 sdlOfFormat(D3DFORMAT f);

struct GLFormat {
  GLenum format = 0, type = 0;
  bool alphaOne = false;  // the format has no alpha: it samples as 1
  bool alphaOnly = false;
};

// How texels of the format are handed to OpenGL; false for a format the
// device has no textures of.
bool glFormatOf(D3DFORMAT f, GLFormat* out);

}  // namespace platform::gl
