/*
 * Plays the part of a Direct3D 9 style factory and device that draw nothing: calls become text
 * lines of a log, arguments are checked against a configurable set of capabilities, and textures
 * and buffers keep their contents in ordinary memory. The factory owns one Shared block with the
 * mutex, configuration, log, planned failures and loss state; devices and their objects reach it
 * through the factory, on which each holds a reference. A typical call takes the mutex, lets a
 * planned failure answer in its place, otherwise checks and changes the state, then logs its line
 * with the result. After LoseDevice, a device works again only once AllowReset and a successful
 * Reset have followed, and Reset is refused while default-pool objects are alive.
 */
#include "platform/gpu/recording_device.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "platform/gpu/resource_store.hpp"

namespace platform::gpu {

// Fills in an adapter that the checks below accept for common work. The format table matters most:
// CheckDeviceFormat, CreateTexture and the creation of render targets and depth surfaces all look
// in it, so removing an entry here makes those calls fail for that format.
RecordingConfig DefaultRecordingConfig() {
  RecordingConfig c;
  std::snprintf(c.identifier.Driver, sizeof c.identifier.Driver, "%s", "recording");
  std::snprintf(c.identifier.Description, sizeof c.identifier.Description, "%s", "Recording device");
  std::snprintf(c.identifier.DeviceName, sizeof c.identifier.DeviceName, "%s", "recording0");
  // Each version word packs two 16-bit parts, high part first, so the two words together read
  // 1.0.0.1.
  c.identifier.DriverVersionHigh = (1u << 16) | 0;
  c.identifier.DriverVersionLow = (0u << 16) | 1;
  c.desktop = {1920, 1080, 60, D3DFMT_X8R8G8B8};
  const uint32_t sizes[][2] = {{800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080}};
  // The modes are grouped by format: entries 0 to 5 are X8R8G8B8 and 6 to 11 are R5G6B5, each
  // group in the order of the sizes above. EnumAdapterModes counts within one format, so this
  // order decides which mode an index names.
  for (FormatId f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    for (const auto& s : sizes) c.modes.push_back({s[0], s[1], 60, f});
  Caps& k = c.caps;
  k.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
  k.CursorCaps = D3DCURSORCAPS_COLOR;
  k.StencilCaps = D3DSTENCILCAPS_TWOSIDED;
  k.MaxTextureWidth = k.MaxTextureHeight = 8192;
  k.MaxAnisotropy = 16;
  k.GuardBandLeft = k.GuardBandTop = -8192;
  k.GuardBandRight = k.GuardBandBottom = 8192;
  k.MaxSimultaneousTextures = 8;
  k.MaxStreams = 16;
  k.MaxVertexShaderConst = 256;
  k.NumSimultaneousRTs = 4;
  k.MaxPrimitiveCount = 0xFFFFFF;
  k.MaxVertexIndex = 0xFFFFFF;
  k.VertexShaderVersion = 0xFFFE0300u;
  k.PixelShaderVersion = 0xFFFF0300u;
  // Usage bits shared by several rows of the table. A request passes only if one row holds all of
  // its bits, so a bit left out of a row is a refusal.
  const uint32_t tex = D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_QUERY_FILTER;
  const uint32_t srgb = D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE;
  const uint32_t rt = D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
  for (FormatId f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
    c.formats.push_back({f, D3DRTYPE_TEXTURE, tex | srgb | rt});
  // These can be textures but not render-target textures, as the row lacks D3DUSAGE_RENDERTARGET.
  // R5G6B5 still works with CreateRenderTarget, because that call looks for the separate surface
  // row added further down.
  for (FormatId f : {D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8L8, D3DFMT_L8,
                     D3DFMT_A8, D3DFMT_A8B8G8R8})
    c.formats.push_back({f, D3DRTYPE_TEXTURE, tex});
  // Compressed formats have neither the dynamic nor the mipmap generation bit, so CreateTexture
  // refuses a DXT1 texture with D3DUSAGE_DYNAMIC.
  for (FormatId f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
    c.formats.push_back({f, D3DRTYPE_TEXTURE, D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_SRGBREAD});
  for (FormatId f : {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A2R10G10B10, D3DFMT_G16R16,
                     D3DFMT_A16B16G16R16})
    c.formats.push_back({f, D3DRTYPE_TEXTURE, tex | rt});
  // The 32-bit float formats can be targets and vertex textures, but a query for filtering or
  // blending on them answers D3DERR_NOTAVAILABLE.
  for (FormatId f : {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F})
    c.formats.push_back({f, D3DRTYPE_TEXTURE, D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_VERTEXTEXTURE});
  // Depth formats appear once as textures and once as surfaces, since the two resource types are
  // looked up separately. D3DFMT_D32 is in the surface list alone, so it cannot be made as a
  // texture.
  for (FormatId f : {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, FOURCC_INTZ, FOURCC_DF24, FOURCC_DF16})
    c.formats.push_back({f, D3DRTYPE_TEXTURE, D3DUSAGE_DEPTHSTENCIL});
  for (FormatId f : {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32})
    c.formats.push_back({f, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL});
  c.formats.push_back({FOURCC_NULL, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET});
  for (FormatId f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A16B16G16R16F, D3DFMT_R32F})
    c.formats.push_back({f, D3DRTYPE_SURFACE, rt | srgb});
  return c;
}

namespace {

// Eight hex digits with leading zeros, so S_FALSE prints as 00000001. The cast makes a negative
// result print as its bit pattern.
std::string Hex(Result r) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", uint32_t(r));
  return b;
}

// The object numbers of the log.
class Numbered {
public:
  // The virtual destructor makes the type polymorphic and lets O() find this base by dynamic_cast
  // from an interface pointer that knows nothing of it.
  virtual ~Numbered() = default;
  // Taken from Shared::nextNumber, which starts at 1, so 0 in the log means an object that is not
  // one of this device's.
  uint32_t number = 0;
};

// The base pointer decides between "null" and a number; a non-null object without a Numbered base
// is written as #0.
std::string Obj(const void* base, Numbered* n) {
  if (!base) return "null";
  return "#" + std::to_string(n ? n->number : 0);
}

// Casts across from the interface to Numbered, which are sibling bases of the same object. This
// needs the complete object, and T must have a virtual function.
template <class T>
std::string O(T* p) {
  return Obj(p, p ? dynamic_cast<Numbered*>(p) : nullptr);
}

std::string I(int64_t v) { return std::to_string(v); }
// Also used for flags and enums: a bool converts to 1 or 0, so a windowed device is logged as 1,
// not as true.
std::string U(uint32_t v) { return std::to_string(v); }
// %g drops trailing zeros and keeps six significant digits: 1.0 is logged as 1 and 0.5 as 0.5.
// Tests that compare log lines depend on this form.
std::string F(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Builds the call text of the log: Join("SetRenderTarget", {"0", "#5"}) gives "SetRenderTarget(0,
// #5)". An empty list gives the name with empty brackets.
std::string Join(const char* name, std::initializer_list<std::string> args) {
  std::string s = name;
  s += '(';
  bool first = true;
  for (const std::string& a : args) {
    if (!first) s += ", ";
    s += a;
    first = false;
  }
  s += ')';
  return s;
}

template <class T>
std::string List(const T* data, uint32_t count) {
  std::string s = "[";
  for (uint32_t i = 0; i < count; ++i) {
    if (i) s += ", ";
    if constexpr (std::is_floating_point_v<T>) s += F(data[i]);
    else s += I(data[i]);
  }
  return s + "]";
}

class RecDirect3D;
class RecDevice;

// What the factory and its devices share; guarded by `mutex`.
struct Shared {
  // Recursive because locked calls enter others that lock again: SetRenderTarget calls
  // Surface::GetDesc, GetSurfaceLevel calls GetLevelDesc, and replacing a binding may run the
  // destructor of the old object. An ordinary mutex would deadlock there.
  std::recursive_mutex mutex;
  RecordingConfig config;
  // One text line for each logged call, oldest first, until ClearCalls empties it.
  std::vector<std::string> log;
  // A planned failure: the next `times` calls whose name equals `call` answer `result` without
  // running. The name must match exactly, with its prefix for object methods, as in
  // "Surface::LockRect" or "VertexBuffer::Lock".
  struct Injection {
    std::string call;
    Result result;
    uint32_t times;
  };
  std::vector<Injection> injections;
  // LoseDevice sets Lost from any state, AllowReset moves Lost to NotReset, and a successful Reset
  // returns to None. Reset is refused in Lost. The state belongs to the factory, so all its
  // devices share it.
  enum class Loss { None, Lost, NotReset } loss = Loss::None;
  // One counter for devices and their objects alike, so a number names one object for the life of
  // the factory and is not used again after the object is gone.
  uint32_t nextNumber = 1;
  // Living objects that were counted as default pool, bound or not. Reset needs this to be 0.
  uint32_t liveDefault = 0;
  uint64_t usedVideoMemory = 0;
  GammaRamp gamma{};

  // True (and logs the call with the result) when an injected failure answers the call.
  bool Inject(const std::string& line, const char* name, Result* result) {
    // The first matching entry answers, so two plans for the same call are used up in the order
    // they were added. With Present planned to fail twice, two calls fail and the third runs
    // normally.
    for (size_t i = 0; i < injections.size(); ++i) {
      if (injections[i].call != name) continue;
      *result = injections[i].result;
      // A spent entry is removed so that later calls get through. The erase shifts the rest of the
      // vector, which does no harm as the loop is left right after.
      if (--injections[i].times == 0) injections.erase(injections.begin() + long(i));
      log.push_back(line + " = " + Hex(*result));
      return true;
    }
    return false;
  }
  // Success adds nothing to the line; any other result is appended in hex. S_FALSE is not D3D_OK,
  // so a query that is not ready yet is logged with " = 00000001".
  void Log(std::string line, Result r = D3D_OK) {
    if (r != D3D_OK) line += " = " + Hex(r);
    log.push_back(std::move(line));
  }
  // One row must carry all the requested bits; the bits of two rows for the same format and type
  // are not added up. A usage of 0 asks only whether the format is listed for that type.
  bool SupportsFormat(FormatId f, ResourceTypeId type, uint32_t usage) const {
    for (const FormatSupport& s : config.formats)
      if (s.format == f && s.type == type && (s.usage & usage) == usage) return true;
    return false;
  }

  // Books video memory before an object is made. Filling the budget exactly is allowed: with 1000
  // available and 600 used, 400 more fit and 401 are refused, leaving the count unchanged.
  bool Reserve(uint64_t bytes) {
    if (usedVideoMemory + bytes > config.availableTextureMem) return false;
    usedVideoMemory += bytes;
    return true;
  }
  // Takes off at most what is booked, as the unsigned count would otherwise wrap to a huge value
  // and every later Reserve would fail.
  void Unreserve(uint64_t bytes) { usedVideoMemory -= std::min(bytes, usedVideoMemory); }
  Result LossResult() const {
    switch (loss) {
      case Loss::Lost: return D3DERR_DEVICELOST;
      case Loss::NotReset: return D3DERR_DEVICENOTRESET;
      default: return D3D_OK;
    }
  }
  // Logs and runs a call that injected failures may answer in its place.
  template <class Body>
  Result Simple(const char* name, const std::string& line, Body body) {
    // The mutex stays held over the check for a planned failure, the body and the logging, so
    // calls from several threads cannot mix their steps.
    std::lock_guard lock(mutex);
    Result r;
    // Answered before the body, so a planned failure leaves the state as it was: nothing is bound,
    // copied or unbound.
    if (Inject(line, name, &r)) return r;
    // The line is logged after the body has run. Calls made inside the body therefore come first
    // in the log: SetRenderTarget(0, #5) is preceded by Surface::GetDesc(#5).
    r = body();
    Log(line, r);
    return r;
  }
};

// Base of every object a device makes: the device reference, the number, the pool.
template <class Interface>
class RecObject : public Interface, public Numbered {
public:
  // `pool` decides whether the object counts as a living default-pool resource, and `bytes` is
  // taken off the booked video memory when it dies. Neither needs to match what the object's
  // description reports.
  RecObject(RecDevice* device, PoolId pool, uint64_t bytes);
  ~RecObject() override;
  // Returns the device with a reference added, which the caller must release. The object holds no
  // reference of its own, so the device must still be alive.
  Device* DeviceRef();

protected:
  // The factory is held (its state outlives every object); the device is not, as bound
  // objects are held by the device.
  RecDevice* device_;
  RecDirect3D* d3d_;
  Shared& shared();
  // Must keep the value the constructor counted with: the destructor reads it again to decide
  // whether to lower liveDefault.
  PoolId pool_;
  uint64_t bytes_;
};

class RecTexture;

// A surface with its own storage, or a view of one texture level. Both go through Store() and
// level_, so locking and copying need not tell them apart.
class RecSurface final : public RecObject<Surface> {
public:
  // A standalone surface, or level `level` of `parent`.
  RecSurface(RecDevice* d, const SurfaceDesc& desc, RecTexture* parent, uint32_t level, bool implicit);
  ~RecSurface() override;
  Result GetDesc(SurfaceDesc* desc) override;
  Device* GetDevice() override { return this->DeviceRef(); }
  Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
  Result UnlockRect() override;
  // The storage to use together with LevelIndex(): the parent's for a texture level, otherwise the
  // surface's own, where the index is 0.
  TextureStore& Store();
  uint32_t LevelIndex() const { return level_; }
  // What GetDesc reports and what the copy calls check. Its Pool is the real one even where pool_
  // says managed for counting.
  SurfaceDesc desc;

private:
  // Null for a standalone surface; otherwise the surface holds a reference on the texture whose
  // storage it uses.
  RecTexture* parent_;
  uint32_t level_;
  TextureStore own_;
};

class RecTexture final : public RecObject<Texture> {
public:
  RecTexture(RecDevice* d, const SurfaceDesc& desc, uint32_t levels, uint64_t bytes)
      : RecObject(d, desc.Pool, bytes), desc_(desc) {
    // Default-pool textures can be locked only when dynamic; those of the other pools always can.
    const bool lockable = desc.Pool != D3DPOOL_DEFAULT || (desc.Usage & D3DUSAGE_DYNAMIC);
    // The last argument is wider than `lockable`: it is also true for a plain default-pool
    // texture, which cannot be locked but is filled through UpdateTexture. It is false only for
    // default-pool targets and depth textures without the dynamic flag.
    store.Init(desc.Width, desc.Height, levels, desc.Format, lockable || !(desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)));
    lockable_ = lockable;
  }
  uint32_t GetLevelCount() override;
  Device* GetDevice() override { return this->DeviceRef(); }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) override;
  Result GetSurfaceLevel(uint32_t level, Surface** surface) override;
  Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
  Result UnlockRect(uint32_t level) override;
  Result AddDirtyRect(const Rect* rect) override;
  // Public because level surfaces lock through it and the device's UpdateTexture copies between
  // the stores of two textures.
  TextureStore store;
  const SurfaceDesc& Desc() const { return desc_; }

private:
  SurfaceDesc desc_;
  bool lockable_ = true;
};

// One class for vertex and index buffers. The names Lock and Unlock use in the log and for planned
// failures come from the type in the description, not from the template argument.
template <class Interface>
class RecBuffer final : public RecObject<Interface> {
public:
  RecBuffer(RecDevice* d, const BufferDesc& desc) : RecObject<Interface>(d, desc.Pool, desc.Size), desc_(desc) {
    store.Init(desc.Size);
  }
  Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  Device* GetDevice() override { return this->DeviceRef(); }
  Result Unlock() override;
  Result GetDesc(BufferDesc* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  BufferStore store;

private:
  const char* Kind() const { return desc_.Type == D3DRTYPE_VERTEXBUFFER ? "VertexBuffer" : "IndexBuffer"; }
  BufferDesc desc_;
};

// Keeps the elements with the closing D3DDECL_END that CreateVertexDeclaration appends, so the
// count it reports includes that end mark: two elements give 3. Being managed, it does not stand
// in the way of a Reset.
class RecDeclaration final : public RecObject<VertexDeclaration> {
public:
  RecDeclaration(RecDevice* d, std::vector<VertexElement> e) : RecObject(d, D3DPOOL_MANAGED, 0), elements(std::move(e)) {}
  Result GetDeclaration(VertexElement* out, uint32_t* count) override {
    if (!count) return D3DERR_INVALIDCALL;
    // With a null `out` only the count is returned, so a caller can size its array first. The copy
    // writes all elements and does not read *count as a capacity.
    if (out) std::memcpy(out, elements.data(), elements.size() * sizeof(VertexElement));
    *count = uint32_t(elements.size());
    return D3D_OK;
  }
  std::vector<VertexElement> elements;
};

// The shader classes keep no code: CreateShader checks it and then drops it. They exist to be
// bound, numbered and released.
class RecVertexShader final : public RecObject<VertexShader> {
public:
  explicit RecVertexShader(RecDevice* d) : RecObject(d, D3DPOOL_MANAGED, 0) {}
};
class RecPixelShader final : public RecObject<PixelShader> {
public:
  explicit RecPixelShader(RecDevice* d) : RecObject(d, D3DPOOL_MANAGED, 0) {}
};

// Counted in the default pool, so a query that is still alive makes Reset fail. Nothing is
// measured; GetData makes up the answers.
class RecQuery final : public RecObject<Query> {
public:
  RecQuery(RecDevice* d, QueryType t) : RecObject(d, D3DPOOL_DEFAULT, 0), type_(t) {}
  QueryType GetType() override { return type_; }
  // Sizes in bytes of the answers GetData writes; the 4 and 8 byte types match the writes of the
  // event and frequency answers there.
  uint32_t GetDataSize() override {
    switch (type_) {
      case D3DQUERYTYPE_EVENT: return 4;
      case D3DQUERYTYPE_OCCLUSION: return 4;
      case D3DQUERYTYPE_TIMESTAMP: case D3DQUERYTYPE_TIMESTAMPFREQ: return 8;
      case D3DQUERYTYPE_TIMESTAMPDISJOINT: return 4;
      default: return 0;
    }
  }
  Result Issue(uint32_t flags) override;
  Result GetData(void* data, uint32_t size, uint32_t flags) override;

private:
  QueryType type_;
  // Set by an Issue with D3DISSUE_END and never cleared, so GetData keeps answering after the
  // first end.
  bool ended_ = false;
  // Cleared by each end and set by the first GetData after it, which makes exactly one not-ready
  // answer for each end.
  bool answeredOnce_ = false;
};

class RecDirect3D final : public RecordingDirect3D {
public:
  // Copies the configuration; later changes go through Config(), not through the caller's own
  // struct.
  explicit RecDirect3D(const RecordingConfig& config) { shared.config = config; }
  Shared shared;

  uint32_t GetAdapterCount() override {
    std::lock_guard lock(shared.mutex);
    shared.Log("GetAdapterCount()");
    return shared.config.adapterCount;
  }
  Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* out) override {
    std::lock_guard lock(shared.mutex);
    const std::string line = Join("GetAdapterIdentifier", {U(adapter), U(flags)});
    Result r;
    if (shared.Inject(line, "GetAdapterIdentifier", &r)) return r;
    r = adapter < shared.config.adapterCount && out ? D3D_OK : D3DERR_INVALIDCALL;
    // Adapters with an entry of their own use it and the others share the common one: with two
    // entries and three adapters, adapter 2 gets config.identifier.
    if (r == D3D_OK)
      *out = adapter < shared.config.adapterIdentifiers.size() ? shared.config.adapterIdentifiers[adapter]
                                                                : shared.config.identifier;
    shared.Log(line, r);
    return r;
  }
  uint32_t GetAdapterModeCount(uint32_t adapter, FormatId format) override {
    std::lock_guard lock(shared.mutex);
    shared.Log(Join("GetAdapterModeCount", {U(adapter), U(format)}));
    if (adapter >= shared.config.adapterCount) return 0;
    uint32_t n = 0;
    for (const DisplayMode& m : shared.config.modes) n += m.Format == format;
    return n;
  }
  Result EnumAdapterModes(uint32_t adapter, FormatId format, uint32_t mode, DisplayMode* out) override {
    std::lock_guard lock(shared.mutex);
    const std::string line = Join("EnumAdapterModes", {U(adapter), U(format), U(mode)});
    Result r;
    if (shared.Inject(line, "EnumAdapterModes", &r)) return r;
    r = D3DERR_INVALIDCALL;
    if (adapter < shared.config.adapterCount && out) {
      // `mode` counts only the modes of the asked format. With the default list, mode 2 of R5G6B5
      // is entry 8, which is 1280 by 720. n rises only on a format match, and an index past the
      // end leaves `out` untouched and answers D3DERR_INVALIDCALL.
      uint32_t n = 0;
      for (const DisplayMode& m : shared.config.modes)
        if (m.Format == format && n++ == mode) {
          *out = m;
          r = D3D_OK;
          break;
        }
    }
    shared.Log(line, r);
    return r;
  }
  Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) override {
    std::lock_guard lock(shared.mutex);
    const std::string line = Join("GetAdapterDisplayMode", {U(adapter)});
    Result r;
    if (shared.Inject(line, "GetAdapterDisplayMode", &r)) return r;
    r = adapter < shared.config.adapterCount && out ? D3D_OK : D3DERR_INVALIDCALL;
    if (r == D3D_OK) *out = shared.config.desktop;
    shared.Log(line, r);
    return r;
  }
  Result CheckDeviceFormat(uint32_t adapter, DevTypeId type, FormatId adapterFormat, uint32_t usage,
                           ResourceTypeId resourceType, FormatId checkFormat) override {
    std::lock_guard lock(shared.mutex);
    const std::string line =
        Join("CheckDeviceFormat", {U(adapter), U(type), U(adapterFormat), U(usage), U(resourceType), U(checkFormat)});
    Result r;
    if (shared.Inject(line, "CheckDeviceFormat", &r)) return r;
    // The device type and the adapter format are only logged; the answer rests on the adapter
    // number and the table.
    r = adapter < shared.config.adapterCount && shared.SupportsFormat(checkFormat, resourceType, usage)
            ? D3D_OK
            : D3DERR_NOTAVAILABLE;
    shared.Log(line, r);
    return r;
  }
  Result CheckDeviceMultiSampleType(uint32_t adapter, DevTypeId type, FormatId format, bool windowed,
                                    MultiSampleId multiSample, uint32_t* quality) override {
    std::lock_guard lock(shared.mutex);
    const std::string line =
        Join("CheckDeviceMultiSampleType", {U(adapter), U(type), U(format), U(windowed), U(multiSample)});
    Result r;
    if (shared.Inject(line, "CheckDeviceMultiSampleType", &r)) return r;
    // No multisampling is always possible. Of the other types only the nonmaskable one is, and
    // only when the configuration gives it quality levels.
    const bool ok = multiSample == D3DMULTISAMPLE_NONE ||
                    (multiSample == D3DMULTISAMPLE_NONMASKABLE && shared.config.multiSampleQualityLevels > 0);
    r = ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    // Written on success only, and the caller may pass null. Without multisampling there is one
    // level.
    if (ok && quality) *quality = multiSample == D3DMULTISAMPLE_NONE ? 1 : shared.config.multiSampleQualityLevels;
    shared.Log(line, r);
    return r;
  }
  Result CheckDepthStencilMatch(uint32_t adapter, DevTypeId type, FormatId adapterFormat, FormatId target,
                                FormatId depth) override {
    std::lock_guard lock(shared.mutex);
    const std::string line = Join("CheckDepthStencilMatch", {U(adapter), U(type), U(adapterFormat), U(target), U(depth)});
    Result r;
    if (shared.Inject(line, "CheckDepthStencilMatch", &r)) return r;
    // Only the depth format is judged; the target and adapter formats go to the log.
    r = shared.SupportsFormat(depth, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL) ? D3D_OK : D3DERR_NOTAVAILABLE;
    shared.Log(line, r);
    return r;
  }
  Result GetDeviceCaps(uint32_t adapter, DevTypeId type, Caps* caps) override {
    std::lock_guard lock(shared.mutex);
    const std::string line = Join("GetDeviceCaps", {U(adapter), U(type)});
    Result r;
    if (shared.Inject(line, "GetDeviceCaps", &r)) return r;
    r = adapter < shared.config.adapterCount && caps ? D3D_OK : D3DERR_INVALIDCALL;
    if (r == D3D_OK) {
      *caps = adapter < shared.config.adapterCaps.size() ? shared.config.adapterCaps[adapter] : shared.config.caps;
      // Overwrites the configured values, so one Caps in the configuration can serve several
      // adapters and still report the one that was asked.
      caps->DeviceType = type;
      caps->AdapterOrdinal = adapter;
    }
    shared.Log(line, r);
    return r;
  }
  Result CreateDevice(uint32_t adapter, DevTypeId type, uint32_t window, uint32_t flags, PresentParameters* pp,
                      Device** device) override;

  std::vector<std::string> Calls() const override {
    // The mutex is not mutable, so a const method has to cast to lock it. That is well defined
    // here, as the factory is created as a non-const object. The returned log is a copy and does
    // not change with later calls.
    std::lock_guard lock(const_cast<std::recursive_mutex&>(shared.mutex));
    return shared.log;
  }
  void ClearCalls() override {
    std::lock_guard lock(shared.mutex);
    shared.log.clear();
  }
  void InjectFailure(std::string_view call, Result result, uint32_t times) override {
    std::lock_guard lock(shared.mutex);
    // A count of 0 is dropped, because Inject lowers the count before testing it: 0 would wrap to
    // 4294967295 and the call would fail nearly for ever.
    if (times) shared.injections.push_back({std::string(call), result, times});
  }
  void LoseDevice() override {
    std::lock_guard lock(shared.mutex);
    shared.loss = Shared::Loss::Lost;
  }
  void AllowReset() override {
    std::lock_guard lock(shared.mutex);
    // Works only from Lost. Called on a healthy device it does nothing, so it cannot cause a loss
    // by itself.
    if (shared.loss == Shared::Loss::Lost) shared.loss = Shared::Loss::NotReset;
  }
  // Gives the live configuration, which the calls read afresh, so a change to the memory budget or
  // the format table counts from the next call on.
  RecordingConfig& Config() override { return shared.config; }
  uint32_t LiveDefaultPoolResources() const override {
    std::lock_guard lock(const_cast<std::recursive_mutex&>(shared.mutex));
    return shared.liveDefault;
  }
  GammaRamp LastGammaRamp() const override {
    std::lock_guard lock(const_cast<std::recursive_mutex&>(shared.mutex));
    return shared.gamma;
  }
};

// The device with its bindings and state. Bound objects are held by reference here, while they
// point back without one; that keeps the two from holding each other alive for ever.
class RecDevice final : public Device, public Numbered {
public:
  RecDevice(RecDirect3D* d3d, const CreationParameters& creation, const PresentParameters& pp)
      : d3d_(d3d), creation_(creation) {
    // The factory reference comes before MakeTargets, whose surfaces reach the shared state
    // through Factory(). d3d_ is set in the initialiser list for the same reason.
    d3d_->AddRef();
    MakeTargets(pp);
  }
  // The bindings are dropped while the device still holds the factory. The final Release may be
  // the last one and take the shared state with it.
  ~RecDevice() override {
    DropBindings();
    d3d_->Release();
  }
  Shared& S() { return d3d_->shared; }
  RecDirect3D* Factory() { return d3d_; }

