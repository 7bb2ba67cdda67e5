#include "scene/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "platform/os/crtrand.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;     // the camera's tilt: straight down
constexpr float kHalfFieldAngle = 0.7853982f;  // 45 degrees each side
constexpr float kNearFactor = 0.8f, kFarFactor = 1.2f;
constexpr float kFrameWidthFactor = 0.02f;  // the black frame: 2 % of the width
constexpr uint32_t kBlack = 0xFF000000u;
// 1.5 texels: where a tile after the first starts sampling, inside its
// transparent ring and its overlap with the previous tile.
constexpr float kTileInset = 0.005859375f;
constexpr float kTexels = 256.0f;
constexpr float kDegrees = 0.017453292f;

// Adds the processor time of this thread since its start to a profile
// field, when there is one (processor time, so that other programs on a
// busy machine do not count).
class Span {
 public:
  explicit Span(double* field) : field_(field) {
    if (field_) start_ = threadSeconds();
  }
  ~Span() {
    if (field_) *field_ += threadSeconds() - start_;
  }
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  double* field_;
  double start_ = 0.0;
};

// The scratch buffers hold whatever layout a pass draws; vertices are
// copied in as bytes.
template <class Vertex>
void putVertex(uint8_t* scratch, size_t index, const Vertex& vertex) {
  std::memcpy(scratch + index * sizeof(Vertex), &vertex, sizeof(Vertex));
}

// Two triangles per quad of a rows x columns grid, wound so that clockwise
// culling keeps them.  With `shows` (one flag per vertex), a triangle none
// of whose corners shows is left out.
UINT buildGridIndices(uint16_t* indices, int rows, int columns, const uint8_t* shows = nullptr) {
  size_t at = 0;
  auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
    if (shows && !(shows[a] | shows[b] | shows[c])) return;
    indices[at++] = a;
    indices[at++] = b;
    indices[at++] = c;
  };
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      const uint16_t k = static_cast<uint16_t>(r * columns + c);
      const uint16_t n = static_cast<uint16_t>(columns);
      triangle(k, static_cast<uint16_t>(k + n + 1), static_cast<uint16_t>(k + 1));
      triangle(k, static_cast<uint16_t>(k + n), static_cast<uint16_t>(k + n + 1));
    }
  }
  return static_cast<UINT>(at / 3);
}

// The lit pass adds the light's specular term and nothing else (a black
// material, no texture, additive blending).  With a high power that term is
// zero on most of the water: a triangle whose three corners all stay below
// a quarter of a colour step adds nothing to any pixel it covers (Gouraud
// colours lie between the corners'), so it need not be sent.  The test
// takes the light, material, transforms and states from the device, and
// draws everything wherever they are not the ones it was worked out for.
class GlintTest {
 public:
  explicit GlintTest(Direct3DDevice8* device) { cull_ = prepare(device); }

  // False: every triangle is drawn.
  bool culls() const { return cull_; }
  // Whether the vertex at world position (x, y, z) with normal n may add
  // something.
  bool mayShow(float x, float y, float z, float nx, float ny, float nz) const {
    D3DXVECTOR3 v = viewDirection_;
    if (localViewer_) d3dxNormalize3(eye_.x - x, eye_.y - y, eye_.z - z, v.x, v.y, v.z);
    D3DXVECTOR3 h;
    d3dxNormalize3(toLight_.x + v.x, toLight_.y + v.y, toLight_.z + v.z, h.x, h.y, h.z);
    if (normalize_) d3dxNormalize3(nx, ny, nz, nx, ny, nz);
    return nx * h.x + ny * h.y + nz * h.z >= leastShowing_;
  }

 private:
  // A quarter of a colour step (1/255), so that the shader's own rounding
  // of the power cannot lift a culled corner to half a step.
  static constexpr float kNegligible = 0.25f / 255.0f;

