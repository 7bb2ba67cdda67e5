/*
 * Implements Direct3D 8 test doubles. ScopedDirect3D points the Direct3D factory at a
 * ScriptedDirect3D8, which answers from its scripted adapters and creates RecordingDevices that it
 * owns in `devices`. Each RecordingDevice method first appends a D3DCall to `calls`, then (for the
 * scriptable methods) takes any queued result from failNext, then checks its arguments, and only
 * then changes the state kept in its maps. Because recording comes first, a refused or
 * scripted-to-fail call still appears in the log with its arguments. Textures made by
 * CreateTexture stay in `textures_` for the device's life, whatever their reference count.
 */
#include "platform/render/recording/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Gives a pointer the integer form D3DCall::args stores, so a test can compare the addresses a
// call was given.
uint64_t ptr(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// One name from the platform's vocabulary with its numeric value, searched by d3dName.
struct NamedValue {
  const char* name;
  uint64_t value;
};

// The Direct3D part of the list the Windows build checks against the
// system's headers, so a test's message names what the system would.
constexpr NamedValue kD3DNames[] = {
#define LM_WIN32_CONSTANT(name)
#define LM_D3D_CONSTANT(name) {#name, static_cast<uint32_t>(name)},
#define LM_D3D_ENUMERATOR(name) {#name, static_cast<uint32_t>(name)},
#define LM_D3D_PUBLISHED(name, value) {#name, static_cast<uint32_t>(name)},
#define LM_RECORD(type)
#include "platform/base/vocabulary.def"
#undef LM_WIN32_CONSTANT
#undef LM_D3D_CONSTANT
#undef LM_D3D_ENUMERATOR
#undef LM_D3D_PUBLISHED
#undef LM_RECORD
};

// Which argument of a call is a state, and the names it takes.
struct NamedArgument {
  // The method whose argument is named, matched exactly against D3DCall::name.
  const char* method;
  // Zero-based argument position: the texture stage state entries use 1 because argument 0 is the
  // stage number.
  size_t index;
  const char* prefix;
};
// Consulted only by D3DCall::text; arguments of methods not listed here print as plain decimal
// numbers.
constexpr NamedArgument kNamedArguments[] = {
    {"SetRenderState", 0, "D3DRS_"},        {"GetRenderState", 0, "D3DRS_"}, {"SetTextureStageState", 1, "D3DTSS_"},
    {"GetTextureStageState", 1, "D3DTSS_"}, {"SetTransform", 0, "D3DTS_"},   {"GetTransform", 0, "D3DTS_"},
};

}  // namespace

// Linear search in vocabulary order, so when two names share a value and the prefix, the earlier
// one wins. The prefix is compared only over its own length, so "D3DTS_" also matches names
// beginning "D3DTSS_" if their value is equal.
std::string d3dName(const std::string& prefix, uint64_t value) {
  for (const NamedValue& n : kD3DNames)
    if (n.value == value && std::strncmp(n.name, prefix.c_str(), prefix.size()) == 0) return n.name;
  // No match: the value in decimal, e.g. "137".
  return std::to_string(value);
}

// ---- D3DCall -------------------------------------------------------------------

std::string D3DCall::text() const {
  // Builds "Name(a, b, c)": each argument is named through kNamedArguments when its method and
  // position match, otherwise printed as a decimal.
  std::string s = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    // For SetTextureStageState(0, type, 4), argument 0 prints as "0", argument 1 as its D3DTSS_
    // name and argument 2 as "4".
    const char* prefix = nullptr;
    for (const NamedArgument& a : kNamedArguments)
      if (a.index == i && name == a.method) prefix = a.prefix;
    s += prefix ? d3dName(prefix, args[i]) : std::to_string(args[i]);
  }
  return s + ")";
}

// ---- RecordingDevice ----------------------------------------------------------------

RecordingDevice::RecordingDevice() : RecordingDevice(D3DPRESENT_PARAMETERS{}) {}