  // Device state and frames.
  Result TestCooperativeLevel() override {
    std::lock_guard lock(S().mutex);
    const std::string line = "TestCooperativeLevel()";
    Result r;
    if (S().Inject(line, "TestCooperativeLevel", &r)) return r;
    r = S().LossResult();
    S().Log(line, r);
    return r;
  }
  uint32_t GetAvailableTextureMem() override {
    std::lock_guard lock(S().mutex);
    S().Log("GetAvailableTextureMem()");
    const uint64_t total = S().config.availableTextureMem;
    // The test comes before the subtraction because the configured budget can be lowered below
    // what is already booked, and the unsigned difference would then wrap.
    return uint32_t(S().usedVideoMemory >= total ? 0 : total - S().usedVideoMemory);
  }
  Result GetDeviceCaps(Caps* caps) override {
    std::lock_guard lock(S().mutex);
    const std::string line = "GetDeviceCaps()";
    Result r;
    if (S().Inject(line, "GetDeviceCaps", &r)) return r;
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = S().config.caps;
    caps->DeviceType = creation_.DeviceType;
    caps->AdapterOrdinal = creation_.AdapterOrdinal;
    S().Log(line);
    return D3D_OK;
  }
  Result GetCreationParameters(CreationParameters* out) override {
    std::lock_guard lock(S().mutex);
    S().Log("GetCreationParameters()");
    if (!out) return D3DERR_INVALIDCALL;
    *out = creation_;
    return D3D_OK;
  }
  Result Reset(PresentParameters* pp) override {
    std::lock_guard lock(S().mutex);
    const std::string line =
        pp ? Join("Reset", {U(pp->BackBufferWidth), U(pp->BackBufferHeight), U(pp->BackBufferFormat), U(pp->Windowed)})
           : "Reset(null)";
    Result r;
    if (S().Inject(line, "Reset", &r)) return r;
    // Three things refuse a Reset: null parameters, a device still in Lost and living default-pool
    // objects. The lost state wins over the other two and answers D3DERR_DEVICELOST. From NotReset
    // the call can succeed.
    r = D3D_OK;
    if (!pp || S().loss == Shared::Loss::Lost || S().liveDefault > 0) r = S().loss == Shared::Loss::Lost ? D3DERR_DEVICELOST : D3DERR_INVALIDCALL;
    if (r == D3D_OK) {
      // Comes after the check above, so a default-pool texture that only a binding keeps alive
      // still counts and fails the Reset; callers must unbind it first. The old targets have to go
      // before MakeTargets creates new ones, which get new object numbers.
      DropBindings();
      MakeTargets(*pp);
      S().loss = Shared::Loss::None;
    }
    S().Log(line, r);
    return r;
  }
  Result Present(const Rect* source, const Rect* dest, uint32_t window, const void* dirty) override {
    std::lock_guard lock(S().mutex);
    const std::string line = Join("Present", {source ? "rect" : "null", dest ? "rect" : "null", U(window)});
    Result r;
    if (S().Inject(line, "Present", &r)) return r;
    // Both loss states answer D3DERR_DEVICELOST here; only TestCooperativeLevel tells that a Reset
    // is now possible.
    r = S().loss == Shared::Loss::None ? D3D_OK : D3DERR_DEVICELOST;
    S().Log(line, r);
    return r;
  }
  // The comma expression changes the flag and yields D3D_OK in one step. A second BeginScene
  // without an EndScene between them is refused and leaves the scene open.
  Result BeginScene() override { return Simple("BeginScene", "BeginScene()", [&] { return inScene_ ? D3DERR_INVALIDCALL : (inScene_ = true, D3D_OK); }); }
  Result EndScene() override { return Simple("EndScene", "EndScene()", [&] { return !inScene_ ? D3DERR_INVALIDCALL : (inScene_ = false, D3D_OK); }); }
  // Nothing is cleared. The colour is logged in hex, as in 0xff000000, the rectangles only by
  // their count.
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
    char c[16];
    std::snprintf(c, sizeof c, "0x%08x", color);
    return Simple("Clear", Join("Clear", {U(count), U(flags), c, F(z), U(stencil)}), [] { return D3D_OK; });
  }
  void SetGammaRamp(uint32_t swapChain, uint32_t flags, const GammaRamp* ramp) override {
    std::lock_guard lock(S().mutex);
    // Only the last red entry goes to the log, as a short sign of which ramp was set. The whole
    // ramp is kept below, where LastGammaRamp can fetch it.
    S().Log(Join("SetGammaRamp", {U(swapChain), U(flags), ramp ? U(ramp->red[255]) : "null"}));
    if (ramp) gamma_ = S().gamma = *ramp;
  }
  Result EvictManagedResources() override { return Simple("EvictManagedResources", "EvictManagedResources()", [] { return D3D_OK; }); }