  bool prepare(Direct3DDevice8* device) {
    D3DMATERIAL8 material;
    D3DMATRIX world, view;
    DWORD lighting = 0, local = 0, normalize = 0, sourceBlend = 0, destBlend = 0, secondStage = 0;
    if (FAILED(device->GetMaterial(&material)) || FAILED(device->GetTransform(D3DTS_WORLD, &world)) ||
        FAILED(device->GetTransform(D3DTS_VIEW, &view)) || FAILED(device->GetRenderState(D3DRS_LIGHTING, &lighting)) ||
        FAILED(device->GetRenderState(D3DRS_LOCALVIEWER, &local)) ||
        FAILED(device->GetRenderState(D3DRS_NORMALIZENORMALS, &normalize)) ||
        FAILED(device->GetTextureStageState(1, D3DTSS_COLOROP, &secondStage)) ||
        FAILED(device->GetRenderState(D3DRS_SRCBLEND, &sourceBlend)) ||
        FAILED(device->GetRenderState(D3DRS_DESTBLEND, &destBlend)))
      return false;
    if (!lighting || sourceBlend != D3DBLEND_ONE || destBlend != D3DBLEND_ONE || secondStage != D3DTOP_DISABLE)
      return false;
    // Every colour but the specular one black: the diffuse, ambient and
    // emissive terms add nothing wherever their sources point, and the
    // first stage multiplies that black by the (absent, white) texture.
    auto black = [](const D3DCOLORVALUE& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f; };
    if (!black(material.Diffuse) || !black(material.Ambient) || !black(material.Emissive)) return false;
    if (!(material.Power > 0.0f)) return false;
    // One directional light.
    int lit = -1;
    for (DWORD i = 0; i < 8; ++i) {
      BOOL on = FALSE;
      if (SUCCEEDED(device->GetLightEnable(i, &on)) && on) {
        if (lit >= 0) return false;
        lit = static_cast<int>(i);
      }
    }
    D3DLIGHT8 light;
    if (lit < 0 || FAILED(device->GetLight(static_cast<DWORD>(lit), &light)) || light.Type != D3DLIGHT_DIRECTIONAL)
      return false;
    // The world is the identity and the view a rotation and a move, so that
    // world space gives the angles of camera space.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (world.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    const D3DMATRIX& v = view;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const float dot = v.m[i][0] * v.m[j][0] + v.m[i][1] * v.m[j][1] + v.m[i][2] * v.m[j][2];
        if (std::fabs(dot - (i == j ? 1.0f : 0.0f)) > 1e-5f) return false;
      }
    float strongest = 0.0f;
    const float specular[3] = {material.Specular.r * light.Specular.r, material.Specular.g * light.Specular.g,
                               material.Specular.b * light.Specular.b};
    for (float s : specular) strongest = std::max(strongest, s);
    // With no specular colour at all nothing shows.
    leastShowing_ = strongest > 0.0f ? std::pow(kNegligible / strongest, 1.0f / material.Power)
                                     : std::numeric_limits<float>::infinity();
    const float length = std::sqrt(light.Direction.x * light.Direction.x + light.Direction.y * light.Direction.y +
                                   light.Direction.z * light.Direction.z);
    if (!(length > 0.0f)) return false;
    toLight_ = D3DXVECTOR3(-light.Direction.x / length, -light.Direction.y / length, -light.Direction.z / length);
    // Camera space's +z (the far viewer) and the eye, in world space.
    viewDirection_ = D3DXVECTOR3(v._13, v._23, v._33);
    for (int i = 0; i < 3; ++i) (&eye_.x)[i] = -(v._41 * v.m[i][0] + v._42 * v.m[i][1] + v._43 * v.m[i][2]);
    localViewer_ = local != 0;
    normalize_ = normalize != 0;
    return true;
  }

  bool cull_ = false;
  bool localViewer_ = true;
  bool normalize_ = false;
  float leastShowing_ = 0.0f;
  D3DXVECTOR3 toLight_, viewDirection_, eye_;
};

