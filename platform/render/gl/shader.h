#pragma once
// The shaders of the OpenGL Direct3D device.  They reproduce the
// fixed-function pipeline for the states this system uses:
//   - transforms: Direct3D's row-vector matrices are uploaded unchanged
//     (GLSL's M * v is Direct3D's v * M); clip-space z from 0..w is mapped to
//     OpenGL's -w..w, y is flipped so that screen space points down, and every
//     vertex moves half a pixel right and down so that OpenGL's sampling at
//     pixel centres (i + 0.5) covers and interpolates exactly as Direct3D's
//     integer pixel centres do;
//   - per-vertex lighting in camera space with directional lights, material
//     sources, ambient, and a local-viewer specular term of any power;
//   - two texture stages with the operations the system uses (DISABLE,
//     SELECTARG1, MODULATE), the arguments DIFFUSE, CURRENT, TEXTURE,
//     TFACTOR, SPECULAR and the COMPLEMENT / ALPHAREPLICATE modifiers; a
//     stage with no texture samples opaque white; the specular colour is
//     added after the last stage;
//   - Gouraud and flat shading (the first vertex's colours).
// Not reproduced: the other texture operations and the alpha test (the
// device refuses them), fog, point and spot lights (treated as absent),
// texture transforms, vertex blending, user clip planes.
//
// One general program takes every switch of the pipeline as a uniform; the
// device draws with programs specialised to a draw's switches, which a
// compiler (and a software rasteriser) reduce to the path taken.
#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform::gl {

// A program with its uniforms' places.
struct Program {
  GLuint id = 0;
  // Keyed by the name's address: every call site passes its own literal.
  std::map<const char*, GLint> locations;
};

// The fixed-function switches a specialised program has as constants:
// their values in the order of kSwitches, two for a per-stage switch.
struct Switch {
  const char* name;  // the shader's FIXED_ macro
  bool boolean;
  int values;
};
inline constexpr Switch kSwitches[] = {
    {"FIXED_PRETRANSFORMED", true, 1},   {"FIXED_LIGHTING", true, 1},        {"FIXED_HAS_DIFFUSE", true, 1},
    {"FIXED_HAS_SPECULAR", true, 1},     {"FIXED_COLOR_VERTEX", true, 1},    {"FIXED_LOCAL_VIEWER", true, 1},
    {"FIXED_NORMALIZE", true, 1},        {"FIXED_SPECULAR", true, 1},        {"FIXED_DIFFUSE_SOURCE", false, 1},
    {"FIXED_SPECULAR_SOURCE", false, 1}, {"FIXED_AMBIENT_SOURCE", false, 1}, {"FIXED_EMISSIVE_SOURCE", false, 1},
    {"FIXED_HAS_TEX", true, 2},          {"FIXED_TEX_INDEX", false, 2},      {"FIXED_COLOR_OP", false, 2},
    {"FIXED_COLOR_ARG1", false, 2},      {"FIXED_COLOR_ARG2", false, 2},     {"FIXED_ALPHA_OP", false, 2},
    {"FIXED_ALPHA_ARG1", false, 2},      {"FIXED_ALPHA_ARG2", false, 2},     {"FIXED_FLAT", true, 1},
};
inline constexpr size_t kSwitchValues = [] {
  size_t n = 0;
  for (const Switch& s : kSwitches) n += static_cast<size_t>(s.values);
  return n;
}();
using ProgramKey = std::array<uint32_t, kSwitchValues>;

// The #defines that turn the switches of `key` into constants.
std::string specialisation(const ProgramKey& key);

// A program built from the shaders after `header` (empty: the general
// program, every switch a uniform); id 0 when it does not build.
Program buildProgram(const std::string& header);

}  // namespace platform::gl