  Result SetCursorProperties(uint32_t x, uint32_t y, Surface* image) override {
    return Simple("SetCursorProperties", Join("SetCursorProperties", {U(x), U(y), O(image)}),
                  [&] { return image ? D3D_OK : D3DERR_INVALIDCALL; });
  }
  void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) override {
    std::lock_guard lock(S().mutex);
    S().Log(Join("SetCursorPosition", {I(x), I(y), U(flags)}));
  }
  bool ShowCursor(bool show) override {
    std::lock_guard lock(S().mutex);
    S().Log(Join("ShowCursor", {U(show)}));
    // The old value is saved before it is overwritten, as the call answers whether the cursor was
    // shown before. It starts as hidden.
    const bool was = cursorShown_;
    cursorShown_ = show;
    return was;
  }

  // Resources.
  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, FormatId format, PoolId pool,
                       Texture** out, void* shared) override {
    std::lock_guard lock(S().mutex);
    const std::string line = Join("CreateTexture", {U(width), U(height), U(levels), U(usage), U(format), U(pool)});
    Result r;
    if (S().Inject(line, "CreateTexture", &r)) return r;
    // Everything that can be wrong with the arguments is tested before memory is booked. Only the
    // low sixteen usage bits are looked up in the table. Targets and depth textures must be in the
    // default pool, and a size equal to the maximum is still accepted.
    if (!out || shared || width == 0 || height == 0 || !S().SupportsFormat(format, D3DRTYPE_TEXTURE, usage & 0xFFFF) ||
        width > S().config.caps.MaxTextureWidth || height > S().config.caps.MaxTextureHeight ||
        (pool != D3DPOOL_DEFAULT && (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))) {
      S().Log(line, D3DERR_INVALIDCALL);
      return D3DERR_INVALIDCALL;
    }
    // A temporary store works out the size of the whole level chain before the texture exists, so
    // a texture that does not fit is refused without taking a number or being counted as alive.
    TextureStore probe;
    probe.Init(width, height, levels, format, false);
    // Only the default pool uses up the video memory budget; textures of the other pools book 0
    // bytes and cannot run out.
    const uint64_t bytes = pool == D3DPOOL_DEFAULT ? probe.ByteSize() : 0;
    if (!Reserve(bytes)) {
      S().Log(line, D3DERR_OUTOFVIDEOMEMORY);
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    SurfaceDesc d;
    d.Format = format;
    d.Type = D3DRTYPE_TEXTURE;
    d.Usage = usage;
    d.Pool = pool;
    d.Width = width;
    d.Height = height;
    auto* t = new RecTexture(this, d, levels, bytes);
    *out = t;
    S().Log(line + " -> " + O(t));
    return D3D_OK;
  }
  // The shared part of both buffer calls. The caller passes the finished log line and the name,
  // since the arguments logged differ: a vertex buffer shows its fvf, an index buffer its format.
  template <class Interface>
  Result CreateBuffer(const char* name, const std::string& line, uint32_t length, uint32_t usage, FormatId format,
                      PoolId pool, Interface** out, void* shared) {
    std::lock_guard lock(S().mutex);
    Result r;
    if (S().Inject(line, name, &r)) return r;
    if (!out || shared || length == 0) {
      S().Log(line, D3DERR_INVALIDCALL);
      return D3DERR_INVALIDCALL;
    }
    const uint64_t bytes = pool == D3DPOOL_DEFAULT ? length : 0;
    if (!Reserve(bytes)) {
      S().Log(line, D3DERR_OUTOFVIDEOMEMORY);
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    BufferDesc d;
    d.Format = format;
    // The interface type decides the resource type, which in turn picks the name used by the
    // buffer's Lock and Unlock.
    d.Type = std::is_same_v<Interface, VertexBuffer> ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER;
    d.Usage = usage;
    d.Pool = pool;
    d.Size = length;
    auto* b = new RecBuffer<Interface>(this, d);
    *out = b;
    S().Log(line + " -> " + O(b));
    return D3D_OK;
  }
  Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, PoolId pool, VertexBuffer** out,
                            void* shared) override {
    return CreateBuffer("CreateVertexBuffer", Join("CreateVertexBuffer", {U(length), U(usage), U(fvf), U(pool)}),
                        length, usage, D3DFMT_UNKNOWN, pool, out, shared);
  }
  Result CreateIndexBuffer(uint32_t length, uint32_t usage, FormatId format, PoolId pool, IndexBuffer** out,
                           void* shared) override {
    // Answered before CreateBuffer is entered, so a wrong format leaves no log line and uses up no
    // planned failure.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    return CreateBuffer("CreateIndexBuffer", Join("CreateIndexBuffer", {U(length), U(usage), U(format), U(pool)}),
                        length, usage, format, pool, out, shared);
  }
  // The shared part of the three surface calls. Multisampling, quality, lockable and discard reach
  // only the log line their callers build, not the surface.
  Result CreateSurface(const char* name, const std::string& line, uint32_t width, uint32_t height, FormatId format,
                       uint32_t usage, PoolId pool, Surface** out, void* shared) {
    std::lock_guard lock(S().mutex);
    Result r;
    if (S().Inject(line, name, &r)) return r;
    // Targets and depth surfaces must be in the format table as surfaces. Plain surfaces do not
    // use the table: a format counts as known when one pixel of it has a pitch other than 0.
    const bool known = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
                           ? S().SupportsFormat(format, D3DRTYPE_SURFACE, usage & 0x3)
                           : FormatPitch(format, 1) != 0;
    if (!out || shared || width == 0 || height == 0 || !known) {
      S().Log(line, D3DERR_INVALIDCALL);
      return D3DERR_INVALIDCALL;
    }
    // Widened before the multiplication: a pitch of 262144 bytes times 16384 rows is 4294967296,
    // which no longer fits in 32 bits.
    const uint64_t bytes = pool == D3DPOOL_DEFAULT ? uint64_t(FormatPitch(format, width)) * FormatRows(format, height) : 0;
    if (!Reserve(bytes)) {
      S().Log(line, D3DERR_OUTOFVIDEOMEMORY);
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    SurfaceDesc d;
    d.Format = format;
    d.Usage = usage;
    d.Pool = pool;
    d.Width = width;
    d.Height = height;
    auto* s = new RecSurface(this, d, nullptr, 0, false);
    *out = s;
    S().Log(line + " -> " + O(s));
    return D3D_OK;
  }
  Result CreateRenderTarget(uint32_t width, uint32_t height, FormatId format, MultiSampleId ms, uint32_t quality,
                            bool lockable, Surface** out, void* shared) override {
    return CreateSurface("CreateRenderTarget",
                         Join("CreateRenderTarget", {U(width), U(height), U(format), U(ms), U(quality), U(lockable)}),
                         width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, out, shared);
  }
  Result CreateDepthStencilSurface(uint32_t width, uint32_t height, FormatId format, MultiSampleId ms,
                                   uint32_t quality, bool discard, Surface** out, void* shared) override {
    return CreateSurface(
        "CreateDepthStencilSurface",
        Join("CreateDepthStencilSurface", {U(width), U(height), U(format), U(ms), U(quality), U(discard)}), width,
        height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, out, shared);
  }
  Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, FormatId format, PoolId pool, Surface** out,
                                     void* shared) override {
    return CreateSurface("CreateOffscreenPlainSurface",
                         Join("CreateOffscreenPlainSurface", {U(width), U(height), U(format), U(pool)}), width, height,
                         format, 0, pool, out, shared);
  }
  Result CreateQuery(QueryType type, Query** out) override {
    std::lock_guard lock(S().mutex);
    const std::string line = Join("CreateQuery", {U(type)});
    Result r;
    if (S().Inject(line, "CreateQuery", &r)) return r;
    // The type is judged before the output pointer, so asking for an unknown type with a null
    // output answers D3DERR_NOTAVAILABLE rather than success.
    const bool known = type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_OCCLUSION || type == D3DQUERYTYPE_TIMESTAMP ||
                       type == D3DQUERYTYPE_TIMESTAMPDISJOINT || type == D3DQUERYTYPE_TIMESTAMPFREQ;
    if (!known) {
      S().Log(line, D3DERR_NOTAVAILABLE);
      return D3DERR_NOTAVAILABLE;
    }
    // A null output asks whether the type is supported.
    if (!out) {
      S().Log(line);
      return D3D_OK;
    }
    auto* q = new RecQuery(this, type);
    *out = q;
    S().Log(line + " -> " + O(q));
    return D3D_OK;
  }

  // Copies whole levels from a system-memory texture to a default-pool one of the same format.
  // Dirty rectangles play no part. The source may have more levels than the destination, but not
  // fewer.
  Result UpdateTexture(Texture* source, Texture* dest) override {
    std::lock_guard lock(S().mutex);
    const std::string line = Join("UpdateTexture", {O(source), O(dest)});
    Result r;
    if (S().Inject(line, "UpdateTexture", &r)) return r;
    auto* s = dynamic_cast<RecTexture*>(source);
    auto* d = dynamic_cast<RecTexture*>(dest);
    r = D3DERR_INVALIDCALL;
    if (s && d && s->Desc().Pool == D3DPOOL_SYSTEMMEM && d->Desc().Pool == D3DPOOL_DEFAULT &&
        s->Desc().Format == d->Desc().Format && s->store.LevelCount() >= d->store.LevelCount()) {
      // Levels are matched by size: the source's first level as large as the destination's.
      uint32_t first = 0;
      while (first < s->store.LevelCount() && s->store.Level(first).width > d->store.Level(0).width) ++first;
      // With a source of 256 down to 1 (9 levels) and a destination of 64 down to 1 (7 levels),
      // the search ends at first = 2, and 2 + 7 fits in 9. The count is tested first, because
      // `first` may have run past the last level and Level(first) would then be out of range.
      if (first + d->store.LevelCount() <= s->store.LevelCount() && s->store.Level(first).width == d->store.Level(0).width) {
        // Destination level i takes source level first + i, so in that example level 0 gets source
        // level 2. Levels that hold no bytes stay empty.
        for (uint32_t i = 0; i < d->store.LevelCount(); ++i)
          if (!d->store.Level(i).bytes.empty()) d->store.Level(i).bytes = s->store.Level(first + i).bytes;
        r = D3D_OK;
      }
    }
    S().Log(line, r);
    return r;
  }
  // Copies one whole surface, which must match in format and size. The pools come from desc, so
  // levels of textures pass with the pool of their texture. Targets and depth surfaces are refused
  // as destinations.
  Result UpdateSurface(Surface* source, Surface* dest) override {
    return Simple("UpdateSurface", Join("UpdateSurface", {O(source), O(dest)}), [&] {
      auto* s = dynamic_cast<RecSurface*>(source);
      auto* d = dynamic_cast<RecSurface*>(dest);
      if (!s || !d || s->desc.Pool != D3DPOOL_SYSTEMMEM || d->desc.Pool != D3DPOOL_DEFAULT ||
          (d->desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || s->desc.Format != d->desc.Format ||
          s->desc.Width != d->desc.Width || s->desc.Height != d->desc.Height)
        return D3DERR_INVALIDCALL;
      LevelStore& to = d->Store().Level(d->LevelIndex());
      // Goes through Store() and LevelIndex() on both sides, so a level surface reads or writes
      // the storage of its texture directly.
      if (!to.bytes.empty()) to.bytes = s->Store().Level(s->LevelIndex()).bytes;
      return D3D_OK;
    });
  }
  // Checks only that both surfaces are given; no pixels move, and the rectangles are logged merely
  // as present or null.
  Result StretchRect(Surface* source, const Rect* sr, Surface* dest, const Rect* dr, uint32_t filter) override {
    return Simple("StretchRect", Join("StretchRect", {O(source), sr ? "rect" : "null", O(dest), dr ? "rect" : "null", U(filter)}),
                  [&] { return source && dest ? D3D_OK : D3DERR_INVALIDCALL; });
  }
  // Checks the pairing of the two surfaces but copies nothing, as there is no drawn picture to
  // read. The destination keeps the bytes it had.
  Result GetRenderTargetData(Surface* target, Surface* dest) override {
    return Simple("GetRenderTargetData", Join("GetRenderTargetData", {O(target), O(dest)}), [&] {
      auto* d = dynamic_cast<RecSurface*>(dest);
      auto* t = dynamic_cast<RecSurface*>(target);
      if (!t || !d || d->desc.Pool != D3DPOOL_SYSTEMMEM || d->desc.Width != t->desc.Width ||
          d->desc.Height != t->desc.Height || d->desc.Format != t->desc.Format)
        return D3DERR_INVALIDCALL;
      return D3D_OK;
    });
  }

  // There is one swap chain with one back buffer; any other index is handed on as null, which Hand
  // answers with D3DERR_NOTFOUND.
  Result GetBackBuffer(uint32_t swapChain, uint32_t index, Surface** out) override {
    return Hand("GetBackBuffer", Join("GetBackBuffer", {U(swapChain), U(index)}),
                swapChain == 0 && index == 0 ? backBuffer_.Get() : nullptr, out);
  }
  Result GetRenderTarget(uint32_t index, Surface** out) override {
    return Hand("GetRenderTarget", Join("GetRenderTarget", {U(index)}), index < 4 ? targets_[index].Get() : nullptr, out);
  }
  Result SetRenderTarget(uint32_t index, Surface* surface) override {
    return Simple("SetRenderTarget", Join("SetRenderTarget", {U(index), O(surface)}), [&] {
      // Target 0 must always be set, the others may be emptied with null. Without this test the
      // GetDesc call below would run on a null surface.
      if (index >= 4 || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
      // The binding takes over a reference, so one is added for it first. Adding it before the old
      // binding is released also keeps the object alive when the same one is bound again. The
      // other Set calls follow the same pattern.
      if (surface) surface->AddRef();
      targets_[index] = ComRef<Surface>::Adopt(surface);
      // A new target 0 sets the viewport to its full size with depth 0 to 1, so a viewport of the
      // caller's own must be set after the target, not before.
      if (index == 0) {
        SurfaceDesc d;
        surface->GetDesc(&d);
        viewport_ = {0, 0, d.Width, d.Height, 0.0f, 1.0f};
      }
      return D3D_OK;
    });
  }
  Result GetDepthStencilSurface(Surface** out) override {
    return Hand("GetDepthStencilSurface", "GetDepthStencilSurface()", depth_.Get(), out);
  }
  Result SetDepthStencilSurface(Surface* surface) override {
    return Simple("SetDepthStencilSurface", Join("SetDepthStencilSurface", {O(surface)}), [&] {
      if (surface) surface->AddRef();
      depth_ = ComRef<Surface>::Adopt(surface);
      return D3D_OK;
    });
  }
  Result SetViewport(const Viewport* v) override {
    // Tested before Simple is called, because building the log line already reads the fields. A
    // null viewport is therefore not logged.
    if (!v) return D3DERR_INVALIDCALL;
    return Simple("SetViewport", Join("SetViewport", {U(v->X), U(v->Y), U(v->Width), U(v->Height), F(v->MinZ), F(v->MaxZ)}),
                  [&] {
                    viewport_ = *v;
                    return D3D_OK;
                  });
  }
  Result GetViewport(Viewport* v) override {
    std::lock_guard lock(S().mutex);
    S().Log("GetViewport()");
    if (!v) return D3DERR_INVALIDCALL;
    *v = viewport_;
    return D3D_OK;
  }
  Result SetScissorRect(const Rect* r) override {
    if (!r) return D3DERR_INVALIDCALL;
    return Simple("SetScissorRect", Join("SetScissorRect", {I(r->left), I(r->top), I(r->right), I(r->bottom)}),
                  [] { return D3D_OK; });
  }

  Result SetRenderState(RenderState state, uint32_t value) override {
    return Simple("SetRenderState", Join("SetRenderState", {U(state), U(value)}), [&] {
      if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
      renderStates_[state] = value;
      return D3D_OK;
    });
  }
  Result GetRenderState(RenderState state, uint32_t* value) override {
    std::lock_guard lock(S().mutex);
    S().Log(Join("GetRenderState", {U(state)}));
    if (state >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
  }
  // Maps a sampler number to an index into textures_ and samplerStates_, or -1 if there is none.
  // Pixel samplers come first, the vertex samplers right behind them: D3DVERTEXTEXTURESAMPLER0 + 1
  // becomes kPixelSamplerCount + 1. Numbers between the two ranges are refused.
  static int SamplerSlot(uint32_t sampler) {
    if (sampler < kPixelSamplerCount) return int(sampler);
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + kVertexSamplerCount)
      return int(kPixelSamplerCount + sampler - D3DVERTEXTEXTURESAMPLER0);
    return -1;
  }
  Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override {
    return Simple("SetSamplerState", Join("SetSamplerState", {U(sampler), U(type), U(value)}), [&] {
      const int slot = SamplerSlot(sampler);
      if (slot < 0 || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
      samplerStates_[slot][type] = value;
      return D3D_OK;
    });
  }
  Result GetSamplerState(uint32_t sampler, SamplerState type, uint32_t* value) override {
    std::lock_guard lock(S().mutex);
    S().Log(Join("GetSamplerState", {U(sampler), U(type)}));
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || type >= kSamplerStateCount || !value) return D3DERR_INVALIDCALL;
    *value = samplerStates_[slot][type];
    return D3D_OK;
  }
  Result SetTexture(uint32_t sampler, Texture* texture) override {
    return Simple("SetTexture", Join("SetTexture", {U(sampler), O(texture)}), [&] {
      const int slot = SamplerSlot(sampler);
      if (slot < 0) return D3DERR_INVALIDCALL;
      if (texture) texture->AddRef();
      textures_[slot] = ComRef<Texture>::Adopt(texture);
      return D3D_OK;
    });
  }

  Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) override {
    std::lock_guard lock(S().mutex);
    std::vector<VertexElement> list;
    std::string args;
    // Reads up to the end mark, stream 0xFF, but never more than 64 elements, so a list without
    // the mark cannot run on without limit. A null list gives no elements and is refused below.
    for (const VertexElement* e = elements; e && e->Stream != 0xFF && list.size() < 64; ++e) {
      list.push_back(*e);
      if (!args.empty()) args += ' ';
      // Each element is logged as stream:offset:type:usage:index, with a space between elements,
      // such as 0:0:2:0:0 0:12:1:5:0.
      args += U(e->Stream) + ":" + U(e->Offset) + ":" + U(e->Type) + ":" + U(e->Usage) + ":" + U(e->UsageIndex);
    }
    const std::string line = "CreateVertexDeclaration(" + args + ")";
    Result r;
    if (S().Inject(line, "CreateVertexDeclaration", &r)) return r;
    // A list that reached 64 elements is refused, since its end mark was not seen within the
    // limit. The most that is accepted is 63.
    if (!out || !elements || list.empty() || list.size() >= 64) {
      S().Log(line, D3DERR_INVALIDCALL);
      return D3DERR_INVALIDCALL;
    }
    // The loop stopped before the end mark, so it is put back for GetDeclaration to hand out.
    list.push_back(D3DDECL_END);
    auto* d = new RecDeclaration(this, std::move(list));
    *out = d;
    S().Log(line + " -> " + O(d));
    return D3D_OK;
  }
  Result SetVertexDeclaration(VertexDeclaration* d) override {
    return Simple("SetVertexDeclaration", Join("SetVertexDeclaration", {O(d)}), [&] {
      if (d) d->AddRef();
      declaration_ = ComRef<VertexDeclaration>::Adopt(d);
      return D3D_OK;
    });
  }
  Result SetStreamSource(uint32_t stream, VertexBuffer* b, uint32_t offset, uint32_t stride) override {
    return Simple("SetStreamSource", Join("SetStreamSource", {U(stream), O(b), U(offset), U(stride)}), [&] {
      // 16 is the size of streams_. The offset and stride are logged but not kept, as nothing here
      // reads vertices.
      if (stream >= 16) return D3DERR_INVALIDCALL;
      if (b) b->AddRef();
      streams_[stream] = ComRef<VertexBuffer>::Adopt(b);
      return D3D_OK;
    });
  }
  Result SetIndices(IndexBuffer* b) override {
    return Simple("SetIndices", Join("SetIndices", {O(b)}), [&] {
      if (b) b->AddRef();
      indices_ = ComRef<IndexBuffer>::Adopt(b);
      return D3D_OK;
    });
  }

  // The shared part of both shader calls. `size` is in bytes. The code is checked only by its
  // start and length and not kept, so a broken module with a sound header still gives a shader.
  template <class T>
  Result CreateShader(const char* name, const uint32_t* code, uint32_t size, T** out) {
    std::lock_guard lock(S().mutex);
    const std::string line = Join(name, {U(size)});
    Result r;
    if (S().Inject(line, name, &r)) return r;
    // SPIR-V starts with its magic number.
    if (!out || !code || size < 20 || size % 4 != 0 || code[0] != 0x07230203u) {
      S().Log(line, D3DERR_INVALIDCALL);
      return D3DERR_INVALIDCALL;
    }
    // T is the interface, so the class to create is chosen at compile time; the branch not taken
    // would not convert to T* and must be discarded.
    T* s;
    if constexpr (std::is_same_v<T, VertexShader>) s = new RecVertexShader(this);
    else s = new RecPixelShader(this);
    *out = s;
    S().Log(line + " -> " + O(s));
    return D3D_OK;
  }
  Result CreateVertexShader(const uint32_t* code, uint32_t size, VertexShader** out) override {
    return CreateShader("CreateVertexShader", code, size, out);
  }
  Result CreatePixelShader(const uint32_t* code, uint32_t size, PixelShader** out) override {
    return CreateShader("CreatePixelShader", code, size, out);
  }
  Result SetVertexShader(VertexShader* s) override {
    return Simple("SetVertexShader", Join("SetVertexShader", {O(s)}), [&] {
      if (s) s->AddRef();
      vs_ = ComRef<VertexShader>::Adopt(s);
      return D3D_OK;
    });
  }
  Result SetPixelShader(PixelShader* s) override {
    return Simple("SetPixelShader", Join("SetPixelShader", {O(s)}), [&] {
      if (s) s->AddRef();
      ps_ = ComRef<PixelShader>::Adopt(s);
      return D3D_OK;
    });
  }
  // Float and integer constants have four values to a register, hence count * 4 in the log. The
  // values are written there and stored nowhere else.
  template <class T>
  Result Constants(const char* name, uint32_t limit, uint32_t start, const T* data, uint32_t count) {
    // Testing the count against what is left after `start` avoids a sum that could wrap. With a
    // limit of 256 and a start of 250, 6 registers pass and 7 are refused; a start equal to the
    // limit passes only with a count of 0.
    return Simple(name, Join(name, {U(start), U(count), data ? List(data, count * 4) : "null"}),
                  [&] { return data && start <= limit && count <= limit - start ? D3D_OK : D3DERR_INVALIDCALL; });
  }
  Result SetVertexShaderConstantF(uint32_t s, const float* d, uint32_t n) override { return Constants("SetVertexShaderConstantF", 256, s, d, n); }
  Result SetVertexShaderConstantI(uint32_t s, const int32_t* d, uint32_t n) override { return Constants("SetVertexShaderConstantI", 16, s, d, n); }
  // Boolean constants have one value to a register, not four, which is why this does not go
  // through Constants.
  Result SetVertexShaderConstantB(uint32_t s, const int32_t* d, uint32_t n) override {
    return Simple("SetVertexShaderConstantB", Join("SetVertexShaderConstantB", {U(s), U(n), d ? List(d, n) : "null"}),
                  [&] { return d && s <= 16 && n <= 16 - s ? D3D_OK : D3DERR_INVALIDCALL; });
  }
  Result SetPixelShaderConstantF(uint32_t s, const float* d, uint32_t n) override { return Constants("SetPixelShaderConstantF", 224, s, d, n); }
  Result SetPixelShaderConstantI(uint32_t s, const int32_t* d, uint32_t n) override { return Constants("SetPixelShaderConstantI", 16, s, d, n); }
  Result SetPixelShaderConstantB(uint32_t s, const int32_t* d, uint32_t n) override {
    return Simple("SetPixelShaderConstantB", Join("SetPixelShaderConstantB", {U(s), U(n), d ? List(d, n) : "null"}),
                  [&] { return d && s <= 16 && n <= 16 - s ? D3D_OK : D3DERR_INVALIDCALL; });
  }

  // Nothing is drawn; the call succeeds when a declaration and stream 0 are bound. The indexed
  // form also wants an index buffer.
  Result DrawPrimitive(PrimitiveType type, uint32_t start, uint32_t count) override {
    return Simple("DrawPrimitive", Join("DrawPrimitive", {U(type), U(start), U(count)}),
                  [&] { return declaration_ && streams_[0] ? D3D_OK : D3DERR_INVALIDCALL; });
  }
  Result DrawIndexedPrimitive(PrimitiveType type, int32_t base, uint32_t minIndex, uint32_t numVertices,
                              uint32_t startIndex, uint32_t count) override {
    return Simple("DrawIndexedPrimitive",
                  Join("DrawIndexedPrimitive", {U(type), I(base), U(minIndex), U(numVertices), U(startIndex), U(count)}),
                  [&] { return declaration_ && streams_[0] && indices_ ? D3D_OK : D3DERR_INVALIDCALL; });
  }
  Result DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) override {
    return Simple("DrawPrimitiveUP", Join("DrawPrimitiveUP", {U(type), U(count), U(stride)}), [&] {
      // As on a real device, drawing from user memory unbinds stream 0 and the index buffer.
      streams_[0].Reset();
      // The unbinding comes before the check, so a call refused for a missing declaration still
      // leaves both unbound. A planned failure answers before this body and leaves them bound.
      indices_.Reset();
      return declaration_ && vertices ? D3D_OK : D3DERR_INVALIDCALL;
    });
  }
  Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t count,
                                const void* indices, FormatId indexFormat, const void* vertices, uint32_t stride) override {
    return Simple("DrawIndexedPrimitiveUP",
                  Join("DrawIndexedPrimitiveUP", {U(type), U(minIndex), U(numVertices), U(count), U(indexFormat), U(stride)}),
                  [&] {
                    streams_[0].Reset();
                    indices_.Reset();
                    return declaration_ && vertices && indices ? D3D_OK : D3DERR_INVALIDCALL;
                  });
  }

  template <class Body>
  Result Simple(const char* name, const std::string& line, Body body) { return S().Simple(name, line, body); }
  bool Reserve(uint64_t bytes) { return S().Reserve(bytes); }
  // Hands out an object the device holds, with a reference added that the caller must release.
  // Nothing bound answers D3DERR_NOTFOUND, even with a null output; a null output for a bound
  // object answers D3DERR_INVALIDCALL.
  Result Hand(const char* name, const std::string& line, Surface* s, Surface** out) {
    return Simple(name, line, [&] {
      if (!out || !s) return s ? D3DERR_INVALIDCALL : D3DERR_NOTFOUND;
      s->AddRef();
      *out = s;
      return D3D_OK;
    });
  }