// The states the picture passes and the lit pass share.
void setPictureStates(Direct3DDevice8* device, const WaterSurface& surface, D3DTEXTUREOP alphaOp) {
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // Running back the other way, the upper picture fades out where the
  // blend rises, so it takes the complement of the vertex alpha.
  const bool complement = surface.blendDirection() == 2 && alphaOp == D3DTOP_MODULATE;
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, complement ? (D3DTA_CURRENT | D3DTA_COMPLEMENT) : D3DTA_CURRENT);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

// Half a pixel in grid units: puts texel centres on pixel centres.
float halfPixel(const WaterSurface& surface) {
  return -0.5f * surface.widthUnits() / static_cast<float>(surface.screenWidth());
}

}  // namespace

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Camera::build(float widthUnits, float aspect) {
  D3DXMatrixIdentity(&world);
  eye = D3DXVECTOR3(0.0f, widthUnits * 0.5f, 0.0f);
  D3DXMatrixRotationX(&camera, -kQuarterTurn);
  camera._41 = eye.x;
  camera._42 = eye.y;
  camera._43 = eye.z;
  D3DXMatrixInverse(&view, nullptr, &camera);
  const float zn = widthUnits * 0.5f * kNearFactor;
  const float r = std::tan(kHalfFieldAngle) * zn;
  const float t = r / aspect;
  const float zf = widthUnits * 0.5f * kFarFactor;
  D3DXMatrixPerspectiveOffCenterRH(&projection, -r, r, -t, t, zn, zf);
}

void Camera::apply(Direct3DDevice8* device) const {
  device->SetTransform(D3DTS_PROJECTION, &projection);
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_VIEW, &view);
}

TileCoverage coverTile(const WaterSurface& surface, const TileSet& tiles, int row, int column, bool lit) {
  TileCoverage t;
  const float py = static_cast<float>(tiles.canvasHeight()) / surface.heightUnits();
  const float px = static_cast<float>(tiles.canvasWidth()) / surface.widthUnits();
  const float step = static_cast<float>(TileSet::kTileStep);

  const float bottom =
      (step * static_cast<float>(row) + 254.5f - static_cast<float>(tiles.topPad())) / py + surface.rowOffset();
  const float top = row == 0 ? surface.rowOffset() : bottom - step / py;
  const float right =
      (step * static_cast<float>(column) + 254.5f - static_cast<float>(tiles.leftPad())) / px + surface.colOffset();
  const float left = column == 0 ? surface.colOffset() : right - step / px;

  t.rowBegin = static_cast<int>(top);
  t.columnBegin = static_cast<int>(left);
  const int trim = lit ? 1 : 0;
  t.rowEnd = std::min(static_cast<int>(bottom) + 2, surface.rows()) - trim;
  t.columnEnd = std::min(static_cast<int>(right) + 2, surface.cols()) - trim;

  const float fy = (top - static_cast<float>(t.rowBegin)) * py;
  const float fx = (left - static_cast<float>(t.columnBegin)) * px;
  t.v0 = row == 0 ? (static_cast<float>(tiles.topPad()) - fy) / kTexels : kTileInset - fy / kTexels;
  t.u0 = column == 0 ? (static_cast<float>(tiles.leftPad()) - fx) / kTexels : kTileInset - fx / kTexels;
  t.dv = py / kTexels;
  t.du = px / kTexels;
  return t;
}

void setBaseStates(Direct3DDevice8* device) {
  device->SetVertexShader(D3DFVF_XYZ);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  for (DWORD stage = 0; stage < 2; ++stage) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(stage, D3DTSS_MIPFILTER, stage == 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
  }
}