// Starts with the standard HAL caps. A zero back buffer size becomes 1024x768, the same defaults
// Reset applies.
RecordingDevice::RecordingDevice(const D3DPRESENT_PARAMETERS& params) : params_(params) {
  caps = ScriptedDirect3D8::standardHalCaps();
  if (params_.BackBufferWidth == 0) params_.BackBufferWidth = 1024;
  if (params_.BackBufferHeight == 0) params_.BackBufferHeight = 768;
  resetStates();
}

RecordingDevice::~RecordingDevice() = default;

// Emptying the maps sends every state getter back to its fallback: the default render and stage
// states, the identity transform, no bound texture, the zero light. The call log, textures,
// scripted failures and cooperativeLevel are left alone.
void RecordingDevice::resetStates() {
  renderStates_.clear();
  stageStates_.clear();
  transforms_.clear();
  lights_.clear();
  lightEnabled_.clear();
  boundTextures_.clear();
  material_ = D3DMATERIAL8{};
  vertexShader_ = 0;
}

// Returns a reference to the back of `calls`. Callers fill their extra fields (matrix, params,
// vertices) before anything else appends, since a later push_back can move the vector and leave
// the reference dangling.
D3DCall& RecordingDevice::record(const std::string& name, std::initializer_list<uint64_t> args) {
  D3DCall call;
  call.name = name;
  call.args = args;
  calls.push_back(std::move(call));
  return calls.back();
}

// Appends `times` copies behind any results already queued for the method; times of 0 or less
// queues nothing.
void RecordingDevice::failNext(const std::string& method, HRESULT result, int times) {
  for (int i = 0; i < times; ++i) failures_[method].push_back(result);
}

// Takes one queued result per call, or D3D_OK when none is queued. Callers act only on FAILED
// results, so a queued success code is used up and the method carries on as usual.
HRESULT RecordingDevice::scripted(const std::string& method) {
  auto it = failures_.find(method);
  if (it == failures_.end() || it->second.empty()) return D3D_OK;
  HRESULT hr = it->second.front();
  it->second.pop_front();
  return hr;
}

std::vector<std::string> RecordingDevice::callTexts() const {
  std::vector<std::string> out;
  for (const D3DCall& c : calls) out.push_back(c.text());
  return out;
}

// The pointers point into `calls` and are invalid once a recorded call grows the vector or
// clearCalls empties it.
std::vector<const D3DCall*> RecordingDevice::callsNamed(const std::string& name) const {
  std::vector<const D3DCall*> out;
  for (const D3DCall& c : calls)
    if (c.name == name) out.push_back(&c);
  return out;
}

// Released textures are never removed from textures_, so this counts only those whose count is
// still above 0.
int RecordingDevice::liveTextures() const {
  int n = 0;
  for (const auto& t : textures_)
    if (t->refCount() > 0) ++n;
  return n;
}

int RecordingDevice::liveTextures(D3DPOOL pool) const {
  int n = 0;
  for (const auto& t : textures_)
    if (t->refCount() > 0 && t->pool() == pool) ++n;
  return n;
}

// A state never set answers defaultRenderState's value; Set stores any value without checking it.
DWORD RecordingDevice::renderState(D3DRENDERSTATETYPE state) const {
  auto it = renderStates_.find(state);
  return it == renderStates_.end() ? defaultRenderState(state) : it->second;
}

DWORD RecordingDevice::textureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
  auto it = stageStates_.find({stage, type});
  return it == stageStates_.end() ? defaultTextureStageState(stage, type) : it->second;
}

// A transform never set, or cleared by Reset, answers the identity matrix.
D3DMATRIX RecordingDevice::transform(D3DTRANSFORMSTATETYPE state) const {
  auto it = transforms_.find(state);
  if (it != transforms_.end()) return it->second;
  D3DMATRIX identity;
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  return identity;
}

// Null both for a stage never bound and for one bound to null.
Direct3DTexture8* RecordingDevice::texture(DWORD stage) const {
  auto it = boundTextures_.find(stage);
  return it == boundTextures_.end() ? nullptr : it->second;
}

// Answers a zero D3DLIGHT8 for an unset index, whereas GetLight refuses that index.
D3DLIGHT8 RecordingDevice::light(DWORD index) const {
  auto it = lights_.find(index);
  return it == lights_.end() ? D3DLIGHT8{} : it->second;
}