private:
  // Creates the back buffer and, if asked, the depth surface, and puts the state back to its
  // defaults. It runs for a new device and after DropBindings in Reset; it does not clear a depth
  // binding itself, so the order in Reset matters.
  void MakeTargets(const PresentParameters& pp) {
    SurfaceDesc d;
    d.Format = pp.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : pp.BackBufferFormat;
    d.Usage = D3DUSAGE_RENDERTARGET;
    // A size of 0 becomes 640 by 480, each side on its own: 0 by 600 gives 640 by 600.
    d.Width = pp.BackBufferWidth ? pp.BackBufferWidth : 640;
    d.Height = pp.BackBufferHeight ? pp.BackBufferHeight : 480;
    // The last argument marks the surface as the device's own, which keeps it out of liveDefault.
    // Counted, it would make every Reset fail.
    backBuffer_ = ComRef<Surface>::Adopt(new RecSurface(this, d, nullptr, 0, true));
    targets_[0] = backBuffer_;
    if (pp.EnableAutoDepthStencil) {
      d.Format = pp.AutoDepthStencilFormat;
      d.Usage = D3DUSAGE_DEPTHSTENCIL;
      depth_ = ComRef<Surface>::Adopt(new RecSurface(this, d, nullptr, 0, true));
    }
    viewport_ = {0, 0, d.Width, d.Height, 0.0f, 1.0f};
    // The defaults depend on whether an automatic depth surface was made, so they are set after
    // that is settled.
    DefaultRenderStates(renderStates_, pp.EnableAutoDepthStencil);
    for (auto& s : samplerStates_) DefaultSamplerStates(s);
    inScene_ = false;
  }
  // Empties everything the device holds by reference. Render and sampler states are plain values
  // and stay until MakeTargets sets them anew.
  void DropBindings() {
    for (auto& t : targets_) t.Reset();
    for (auto& t : textures_) t.Reset();
    for (auto& s : streams_) s.Reset();
    backBuffer_.Reset();
    depth_.Reset();
    indices_.Reset();
    declaration_.Reset();
    vs_.Reset();
    ps_.Reset();
  }

  RecDirect3D* d3d_;
  CreationParameters creation_;
  ComRef<Surface> backBuffer_, depth_, targets_[4];
  // Indexed by SamplerSlot, not by the sampler number: pixel samplers first, then vertex samplers.
  // samplerStates_ has the same layout.
  ComRef<Texture> textures_[kPixelSamplerCount + kVertexSamplerCount];
  ComRef<VertexBuffer> streams_[16];
  ComRef<IndexBuffer> indices_;
  ComRef<VertexDeclaration> declaration_;
  ComRef<VertexShader> vs_;
  ComRef<PixelShader> ps_;
  Viewport viewport_;
  uint32_t renderStates_[kRenderStateCount] = {};
  uint32_t samplerStates_[kPixelSamplerCount + kVertexSamplerCount][kSamplerStateCount] = {};
  GammaRamp gamma_{};
  bool inScene_ = false;
  bool cursorShown_ = false;
};