void drawFrame(Direct3DDevice8* device, WaterSurface& surface, FrameProfile* profile) {
  if (!device || surface.empty()) return;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetVertexShader(kFrameFvf);

  auto* vertices = reinterpret_cast<uint8_t*>(surface.vertexScratch());
  uint16_t* indices = surface.indexScratch();
  {
    Span span(profile ? &profile->buildSeconds : nullptr);
    const float b = surface.widthUnits() * 0.5f;
    const float e = surface.heightUnits() * 0.5f;
    const float a = surface.widthUnits() * kFrameWidthFactor;
    const float corners[8][2] = {
        {-b, e}, {b, e}, {-b, -e}, {b, -e}, {-(b - a), e - a}, {b - a, e - a}, {-(b - a), -(e - a)}, {b - a, -(e - a)}};
    for (size_t i = 0; i < 8; ++i) putVertex(vertices, i, FrameVertex{corners[i][0], 0.0f, corners[i][1], kBlack});
    static constexpr uint16_t kFrameIndices[24] = {0, 1, 5, 0, 5, 4, 1, 3, 7, 1, 7, 5,
                                                   3, 2, 6, 3, 6, 7, 2, 0, 4, 2, 4, 6};
    std::memcpy(indices, kFrameIndices, sizeof kFrameIndices);
  }
  device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 8, 8, indices, D3DFMT_INDEX16, vertices, sizeof(FrameVertex));
}

namespace {

// Where, in node units, the seam between tile k and tile k + 1 lies: the
// centre of the last opaque texel (254) of tile k, the first opaque one (1)
// of tile k + 1.  Both tiles compute it the same way, to the bit.
float seamAt(int k, int pad, float pixelsPerUnit, float offset) {
  return (static_cast<float>(TileSet::kTileStep) * static_cast<float>(k) + 254.5f - static_cast<float>(pad)) /
             pixelsPerUnit +
         offset;
}

// One line of a tile's vertices: a node, or a point a fraction of the way
// from a node to the next (where the tile meets its neighbour).
struct GridLine {
  int node;
  float fraction;
};

// The lines a tile draws along one axis: from its first node (or from the
// seam with the previous tile) to the seam with the next tile (or its last
// node), so that neighbouring tiles meet on one line and no strip is drawn
// twice.  Returns the count.
int tileLines(GridLine* out, int begin, int end, bool seamBefore, float before, bool seamAfter, float after,
              int nodes) {
  int n = 0;
  int first = begin;
  if (seamBefore) {
    const int node = std::clamp(static_cast<int>(before), 0, nodes - 2);
    out[n++] = GridLine{node, before - static_cast<float>(node)};
    first = node + 1;
  }
  int last = end - 1;
  int afterNode = 0;
  if (seamAfter) {
    afterNode = std::clamp(static_cast<int>(after), 0, nodes - 2);
    last = afterNode;
  }
  for (int k = first; k <= last; ++k) out[n++] = GridLine{k, 0.0f};
  if (seamAfter) out[n++] = GridLine{afterNode, after - static_cast<float>(afterNode)};
  return n;
}

uint32_t mixColour(uint32_t a, uint32_t b, float f) {
  if (f == 0.0f || a == b) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = static_cast<float>((a >> shift) & 0xFF), y = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<uint32_t>(std::lround(x + (y - x) * f)) << shift;
  }
  return out;
}

}  // namespace

