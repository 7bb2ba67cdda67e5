// The passes as the device sees them: the states each sets, its draw calls,
// the tiling of a picture and its texture coordinates, the light and the
// material.  Everything runs on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/crtrand.h"
#include "scenetest.h"

using namespace scenetest;
using platform::D3DCall;
using platform::MemoryTexture;
using platform::RecordingDevice;

namespace {

std::string stage(int type, uint32_t value) {
  return "SetTextureStageState(0, " + platform::d3dName("D3DTSS_", type) + ", " + std::to_string(value) + ")";
}
std::string render(int state, uint32_t value) {
  return "SetRenderState(" + platform::d3dName("D3DRS_", state) + ", " + std::to_string(value) + ")";
}
std::string shader(uint32_t fvf) { return "SetVertexShader(" + std::to_string(fvf) + ")"; }

// The state calls of a picture pass, in the order they are made.
std::vector<std::string> pictureStates(uint32_t alphaOp, uint32_t alphaArg2) {
  return {stage(13, 3),      stage(14, 3), render(27, 1),       render(29, 1), render(137, 0),
          stage(4, alphaOp), stage(5, 2),  stage(6, alphaArg2), render(19, 5), render(20, 6),
          stage(1, 4),       stage(2, 2),  stage(3, 1),         shader(0x142)};
}

std::vector<std::string> textsOf(const RecordingDevice& d, size_t from, size_t count) {
  std::vector<std::string> out;
  for (size_t i = from; i < from + count && i < d.calls.size(); ++i) out.push_back(d.calls[i].text());
  return out;
}

PictureVertex pictureVertex(const D3DCall& call, size_t i) {
  PictureVertex v;
  std::memcpy(&v, call.vertices.data() + i * sizeof(PictureVertex), sizeof v);
  return v;
}

// A scene on the recording device (1024 x 768, no window, no desktop)
// with the given pictures.
struct SceneRig {
  RecordingDevice device;
  WaterScene scene;
  SceneRig(uint32_t flags, const std::vector<std::string>& pictures, bool random = false) {
    const std::string list = playList(pictures);
    scene.initialise(list.c_str(), random, waterSettings(flags));
    scene.offerDesktopPicture(nullptr);
    scene.restore(&device, false, {});
  }
};

std::vector<std::string> twoPictures() {
  const std::string dir = testenv::freshDir("pictures");
  return {writeBitmap(dir, "red.bmp", 64, 48, solid(64, 48, 200, 30, 30)),
          writeBitmap(dir, "blue.bmp", 64, 48, solid(64, 48, 30, 30, 200))};
}

}  // namespace

