// What only the Linux OpenGL device promises beyond Direct3D's rules (the
// render tests that hold on every back end are in render_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/render/d3d8.h"
#include "tests/common/testenv.h"
#include "tools/aqrender/devicewindow.h"

using namespace platform;

// The device keeps to a texture budget of its own (512 MiB), and a
// default-pool texture takes its size from it.
TEST(GLRenderTest, TheDeviceReportsItsTextureBudget) {
  Direct3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "no display to render on");
  std::string why;
  const HWND window = handleOf<HWND>(makeDeviceWindow(32, 32, &why));
  ASSERT_NE(handleValue(window), 0u) << why;
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 32;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  Direct3DDevice8* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  const UINT before = dev->GetAvailableTextureMem();
  EXPECT_LE(before, 512u * 1024u * 1024u);
  Direct3DTexture8* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex), D3D_OK);
  EXPECT_LT(dev->GetAvailableTextureMem(), 512u * 1024u * 1024u);
  EXPECT_EQ(dev->GetAvailableTextureMem(), before - 256u * 256u * 4u);
  tex->Release();
  dev->Release();
  destroyDeviceWindow(handleValue(window));
  d3d->Release();
}