namespace {

// Whether the upper picture, drawn next with the picture passes' states,
// replaces what is under it wherever its alpha is full: source alpha 1
// blends to the source exactly, so nothing drawn before shows through.
// The states the picture passes do not set themselves must leave every
// pixel of its triangles written in full.
bool upperReplaces(Direct3DDevice8* device, const TileSet& lower, const TileSet& upper) {
  if (!upper.hasPicture() || &upper == &lower) return false;
  if (upper.format() != D3DFMT_A8R8G8B8 && upper.format() != D3DFMT_A4R4G4B4) return false;
  // The same tiling: each lower tile's triangles lie exactly under the
  // upper tile's, vertex for vertex, however the water folds.
  if (upper.canvasWidth() != lower.canvasWidth() || upper.canvasHeight() != lower.canvasHeight() ||
      upper.pictureRows() != lower.pictureRows() || upper.pictureCols() != lower.pictureCols() ||
      upper.leftPad() != lower.leftPad() || upper.topPad() != lower.topPad())
    return false;
  DWORD z = 0, blendOp = 0, write = 0, fill = 0, secondStage = 0, coordinates = 0;
  if (FAILED(device->GetRenderState(D3DRS_ZENABLE, &z)) || FAILED(device->GetRenderState(D3DRS_BLENDOP, &blendOp)) ||
      FAILED(device->GetRenderState(D3DRS_COLORWRITEENABLE, &write)) ||
      FAILED(device->GetRenderState(D3DRS_FILLMODE, &fill)) ||
      FAILED(device->GetTextureStageState(1, D3DTSS_COLOROP, &secondStage)) ||
      FAILED(device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &coordinates)))
    return false;
  return z == D3DZB_FALSE && blendOp == 1 /* add */ && (write & 0xF) == 0xF && fill == D3DFILL_SOLID &&
         secondStage == D3DTOP_DISABLE && coordinates == 0;
}

// The texels of an upper tile whose alpha is full, and the texture
// coordinates at which a filtered sample takes only those: from the
// middle of the first to the middle of the last, less a margin.  An eighth
// of a texel was not enough: along the screen's edge the software renderer
// then still blended a little of the transparent ring into the picture, so
// the margin is a texel and a half (the strips it keeps are narrow).
struct OpaqueArea {
  float u0, u1, v0, v1;
};

OpaqueArea opaqueArea(const TileSet& tiles, int row, int column) {
  constexpr float kMargin = 1.5f;
  // Margins outside the canvas and the outermost ring have no alpha.
  const int x0 = std::max(column == 0 ? tiles.leftPad() : 0, 1);
  const int x1 =
      std::min(column + 1 == tiles.pictureCols() ? TileSet::kTileSize - tiles.rightPad() : TileSet::kTileSize, 255) - 1;
  const int y0 = std::max(row == 0 ? tiles.topPad() : 0, 1);
  const int y1 =
      std::min(row + 1 == tiles.pictureRows() ? TileSet::kTileSize - tiles.bottomPad() : TileSet::kTileSize, 255) - 1;
  return OpaqueArea{
      (static_cast<float>(x0) + 0.5f + kMargin) / kTexels, (static_cast<float>(x1) + 0.5f - kMargin) / kTexels,
      (static_cast<float>(y0) + 0.5f + kMargin) / kTexels, (static_cast<float>(y1) + 0.5f - kMargin) / kTexels};
}

}  // namespace