TEST(Renderer, FrameThenPicturesThenSpecularThenBoatThenWorldReset) {
  for (bool specular : {false, true}) {
    SCOPED_TRACE(specular ? "specular on" : "specular off");
    const uint32_t flags = ConfigWater::ripple | ConfigWater::boat | (specular ? ConfigWater::specular : 0u);
    SceneRig rig(flags, twoPictures());
    RecordingDevice& d = rig.device;
    d.clearCalls();
    d.BeginScene();
    rig.scene.drawScene(1.0f / 30.0f);
    d.EndScene();
    // What a pass reads back from the device changes nothing on it: the
    // order checked here is that of the calls that set and draw.
    std::erase_if(d.calls, [](const D3DCall& call) { return call.name.rfind("Get", 0) == 0; });

    // Transforms first: projection, world, view.
    ASSERT_GE(d.calls.size(), 4u);
    EXPECT_EQ(d.calls[1].name, "SetTransform");
    EXPECT_EQ(d.calls[1].args[0], uint64_t{D3DTS_PROJECTION});
    EXPECT_EQ(d.calls[2].args[0], uint64_t{D3DTS_WORLD});
    EXPECT_EQ(d.calls[3].args[0], uint64_t{D3DTS_VIEW});

    // The frame: its states, then one draw of 8 triangles over 8 vertices.
    const std::vector<std::string> frame{render(27, 0), render(29, 0), render(137, 0), stage(1, 4),
                                         stage(2, 2),   stage(3, 1),   shader(0x42)};
    EXPECT_EQ(textsOf(d, 4, frame.size()), frame);
    const D3DCall& frameDraw = d.calls[4 + frame.size()];
    ASSERT_EQ(frameDraw.name, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(frameDraw.args[2], 8u);
    EXPECT_EQ(frameDraw.args[3], 8u);
    EXPECT_EQ(frameDraw.args[7], 16u);
    for (size_t v = 0; v < 8; ++v) {
      uint32_t diffuse;
      std::memcpy(&diffuse, frameDraw.vertices.data() + v * 16 + 12, 4);
      EXPECT_EQ(diffuse, 0xFF000000u);
    }

    // Then the lower pass (alpha from the picture alone), the upper pass
    // (alpha times the blend), each tile textured.
    size_t at = 4 + frame.size() + 1;
    const TileSet& lower = *rig.scene.lowerSet();
    const int tiles = lower.pictureRows() * lower.pictureCols();
    for (uint32_t alphaOp : {2u, 4u}) {
      const std::vector<std::string> states = pictureStates(alphaOp, 1);
      EXPECT_EQ(textsOf(d, at, states.size()), states);
      at += states.size();
      for (int t = 0; t < tiles; ++t) {
        ASSERT_EQ(d.calls[at].name, "SetTexture");
        EXPECT_NE(d.calls[at].texture, nullptr);
        ASSERT_EQ(d.calls[at + 1].name, "DrawIndexedPrimitiveUP");
        EXPECT_EQ(d.calls[at + 1].vertexShader, 0x142u);
        at += 2;
      }
    }
    if (specular) {
      std::vector<std::string> lit = pictureStates(4, 1);
      lit.pop_back();
      lit.push_back(render(137, 1));
      lit.push_back(render(19, 2));
      lit.push_back(render(20, 2));
      lit.push_back(shader(0x152));
      EXPECT_EQ(textsOf(d, at, lit.size()), lit);
      at += lit.size();
      for (int t = 0; t < tiles; ++t) {
        EXPECT_EQ(d.calls[at].text(), "SetTexture(0, 0)");
        EXPECT_EQ(d.calls[at + 1].vertexShader, 0x152u);
        EXPECT_EQ(d.calls[at + 1].args[7], 36u);
        at += 2;
      }
    }
    // The boat: its frame as the world, then its states and one draw.
    ASSERT_EQ(d.calls[at].name, "SetTransform");
    EXPECT_EQ(d.calls[at].args[0], uint64_t{D3DTS_WORLD});
    EXPECT_EQ(d.calls[at].matrix, rig.scene.boat()->frame);
    // It sets its stage itself (texture times diffuse, colour and alpha),
    // as the picture passes leave it, so a frame without them cuts out
    // the boat's shape as well.
    const std::vector<std::string> boat{render(137, 0), stage(1, 4),   stage(2, 2),   stage(3, 1),
                                        stage(4, 4),    stage(5, 2),   stage(6, 1),   render(19, 5),
                                        render(20, 6),  render(27, 1), render(29, 0), shader(0x142)};
    EXPECT_EQ(d.calls[at + 1].name, "SetTexture");
    EXPECT_EQ(textsOf(d, at + 2, boat.size()), boat);
    at += 2 + boat.size();
    ASSERT_EQ(d.calls[at].name, "DrawIndexedPrimitiveUP");
    at += 1;
    // Last: the world transform back to identity, then EndScene.
    ASSERT_EQ(d.calls[at].name, "SetTransform");
    EXPECT_EQ(d.calls[at].args[0], uint64_t{D3DTS_WORLD});
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(d.calls[at].matrix, identity);
    EXPECT_EQ(d.calls[at + 1].name, "EndScene");
    EXPECT_EQ(at + 2, d.calls.size());
  }
}

TEST(Renderer, UpperPassTakesTheComplementOfTheBlendRunningBack) {
  SceneRig rig(ConfigWater::ripple, twoPictures());
  WaterSurface& surface = *rig.scene.surface();
  RecordingDevice& d = rig.device;
  struct Case {
    int direction;
    D3DTEXTUREOP op;
    uint32_t alphaArg2;
  };
  for (const Case& c : {Case{1, D3DTOP_SELECTARG1, 1}, Case{1, D3DTOP_MODULATE, 1}, Case{2, D3DTOP_SELECTARG1, 1},
                        Case{2, D3DTOP_MODULATE, 17}}) {
    if (surface.blendDirection() != c.direction) {
      finishCrossFade(surface);
      ASSERT_EQ(surface.startTransition(), 0);
    }
    ASSERT_EQ(surface.blendDirection(), c.direction);
    d.clearCalls();
    d.BeginScene();
    drawPicture(&d, surface, *rig.scene.lowerSet(), c.op);
    d.EndScene();
    EXPECT_EQ(d.textureStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(c.op));
    EXPECT_EQ(d.textureStageState(0, D3DTSS_ALPHAARG2), c.alphaArg2) << "direction " << c.direction << " op " << c.op;
  }
}

// Triangles sent by a pass's draws, as index triples of each draw.
std::vector<std::vector<std::array<uint32_t, 3>>> trianglesOf(const std::vector<const D3DCall*>& draws) {
  std::vector<std::vector<std::array<uint32_t, 3>>> out;
  for (const D3DCall* call : draws) {
    out.emplace_back();
    for (size_t i = 0; i + 2 < call->indices.size(); i += 3)
      out.back().push_back({call->indices[i], call->indices[i + 1], call->indices[i + 2]});
  }
  return out;
}

size_t countOf(const std::vector<std::vector<std::array<uint32_t, 3>>>& triangles) {
  size_t n = 0;
  for (const auto& t : triangles) n += t.size();
  return n;
}

TEST(Renderer, TheUpperPassLeavesOutOnlyTrianglesWithNoAlphaAtAnyCorner) {
  SceneRig rig(ConfigWater::ripple, twoPictures());
  WaterSurface& surface = *rig.scene.surface();
  const TileSet& tiles = *rig.scene.lowerSet();
  RecordingDevice& d = rig.device;
  for (int direction : {1, 2}) {
    SCOPED_TRACE(direction == 1 ? "falling" : "rising");
    if (surface.blendDirection() != direction) {
      finishCrossFade(surface);
      ASSERT_EQ(surface.startTransition(), 0);
    }
    // A block where the blend has arrived (still spreading, so that its
    // colours follow): no alpha there for the upper picture (falling:
    // alpha 0; rising: alpha 1, taken as its complement).
    const float arrived = direction == 1 ? 0.0f : 1.0f;
    for (int r = 10; r < 30; ++r)
      for (int c = 20; c < 60; ++c) surface.setBlend(r * surface.cols() + c, arrived, static_cast<uint32_t>(direction));
    surface.step(D3DXVECTOR3(0.0f, surface.widthUnits() * 0.5f, 0.0f), 0.001f);

    // Drawn over the same tiles, the lower pass sends every triangle; the
    // upper one those with a corner that shows.
    std::vector<std::vector<std::array<uint32_t, 3>>> passes[2];
    std::vector<std::vector<const D3DCall*>> draws(2);
    for (int upper = 0; upper < 2; ++upper) {
      d.clearCalls();
      d.BeginScene();
      drawPicture(&d, surface, tiles, upper ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
      d.EndScene();
      draws[upper] = d.callsNamed("DrawIndexedPrimitiveUP");
      passes[upper] = trianglesOf(draws[upper]);
    }
    ASSERT_EQ(passes[0].size(), static_cast<size_t>(tiles.pictureRows() * tiles.pictureCols()));
    ASSERT_EQ(passes[1].size(), passes[0].size()) << "every tile keeps a corner that shows";
    size_t leftOut = 0;
    for (size_t t = 0; t < passes[0].size(); ++t) {
      std::vector<std::array<uint32_t, 3>> showing;
      for (const auto& triangle : passes[0][t]) {
        bool shows = false;
        for (uint32_t i : triangle) {
          const uint32_t alpha = pictureVertex(*draws[1][t], i).diffuse >> 24;
          shows = shows || (direction == 1 ? alpha != 0 : alpha != 0xFF);
        }
        if (shows)
          showing.push_back(triangle);
        else
          ++leftOut;
      }
      EXPECT_EQ(passes[1][t], showing) << "tile " << t;
    }
    EXPECT_GT(leftOut, 500u);
    EXPECT_EQ(countOf(passes[1]) + leftOut, countOf(passes[0]));
  }
}

TEST(Renderer, TheLitPassLeavesOutTheWaterTheGlintMisses) {
  SceneRig rig(ConfigWater::ripple | ConfigWater::specular, twoPictures());
  WaterSurface& surface = *rig.scene.surface();
  const TileSet& tiles = *rig.scene.lowerSet();
  RecordingDevice& d = rig.device;
  size_t full = 0;
  for (int i = 0; i < tiles.pictureRows(); ++i)
    for (int j = 0; j < tiles.pictureCols(); ++j) {
      const TileCoverage t = coverTile(surface, tiles, i, j, true);
      full +=
          2u * static_cast<size_t>(t.rowEnd - t.rowBegin - 1) * static_cast<size_t>(t.columnEnd - t.columnBegin - 1);
    }
  auto sent = [&] {
    d.clearCalls();
    d.BeginScene();
    drawSpecular(&d, surface, tiles);
    d.EndScene();
    size_t n = 0;
    for (const D3DCall* call : d.callsNamed("DrawIndexedPrimitiveUP")) n += call->args[3];
    return n;
  };
  // No light set: nothing to judge the glint by, everything is sent.
  EXPECT_EQ(sent(), full);
  // The light straight above at the saver's default power: the glint
  // covers the middle of the calm water and nothing else.
  LightState light;
  light.fadeIn = 1.0f;
  light.update(&d, 0.0f, 0, RGB(255, 255, 255), 35);
  const size_t glint = sent();
  EXPECT_GT(glint, 0u);
  EXPECT_LT(glint, full / 4);
  // A second light, even a black one, is not what the test is made for.
  D3DLIGHT8 black{};
  black.Type = D3DLIGHT_DIRECTIONAL;
  black.Direction = D3DVECTOR(0.0f, -1.0f, 0.0f);
  d.SetLight(1, &black);
  d.LightEnable(1, TRUE);
  EXPECT_EQ(sent(), full);
  d.LightEnable(1, FALSE);
  // No specular colour at all: nothing is sent.
  light.update(&d, 0.0f, 0, RGB(0, 0, 0), 35);
  EXPECT_EQ(sent(), 0u);
}

TEST(Renderer, TheProfileCountsTheTrianglesEachPassSends) {
  SceneRig rig(ConfigWater::ripple | ConfigWater::specular, twoPictures());
  WaterSurface& surface = *rig.scene.surface();
  const TileSet& lower = *rig.scene.lowerSet();
  const TileSet& upper = *rig.scene.upperSet();
  RecordingDevice& d = rig.device;
  // A fade under way: a block where the blend has arrived (the upper pass
  // leaves it out, the lower pass sends it), drops that fold the water,
  // and a glint that misses most of it.
  for (int r = 10; r < 30; ++r)
    for (int c = 20; c < 60; ++c) surface.setBlend(r * surface.cols() + c, 0.0f, 1);
  for (int i = 0; i < 4; ++i) surface.drop(300 + 90 * i, 200 + 60 * i, 3);
  const D3DXVECTOR3 eye(0.0f, surface.widthUnits() * 0.5f, 0.0f);
  for (int i = 0; i < 5; ++i) surface.step(eye, 1.0f / 30.0f);
  LightState light;
  light.fadeIn = 1.0f;
  light.update(&d, 0.0f, 0, RGB(255, 255, 255), 35);

  struct Pass {
    const char* name;
    FrameProfile::Triangles FrameProfile::*count;
    bool leavesOut;  // false: every triangle its tiles hold is sent
    std::function<void(FrameProfile*)> draw;
  };
  const Pass passes[] = {
      {"lower, all of it", &FrameProfile::lower, false,
       [&](FrameProfile* p) { drawPicture(&d, surface, lower, D3DTOP_SELECTARG1, p); }},
      {"lower, under the upper picture", &FrameProfile::lower, true,
       [&](FrameProfile* p) { drawPicture(&d, surface, lower, D3DTOP_SELECTARG1, p, &upper); }},
      {"upper", &FrameProfile::upper, true,
       [&](FrameProfile* p) { drawPicture(&d, surface, upper, D3DTOP_MODULATE, p); }},
      {"light", &FrameProfile::lit, true, [&](FrameProfile* p) { drawSpecular(&d, surface, lower, p); }},
  };
  uint64_t pictureHeld = 0;
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.name);
    FrameProfile profile;
    d.clearCalls();
    d.BeginScene();
    pass.draw(&profile);
    d.EndScene();
    uint64_t drawn = 0;
    for (const D3DCall* call : d.callsNamed("DrawIndexedPrimitiveUP")) drawn += call->args[3];
    const FrameProfile::Triangles& count = profile.*pass.count;
    EXPECT_EQ(count.sent, drawn);
    if (pass.leavesOut) {
      EXPECT_LT(count.sent, count.held);
      EXPECT_GT(count.sent, 0u);
    } else {
      EXPECT_EQ(count.sent, count.held);
    }
    // The picture passes hold the same triangles (one tiling); the lit
    // pass's tiles share one row and column, so it holds fewer.
    if (pass.count == &FrameProfile::lit) {
      EXPECT_GT(count.held, 0u);
      EXPECT_LT(count.held, pictureHeld);
    } else if (pictureHeld == 0) {
      pictureHeld = count.held;
    } else {
      EXPECT_EQ(count.held, pictureHeld);
    }
    // The other passes count nothing.
    uint64_t others = 0;
    for (const FrameProfile::Triangles* t : {&profile.lower, &profile.upper, &profile.lit})
      if (t != &count) others += t->sent + t->held;
    EXPECT_EQ(others, 0u);
  }
}

