/*
 * Pairs MemoryTexture's in-memory levels with an OpenGL texture that mirrors them. createGL
 * allocates every level from those bytes, UnlockRect re-uploads the unlocked level, and Release
 * deletes the GL name through the TextureHost. createGL and upload expect the device's context to
 * be current already. After deviceGone clears the host and the name, later calls skip OpenGL
 * entirely.
 */
#include "platform/render/gl/texture.h"

#include "platform/render/gl/formats.h"

namespace platform::gl {

// refs_ starts at 1. Once it has reached 0, further calls return 0 without deleting again. The
// host forgets the texture before the GL name is deleted, and that deletion happens only if the
// context can be made current.
ULONG GLTexture::Release() {
  if (refs_ == 0) return 0;
  if (--refs_ > 0) return refs_;
  if (device_) {
    device_->forget(this);
    if (name_ && device_->makeCurrent()) glDeleteTextures(1, &name_);
  }
  delete this;
  return 0;
}

// System-memory textures have no GL copy, so only their memory changes. Otherwise the whole level
// is re-sent, even if only a sub-rectangle was locked.
HRESULT GLTexture::UnlockRect(UINT level) {
  HRESULT hr = MemoryTexture::UnlockRect(level);
  if (SUCCEEDED(hr) && pool() != D3DPOOL_SYSTEMMEM && device_ && name_ && device_->makeCurrent()) {
    upload(level);
  }
  return hr;
}

// MAX_LEVEL is capped at the last level uploaded, so a chain shorter than a full mip chain still
// samples as complete. Every format but A8 is stored as RGBA8. A8 is stored as R8 and swizzled so
// RGB read 0 and alpha reads the red byte. glGetError also reports any error left from earlier
// calls.
bool GLTexture::createGL() {
  GLFormat gf;
  if (!glFormatOf(format(), &gf)) return false;
  glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(GetLevelCount()) - 1);
  if (gf.alphaOne) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  if (gf.alphaOnly) {
    GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  GLenum internal = gf.alphaOnly ? GL_R8 : GL_RGBA8;
  for (UINT i = 0; i < GetLevelCount(); ++i)
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(internal), static_cast<GLsizei>(width(i)),
                 static_cast<GLsizei>(height(i)), 0, gf.format, gf.type, bytes(i).data());
  bool ok = glGetError() == GL_NO_ERROR;
  glBindTexture(GL_TEXTURE_2D, 0);
  return ok;
}

// Leaves texture 0 bound to GL_TEXTURE_2D on the active unit, so a caller drawing afterwards must
// bind again.
void GLTexture::upload(UINT level) {
  GLFormat gf;
  if (!name_ || !glFormatOf(format(), &gf)) return;
  glBindTexture(GL_TEXTURE_2D, name_);
  glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(width(level)),
                  static_cast<GLsizei>(height(level)), gf.format, gf.type, bytes(level).data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

void GLTexture::uploadAll() {
  for (UINT i = 0; i < GetLevelCount(); ++i) upload(i);
}

}  // namespace platform::gl