void drawPicture(Direct3DDevice8* device, WaterSurface& surface, const TileSet& tiles, D3DTEXTUREOP alphaOp,
                 FrameProfile* profile, const TileSet* upper) {
  if (!device || surface.empty() || !tiles.hasPicture()) return;
  // The lower picture under an upper one that will replace it: a triangle
  // the upper picture covers in full, at the same corners, is not sent.
  const bool hidden = alphaOp == D3DTOP_SELECTARG1 && upper != nullptr && upperReplaces(device, tiles, *upper);
  setPictureStates(device, surface, alphaOp);
  device->SetVertexShader(kPictureFvf);

  const int width = surface.cols();
  const float delta = halfPixel(surface);
  const SurfaceVertex* grid = surface.vertices();
  const BlendNode* blend = surface.blendNodes();
  auto* vertices = reinterpret_cast<uint8_t*>(surface.vertexScratch());
  uint16_t* indices = surface.indexScratch();
  const float py = static_cast<float>(tiles.canvasHeight()) / surface.heightUnits();
  const float px = static_cast<float>(tiles.canvasWidth()) / surface.widthUnits();
  // A tile's lines never outnumber the grid's nodes plus its two seams;
  // the buffers grow once, never per frame.
  static thread_local std::vector<GridLine> rowBuffer, columnBuffer;
  if (rowBuffer.size() < static_cast<size_t>(surface.rows()) + 2) rowBuffer.resize(surface.rows() + 2);
  if (columnBuffer.size() < static_cast<size_t>(width) + 2) columnBuffer.resize(width + 2);
  GridLine* rowLines = rowBuffer.data();
  GridLine* columnLines = columnBuffer.data();
  // The upper picture shows only where the blend lets it: a triangle whose
  // three corners have no alpha there adds nothing (source alpha 0 leaves
  // the frame as it is), so it is not sent.
  static thread_local std::vector<uint8_t> showBuffer;
  uint8_t* shows = nullptr;
  const bool complement = surface.blendDirection() == 2;
  if (alphaOp == D3DTOP_MODULATE) {
    const size_t most = (static_cast<size_t>(surface.rows()) + 2) * (static_cast<size_t>(width) + 2);
    if (showBuffer.size() < most) showBuffer.resize(most);
    shows = showBuffer.data();
  }
  if (hidden) {
    const size_t most = (static_cast<size_t>(surface.rows()) + 2) * (static_cast<size_t>(width) + 2);
    if (showBuffer.size() < most) showBuffer.resize(most);
    shows = showBuffer.data();
  }
  auto showsWith = [complement](uint32_t colour) {
    const uint32_t alpha = colour >> 24;
    return static_cast<uint8_t>(complement ? alpha != 0xFF : alpha != 0);
  };
  // Under the upper picture, a corner shows unless the upper picture's
  // alpha is full there: the vertex alpha it takes (its complement when
  // the fade runs back) and an opaque texture.
  OpaqueArea opaque{};
  auto showsUnder = [complement, &opaque](uint32_t colour, float u, float v) {
    const uint32_t alpha = colour >> 24;
    const bool full = complement ? alpha == 0 : alpha == 0xFF;
    return static_cast<uint8_t>(!(full && u >= opaque.u0 && u <= opaque.u1 && v >= opaque.v0 && v <= opaque.v1));
  };
  auto judge = [&](uint32_t colour, float u, float v) { return hidden ? showsUnder(colour, u, v) : showsWith(colour); };

  for (int i = 0; i < tiles.pictureRows(); ++i) {
    for (int j = 0; j < tiles.pictureCols(); ++j) {
      device->SetTexture(0, tiles.tileTexture(i, j));
      const TileCoverage t = coverTile(surface, tiles, i, j, false);
      if (t.rowEnd - t.rowBegin < 2 || t.columnEnd - t.columnBegin < 2) continue;
      // An upper tile with no texture is left to cover nothing.
      if (hidden) opaque = upper->tileTexture(i, j) ? opaqueArea(*upper, i, j) : OpaqueArea{1.0f, 0.0f, 1.0f, 0.0f};
      UINT primitives = 0;
      int rows = 0, columns = 0;
      {
        Span span(profile ? &profile->buildSeconds : nullptr);
        // Each tile covers only its own share of the overlap with its
        // neighbours: the strip they share is drawn once, so a fading
        // picture does not fade twice along the tile edges.
        rows =
            tileLines(rowLines, t.rowBegin, t.rowEnd, i > 0, seamAt(i - 1, tiles.topPad(), py, surface.rowOffset()),
                      i + 1 < tiles.pictureRows(), seamAt(i, tiles.topPad(), py, surface.rowOffset()), surface.rows());
        columns = tileLines(columnLines, t.columnBegin, t.columnEnd, j > 0,
                            seamAt(j - 1, tiles.leftPad(), px, surface.colOffset()), j + 1 < tiles.pictureCols(),
                            seamAt(j, tiles.leftPad(), px, surface.colOffset()), width);
        size_t at = 0;
        for (int r = 0; r < rows; ++r) {
          const GridLine row = rowLines[r];
          const float v = t.v0 + (static_cast<float>(row.node - t.rowBegin) + row.fraction) * t.dv;
          for (int c = 0; c < columns; ++c) {
            const GridLine column = columnLines[c];
            const float u = t.u0 + (static_cast<float>(column.node - t.columnBegin) + column.fraction) * t.du;
            const int node = row.node * width + column.node;
            if (row.fraction == 0.0f && column.fraction == 0.0f) {
              if (shows) shows[at] = judge(blend[node].colour, u, v);
              putVertex(vertices, at++,
                        PictureVertex{grid[node].x + delta, 0.0f, grid[node].z + delta, blend[node].colour, u, v});
              continue;
            }
            // A point on a seam: the water's position and blend there,
            // between the surrounding nodes.
            const int right = column.fraction != 0.0f ? 1 : 0, down = row.fraction != 0.0f ? width : 0;
            const float fc = column.fraction, fr = row.fraction;
            auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
            const float x = lerp(lerp(grid[node].x, grid[node + right].x, fc),
                                 lerp(grid[node + down].x, grid[node + down + right].x, fc), fr);
            const float z = lerp(lerp(grid[node].z, grid[node + right].z, fc),
                                 lerp(grid[node + down].z, grid[node + down + right].z, fc), fr);
            const uint32_t colour =
                mixColour(mixColour(blend[node].colour, blend[node + right].colour, fc),
                          mixColour(blend[node + down].colour, blend[node + down + right].colour, fc), fr);
            if (shows) shows[at] = judge(colour, u, v);
            putVertex(vertices, at++, PictureVertex{x + delta, 0.0f, z + delta, colour, u, v});
          }
        }
        primitives = buildGridIndices(indices, rows, columns, shows);
      }
      if (profile) {
        FrameProfile::Triangles& count = alphaOp == D3DTOP_MODULATE ? profile->upper : profile->lower;
        count.sent += primitives;
        count.held +=
            2u * static_cast<uint64_t>(std::max(rows - 1, 0)) * static_cast<uint64_t>(std::max(columns - 1, 0));
      }
      if (primitives > 0)
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(rows * columns), primitives, indices,
                                       D3DFMT_INDEX16, vertices, sizeof(PictureVertex));
    }
  }
}