bool RecordingDevice::lightEnabled(DWORD index) const {
  auto it = lightEnabled_.find(index);
  return it != lightEnabled_.end() && it->second;
}

// AddRef and Release are recorded like any other call, so tests can count them.
ULONG RecordingDevice::AddRef() {
  record("AddRef", {});
  return ++refs_;
}

// Stops at 0 and never deletes; the device belongs to ScriptedDirect3D8::devices or the test.
ULONG RecordingDevice::Release() {
  record("Release", {});
  return refs_ > 0 ? --refs_ : 0;
}

// Answers cooperativeLevel as scripted; there is no failNext queue for this method.
HRESULT RecordingDevice::TestCooperativeLevel() {
  record("TestCooperativeLevel", {});
  return cooperativeLevel;
}

UINT RecordingDevice::GetAvailableTextureMem() {
  record("GetAvailableTextureMem", {});
  return availableTextureMem;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* c) {
  record("GetDeviceCaps", {});
  if (!c) return D3DERR_INVALIDCALL;
  *c = caps;
  return D3D_OK;
}

// The parameters are stored in the call before any check, so a failing Reset still shows what was
// asked. On failure nothing changes: the scene, states and back buffer size stay as they were.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
  D3DCall& call = record("Reset", {});
  if (params) call.params = *params;
  if (HRESULT hr = scripted("Reset"); FAILED(hr)) return hr;
  if (!params) return D3DERR_INVALIDCALL;
  // With one D3DPOOL_DEFAULT texture at count 1, Reset answers D3DERR_INVALIDCALL; after that
  // texture's Release brings it to 0, Reset goes on.
  if (checkResetResources && liveTextures(D3DPOOL_DEFAULT) > 0) return D3DERR_INVALIDCALL;
  params_ = *params;
  if (params_.BackBufferWidth == 0) params_.BackBufferWidth = 1024;
  if (params_.BackBufferHeight == 0) params_.BackBufferHeight = 768;
  // A successful Reset clears a scripted lost device and also ends any open scene.
  cooperativeLevel = D3D_OK;
  inScene_ = false;
  resetStates();
  return D3D_OK;
}

HRESULT RecordingDevice::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) {
  record("Present", {ptr(source), ptr(dest), handleValue(overrideWindow), ptr(dirty)});
  if (HRESULT hr = scripted("Present"); FAILED(hr)) return hr;
  // Only D3DERR_DEVICELOST fails Present; with D3DERR_DEVICENOTRESET scripted, Present still
  // answers D3D_OK.
  if (cooperativeLevel == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  return D3D_OK;
}

// A second BeginScene without EndScene is refused; inScene_ also gates DrawIndexedPrimitiveUP.
HRESULT RecordingDevice::BeginScene() {
  record("BeginScene", {});
  if (HRESULT hr = scripted("BeginScene"); FAILED(hr)) return hr;
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
  record("EndScene", {});
  if (HRESULT hr = scripted("EndScene"); FAILED(hr)) return hr;
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT RecordingDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  // z goes into `floats`, since args holds only integers.
  D3DCall& call = record("Clear", {count, ptr(rects), flags, colour, stencil});
  call.floats = {z};
  if (HRESULT hr = scripted("Clear"); FAILED(hr)) return hr;
  // The rectangles are ignored: any clear with D3DCLEAR_TARGET sets the colour of the whole buffer
  // that readBackBuffer reports.
  if (flags & D3DCLEAR_TARGET) backBufferColour = colour;
  return D3D_OK;
}

// A null matrix is still recorded, but it is refused and leaves call.matrix unset.
HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  D3DCall& call = record("SetTransform", {state});
  if (!matrix) return D3DERR_INVALIDCALL;
  call.matrix = *matrix;
  transforms_[state] = *matrix;
  return D3D_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  record("GetTransform", {state});
  if (!matrix) return D3DERR_INVALIDCALL;
  *matrix = transform(state);
  return D3D_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
  D3DCall& call = record("SetMaterial", {});
  if (!material) return D3DERR_INVALIDCALL;
  call.material = *material;
  material_ = *material;
  return D3D_OK;
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL8* material) {
  record("GetMaterial", {});
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
  D3DCall& call = record("SetLight", {index});
  if (!light) return D3DERR_INVALIDCALL;
  call.light = *light;
  lights_[index] = *light;
  return D3D_OK;
}