TEST(Renderer, NoPicturesDrawOnlyTheFrameAndTheBoat) {
  SceneRig rig(ConfigWater::ripple | ConfigWater::specular | ConfigWater::boat, {});
  RecordingDevice& d = rig.device;
  d.clearCalls();
  d.BeginScene();
  rig.scene.drawScene(0.03f);
  d.EndScene();
  const auto draws = d.callsNamed("DrawIndexedPrimitiveUP");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->vertexShader, 0x42u);
  // Without boat.tga the hull: 6 points, 4 triangles, white stern point.
  EXPECT_EQ(draws[1]->args[2], 6u);
  EXPECT_EQ(draws[1]->args[3], 4u);
  EXPECT_EQ(pictureVertex(*draws[1], 4).diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(pictureVertex(*draws[1], 0).diffuse, 0xFFB0B0C0u);
}

TEST(Renderer, TilesCoverTheScreenAndTheirTextureMatchesThePicture) {
  // A picture as large as the screen takes 5 x 4 tiles at 1024 x 768.
  const std::string dir = testenv::freshDir("big");
  std::vector<uint8_t> rgb(1024 * 768 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  const std::string path = writeBitmap(dir, "big.bmp", 1024, 768, rgb);
  SceneRig rig(ConfigWater::ripple, {path});
  const TileSet& tiles = *rig.scene.upperSet();
  ASSERT_TRUE(tiles.hasPicture());
  ASSERT_EQ(tiles.canvasWidth(), 1024);
  ASSERT_EQ(tiles.canvasHeight(), 768);
  ASSERT_EQ(tiles.pictureCols(), 5);
  ASSERT_EQ(tiles.pictureRows(), 4);

  WaterSurface& surface = *rig.scene.surface();
  RecordingDevice& d = rig.device;
  d.clearCalls();
  d.BeginScene();
  drawPicture(&d, surface, tiles, D3DTOP_MODULATE);
  d.EndScene();
  const auto draws = d.callsNamed("DrawIndexedPrimitiveUP");
  ASSERT_EQ(draws.size(), 20u);

  const float px = 1024.0f / surface.widthUnits(), py = 768.0f / surface.heightUnits();
  const float delta = -0.5f * surface.widthUnits() / 1024.0f;
  std::vector<int> coveredColumns(surface.cols(), 0), coveredRows(surface.rows(), 0);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 5; ++j) {
      SCOPED_TRACE("tile " + std::to_string(i) + "," + std::to_string(j));
      const D3DCall& call = *draws[static_cast<size_t>(i * 5 + j)];
      // The tile's vertices: rows of `columns` points sharing a v.
      const int count = static_cast<int>(call.args[2]);
      int columns = 0;
      while (columns < count && pictureVertex(call, static_cast<size_t>(columns)).v == pictureVertex(call, 0).v)
        ++columns;
      ASSERT_GT(columns, 1);
      const int rows = count / columns;
      ASSERT_EQ(rows * columns, count);
      ASSERT_EQ(call.args[3], static_cast<uint64_t>((rows - 1) * (columns - 1) * 2));
      // Where each line lies on the grid, from the texel under its
      // undisturbed place on the canvas.
      auto columnOf = [&](const PictureVertex& v) {
        return (v.u * 256.0f - static_cast<float>(tiles.leftPad() - 253 * j)) / px + surface.colOffset();
      };
      auto rowOf = [&](const PictureVertex& v) {
        return (v.v * 256.0f - static_cast<float>(tiles.topPad() - 253 * i)) / py + surface.rowOffset();
      };
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          const PictureVertex v = pictureVertex(call, static_cast<size_t>(r * columns + c));
          const float gc = columnOf(v), gr = rowOf(v);
          // Every line of a column has one place; the lines inside the tile
          // are the grid's nodes, only the first and last may lie between
          // two (on the seam with the neighbouring tile).
          EXPECT_NEAR(gc, columnOf(pictureVertex(call, static_cast<size_t>(c))), 0.01f);
          if (c > 0 && c + 1 < columns) {
            EXPECT_NEAR(gc, std::round(gc), 0.01f) << "column " << c;
          }
          if (r > 0 && r + 1 < rows) {
            EXPECT_NEAR(gr, std::round(gr), 0.01f) << "row " << r;
          }
          const int nc = std::min(static_cast<int>(gc + 0.001f), surface.cols() - 2);
          const int nr = std::min(static_cast<int>(gr + 0.001f), surface.rows() - 2);
          const float fc = std::max(gc - static_cast<float>(nc), 0.0f),
                      fr = std::max(gr - static_cast<float>(nr), 0.0f);
          coveredColumns[nc] = coveredRows[nr] = 1;
          const int node = nr * surface.cols() + nc;
          if (fc < 0.001f && fr < 0.001f) {
            // A node: its refracted position, half a pixel left and up.
            EXPECT_FLOAT_EQ(v.x, surface.vertices()[node].x + delta);
            EXPECT_FLOAT_EQ(v.z, surface.vertices()[node].z + delta);
            EXPECT_EQ(v.diffuse, surface.blendNodes()[node].colour);
            continue;
          }
          // On a seam: the water's position and blend between the nodes.
          const int right = node + 1, down = node + surface.cols(), both = down + 1;
          auto mix = [&](float a, float b, float e, float g) {
            return (a * (1 - fc) + b * fc) * (1 - fr) + (e * (1 - fc) + g * fc) * fr;
          };
          const SurfaceVertex* g = surface.vertices();
          EXPECT_NEAR(v.x, mix(g[node].x, g[right].x, g[down].x, g[both].x) + delta, 1e-3f);
          EXPECT_NEAR(v.z, mix(g[node].z, g[right].z, g[down].z, g[both].z) + delta, 1e-3f);
          const BlendNode* b = surface.blendNodes();
          for (int shift = 0; shift < 32; shift += 8) {
            auto ch = [&](int n) { return static_cast<float>((b[n].colour >> shift) & 0xFF); };
            EXPECT_NEAR(static_cast<float>((v.diffuse >> shift) & 0xFF), mix(ch(node), ch(right), ch(down), ch(both)),
                        1.01f);
          }
        }
      }
      // Neighbouring tiles meet on one line, the same to the bit: the
      // strip they overlap in is drawn once, and nothing lies between.
      if (j > 0) {
        const D3DCall& left = *draws[static_cast<size_t>(i * 5 + j - 1)];
        const int leftCount = static_cast<int>(left.args[2]);
        const int leftColumns = leftCount / rows;
        ASSERT_EQ(leftColumns * rows, leftCount);
        for (int r = 0; r < rows; ++r) {
          const PictureVertex mine = pictureVertex(call, static_cast<size_t>(r * columns));
          const PictureVertex theirs = pictureVertex(left, static_cast<size_t>(r * leftColumns + leftColumns - 1));
          EXPECT_EQ(mine.x, theirs.x) << "row " << r;
          EXPECT_EQ(mine.z, theirs.z) << "row " << r;
        }
      }
      if (i > 0) {
        const D3DCall& above = *draws[static_cast<size_t>((i - 1) * 5 + j)];
        const int aboveCount = static_cast<int>(above.args[2]);
        ASSERT_EQ(aboveCount % columns, 0);
        const int aboveRows = aboveCount / columns;
        for (int c = 0; c < columns; ++c) {
          const PictureVertex mine = pictureVertex(call, static_cast<size_t>(c));
          const PictureVertex theirs = pictureVertex(above, static_cast<size_t>((aboveRows - 1) * columns + c));
          EXPECT_EQ(mine.x, theirs.x) << "column " << c;
          EXPECT_EQ(mine.z, theirs.z) << "column " << c;
        }
      }
      // Two triangles a quad, kept by clockwise culling (counter-clockwise
      // on screen: x right, z down).
      for (size_t k = 0; k + 2 < call.indices.size(); k += 3) {
        const PictureVertex a = pictureVertex(call, call.indices[k]), b = pictureVertex(call, call.indices[k + 1]),
                            e = pictureVertex(call, call.indices[k + 2]);
        const float cross = (b.x - a.x) * (e.z - a.z) - (b.z - a.z) * (e.x - a.x);
        ASSERT_LT(cross, 0.0f) << "triangle " << k / 3;
      }
    }
  }
  // Every node of the visible region lies in some tile.
  for (int c = 1; c <= 1 + static_cast<int>(surface.widthUnits()); ++c) EXPECT_TRUE(coveredColumns[c]) << c;
  for (int r = static_cast<int>(surface.rowOffset()) + 1;
       r <= static_cast<int>(surface.rowOffset() + surface.heightUnits()); ++r)
    EXPECT_TRUE(coveredRows[r]) << r;
}

