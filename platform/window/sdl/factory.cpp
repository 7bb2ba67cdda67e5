// The SDL 2 / OpenGL back end's window system and Direct3D object: the
// factories the portable window and Direct3D calls reach when nothing else
// is installed.
#include "platform/d3d8.h"
#include "platform/sdl/backend.h"
#include "platform/window.h"

namespace platform {

WindowSystem& createWindowSystem() { return sdlWindowSystem(); }

Direct3D8* createDirect3D8() { return createOpenGLDirect3D8(); }

}  // namespace platform