Result RecDirect3D::CreateDevice(uint32_t adapter, DevTypeId type, uint32_t window, uint32_t flags,
                                 PresentParameters* pp, Device** out) {
  std::lock_guard lock(shared.mutex);
  const std::string line =
      pp ? Join("CreateDevice", {U(adapter), U(type), U(window), U(flags), U(pp->BackBufferWidth),
                                 U(pp->BackBufferHeight), U(pp->BackBufferFormat), U(pp->Windowed)})
         : Join("CreateDevice", {U(adapter), U(type), U(window), U(flags), "null"});
  Result r;
  if (shared.Inject(line, "CreateDevice", &r)) return r;
  if (!pp || !out || adapter >= shared.config.adapterCount) {
    shared.Log(line, D3DERR_INVALIDCALL);
    return D3DERR_INVALIDCALL;
  }
  CreationParameters c{adapter, type, window, flags};
  auto* d = new RecDevice(this, c, *pp);
  // The device gets its number after its constructor has made the targets. On a new factory with
  // an automatic depth surface, the back buffer is #1, the depth surface #2 and the device #3;
  // without one the device is #2.
  d->number = shared.nextNumber++;
  *out = d;
  shared.Log(line + " -> " + O(d));
  return D3D_OK;
}

template <class Interface>
RecObject<Interface>::RecObject(RecDevice* device, PoolId pool, uint64_t bytes)
    : device_(device), d3d_(device->Factory()), pool_(pool), bytes_(bytes) {
  // Keeps the shared state alive even if the object outlives its device; the destructor needs it
  // for the counts.
  d3d_->AddRef();
  // Takes no lock of its own: the objects are created inside calls that already hold the mutex,
  // which keeps the numbers and counts right.
  number = shared().nextNumber++;
  if (pool_ == D3DPOOL_DEFAULT) ++shared().liveDefault;
}