TEST(Renderer, LitPassSharesOneRowAndColumnBetweenTiles) {
  const std::string dir = testenv::freshDir("lit");
  const std::string path = writeBitmap(dir, "big.bmp", 1024, 768, solid(1024, 768, 90, 120, 150));
  SceneRig rig(ConfigWater::ripple | ConfigWater::specular, {path});
  WaterSurface& surface = *rig.scene.surface();
  const TileSet& tiles = *rig.scene.lowerSet();
  RecordingDevice& d = rig.device;
  d.clearCalls();
  d.BeginScene();
  drawSpecular(&d, surface, tiles);
  d.EndScene();
  const auto draws = d.callsNamed("DrawIndexedPrimitiveUP");
  ASSERT_EQ(draws.size(), 20u);
  // x runs on across the tiles of a row: each tile starts on the column the
  // previous one ended on.
  float lastX = 0.0f;
  for (int j = 0; j < 5; ++j) {
    const D3DCall& call = *draws[static_cast<size_t>(j)];
    const TileCoverage t = coverTile(surface, tiles, 0, j, true);
    const int columns = t.columnEnd - t.columnBegin;
    SurfaceVertex first, last;
    std::memcpy(&first, call.vertices.data(), sizeof first);
    std::memcpy(&last, call.vertices.data() + static_cast<size_t>(columns - 1) * sizeof last, sizeof last);
    if (j == 0)
      EXPECT_FLOAT_EQ(first.x, -surface.widthUnits() * 0.5f - 0.5f * surface.widthUnits() / 1024.0f);
    else
      EXPECT_FLOAT_EQ(first.x, lastX);
    lastX = last.x;
    EXPECT_EQ(first.diffuse, 0xFF000000u);
    EXPECT_FLOAT_EQ(first.ny, 1.0f);
  }
}