void drawSpecular(Direct3DDevice8* device, WaterSurface& surface, const TileSet& tiles, FrameProfile* profile) {
  if (!device || surface.empty() || !tiles.hasPicture()) return;
  setPictureStates(device, surface, D3DTOP_MODULATE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device->SetVertexShader(kLitFvf);

  const int width = surface.cols();
  const float delta = halfPixel(surface);
  const float halfWidth = surface.widthUnits() * 0.5f, halfHeight = surface.heightUnits() * 0.5f;
  const SurfaceVertex* grid = surface.vertices();
  SurfaceVertex* vertices = surface.vertexScratch();
  uint16_t* indices = surface.indexScratch();

  const GlintTest glint(device);
  static thread_local std::vector<uint8_t> showBuffer;
  if (glint.culls() && showBuffer.size() < static_cast<size_t>(surface.rows()) * width)
    showBuffer.resize(static_cast<size_t>(surface.rows()) * width);
  uint8_t* shows = glint.culls() ? showBuffer.data() : nullptr;

  // Running counts over the whole picture: neighbouring tiles share one
  // row or column, counted once.
  int rowStart = 0;
  for (int i = 0; i < tiles.pictureRows(); ++i) {
    int columnStart = 0;
    int rowsOfThisTileRow = 0;
    for (int j = 0; j < tiles.pictureCols(); ++j) {
      device->SetTexture(0, nullptr);
      const TileCoverage t = coverTile(surface, tiles, i, j, true);
      const int rows = t.rowEnd - t.rowBegin, columns = t.columnEnd - t.columnBegin;
      rowsOfThisTileRow = rows;
      if (rows < 2 || columns < 2) {
        columnStart += std::max(columns - 1, 0);
        continue;
      }
      UINT primitives = 0;
      {
        Span span(profile ? &profile->buildSeconds : nullptr);
        size_t at = 0;
        float v = t.v0;
        for (int r = 0; r < rows; ++r, v += t.dv) {
          float u = t.u0;
          const float z = static_cast<float>(rowStart + r) - halfHeight + delta;
          const SurfaceVertex* node = grid + (t.rowBegin + r) * width + t.columnBegin;
          for (int c = 0; c < columns; ++c, u += t.du, ++node) {
            SurfaceVertex& out = vertices[at++];
            out.x = static_cast<float>(columnStart + c) - halfWidth + delta;
            out.y = node->y;
            out.z = z;
            out.nx = node->nx;
            out.ny = node->ny;
            out.nz = node->nz;
            out.diffuse = kBlack;
            out.u = u;
            out.v = v;
            if (shows) shows[at - 1] = glint.mayShow(out.x, out.y, out.z, out.nx, out.ny, out.nz);
          }
        }
        primitives = buildGridIndices(indices, rows, columns, shows);
      }
      if (profile) {
        profile->lit.sent += primitives;
        profile->lit.held += 2u * static_cast<uint64_t>(rows - 1) * static_cast<uint64_t>(columns - 1);
      }
      if (primitives > 0)
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(rows * columns), primitives, indices,
                                       D3DFMT_INDEX16, vertices, sizeof(SurfaceVertex));
      columnStart += columns - 1;
    }
    rowStart += std::max(rowsOfThisTileRow - 1, 0);
  }
}