template <class Interface>
RecObject<Interface>::~RecObject() {
  {
    // The inner block ends the lock before the Release below. That may delete the factory and with
    // it the mutex, which must not be locked at that moment.
    std::lock_guard lock(shared().mutex);
    if (pool_ == D3DPOOL_DEFAULT) --shared().liveDefault;
    shared().Unreserve(bytes_);
  }
  d3d_->Release();
}

template <class Interface>
Device* RecObject<Interface>::DeviceRef() {
  device_->AddRef();
  return device_;
}

template <class Interface>
Shared& RecObject<Interface>::shared() {
  return d3d_->shared;
}

// Two pools are kept apart here: pool_ decides what is counted, desc.Pool what is reported. A
// level of a default-pool texture counts as managed, since its texture is counted already, but
// still reports the default pool, which UpdateSurface checks.
RecSurface::RecSurface(RecDevice* d, const SurfaceDesc& sd, RecTexture* parent, uint32_t level, bool implicit)
    : RecObject(d, implicit || parent ? D3DPOOL_MANAGED : sd.Pool, 0), desc(sd), parent_(parent), level_(level) {
  // Levels of textures and the device's own targets are not counted as resources of their own.
  pool_ = implicit || parent ? D3DPOOL_MANAGED : sd.Pool;
  // The reference keeps the texture's storage valid for as long as the level surface lives, even
  // after the caller has released the texture.
  if (parent_) parent_->AddRef();
  else own_.Init(sd.Width, sd.Height, 1, sd.Format, sd.Pool != D3DPOOL_DEFAULT || !(sd.Usage & 0x3));
  desc.Pool = sd.Pool;
}