TEST(TileSetTest, EveryTileHasATransparentRingInBothFormats) {
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}) {
    SCOPED_TRACE(format == D3DFMT_A8R8G8B8 ? "A8R8G8B8" : "A4R4G4B4");
    RecordingDevice device;
    TileSet tiles;
    tiles.allocate(&device, format, 640, 480);
    ASSERT_EQ(tiles.poolSize(), 3 * 2);
    // 600 x 480 with a distinct corner pixel: two tiles across, two down.
    std::vector<uint8_t> rgb = solid(600, 480, 0x12, 0x34, 0x56);
    rgb[0] = 0xF0;
    rgb[1] = 0x80;
    rgb[2] = 0x10;
    ASSERT_TRUE(tiles.upload(&device, rgb.data(), 600, 480, 600.0f / 480.0f));
    EXPECT_EQ(tiles.pictureCols(), 3);
    EXPECT_EQ(tiles.pictureRows(), 2);
    const uint32_t alphaMask = format == D3DFMT_A8R8G8B8 ? 0xFF000000u : 0xF000u;
    for (int i = 0; i < tiles.pictureRows(); ++i) {
      for (int j = 0; j < tiles.pictureCols(); ++j) {
        auto* t = dynamic_cast<MemoryTexture*>(tiles.tileTexture(i, j));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->format(), format);
        for (UINT k = 0; k < 256; ++k) {
          EXPECT_EQ(t->texel(k, 0) & alphaMask, 0u);
          EXPECT_EQ(t->texel(k, 255) & alphaMask, 0u);
          EXPECT_EQ(t->texel(0, k) & alphaMask, 0u);
          EXPECT_EQ(t->texel(255, k) & alphaMask, 0u);
        }
        EXPECT_EQ(t->texel(128, 128) & alphaMask, alphaMask);
      }
    }
    // The corner pixel sits at (leftPad, topPad) of tile (0, 0) in the
    // format's packing; the margin left of it repeats it without alpha.
    auto* first = dynamic_cast<MemoryTexture*>(tiles.tileTexture(0, 0));
    const UINT x = static_cast<UINT>(tiles.leftPad()), y = static_cast<UINT>(tiles.topPad());
    const uint32_t corner = format == D3DFMT_A8R8G8B8 ? 0xFFF08010u : 0xFF81u;
    EXPECT_EQ(first->texel(x, y), corner);
    EXPECT_EQ(first->texel(x - 1, y), corner & ~alphaMask);
    EXPECT_EQ(first->texel(x, y - 1), corner & ~alphaMask);
    EXPECT_EQ(first->texel(x + 1, y), format == D3DFMT_A8R8G8B8 ? 0xFF123456u : 0xF135u);
    // The staging texture stays in system memory; the tiles in the default pool.
    EXPECT_EQ(device.liveTextures(D3DPOOL_SYSTEMMEM), 1);
    EXPECT_EQ(device.liveTextures(D3DPOOL_DEFAULT), 6);
    tiles.release();
    EXPECT_EQ(device.liveTextures(), 0);
  }
}

