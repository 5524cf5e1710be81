#pragma once

// The graphics device layer: a device of the shape the renderer draws with (a factory object
// that answers adapter, mode, format and capability questions and creates devices; a device
// with counted resources, states, shader constants, draws and queries). Two back ends give it:
// the recording device (recording_device.hpp; also the null/reference device) and the OpenGL
// 4.5 device (gl_device.hpp).
//
// Objects are counted: a creating call hands over one reference, AddRef/Release count it, the
// last Release frees it. A device stays alive while any object it made is held.
// Failures are Result values (device_types.hpp); out-parameters are untouched on failure.
// Thread safety: every device call and every lock of a resource may come from any thread;
// the device serialises them with one lock. Resources are locked into CPU memory; what a
// back end must do on the thread that owns its context (uploads) it does there, at its next
// call on that thread.

#include <atomic>
#include <cstdint>

#include "platform/gpu/device_types.hpp"

namespace platform::gpu {

// A counted object; starts with one reference.
class Unknown {
public:
  uint32_t AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() {
    const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

protected:
  Unknown() = default;
  virtual ~Unknown() = default;
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;

private:
  std::atomic<uint32_t> refs_{1};
};

// Holds one reference; `Adopt` takes over a reference a creating call handed out.
template <class T>
class ComRef {
public:
  ComRef() = default;
  ComRef(const ComRef& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComRef(ComRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~ComRef() { Reset(); }
  ComRef& operator=(ComRef o) noexcept {
    T* t = p_;
    p_ = o.p_;
    o.p_ = t;
    return *this;
  }
  static ComRef Adopt(T* p) {
    ComRef r;
    r.p_ = p;
    return r;
  }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // For creating calls: releases what is held and hands out the slot.
  T** Out() {
    Reset();
    return &p_;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T* p_ = nullptr;
};

class Device;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct LockedRect {
  int32_t Pitch = 0;  // bytes between rows (between block rows of compressed formats)
  void* pBits = nullptr;
};

struct SurfaceDesc {
  FormatId Format = D3DFMT_UNKNOWN;
  ResourceTypeId Type = D3DRTYPE_SURFACE;
  uint32_t Usage = 0;
  PoolId Pool = D3DPOOL_DEFAULT;
  MultiSampleId MultiSampleType = D3DMULTISAMPLE_NONE;
  uint32_t MultiSampleQuality = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

struct BufferDesc {
  FormatId Format = D3DFMT_UNKNOWN;  // index format of index buffers, else D3DFMT_UNKNOWN
  ResourceTypeId Type = D3DRTYPE_VERTEXBUFFER;
  uint32_t Usage = 0;
  PoolId Pool = D3DPOOL_DEFAULT;
  uint32_t Size = 0;
};

struct Viewport {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0.0f, MaxZ = 1.0f;
};

struct GammaRamp {
  uint16_t red[256], green[256], blue[256];
};

// One element of a vertex declaration; a list ends with D3DDECL_END.
struct VertexElement {
  uint16_t Stream = 0;
  uint16_t Offset = 0;
  uint8_t Type = D3DDECLTYPE_FLOAT3;
  uint8_t Method = D3DDECLMETHOD_DEFAULT;
  uint8_t Usage = D3DDECLUSAGE_POSITION;
  uint8_t UsageIndex = 0;
};
constexpr VertexElement D3DDECL_END{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

struct DisplayMode {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t RefreshRate = 0;
  FormatId Format = D3DFMT_UNKNOWN;
};

struct AdapterIdentifier {
  char Driver[512] = {};
  char Description[512] = {};
  char DeviceName[32] = {};
  uint32_t DriverVersionHigh = 0;
  uint32_t DriverVersionLow = 0;
  uint32_t VendorId = 0;
  uint32_t DeviceId = 0;
  uint32_t SubSysId = 0;
  uint32_t Revision = 0;
};

// The capabilities the renderer reads.
struct Caps {
  DevTypeId DeviceType = D3DDEVTYPE_HAL;
  uint32_t AdapterOrdinal = 0;
  uint32_t DevCaps = 0;
  uint32_t CursorCaps = 0;
  uint32_t TextureCaps = 0;
  uint32_t StencilCaps = 0;
  uint32_t MaxTextureWidth = 0;
  uint32_t MaxTextureHeight = 0;
  uint32_t MaxAnisotropy = 0;
  float GuardBandLeft = 0, GuardBandTop = 0, GuardBandRight = 0, GuardBandBottom = 0;
  uint32_t MaxSimultaneousTextures = 0;
  uint32_t MaxStreams = 0;
  uint32_t MaxVertexShaderConst = 0;
  uint32_t NumSimultaneousRTs = 0;
  uint32_t MaxPrimitiveCount = 0;
  uint32_t MaxVertexIndex = 0;
  uint32_t VertexShaderVersion = 0;  // 0xFFFE0300 for 3.0
  uint32_t PixelShaderVersion = 0;   // 0xFFFF0300 for 3.0
};

struct PresentParameters {
  uint32_t BackBufferWidth = 0;
  uint32_t BackBufferHeight = 0;
  FormatId BackBufferFormat = D3DFMT_UNKNOWN;
  uint32_t BackBufferCount = 1;
  MultiSampleId MultiSampleType = D3DMULTISAMPLE_NONE;
  uint32_t MultiSampleQuality = 0;
  uint32_t SwapEffect = D3DSWAPEFFECT_DISCARD;
  uint32_t hDeviceWindow = 0;  // the platform/window handle, 0 for none
  bool Windowed = true;
  bool EnableAutoDepthStencil = false;
  FormatId AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  uint32_t Flags = 0;
  uint32_t FullScreen_RefreshRateInHz = 0;
  uint32_t PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

struct CreationParameters {
  uint32_t AdapterOrdinal = 0;
  DevTypeId DeviceType = D3DDEVTYPE_HAL;
  uint32_t hFocusWindow = 0;
  uint32_t BehaviorFlags = 0;
};

class Resource : public Unknown {
public:
  virtual Device* GetDevice() = 0;
};

class Surface : public Resource {
public:
  virtual Result GetDesc(SurfaceDesc* desc) = 0;
  virtual Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual Result UnlockRect() = 0;
};

class Texture : public Resource {
public:
  virtual uint32_t GetLevelCount() = 0;
  virtual Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
  // One reference to the level's surface (it keeps the texture alive).
  virtual Result GetSurfaceLevel(uint32_t level, Surface** surface) = 0;
  virtual Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual Result UnlockRect(uint32_t level) = 0;
  virtual Result AddDirtyRect(const Rect* rect) = 0;
};

class VertexBuffer : public Resource {
public:
  virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual Result Unlock() = 0;
  virtual Result GetDesc(BufferDesc* desc) = 0;
};

class IndexBuffer : public Resource {
public:
  virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual Result Unlock() = 0;
  virtual Result GetDesc(BufferDesc* desc) = 0;
};

class VertexDeclaration : public Unknown {
public:
  // Copies the elements, D3DDECL_END included, when `elements` is not null; `count` gets
  // their number.
  virtual Result GetDeclaration(VertexElement* elements, uint32_t* count) = 0;
};

class VertexShader : public Unknown {};
class PixelShader : public Unknown {};

class Query : public Unknown {
public:
  virtual QueryType GetType() = 0;
  virtual uint32_t GetDataSize() = 0;
  virtual Result Issue(uint32_t flags) = 0;
  // S_OK with the data, S_FALSE while the answer is not ready, D3DERR_DEVICELOST after loss.
  virtual Result GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

class Device : public Unknown {
public:
  // Device state and frames.
  virtual Result TestCooperativeLevel() = 0;
  virtual uint32_t GetAvailableTextureMem() = 0;
  virtual Result GetDeviceCaps(Caps* caps) = 0;
  virtual Result GetCreationParameters(CreationParameters* parameters) = 0;
  virtual Result Reset(PresentParameters* parameters) = 0;
  virtual Result Present(const Rect* source, const Rect* dest, uint32_t window, const void* dirtyRegion) = 0;
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  virtual Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
  virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const GammaRamp* ramp) = 0;
  virtual Result EvictManagedResources() = 0;

  // Cursor.
  virtual Result SetCursorProperties(uint32_t hotX, uint32_t hotY, Surface* image) = 0;
  virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) = 0;
  virtual bool ShowCursor(bool show) = 0;

  // Resources. `sharedHandle` must be null.
  virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, FormatId format,
                               PoolId pool, Texture** texture, void* sharedHandle) = 0;
  virtual Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, PoolId pool, VertexBuffer** buffer,
                                    void* sharedHandle) = 0;
  virtual Result CreateIndexBuffer(uint32_t length, uint32_t usage, FormatId format, PoolId pool, IndexBuffer** buffer,
                                   void* sharedHandle) = 0;
  virtual Result CreateRenderTarget(uint32_t width, uint32_t height, FormatId format, MultiSampleId multiSample,
                                    uint32_t quality, bool lockable, Surface** surface, void* sharedHandle) = 0;
  virtual Result CreateDepthStencilSurface(uint32_t width, uint32_t height, FormatId format,
                                           MultiSampleId multiSample, uint32_t quality, bool discard,
                                           Surface** surface, void* sharedHandle) = 0;
  virtual Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, FormatId format, PoolId pool,
                                             Surface** surface, void* sharedHandle) = 0;
  virtual Result CreateQuery(QueryType type, Query** query) = 0;

  // Copies: a system-memory texture into a default-pool one of the same format (levels
  // matched by size);
  // a rectangle of one surface into another, scaled (filter D3DTEXF_POINT or _LINEAR);
  // a render target into a system-memory surface of the same format and size.
  virtual Result UpdateTexture(Texture* source, Texture* destination) = 0;
  // A system-memory surface (whole, at the destination's origin) into a default-pool surface
  // of the same format and size that is not a render target.
  virtual Result UpdateSurface(Surface* source, Surface* destination) = 0;
  virtual Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                             uint32_t filter) = 0;
  virtual Result GetRenderTargetData(Surface* renderTarget, Surface* destination) = 0;

  // Targets.
  virtual Result GetBackBuffer(uint32_t swapChain, uint32_t index, Surface** surface) = 0;
  virtual Result GetRenderTarget(uint32_t index, Surface** surface) = 0;
  virtual Result SetRenderTarget(uint32_t index, Surface* surface) = 0;
  virtual Result GetDepthStencilSurface(Surface** surface) = 0;
  virtual Result SetDepthStencilSurface(Surface* surface) = 0;
  virtual Result SetViewport(const Viewport* viewport) = 0;
  virtual Result GetViewport(Viewport* viewport) = 0;
  virtual Result SetScissorRect(const Rect* rect) = 0;

  // Fixed states.
  virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
  virtual Result GetRenderState(RenderState state, uint32_t* value) = 0;
  virtual Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) = 0;
  virtual Result GetSamplerState(uint32_t sampler, SamplerState type, uint32_t* value) = 0;
  virtual Result SetTexture(uint32_t sampler, Texture* texture) = 0;