RecSurface::~RecSurface() {
  if (parent_) parent_->Release();
}

TextureStore& RecSurface::Store() { return parent_ ? parent_->store : own_; }

Result RecSurface::GetDesc(SurfaceDesc* out) {
  std::lock_guard lock(shared().mutex);
  shared().Log(Join("Surface::GetDesc", {O(this)}));
  if (!out) return D3DERR_INVALIDCALL;
  *out = desc;
  return D3D_OK;
}

Result RecSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
  return shared().Simple("Surface::LockRect", Join("Surface::LockRect", {O(this), rect ? "rect" : "null", U(flags)}),
                         [&] { return Store().Lock(level_, locked, rect, flags); });
}

Result RecSurface::UnlockRect() {
  return shared().Simple("Surface::UnlockRect", Join("Surface::UnlockRect", {O(this)}),
                         [&] { return Store().Unlock(level_, true); });
}

uint32_t RecTexture::GetLevelCount() { return store.LevelCount(); }

// Starts from the description of the whole texture and replaces type and size with those of the
// level, so format, usage and pool stay those of the texture. This call is not logged.
Result RecTexture::GetLevelDesc(uint32_t level, SurfaceDesc* out) {
  std::lock_guard lock(shared().mutex);
  if (level >= store.LevelCount() || !out) return D3DERR_INVALIDCALL;
  *out = desc_;
  out->Type = D3DRTYPE_SURFACE;
  out->Width = store.Level(level).width;
  out->Height = store.Level(level).height;
  return D3D_OK;
}