TEST(TileSetTest, BarsKeepThePictureShape) {
  struct Case {
    const char* name;
    int screenW, screenH, picW, picH;
    int canvasW, canvasH;
  };
  // 4:3 on 16:10 gets bars left and right; 16:9 on 4:3 above and below.
  for (const Case& c :
       {Case{"4:3 on 16:10", 1280, 800, 400, 300, 480, 300}, Case{"16:9 on 4:3", 1024, 768, 480, 270, 480, 360}}) {
    SCOPED_TRACE(c.name);
    RecordingDevice device;
    TileSet tiles;
    tiles.allocate(&device, D3DFMT_A8R8G8B8, c.screenW, c.screenH);
    const std::vector<uint8_t> rgb = solid(c.picW, c.picH, 250, 250, 250);
    ASSERT_TRUE(tiles.upload(&device, rgb.data(), c.picW, c.picH,
                             static_cast<float>(c.screenW) / static_cast<float>(c.screenH)));
    EXPECT_EQ(tiles.canvasWidth(), c.canvasW);
    EXPECT_EQ(tiles.canvasHeight(), c.canvasH);
    auto* t = dynamic_cast<MemoryTexture*>(tiles.tileTexture(0, 0));
    const int barX = (c.canvasW - c.picW) / 2, barY = (c.canvasH - c.picH) / 2;
    const UINT x0 = static_cast<UINT>(tiles.leftPad()), y0 = static_cast<UINT>(tiles.topPad());
    // Inside the bars black, inside the picture white.
    EXPECT_EQ(t->texel(x0 + 1, y0 + 1), barX + barY > 0 ? 0xFF000000u : 0xFFFAFAFAu);
    EXPECT_EQ(t->texel(x0 + static_cast<UINT>(barX) + 1, y0 + static_cast<UINT>(barY) + 1), 0xFFFAFAFAu);
    if (barX > 0) {
      EXPECT_EQ(t->texel(x0 + static_cast<UINT>(barX) - 1, y0 + 100), 0xFF000000u);
    }
    if (barY > 0) {
      EXPECT_EQ(t->texel(x0 + 100, y0 + static_cast<UINT>(barY) - 1), 0xFF000000u);
    }
  }
}

