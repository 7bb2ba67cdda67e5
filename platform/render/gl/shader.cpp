/*
 * Holds the GLSL source of the device's single vertex and fragment shader, builds linked programs
 * from them, and writes the header that specialises them. specialisation walks kSwitches in order,
 * consuming one ProgramKey value per switch value and emitting a #define for each. buildProgram
 * puts the version line and that header in front of both sources, compiles and links them, and
 * points the two samplers at texture units 0 and 1. With an empty header FIXED_STATE stays
 * undefined, so every switch remains a uniform. The returned Program's location map starts empty
 * for callers to fill.
 */
#include "platform/render/gl/shader.h"

#include <cstdio>

namespace platform::gl {

namespace {

// For pretransformed vertices x and y are pixels and w holds the reciprocal of w. For example, on
// a 640x480 viewport at 0,0, pixel (320, 0) gives NDC (0, 1), and multiplying by 1/aPos.w means
// the divide gives the NDC back with perspective-correct interpolation. Lit diffuse is emissive
// plus material ambient times global and per-light ambient, plus diffuse times N·L. Specular uses
// the half vector. Source 1 or 2 takes the vertex colour only when colour-vertex is on and the
// stream has it. The final z mapping turns 0 into -w and w into w.
const char* kVertexShader = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec4 aSpecular;
layout(location = 4) in vec2 aTex0;
layout(location = 5) in vec2 aTex1;

uniform mat4 uWorldView;
uniform mat4 uProj;
uniform mat3 uNormalMatrix;
uniform vec4 uViewport;      // x, y, width, height in pixels
#ifdef FIXED_STATE
const bool uPretransformed = FIXED_PRETRANSFORMED;
const bool uLighting = FIXED_LIGHTING;
const bool uHasDiffuse = FIXED_HAS_DIFFUSE;
const bool uHasSpecular = FIXED_HAS_SPECULAR;
const bool uColorVertex = FIXED_COLOR_VERTEX;
const bool uLocalViewer = FIXED_LOCAL_VIEWER;
const bool uNormalize = FIXED_NORMALIZE;
const bool uSpecularEnable = FIXED_SPECULAR;
const int uDiffuseSource = FIXED_DIFFUSE_SOURCE;
const int uSpecularSource = FIXED_SPECULAR_SOURCE;
const int uAmbientSource = FIXED_AMBIENT_SOURCE;
const int uEmissiveSource = FIXED_EMISSIVE_SOURCE;
#else
uniform bool uPretransformed;
uniform bool uLighting;
uniform bool uHasDiffuse;
uniform bool uHasSpecular;
uniform bool uColorVertex;
uniform bool uLocalViewer;
uniform bool uNormalize;
uniform bool uSpecularEnable;
uniform int uDiffuseSource;
uniform int uSpecularSource;
uniform int uAmbientSource;
uniform int uEmissiveSource;
#endif
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform vec4 uAmbient;
uniform int uLightCount;
uniform vec3 uLightDir[8];   // towards the light, camera space, unit length
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];

out vec4 vGouraudDiffuse;
out vec4 vGouraudSpecular;
flat out vec4 vFlatDiffuse;
flat out vec4 vFlatSpecular;
out vec2 vTex0;
out vec2 vTex1;

vec4 vDiffuse;
vec4 vSpecular;

vec4 source(int which, vec4 material) {
  if (uColorVertex) {
    if (which == 1 && uHasDiffuse) return aDiffuse;
    if (which == 2 && uHasSpecular) return aSpecular;
  }
  return material;
}

void main() {
  vec4 clip;
  if (uPretransformed) {
    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = vec2((aPos.x - uViewport.x) / uViewport.z * 2.0 - 1.0, 1.0 - (aPos.y - uViewport.y) / uViewport.w * 2.0);
    clip = vec4(ndc * w, aPos.z * w, w);
    vDiffuse = uHasDiffuse ? aDiffuse : vec4(1.0);
    vSpecular = uHasSpecular ? aSpecular : vec4(0.0);
  } else {
    vec4 cameraPos = uWorldView * vec4(aPos.xyz, 1.0);
    clip = uProj * cameraPos;
    if (uLighting) {
      vec4 md = source(uDiffuseSource, uMatDiffuse);
      vec4 ma = source(uAmbientSource, uMatAmbient);
      vec4 ms = source(uSpecularSource, uMatSpecular);
      vec4 me = source(uEmissiveSource, uMatEmissive);
      vec3 n = uNormalMatrix * aNormal;
      if (uNormalize) n = normalize(n);
      vec3 v = uLocalViewer ? normalize(-cameraPos.xyz) : vec3(0.0, 0.0, 1.0);
      vec3 diffuse = me.rgb + ma.rgb * uAmbient.rgb;
      vec3 specular = vec3(0.0);
      for (int i = 0; i < uLightCount; ++i) {
        vec3 l = uLightDir[i];
        float nl = dot(n, l);
        diffuse += ma.rgb * uLightAmbient[i].rgb;
        if (nl > 0.0) {
          diffuse += md.rgb * uLightDiffuse[i].rgb * nl;
          if (uSpecularEnable) {
            float nh = dot(n, normalize(l + v));
            float s = nh > 0.0 ? pow(nh, uMatPower) : (uMatPower <= 0.0 ? 1.0 : 0.0);
            specular += ms.rgb * uLightSpecular[i].rgb * s;
          }
        }
      }
      vDiffuse = vec4(clamp(diffuse, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
      vSpecular = vec4(clamp(specular, 0.0, 1.0), clamp(ms.a, 0.0, 1.0));
    } else {
      vDiffuse = uHasDiffuse ? aDiffuse : vec4(1.0);
      vSpecular = uHasSpecular ? aSpecular : vec4(0.0);
    }
  }
  vGouraudDiffuse = vDiffuse;
  vGouraudSpecular = vSpecular;
  vFlatDiffuse = vDiffuse;
  vFlatSpecular = vSpecular;
  vTex0 = aTex0;
  vTex1 = aTex1;
  // Direct3D to OpenGL: screen y points down, pixel centres lie half a
  // pixel further right and down, and visible z runs 0..w.
  clip.y = -clip.y;
  clip.xy += clip.w * vec2(1.0 / uViewport.z, 1.0 / uViewport.w);
  clip.z = 2.0 * clip.z - clip.w;
  gl_Position = clip;
}
)";

// An argument's low four bits pick diffuse (0), current (1), texture (2), tfactor (3) or specular
// (4), and anything else is zero. Bit 16 complements the value before bit 32 replicates alpha. A
// colour op of 1 ends the chain, so a disabled stage 0 outputs plain diffuse. An alpha op of 1
// keeps the current alpha. For example, stage 0 MODULATE of TEXTURE and DIFFUSE with no texture
// bound gives 1.0 times diffuse, which is diffuse unchanged.
const char* kFragmentShader = R"(
in vec4 vGouraudDiffuse;
in vec4 vGouraudSpecular;
flat in vec4 vFlatDiffuse;
flat in vec4 vFlatSpecular;
in vec2 vTex0;
in vec2 vTex1;
out vec4 fragColour;

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform vec4 uTFactor;
#ifdef FIXED_STATE
const bool uHasTex[2] = bool[2](FIXED_HAS_TEX);
const int uTexIndex[2] = int[2](FIXED_TEX_INDEX);
const int uColorOp[2] = int[2](FIXED_COLOR_OP);
const int uColorArg1[2] = int[2](FIXED_COLOR_ARG1);
const int uColorArg2[2] = int[2](FIXED_COLOR_ARG2);
const int uAlphaOp[2] = int[2](FIXED_ALPHA_OP);
const int uAlphaArg1[2] = int[2](FIXED_ALPHA_ARG1);
const int uAlphaArg2[2] = int[2](FIXED_ALPHA_ARG2);
const bool uSpecularEnable = FIXED_SPECULAR;
const bool uFlat = FIXED_FLAT;
#else
uniform bool uHasTex[2];
uniform int uTexIndex[2];
uniform int uColorOp[2];
uniform int uColorArg1[2];
uniform int uColorArg2[2];
uniform int uAlphaOp[2];
uniform int uAlphaArg1[2];
uniform int uAlphaArg2[2];
uniform bool uSpecularEnable;
uniform bool uFlat;
#endif
vec4 vDiffuse;
vec4 vSpecular;

vec4 argument(int a, vec4 current, vec4 tex) {
  int which = a & 15;
  vec4 v;
  if (which == 0) v = vDiffuse;
  else if (which == 1) v = current;
  else if (which == 2) v = tex;
  else if (which == 3) v = uTFactor;
  else if (which == 4) v = vSpecular;
  else v = vec4(0.0);
  if ((a & 16) != 0) v = vec4(1.0) - v;
  if ((a & 32) != 0) v = vec4(v.a);
  return v;
}

// MODULATE (4) or SELECTARG1 (2), the only others the device accepts.
vec4 operation(int op, vec4 a1, vec4 a2) { return op == 4 ? a1 * a2 : a1; }

vec2 coords(int index) { return index == 1 ? vTex1 : vTex0; }

void main() {
  // Flat shading takes the first vertex's colours (the provoking vertex).
  vDiffuse = uFlat ? vFlatDiffuse : vGouraudDiffuse;
  vSpecular = uFlat ? vFlatSpecular : vGouraudSpecular;
  vec4 tex0 = uHasTex[0] ? texture(uTex0, coords(uTexIndex[0])) : vec4(1.0);
  vec4 tex1 = uHasTex[1] ? texture(uTex1, coords(uTexIndex[1])) : vec4(1.0);
  vec4 current = vDiffuse;
  for (int i = 0; i < 2; ++i) {
    if (uColorOp[i] == 1) break;
    vec4 tex = i == 0 ? tex0 : tex1;
    vec3 colour =
        operation(uColorOp[i], argument(uColorArg1[i], current, tex), argument(uColorArg2[i], current, tex)).rgb;
    float alpha = current.a;
    if (uAlphaOp[i] != 1)
      alpha = operation(uAlphaOp[i], argument(uAlphaArg1[i], current, tex), argument(uAlphaArg2[i], current, tex)).a;
    current = clamp(vec4(colour, alpha), 0.0, 1.0);
  }
  if (uSpecularEnable) current.rgb = min(current.rgb + vSpecular.rgb, vec3(1.0));
  fragColour = current;
}
)";

// Returns 0 when compilation fails, after printing at most 2048 bytes of the info log to stderr
// and deleting the shader.
GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "aquaveil: shader: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// The #defines that turn the switches of `key` into constants.
std::string specialisation(const ProgramKey& key) {
  // Booleans become true or false. A per-stage switch lists two values, such as a line for
  // FIXED_COLOR_OP holding two numbers, which fills the shader's int[2](...) initialiser.
  // Non-boolean values are printed as signed 32-bit, so 0xFFFFFFFF prints as -1.
  std::string h = "#define FIXED_STATE 1\n";
  // Index into key that runs across every switch and finishes at kSwitchValues.
  size_t at = 0;
  for (const Switch& s : kSwitches) {
    h += std::string("#define ") + s.name + " ";
    for (int i = 0; i < s.values; ++i, ++at) {
      if (i > 0) h += ", ";
      h += s.boolean ? (key[at] ? "true" : "false") : std::to_string(static_cast<int32_t>(key[at]));
    }
    h += "\n";
  }
  return h;
}

Program buildProgram(const std::string& header) {
  // The #version line must come before anything else, including the header's defines.
  const std::string vsText = "#version 330 core\n" + header + kVertexShader;
  const std::string fsText = "#version 330 core\n" + header + kFragmentShader;
  GLuint vs = compile(GL_VERTEX_SHADER, vsText.c_str()), fs = compile(GL_FRAGMENT_SHADER, fsText.c_str());
  // Deletes whichever of the two shaders did compile, so an empty Program never holds shader
  // objects.
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return Program{};
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  glLinkProgram(id);
  // Shaders already attached to the program are only flagged here and live on until the program
  // itself is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(id, sizeof log, nullptr, log);
    std::fprintf(stderr, "aquaveil: shader program: %s\n", log);
    glDeleteProgram(id);
    return Program{};
  }
  // Leaves the new program current in the context as a side effect, which glUniform1i needs in
  // order to set its samplers.
  glUseProgram(id);
  glUniform1i(glGetUniformLocation(id, "uTex0"), 0);
  glUniform1i(glGetUniformLocation(id, "uTex1"), 1);
  Program program;
  program.id = id;
  return program;
}

}  // namespace platform::gl
