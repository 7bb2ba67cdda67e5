#pragma once
// The OpenGL Direct3D device's textures.
#include <epoxy/gl.h>

#include "platform/render/memorytexture.h"

namespace platform::gl {

class GLTexture;

// What a texture asks of the device that made it.
class TextureHost {
 public:
  virtual ~TextureHost() = default;
  // Makes the device's context current; false once its window is gone.
  virtual bool makeCurrent() = 0;
  // The texture is going: the device no longer counts it.
  virtual void forget(GLTexture* texture) = 0;
};

// A texture: a copy of every level in memory (so that system-memory
// textures can be locked and copied) and, outside the system-memory pool,
// an OpenGL texture.
class GLTexture : public MemoryTexture {
 public:
  GLTexture(TextureHost* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : MemoryTexture(width, height, levels, usage, format, pool), device_(device) {
    lockableDefaultPool = (usage & D3DUSAGE_DYNAMIC) != 0;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT UnlockRect(UINT level) override;

  bool createGL();
  void uploadAll();
  void upload(UINT level);
  GLuint name() const { return name_; }
  void deviceGone() {
    device_ = nullptr;
    name_ = 0;
  }
  size_t byteSize() const {
    size_t n = 0;
    for (UINT i = 0; i < GetLevelCountConst(); ++i) n += bytes(i).size();
    return n;
  }
  UINT GetLevelCountConst() const { return levelCount_; }
  void setLevelCount(UINT n) { levelCount_ = n; }

 private:
  TextureHost* device_;
  GLuint name_ = 0;
  ULONG refs_ = 1;
  UINT levelCount_ = 1;
};

}  // namespace platform::gl