TEST(TileSetTest, TexturesThatCannotBeMadeLeaveTheirTilesEmpty) {
  RecordingDevice device;
  device.texturesBeforeFailure = 2;
  TileSet tiles;
  tiles.allocate(&device, D3DFMT_A8R8G8B8, 640, 480);
  ASSERT_EQ(tiles.poolSize(), 6);
  EXPECT_NE(tiles.poolTexture(1), nullptr);
  EXPECT_EQ(tiles.poolTexture(2), nullptr);
  // Without a staging texture no picture can be uploaded.
  const std::vector<uint8_t> rgb = solid(100, 100, 1, 2, 3);
  EXPECT_FALSE(tiles.upload(&device, rgb.data(), 100, 100, 4.0f / 3.0f));
}

TEST(TextureFormat, ThirtyTwoBitsWhenThereIsRoom) {
  struct Case {
    UINT memory;
    int texturesBeforeFailure;
    D3DFORMAT expected;
  };
  // 1024 x 768: (1024 * 768 * 8 / 10) * 15 = 9,437,175 bytes needed.
  for (const Case& c : {Case{512u << 20, -1, D3DFMT_A8R8G8B8}, Case{9437175, -1, D3DFMT_A8R8G8B8},
                        Case{9437174, -1, D3DFMT_A4R4G4B4}, Case{512u << 20, 0, D3DFMT_A4R4G4B4}}) {
    RecordingDevice device;
    device.availableTextureMem = c.memory;
    device.texturesBeforeFailure = c.texturesBeforeFailure;
    EXPECT_EQ(chooseTextureFormat(&device, 1024, 768), c.expected) << c.memory;
    // The probe texture is given back at once.
    EXPECT_EQ(device.liveTextures(), 0);
  }
}