// Refuses an index that neither SetLight nor LightEnable has created.
HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT8* light) {
  record("GetLight", {index});
  auto it = lights_.find(index);
  if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
  *light = it->second;
  return D3D_OK;
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
  record("LightEnable", {index, static_cast<uint64_t>(enable)});
  // After LightEnable on an unset index, GetLight succeeds and answers the zero light.
  if (!lights_.count(index)) lights_[index] = D3DLIGHT8{};  // Direct3D makes a default light
  lightEnabled_[index] = enable != FALSE;
  return D3D_OK;
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
  record("GetLightEnable", {index});
  if (!enable || !lights_.count(index)) return D3DERR_INVALIDCALL;
  *enable = lightEnabled(index) ? TRUE : FALSE;
  return D3D_OK;
}

// Any state number is accepted and stored, with no range check.
HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  record("SetRenderState", {state, value});
  renderStates_[state] = value;
  return D3D_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  record("GetRenderState", {state});
  if (!value) return D3DERR_INVALIDCALL;
  *value = renderState(state);
  return D3D_OK;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  record("SetTextureStageState", {stage, type, value});
  // Stages 0 to 7 only; the call is recorded before the check.
  if (stage >= 8) return D3DERR_INVALIDCALL;
  stageStates_[{stage, type}] = value;
  return D3D_OK;
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  record("GetTextureStageState", {stage, type});
  if (!value || stage >= 8) return D3DERR_INVALIDCALL;
  *value = textureStageState(stage, type);
  return D3D_OK;
}

// The texture's count is not touched: binding takes no reference.
HRESULT RecordingDevice::SetTexture(DWORD stage, Direct3DTexture8* texture) {
  D3DCall& call = record("SetTexture", {stage, ptr(texture)});
  call.texture = texture;
  if (HRESULT hr = scripted("SetTexture"); FAILED(hr)) return hr;
  if (stage >= 8) return D3DERR_INVALIDCALL;
  boundTextures_[stage] = texture;
  return D3D_OK;
}

// The handle is copied into each later draw call's vertexShader field.
HRESULT RecordingDevice::SetVertexShader(DWORD handle) {
  record("SetVertexShader", {handle});
  vertexShader_ = handle;
  return D3D_OK;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, Direct3DTexture8** texture) {
  // The output is nulled first, so every failing path leaves the caller's pointer null.
  record("CreateTexture", {width, height, levels, usage, format, pool});
  if (texture) *texture = nullptr;
  if (HRESULT hr = scripted("CreateTexture"); FAILED(hr)) return hr;
  // bytesPerTexel answering 0 means the format has no texel size here, and the call is refused.
  if (!texture || width == 0 || height == 0 || bytesPerTexel(format) == 0) return D3DERR_INVALIDCALL;
  // With texturesBeforeFailure 2, two calls succeed and it reaches 0; the third answers
  // D3DERR_OUTOFVIDEOMEMORY. At -1 it never counts down.
  if (texturesBeforeFailure == 0) return D3DERR_OUTOFVIDEOMEMORY;
  if (texturesBeforeFailure > 0) --texturesBeforeFailure;
  // The device owns the texture; the caller gets a raw pointer whose count starts at 1.
  textures_.push_back(std::make_unique<MemoryTexture>(width, height, levels, usage, format, pool));
  *texture = textures_.back().get();
  return D3D_OK;
}