void LightState::update(Direct3DDevice8* device, float dt, uint32_t waterFlags, COLORREF specularColor,
                        int specularPower) {
  if (dt > 0.3f) dt = 0.3f;
  yaw += 2.03f * dt;
  if (yaw > 360.0f) yaw -= 360.0f;
  pitch -= 5.0f * dt;
  if (pitch < 65.0f) pitch = 65.0f;

  D3DLIGHT8 light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  light.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  light.Ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
  const float p = pitch * kDegrees, y = yaw * kDegrees;
  light.Direction = D3DVECTOR(std::cos(p) * std::cos(y), -std::sin(p), std::cos(p) * std::sin(y));
  if (device) {
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
  }

  colourTimer += dt;
  if (colourTimer > 20.0f) {
    colourTimer = 0.0f;
    for (int c = 0; c < 3; ++c) previousColour[c] = currentColour[c];
    for (int c = 0; c < 3; ++c) currentColour[c] = static_cast<float>(platform::rand()) * 3.0212403e-5f;
  }

  D3DMATERIAL8 material;
  material.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
  material.Ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
  material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
  material.Specular.a = 1.0f;
  material.Power = static_cast<float>((101 - specularPower) * 10);
  float colour[3];
  if (waterFlags & kSpecularRandomColor) {
    const float k = colourTimer * 0.05f;
    for (int c = 0; c < 3; ++c) colour[c] = (1.0f - k) * previousColour[c] + k * currentColour[c];
  } else {
    if (fadeIn < 0.999f) fadeIn += dt * 0.05f;
    if (fadeIn > 1.0f) fadeIn = 1.0f;
    const uint32_t bytes[3] = {specularColor & 0xFFu, (specularColor >> 8) & 0xFFu, (specularColor >> 16) & 0xFFu};
    for (int c = 0; c < 3; ++c) colour[c] = fadeIn * static_cast<float>(bytes[c]) / 256.0f;
  }
  material.Specular.r = colour[0];
  material.Specular.g = colour[1];
  material.Specular.b = colour[2];
  if (device) device->SetMaterial(&material);
}