TEST(Light, PowerFadeInAndRandomColours) {
  RecordingDevice device;
  {
    LightState light;
    light.update(&device, 0.0f, 0, 0xFF80FFFF, 100);
    EXPECT_FLOAT_EQ(device.material().Power, 10.0f);
    light.update(&device, 0.0f, 0, 0xFF80FFFF, 1);
    EXPECT_FLOAT_EQ(device.material().Power, 1000.0f);
    EXPECT_FLOAT_EQ(device.material().Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(device.material().Diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(device.material().Specular.a, 1.0f);
  }
  {
    // The fixed colour fades in at 0.05 a second, from nothing.
    LightState light;
    light.update(&device, 0.0f, 0, RGB(0x80, 0x40, 0xFF), 35);
    EXPECT_FLOAT_EQ(device.material().Specular.r, 0.0f);
    for (int i = 0; i < 4; ++i) light.update(&device, 0.25f, 0, RGB(0x80, 0x40, 0xFF), 35);
    EXPECT_NEAR(light.fadeIn, 0.05f, 1e-6f);
    EXPECT_NEAR(device.material().Specular.r, 0.05f * 128.0f / 256.0f, 1e-6f);
    EXPECT_NEAR(device.material().Specular.g, 0.05f * 64.0f / 256.0f, 1e-6f);
    EXPECT_NEAR(device.material().Specular.b, 0.05f * 255.0f / 256.0f, 1e-6f);
    for (int i = 0; i < 100; ++i) light.update(&device, 0.3f, 0, RGB(0x80, 0x40, 0xFF), 35);
    EXPECT_FLOAT_EQ(light.fadeIn, 1.0f);
    // Frames longer than 0.3 s count as 0.3 s.
    const float fade = light.fadeIn, yaw = light.yaw;
    light.update(&device, 2.0f, 0, RGB(0x80, 0x40, 0xFF), 35);
    EXPECT_NEAR(light.yaw - yaw, 2.03f * 0.3f, 1e-4f);
    EXPECT_EQ(light.fadeIn, fade);
  }
  {
    // Random colours: the first update draws one (the timer starts past
    // 20 s), and the material fades from the previous to the current one.
    platform::srand(7);
    LightState light;
    light.update(&device, 0.0f, LightState::kSpecularRandomColor, 0, 35);
    platform::srand(7);
    float drawn[3];
    for (float& c : drawn) c = static_cast<float>(platform::rand()) * 3.0212403e-5f;
    EXPECT_FLOAT_EQ(light.currentColour[0], drawn[0]);
    EXPECT_FLOAT_EQ(light.currentColour[2], drawn[2]);
    EXPECT_FLOAT_EQ(device.material().Specular.r, 0.0f);  // k = 0: all previous (black)
    light.update(&device, 0.25f, LightState::kSpecularRandomColor, 0, 35);
    light.update(&device, 0.25f, LightState::kSpecularRandomColor, 0, 35);
    const float k = 0.5f * 0.05f;
    EXPECT_NEAR(device.material().Specular.g, k * drawn[1], 1e-6f);
  }
  {
    // The light tilts from straight down to 65 degrees in 5 s and circles.
    LightState light;
    light.update(&device, 0.0f, 0, 0, 35);
    D3DLIGHT8 l = device.light(0);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_NEAR(l.Direction.y, -1.0f, 1e-6f);
    EXPECT_NEAR(l.Direction.x, 0.0f, 1e-6f);
    EXPECT_TRUE(device.lightEnabled(0));
    for (int i = 0; i < 20; ++i) light.update(&device, 0.3f, 0, 0, 35);
    EXPECT_FLOAT_EQ(light.pitch, 65.0f);
    l = device.light(0);
    EXPECT_NEAR(l.Direction.y, -std::sin(65.0f * 0.017453292f), 1e-5f);
    EXPECT_FLOAT_EQ(l.Specular.r, 1.0f);
    EXPECT_FLOAT_EQ(l.Diffuse.g, 1.0f);
  }
}

namespace {

// Whether the upper picture's texture is opaque at a texture coordinate:
// both texels a filtered sample there takes along each axis.
bool opaqueAt(const MemoryTexture& texture, float u, float v) {
  const int x = static_cast<int>(std::floor(u * TileSet::kTileSize - 0.5f));
  const int y = static_cast<int>(std::floor(v * TileSet::kTileSize - 0.5f));
  for (int j = y; j <= y + 1; ++j)
    for (int i = x; i <= x + 1; ++i) {
      if (i < 0 || j < 0 || i >= TileSet::kTileSize || j >= TileSet::kTileSize) return false;
      if ((texture.texel(static_cast<UINT>(i), static_cast<UINT>(j)) >> 24) != 0xFF) return false;
    }
  return true;
}

}  // namespace

TEST(Renderer, TheLowerPassLeavesOutOnlyWhatTheUpperPictureCoversInFull) {
  const std::string dir = testenv::freshDir("hidden");
  const std::vector<std::string> same = twoPictures();
  // A tall picture: another canvas and tiling than the wide ones.
  const std::vector<std::string> shapes = {same[0], writeBitmap(dir, "tall.bmp", 30, 90, solid(30, 90, 30, 200, 30))};
  for (bool sameShape : {true, false}) {
    SceneRig rig(ConfigWater::ripple, sameShape ? same : shapes);
    WaterSurface& surface = *rig.scene.surface();
    RecordingDevice& d = rig.device;
    for (int direction : {1, 2}) {
      SCOPED_TRACE(std::string(sameShape ? "same shape, " : "other shapes, ") +
                   (direction == 1 ? "falling" : "rising"));
      // The fade the other way has run to its end and a new one begins:
      // the upper picture covers everything, but where drops have started
      // it and the ripples fold the water.
      const D3DXVECTOR3 eye(0.0f, surface.widthUnits() * 0.5f, 0.0f);
      if (surface.blendDirection() != direction) {
        ASSERT_TRUE(runCrossFadeToItsEnd(surface, eye));
      }
      ASSERT_EQ(surface.blendDirection(), direction);
      for (int i = 0; i < 4; ++i) surface.drop(300 + 90 * i, 200 + 60 * i, 3);
      for (int i = 0; i < 15; ++i) surface.step(eye, 1.0f / 30.0f);

      const TileSet& lower = *rig.scene.lowerSet();
      const TileSet& upper = *rig.scene.upperSet();
      ASSERT_TRUE(lower.hasPicture() && upper.hasPicture());
      std::vector<std::vector<const D3DCall*>> draws(3);
      std::vector<std::vector<std::array<uint32_t, 3>>> passes[3];
      std::vector<std::vector<const MemoryTexture*>> textures(3);
      // Everything, what goes out under the upper picture, the upper pass.
      for (int pass = 0; pass < 3; ++pass) {
        d.clearCalls();
        d.BeginScene();
        if (pass == 2)
          drawPicture(&d, surface, upper, D3DTOP_MODULATE);
        else
          drawPicture(&d, surface, lower, D3DTOP_SELECTARG1, nullptr, pass == 1 ? &upper : nullptr);
        d.EndScene();
        draws[pass] = d.callsNamed("DrawIndexedPrimitiveUP");
        passes[pass] = trianglesOf(draws[pass]);
        for (const D3DCall* call : d.callsNamed("SetTexture"))
          textures[pass].push_back(dynamic_cast<const MemoryTexture*>(call->texture));
      }
      if (!sameShape) {
        EXPECT_EQ(passes[1], passes[0]) << "another tiling: everything is sent";
        continue;
      }
      ASSERT_EQ(passes[0].size(), static_cast<size_t>(lower.pictureRows() * lower.pictureCols()));
      ASSERT_EQ(draws[2].size(), passes[0].size());
      ASSERT_EQ(textures[2].size(), passes[0].size());
      std::vector<std::vector<std::array<uint32_t, 3>>> expectedKept(passes[0].size());
      size_t leftOut = 0;
      for (size_t t = 0; t < passes[0].size(); ++t) {
        ASSERT_NE(textures[2][t], nullptr);
        for (const auto& triangle : passes[0][t]) {
          bool covered = true;
          for (uint32_t i : triangle) {
            const PictureVertex under = pictureVertex(*draws[0][t], i), over = pictureVertex(*draws[2][t], i);
            // The upper triangle lies on the same corners.
            ASSERT_EQ(under.x, over.x);
            ASSERT_EQ(under.z, over.z);
            const uint32_t alpha = over.diffuse >> 24;
            covered =
                covered && (direction == 1 ? alpha == 0xFF : alpha == 0) && opaqueAt(*textures[2][t], over.u, over.v);
          }
          if (!covered) expectedKept[t].push_back(triangle);
        }
        // Only covered triangles are left out, in the order they came.
        size_t k = 0;
        for (const auto& triangle : passes[1][t]) {
          while (k < passes[0][t].size() && passes[0][t][k] != triangle) ++k;
          ASSERT_LT(k, passes[0][t].size()) << "tile " << t << ": a triangle sent out of order or made up";
          ++k;
        }
        for (const auto& triangle : expectedKept[t])
          EXPECT_NE(std::find(passes[1][t].begin(), passes[1][t].end(), triangle), passes[1][t].end())
              << "tile " << t << ": a triangle the upper picture does not cover in full was left out";
        leftOut += passes[0][t].size() - passes[1][t].size();
      }
      EXPECT_GT(leftOut, countOf(passes[0]) / 2);

      // A state under which the upper picture may not write every pixel:
      // everything is sent.
      d.SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
      d.clearCalls();
      d.BeginScene();
      drawPicture(&d, surface, lower, D3DTOP_SELECTARG1, nullptr, &upper);
      d.EndScene();
      EXPECT_EQ(trianglesOf(d.callsNamed("DrawIndexedPrimitiveUP")), passes[0]);
      d.SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    }
  }
}