HRESULT RecordingDevice::UpdateTexture(Direct3DTexture8* source, Direct3DTexture8* destination) {
  D3DCall& call = record("UpdateTexture", {ptr(source), ptr(destination)});
  call.texture = source;
  call.texture2 = destination;
  if (HRESULT hr = scripted("UpdateTexture"); FAILED(hr)) return hr;
  // Only MemoryTexture objects qualify; any other texture fails the cast and the call is refused.
  auto* src = dynamic_cast<MemoryTexture*>(source);
  auto* dst = dynamic_cast<MemoryTexture*>(destination);
  // Only a system-memory source into a default-pool destination is accepted, and only level 0 of
  // the source is checked for a lock.
  if (!src || !dst || src->pool() != D3DPOOL_SYSTEMMEM || dst->pool() != D3DPOOL_DEFAULT || src->locked())
    return D3DERR_INVALIDCALL;
  // copyFrom decides whether the sizes and formats fit.
  return dst->copyFrom(*src);
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                                UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                                const void* vertexData, UINT vertexStride) {
  // Vertices and indices are captured before the scripted result and the checks, so even a refused
  // draw keeps its data.
  D3DCall& call = record("DrawIndexedPrimitiveUP", {type, minVertexIndex, numVertices, primitiveCount, ptr(indexData),
                                                    indexFormat, ptr(vertexData), vertexStride});
  call.vertexShader = vertexShader_;
  UINT count = primitiveIndexCount(type, primitiveCount);
  if (vertexData)
    call.vertices.assign(
        static_cast<const uint8_t*>(vertexData),
        static_cast<const uint8_t*>(vertexData) + static_cast<size_t>(minVertexIndex + numVertices) * vertexStride);
  if (indexData) {
    // Indices are read as 32-bit only for D3DFMT_INDEX32 and as 16-bit for every other format,
    // then widened into call.indices.
    for (UINT i = 0; i < count; ++i)
      call.indices.push_back(indexFormat == D3DFMT_INDEX32 ? static_cast<const uint32_t*>(indexData)[i]
                                                           : static_cast<const uint16_t*>(indexData)[i]);
  }
  if (HRESULT hr = scripted("DrawIndexedPrimitiveUP"); FAILED(hr)) return hr;
  if (!inScene_ || !vertexData || !indexData || count == 0 ||
      (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  // An index outside the range the call names reads vertices it did not
  // promise: Direct3D's debug runtime refuses it, and so does this device.
  for (uint32_t index : call.indices)
    if (index < minVertexIndex || index >= minVertexIndex + numVertices) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT RecordingDevice::readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height) {
  record("readBackBuffer", {});
  if (!pixels || !width || !height) return D3DERR_INVALIDCALL;
  *width = params_.BackBufferWidth;
  *height = params_.BackBufferHeight;
  // A 1024x768 back buffer gives 786432 copies of backBufferColour.
  pixels->assign(static_cast<size_t>(*width) * *height, backBufferColour);
  return D3D_OK;
}

// ---- ScriptedDirect3D8 ------------------------------------------------------------

D3DCAPS8 ScriptedDirect3D8::standardHalCaps() { return hardwareCaps(); }

// Clears the hardware transform-and-lighting and rasterization bits and sets VertexShaderVersion
// to 0; everything else stays as in the HAL caps.
D3DCAPS8 ScriptedDirect3D8::standardSwCaps() {
  D3DCAPS8 c = standardHalCaps();
  c.DeviceType = D3DDEVTYPE_SW;
  c.DevCaps &= ~(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION);
  c.VertexShaderVersion = 0;
  return c;
}

D3DDISPLAYMODE ScriptedDirect3D8::mode(UINT width, UINT height, D3DFORMAT format, UINT refresh) {
  D3DDISPLAYMODE m;
  m.Width = width;
  m.Height = height;
  m.RefreshRate = refresh;
  m.Format = format;
  return m;
}

ScriptedAdapter ScriptedDirect3D8::standardAdapter(const std::string& description, BYTE guidByte,
                                                   const D3DDISPLAYMODE& desktop, std::vector<D3DDISPLAYMODE> modes,
                                                   HMONITOR monitor) {
  ScriptedAdapter a;
  // snprintf truncates a description longer than the field and always ends it with a terminator.
  std::snprintf(a.identifier.Driver, sizeof a.identifier.Driver, "scripted.drv");
  std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "%s", description.c_str());
  // Multiplying spreads the byte over each field: guidByte 0x02 gives Data1 0x02020202, Data2 and
  // Data3 0x0202, and Data4 all 0x02.
  a.identifier.DeviceIdentifier.Data1 = guidByte * 0x01010101u;
  a.identifier.DeviceIdentifier.Data2 = static_cast<WORD>(guidByte * 0x0101u);
  a.identifier.DeviceIdentifier.Data3 = static_cast<WORD>(guidByte * 0x0101u);
  for (BYTE& b : a.identifier.DeviceIdentifier.Data4) b = guidByte;
  a.desktopMode = desktop;
  a.modes = std::move(modes);
  a.monitor = monitor;
  // swCaps stays empty, so such an adapter reports D3DDEVTYPE_SW as not available.
  a.halCaps = standardHalCaps();
  return a;
}

// Each Direct3D call appends its text to `log`, with the arguments as plain numbers.
UINT ScriptedDirect3D8::GetAdapterCount() {
  log.push_back("GetAdapterCount()");
  return static_cast<UINT>(adapters.size());
}

HRESULT ScriptedDirect3D8::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) {
  log.push_back("GetAdapterIdentifier(" + std::to_string(adapter) + ", " + std::to_string(flags) + ")");
  if (adapter >= adapters.size() || !identifier) return D3DERR_INVALIDCALL;
  *identifier = adapters[adapter].identifier;
  return D3D_OK;
}