// Makes a new surface object with a new number each time, so asking twice for the same level gives
// two pointers to the same bytes. The number does not appear in this log line.
Result RecTexture::GetSurfaceLevel(uint32_t level, Surface** out) {
  return shared().Simple("Texture::GetSurfaceLevel", Join("Texture::GetSurfaceLevel", {O(this), U(level)}), [&] {
    if (level >= store.LevelCount() || !out) return D3DERR_INVALIDCALL;
    SurfaceDesc d;
    GetLevelDesc(level, &d);
    *out = new RecSurface(device_, d, this, level, false);
    return D3D_OK;
  });
}

Result RecTexture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  return shared().Simple("Texture::LockRect", Join("Texture::LockRect", {O(this), U(level), rect ? "rect" : "null", U(flags)}),
                         [&] { return lockable_ ? store.Lock(level, locked, rect, flags) : D3DERR_INVALIDCALL; });
}

Result RecTexture::UnlockRect(uint32_t level) {
  return shared().Simple("Texture::UnlockRect", Join("Texture::UnlockRect", {O(this), U(level)}),
                         [&] { return store.Unlock(level, true); });
}

Result RecTexture::AddDirtyRect(const Rect* rect) {
  return shared().Simple("Texture::AddDirtyRect", Join("Texture::AddDirtyRect", {O(this), rect ? "rect" : "null"}),
                         [] { return D3D_OK; });
}

template <class Interface>
Result RecBuffer<Interface>::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  // The name is built at run time from the kind of buffer, and Simple gets a pointer into this
  // string, so the string must live until the call returns.
  const std::string name = std::string(Kind()) + "::Lock";
  return this->shared().Simple(name.c_str(), Join(name.c_str(), {O(this), U(offset), U(size), U(flags)}),
                               [&] { return store.Lock(offset, size, data, flags); });
}

template <class Interface>
Result RecBuffer<Interface>::Unlock() {
  const std::string name = std::string(Kind()) + "::Unlock";
  return this->shared().Simple(name.c_str(), Join(name.c_str(), {O(this)}), [&] { return store.Unlock(); });
}

Result RecQuery::Issue(uint32_t flags) {
  return shared().Simple("Query::Issue", Join("Query::Issue", {O(this), U(flags)}), [&] {
    // Only an end changes anything. It makes the query answerable and rearms the one not-ready
    // answer; a begin is merely logged.
    if (flags & D3DISSUE_END) {
      ended_ = true;
      answeredOnce_ = false;
    }
    return D3D_OK;
  });
}

// After an end the first call answers S_FALSE and the following ones D3D_OK, until the next end
// starts over. A call with null data moves this on as well, so it can be used for polling. Before
// the first end the answer is D3DERR_INVALIDCALL.
Result RecQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  return shared().Simple("Query::GetData", Join("Query::GetData", {O(this), U(size), U(flags)}), [&] {
    // Comes first, so a query on a lost device cannot keep a polling loop waiting. Both loss
    // states give D3DERR_DEVICELOST.
    if (shared().LossResult() != D3D_OK) return D3DERR_DEVICELOST;
    if (!ended_) return D3DERR_INVALIDCALL;
    // The first ask after an end finds the answer not ready, as a real device usually does.
    if (!answeredOnce_) {
      answeredOnce_ = true;
      return S_FALSE;
    }
    // Zero is the answer for types without a value of their own below: no samples passed, a time
    // of 0 and a clock that was not disjoint. The whole size given is cleared, so it must not
    // exceed the caller's buffer.
    if (data && size) std::memset(data, 0, size);
    // A finished event reads as 1. The size is tested so that a smaller buffer is not written past
    // its end.
    if (data && type_ == D3DQUERYTYPE_EVENT && size >= 4) *static_cast<uint32_t*>(data) = 1;
    // A frequency of 1000000000 ticks a second, so that callers dividing by it do not divide by 0.
    if (data && type_ == D3DQUERYTYPE_TIMESTAMPFREQ && size >= 8) *static_cast<uint64_t*>(data) = 1000000000ull;
    return D3D_OK;
  });
}

}  // namespace

RecordingDirect3D* CreateRecordingDirect3D(const RecordingConfig& config) { return new RecDirect3D(config); }

}  // namespace platform::gpu
