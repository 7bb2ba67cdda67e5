/*
 * Translates pixel formats between Direct3D, SDL display modes and OpenGL texel uploads.
 * formatOfSdl folds SDL's channel orders onto one Direct3D format per bit layout, and sdlOfFormat
 * maps a Direct3D format back to the SDL format to ask for. glFormatOf gives the client format and
 * type pair passed to glTexImage2D and glTexSubImage2D, plus flags that texture creation turns
 * into swizzles.
 */
#include "platform/render/gl/formats.h"

namespace platform::gl {

// Channel order does not matter here, only the bit layout. For example, ARGB8888 and BGRA8888 both
// give A8R8G8B8, and RGB888 reaches the default and, not being 16 bits, gives X8R8G8B8.
D3DFORMAT formatOfSdl(Uint32 f) {
  switch (f) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_RGBA8888:
    case SDL_PIXELFORMAT_BGRA8888: return D3DFMT_A8R8G8B8;
    case SDL_PIXELFORMAT_RGB24:
    case SDL_PIXELFORMAT_BGR24: return D3DFMT_R8G8B8;
    case SDL_PIXELFORMAT_RGB565:
    case SDL_PIXELFORMAT_BGR565: return D3DFMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555:
    case SDL_PIXELFORMAT_BGR555: return D3DFMT_X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555:
    case SDL_PIXELFORMAT_ABGR1555: return D3DFMT_A1R5G5B5;
    case SDL_PIXELFORMAT_ARGB4444: return D3DFMT_A4R4G4B4;
    default:
      // Everything else a desktop runs in is 24-bit colour in 32-bit words.
      return SDL_BITSPERPIXEL(f) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
  }
}

// Formats with no case, such as X8R8G8B8 or A4R4G4B4, ask for RGB888, a 32-bit word with an unused
// top byte.
Uint32 sdlOfFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return SDL_PIXELFORMAT_ARGB8888;
    case D3DFMT_R8G8B8: return SDL_PIXELFORMAT_RGB24;
    case D3DFMT_R5G6B5: return SDL_PIXELFORMAT_RGB565;
    case D3DFMT_X1R5G5B5: return SDL_PIXELFORMAT_RGB555;
    case D3DFMT_A1R5G5B5: return SDL_PIXELFORMAT_ARGB1555;
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

// The _REV packed types put the first component, blue, in the lowest bits, which matches
// Direct3D's formats read as one word with A or X highest. R5G6B5 uses the plain 5_6_5 type with
// GL_RGB because red is already the top field. X formats set alphaOne, and A8 is uploaded as a red
// channel with alphaOnly set.
bool glFormatOf(D3DFORMAT f, GLFormat* out) {
  switch (f) {
    case D3DFMT_A8R8G8B8: *out = {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, false}; return true;
    case D3DFMT_X8R8G8B8: *out = {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, false}; return true;
    case D3DFMT_R8G8B8: *out = {GL_BGR, GL_UNSIGNED_BYTE, true, false}; return true;
    case D3DFMT_A4R4G4B4: *out = {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false}; return true;
    case D3DFMT_X4R4G4B4: *out = {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, false}; return true;
    case D3DFMT_A1R5G5B5: *out = {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false}; return true;
    case D3DFMT_X1R5G5B5: *out = {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, false}; return true;
    case D3DFMT_R5G6B5: *out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, false}; return true;
    case D3DFMT_A8: *out = {GL_RED, GL_UNSIGNED_BYTE, false, true}; return true;
    default: return false;
  }
}

}  // namespace platform::gl