  // Vertex input.
  virtual Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) = 0;
  virtual Result SetVertexDeclaration(VertexDeclaration* declaration) = 0;
  virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
  virtual Result SetIndices(IndexBuffer* buffer) = 0;

  // Shaders: the byte code is what the compile entry produced (d3dx.hpp), `size` its bytes.
  // Constants are four-component registers: float c0.., integer i0..15, boolean b0..15.
  virtual Result CreateVertexShader(const uint32_t* byteCode, uint32_t size, VertexShader** shader) = 0;
  virtual Result CreatePixelShader(const uint32_t* byteCode, uint32_t size, PixelShader** shader) = 0;
  virtual Result SetVertexShader(VertexShader* shader) = 0;
  virtual Result SetPixelShader(PixelShader* shader) = 0;
  virtual Result SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual Result SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
  virtual Result SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
  virtual Result SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual Result SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
  virtual Result SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;

  // Draws.
  virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) = 0;
  virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) = 0;
  virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t primitiveCount, const void* indices, FormatId indexFormat,
                                        const void* vertices, uint32_t stride) = 0;
};

// The factory object: adapters, modes, format checks and device creation.
class Direct3D : public Unknown {
public:
  virtual uint32_t GetAdapterCount() = 0;
  virtual Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, FormatId format) = 0;
  virtual Result EnumAdapterModes(uint32_t adapter, FormatId format, uint32_t mode, DisplayMode* out) = 0;
  virtual Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) = 0;
  virtual Result CheckDeviceFormat(uint32_t adapter, DevTypeId type, FormatId adapterFormat, uint32_t usage,
                                   ResourceTypeId resourceType, FormatId checkFormat) = 0;
  virtual Result CheckDeviceMultiSampleType(uint32_t adapter, DevTypeId type, FormatId surfaceFormat, bool windowed,
                                            MultiSampleId multiSample, uint32_t* qualityLevels) = 0;
  virtual Result CheckDepthStencilMatch(uint32_t adapter, DevTypeId type, FormatId adapterFormat,
                                        FormatId renderTargetFormat, FormatId depthStencilFormat) = 0;
  virtual Result GetDeviceCaps(uint32_t adapter, DevTypeId type, Caps* caps) = 0;
  virtual Result CreateDevice(uint32_t adapter, DevTypeId type, uint32_t focusWindow, uint32_t behaviorFlags,
                              PresentParameters* parameters, Device** device) = 0;
};

// Bytes of one row of `width` pixels (of 4 x 4 blocks for the compressed formats), and the
// number of rows of a level `height` pixels high; 0 for a format the layer does not store.
uint32_t FormatPitch(FormatId format, uint32_t width);
uint32_t FormatRows(FormatId format, uint32_t height);
bool IsCompressedFormat(FormatId format);
bool IsDepthFormat(FormatId format);

}  // namespace platform::gpu