UINT ScriptedDirect3D8::GetAdapterModeCount(UINT adapter) {
  log.push_back("GetAdapterModeCount(" + std::to_string(adapter) + ")");
  return adapter < adapters.size() ? static_cast<UINT>(adapters[adapter].modes.size()) : 0;
}

HRESULT ScriptedDirect3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
  log.push_back("EnumAdapterModes(" + std::to_string(adapter) + ", " + std::to_string(mode) + ")");
  if (adapter >= adapters.size() || mode >= adapters[adapter].modes.size() || !displayMode) return D3DERR_INVALIDCALL;
  *displayMode = adapters[adapter].modes[mode];
  return D3D_OK;
}

HRESULT ScriptedDirect3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  log.push_back("GetAdapterDisplayMode(" + std::to_string(adapter) + ")");
  if (adapter >= adapters.size() || !displayMode) return D3DERR_INVALIDCALL;
  *displayMode = adapters[adapter].desktopMode;
  return D3D_OK;
}

HRESULT ScriptedDirect3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back,
                                           BOOL windowed) {
  log.push_back("CheckDeviceType(" + std::to_string(adapter) + ", " + std::to_string(type) + ", " +
                std::to_string(display) + ", " + std::to_string(back) + ", " + std::to_string(windowed) + ")");
  if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
  const ScriptedAdapter& a = adapters[adapter];
  // An adapter's override answers on its own, without the availability and format checks below.
  if (a.checkDeviceType) return a.checkDeviceType(type, display, back, windowed);
  bool available = (type == D3DDEVTYPE_HAL && a.halCaps) || (type == D3DDEVTYPE_SW && a.swCaps);
  if (!available) return D3DERR_NOTAVAILABLE;
  // Windowed checks only the desktop format and ignores the mode list; full screen checks the mode
  // list and ignores the desktop.
  if (windowed) {
    if (display != a.desktopMode.Format || !windowedBackBuffer(back)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  bool listed =
      std::any_of(a.modes.begin(), a.modes.end(), [&](const D3DDISPLAYMODE& m) { return m.Format == display; });
  if (!listed || (back != display && !isAlphaForm(display, back))) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT ScriptedDirect3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
  log.push_back("GetDeviceCaps(" + std::to_string(adapter) + ", " + std::to_string(type) + ")");
  if (adapter >= adapters.size() || !caps) return D3DERR_INVALIDCALL;
  const ScriptedAdapter& a = adapters[adapter];
  // The caps are chosen before the type is checked; any type other than HAL or SW answers
  // D3DERR_NOTAVAILABLE.
  const std::optional<D3DCAPS8>& c = type == D3DDEVTYPE_HAL ? a.halCaps : a.swCaps;
  if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_SW) return D3DERR_NOTAVAILABLE;
  if (!c) return D3DERR_NOTAVAILABLE;
  *caps = *c;
  // AdapterOrdinal is overwritten with the index asked for, whatever the scripted caps hold.
  caps->AdapterOrdinal = adapter;
  return D3D_OK;
}

HMONITOR ScriptedDirect3D8::GetAdapterMonitor(UINT adapter) {
  log.push_back("GetAdapterMonitor(" + std::to_string(adapter) + ")");
  return adapter < adapters.size() ? adapters[adapter].monitor : HMONITOR{};
}

HRESULT ScriptedDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                        D3DPRESENT_PARAMETERS* params, Direct3DDevice8** device) {
  log.push_back("CreateDevice(" + std::to_string(adapter) + ", " + std::to_string(type) + ", " +
                std::to_string(handleValue(focusWindow)) + ", " + std::to_string(behaviourFlags) + ")");
  if (device) *device = nullptr;
  // The call is filled before the decision so createCalls keeps the request even when creation
  // fails.
  CreateDeviceCall call{adapter, type,   focusWindow, behaviourFlags, params ? *params : D3DPRESENT_PARAMETERS{},
                        D3D_OK,  nullptr};
  HRESULT hr = D3D_OK;
  // Decided in order: bad arguments, then the next queued result, then the rule, else success. Bad
  // arguments never use up a queued result.
  if (!device || !params || adapter >= adapters.size()) {
    hr = D3DERR_INVALIDCALL;
  } else if (!createDeviceResults.empty()) {
    hr = createDeviceResults.front();
    createDeviceResults.pop_front();
  } else if (createDeviceRule) {
    hr = createDeviceRule(adapter, type, behaviourFlags, *params);
  }
  if (SUCCEEDED(hr)) {
    devices.push_back(std::make_unique<RecordingDevice>(*params));
    RecordingDevice* d = devices.back().get();
    const ScriptedAdapter& a = adapters[adapter];
    // The adapter's caps replace the standard HAL caps when it has caps for the type asked;
    // otherwise the device keeps the standard HAL caps.
    if (type == D3DDEVTYPE_HAL && a.halCaps) d->caps = *a.halCaps;
    if (type == D3DDEVTYPE_SW && a.swCaps) d->caps = *a.swCaps;
    if (params->Windowed && (params->BackBufferWidth == 0 || params->BackBufferHeight == 0)) {
      // Windowed with size 0: the device window's client size, which this
      // double does not know; the desktop's size stands in.
      D3DPRESENT_PARAMETERS p = *params;
      if (p.BackBufferWidth == 0) p.BackBufferWidth = a.desktopMode.Width;
      if (p.BackBufferHeight == 0) p.BackBufferHeight = a.desktopMode.Height;
      D3DCAPS8 caps = d->caps;
      // A new device built from the filled parameters replaces the first, so the constructor's
      // 1024x768 default is not used; the caps are carried over by hand.
      devices.back() = std::make_unique<RecordingDevice>(p);
      d = devices.back().get();
      d->caps = caps;
    }
    *device = d;
    call.device = d;
  }
  call.result = hr;
  createCalls.push_back(call);
  return hr;
}

// ---- ScopedDirect3D ----------------------------------------------------------------

ScopedDirect3D::ScopedDirect3D(ScriptedDirect3D8& d3d) {
  // The lambda holds a reference, so the ScriptedDirect3D8 must outlive the guard. Each successful
  // create adds one reference; a failCreate flag or a different SDK version gives nullptr.
  previous_ = setDirect3DFactory([&d3d](UINT sdkVersion) -> Direct3D8* {
    if (d3d.failCreate || sdkVersion != D3D_SDK_VERSION) return nullptr;
    d3d.AddRef();
    return &d3d;
  });
}

// Puts the factory that was in place before the guard back.
ScopedDirect3D::~ScopedDirect3D() { setDirect3DFactory(std::move(previous_)); }

}  // namespace platform
