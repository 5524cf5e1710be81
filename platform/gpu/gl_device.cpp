/*
 * Implements a Direct3D 9 style device on OpenGL 4.5, drawing into a window through SDL or
 * headless through EGL. The factory makes a context and a device for it; setters mostly record
 * state, and Prepare brings GL up to date before a draw is issued. Textures and buffers keep a CPU
 * store that is uploaded at their next use. Device and objects share one Core, whose recursive
 * mutex serialises their calls. GL work belongs to the thread that owns the context, so names
 * released elsewhere wait in Core's graveyard until Collect deletes them there.
 */
#include "platform/gpu/gl_device.hpp"

// Must stand before the GL headers: glcorearb.h declares its function prototypes when this is
// defined, and the code below calls glCreateTextures and the others directly instead of through
// loaded pointers.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <dlfcn.h>
#include <link.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/gpu/resource_store.hpp"
#include "platform/gpu/shader_compiler.hpp"
#include "platform/os/os_log.hpp"

#ifndef GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
// Fallbacks for headers that lack these names; the values are those the sRGB texture extension
// assigns. LookupFormat uses them as the sRGB twins of the DXT formats.
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT 0x8C4D
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT 0x8C4F
#endif
#ifndef GL_DECODE_EXT
// The two values of GL_TEXTURE_SRGB_DECODE_EXT, with which SamplerObject switches sRGB decoding
// per sampler while the texture keeps one storage format.
#define GL_DECODE_EXT 0x8A49
#define GL_SKIP_DECODE_EXT 0x8A4A
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Mesa's drivers keep allocations for the life of the process (compiled shaders, the LLVM
// state), and so does the D-Bus connection SDL opens for a window; the leak checker of the
// sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() {
  // One "leak:" pattern per line, matched against the names in an allocation's stack. The
  // sanitizer runtime finds this hook by its name, so the name and the C linkage have to stay.
  return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa\nleak:libglapi\nleak:libGLX_mesa\nleak:libdbus-1.so\n";
}
#endif
#endif

namespace platform::gpu {
namespace {

// How a device format is stored and read in GL.
struct GLFormat {
  // Where srgbInternal is set it is the storage that gets allocated, even for textures read as
  // plain values: decoding is chosen by the sampler and encoding by GL_FRAMEBUFFER_SRGB.
  // Compressed formats leave format and type at 0, since their upload names the internal format
  // alone.
  GLenum internal = 0;      // linear storage
  GLenum srgbInternal = 0;  // storage that can decode sRGB per sampler (0: none)
  GLenum format = 0, type = 0;
  bool compressed = false;
  bool depth = false, stencil = false;
  // The stored channel, or constant, that r, g, b and a read when a shader samples the texture. It
  // has no effect on rendering into the texture or on reading pixels back, which is why
  // GetRenderTargetData patches the alpha bytes itself.
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// Returns false and leaves `out` untouched for a format the device does not offer. CreateTexture,
// NewSurface, MakeTargets and CheckDeviceFormat all ask here, so a case added to this switch is
// both reported and accepted at once.
bool LookupFormat(FormatId f, GLFormat* out) {
  GLFormat g;
  const GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, ONE = GL_ONE, ZERO = GL_ZERO;
  // Has to be called after `g = {...}` in a case: the assignment replaces the whole struct and
  // puts the swizzle back to red, green, blue, alpha.
  auto sw = [&](GLint r, GLint gg, GLint b, GLint a) {
    g.swizzle[0] = r;
    g.swizzle[1] = gg;
    g.swizzle[2] = b;
    g.swizzle[3] = a;
  };
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8:
      // The word 0xAARRGGBB lies in little-endian memory as B, G, R, A, hence GL_BGRA with bytes.
      // The X variant holds no meaningful alpha, so sampling is told to read 1 there instead of
      // the stored byte.
      g = {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
      if (f == D3DFMT_X8R8G8B8) sw(R, G, B, ONE);
      break;
    case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
      g = {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
      if (f == D3DFMT_X8B8G8R8) sw(R, G, B, ONE);
      break;
    case D3DFMT_R5G6B5: g = {GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; break;
    case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5:
      // The REV type puts the first component in the lowest bits: blue in bits 0 to 4, green and
      // red above, alpha in bit 15. For example 0xFC00 is opaque full red.
      g = {GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
      if (f == D3DFMT_X1R5G5B5) sw(R, G, B, ONE);
      break;
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
      g = {GL_RGBA4, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      if (f == D3DFMT_X4R4G4B4) sw(R, G, B, ONE);
      break;
    // Core GL has no alpha or luminance formats, so one red channel stands in and the swizzle
    // spreads it. A texel of 0x80 reads as (0, 0, 0, 0.502) for A8 and as (0.502, 0.502, 0.502, 1)
    // for L8 below.
    case D3DFMT_A8: g = {GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE}; sw(ZERO, ZERO, ZERO, R); break;
    case D3DFMT_L8: g = {GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE}; sw(R, R, R, ONE); break;
    case D3DFMT_A8L8: g = {GL_RG8, 0, GL_RG, GL_UNSIGNED_BYTE}; sw(R, R, R, G); break;
    case D3DFMT_L16: g = {GL_R16, 0, GL_RED, GL_UNSIGNED_SHORT}; sw(R, R, R, ONE); break;
    case D3DFMT_A2R10G10B10: g = {GL_RGB10_A2, 0, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV}; break;
    case D3DFMT_A2B10G10R10: g = {GL_RGB10_A2, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}; break;
    case D3DFMT_G16R16: g = {GL_RG16, 0, GL_RG, GL_UNSIGNED_SHORT}; sw(R, G, ONE, ONE); break;
    case D3DFMT_A16B16G16R16: g = {GL_RGBA16, 0, GL_RGBA, GL_UNSIGNED_SHORT}; break;
    // Channels that the format does not store read as 1, as Direct3D 9 defines it; GL's default
    // would give 0 for green and blue. The one- and two-channel formats around this line follow
    // the same rule.
    case D3DFMT_R16F: g = {GL_R16F, 0, GL_RED, GL_HALF_FLOAT}; sw(R, ONE, ONE, ONE); break;
    case D3DFMT_G16R16F: g = {GL_RG16F, 0, GL_RG, GL_HALF_FLOAT}; sw(R, G, ONE, ONE); break;
    case D3DFMT_A16B16G16R16F: g = {GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT}; break;
    case D3DFMT_R32F: g = {GL_R32F, 0, GL_RED, GL_FLOAT}; sw(R, ONE, ONE, ONE); break;
    case D3DFMT_G32R32F: g = {GL_RG32F, 0, GL_RG, GL_FLOAT}; sw(R, G, ONE, ONE); break;
    case D3DFMT_A32B32G32R32F: g = {GL_RGBA32F, 0, GL_RGBA, GL_FLOAT}; break;
    case D3DFMT_DXT1: g = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, true}; break;
    case D3DFMT_DXT2: case D3DFMT_DXT3:
      g = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, true};
      break;
    case D3DFMT_DXT4: case D3DFMT_DXT5:
      g = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, true};
      break;
    case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_D24FS8: case FOURCC_INTZ: case FOURCC_DF24:
      // The 24-bit depth formats share one storage with 8 stencil bits, so HasStencil is true for
      // D24X8 as well. The swizzle lets a shader find the depth in whichever channel it reads.
      g = {GL_DEPTH24_STENCIL8, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, true, true};
      sw(R, R, R, R);
      break;
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case FOURCC_DF16:
      // A depth-only storage: for D15S1 no stencil exists here, so stencil clears and stencil
      // copies skip such a surface.
      g = {GL_DEPTH_COMPONENT16, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, true};
      sw(R, R, R, R);
      break;
    case D3DFMT_D32: case D3DFMT_D32F_LOCKABLE:
      g = {GL_DEPTH_COMPONENT32F, 0, GL_DEPTH_COMPONENT, GL_FLOAT, false, true};
      sw(R, R, R, R);
      break;
    default:
      return false;
  }
  *out = g;
  return true;
}

// What every object of one device shares: the context, its owning thread and the GL names
// to delete there. Objects hold it, so it outlives the device.
struct Core {
  // Recursive because locked code re-enters it. SetTexture, for example, may drop the last
  // reference to a texture while holding the lock, and ~GLTexture takes the lock again;
  // GetSurfaceLevel likewise calls GetLevelDesc.
  std::recursive_mutex mutex;
  std::thread::id owner;
  // False between ReleaseContext and AcquireContext. OnOwner then fails on every thread, and the
  // calls that need GL are refused until a thread takes the context.
  bool ownerSet = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext eglContext = EGL_NO_CONTEXT;
  SDL_Window* window = nullptr;
  bool ownsWindow = true;  // false: the program's window, which the program destroys
  SDL_GLContext sdlContext = nullptr;
  // GL names can be deleted only where their context is current, while the last Release of an
  // object may come from another thread. Destructors therefore leave the name here with its kind,
  // and Collect deletes it.
  std::vector<std::pair<char, GLuint>> graveyard;  // 't' texture, 'b' buffer, 'v' VAO, 's' shader, 'q' query
  // Serials of destroyed shaders. Collect uses them to find and delete the linked programs that
  // were built from those shaders.
  std::vector<uint64_t> deadShaders;
  uint32_t liveDefault = 0;
  uint64_t defaultBytes = 0;  // what default-pool objects occupy (the video-memory figure)
  Result simulatedLoss = D3D_OK;
  // Counts the points at which commands were flushed: each successful Present and each GetData
  // with D3DGETDATA_FLUSH. A query stores the count at its end, and an unchanged count means that
  // its commands may still be unsent.
  uint64_t flushes = 0;
  // Serials are handed out once and not reused, unlike addresses. A new shader that lands at a
  // freed shader's address therefore cannot match the program cached for the old one.
  uint64_t nextSerial = 1;
  // A context without a window has no swap to end its frames: where a GL tracer or debugger
  // offers the frame terminator, each present calls it, so that the recorded calls fall into
  // frames as a window's would.
  void(APIENTRY* frameTerminator)() = nullptr;

  bool OnOwner() const { return ownerSet && owner == std::this_thread::get_id(); }
  // The caller holds the mutex. Objects that were never used in GL have name 0 and leave nothing
  // behind.
  void Bury(char kind, GLuint name) {
    if (name) graveyard.emplace_back(kind, name);
  }
  ~Core() {
    // The display is the process's one for its platform, shared by every device: it stays
    // initialised (terminating it would end the other devices' contexts too).
    if (display != EGL_NO_DISPLAY) {
      // The context is unbound first, because EGL only marks a current context for deletion and
      // keeps it alive until it stops being current.
      if (eglGetCurrentContext() == eglContext) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (eglContext != EGL_NO_CONTEXT) eglDestroyContext(display, eglContext);
    }
    if (sdlContext) {
      if (SDL_GL_GetCurrentContext() == sdlContext) SDL_GL_MakeCurrent(window, nullptr);
      SDL_GL_DeleteContext(sdlContext);
    }
    if (window && ownsWindow) {
      // Pairs with the SDL_InitSubSystem in MakeSdlContext, which ran only on the path that opened
      // this window. With the program's own window neither call is ours to make.
      SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
};

class GLDevice;

// The bookkeeping common to the device's objects. Constructors call Attach; destructors of types
// that may sit in the default pool call Detach, so that liveDefault and defaultBytes return to
// where they were.
struct ObjectBase {
  std::shared_ptr<Core> core;
  GLDevice* device = nullptr;
  PoolId pool = D3DPOOL_MANAGED;
  uint64_t serial = 0;
  uint64_t bytes = 0;
  void Attach(const std::shared_ptr<Core>& c, GLDevice* d, PoolId p, uint64_t size = 0) {
    core = c;
    device = d;
    pool = p;
    std::lock_guard lock(core->mutex);
    serial = core->nextSerial++;
    // Only default-pool objects are counted, because they are the ones that must be gone before
    // Reset. For other pools `bytes` stays 0 and Detach changes nothing.
    if (pool == D3DPOOL_DEFAULT) {
      ++core->liveDefault;
      bytes = size;
      core->defaultBytes += size;
    }
  }
  void Detach() {
    std::lock_guard lock(core->mutex);
    if (pool == D3DPOOL_DEFAULT) {
      --core->liveDefault;
      // The subtraction is capped at the current total, so that the unsigned figure cannot wrap
      // round to a huge value and GetAvailableTextureMem cannot collapse to 0 through it.
      core->defaultBytes -= std::min(bytes, core->defaultBytes);
    }
  }
};

Device* AddRefDevice(GLDevice* d);

// A texture as a CPU store plus a GL texture made on demand. Locks write to the store from
// whichever thread holds the mutex; Ensure carries dirty levels to GL when the owning thread next
// needs the texture.
class GLTexture final : public Texture, public ObjectBase {
public:
  GLTexture(const std::shared_ptr<Core>& core, GLDevice* device, const SurfaceDesc& d, uint32_t levels,
            const GLFormat& fmt)
      : desc(d), format(fmt) {
    const bool target = (d.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
    // Render targets and depth textures ask for no CPU copy, since their contents are produced by
    // GL. Later code takes the number of levels from store.LevelCount(), not from the `levels`
    // that was asked for.
    store.Init(d.Width, d.Height, levels, d.Format, !target);
    Attach(core, device, d.Pool, store.ByteSize());
    // The Direct3D rule for locking: a default-pool texture can be locked only if it was created
    // dynamic. Surfaces of its levels consult this flag too.
    lockable = d.Pool != D3DPOOL_DEFAULT || (d.Usage & D3DUSAGE_DYNAMIC);
    store.MarkAllDirty();
  }
  ~GLTexture() override {
    std::lock_guard lock(core->mutex);
    core->Bury('t', name);
    Detach();
  }
  Device* GetDevice() override { return AddRefDevice(device); }
  uint32_t GetLevelCount() override { return store.LevelCount(); }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* out) override {
    std::lock_guard lock(core->mutex);
    if (level >= store.LevelCount() || !out) return D3DERR_INVALIDCALL;
    *out = desc;
    out->Type = D3DRTYPE_SURFACE;
    out->Width = store.Level(level).width;
    out->Height = store.Level(level).height;
    return D3D_OK;
  }
  Result GetSurfaceLevel(uint32_t level, Surface** out) override;
  Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override {
    std::lock_guard lock(core->mutex);
    if (!lockable) return D3DERR_INVALIDCALL;
    return store.Lock(level, locked, rect, flags);
  }
  Result UnlockRect(uint32_t level) override {
    std::lock_guard lock(core->mutex);
    return store.Unlock(level, true);
  }
  // The rectangle is ignored and the complete texture is marked, so the next Ensure may upload
  // more than was asked for but not less.
  Result AddDirtyRect(const Rect*) override {
    std::lock_guard lock(core->mutex);
    store.MarkAllDirty();
    return D3D_OK;
  }
  // The GL texture with every written level uploaded; owning thread only.
  GLuint Ensure() {
    if (!name) {
      glCreateTextures(GL_TEXTURE_2D, 1, &name);
      // The storage made here is immutable in size, format and number of levels, which fits a
      // Direct3D texture, whose description does not change either.
      const GLenum internal = format.srgbInternal ? format.srgbInternal : format.internal;
      glTextureStorage2D(name, GLsizei(store.LevelCount()), internal, GLsizei(desc.Width), GLsizei(desc.Height));
      glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
      glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(store.LevelCount() - 1));
      // Sampling a combined format can return either part; this selects the depth.
      if (format.depth && format.stencil) glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    }
    bool uploaded = false;
    for (uint32_t i = 0; i < store.LevelCount(); ++i) {
      LevelStore& l = store.Level(i);
      // Empty bytes mean a level without a CPU copy, as render targets have: there is nothing to
      // upload, and GL's contents must not be overwritten.
      if (!l.dirty || l.bytes.empty()) continue;
      // Rows in the store follow each other without padding. With GL's default alignment of 4, a
      // 3-pixel row of 16-bit texels (6 bytes) would be read as 8 and the picture would shear.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      if (format.compressed)
        glCompressedTextureSubImage2D(name, GLint(i), 0, 0, GLsizei(l.width), GLsizei(l.height),
                                      format.srgbInternal ? format.srgbInternal : format.internal,
                                      GLsizei(l.bytes.size()), l.bytes.data());
      else
        glTextureSubImage2D(name, GLint(i), 0, 0, GLsizei(l.width), GLsizei(l.height), format.format, format.type,
                            l.bytes.data());
      l.dirty = false;
      uploaded = true;
    }
    // The lower levels are derived from level 0 again only after something was uploaded in this
    // call, so an unchanged texture costs nothing here.
    if (uploaded && (desc.Usage & D3DUSAGE_AUTOGENMIPMAP) && store.LevelCount() > 1) glGenerateTextureMipmap(name);
    return name;
  }

  SurfaceDesc desc;
  GLFormat format;
  TextureStore store;
  bool lockable = true;
  GLuint name = 0;
};

// Two kinds of surface in one class. A level of a texture forwards its store, format and GL name
// to the parent; a surface of its own, such as a render target or back buffer, keeps them in
// `own`, `format` and `ownName_`.
class GLSurface final : public Surface, public ObjectBase {
public:
  // A level of `parent`, or a surface of its own (with a CPU copy when `cpuCopy`).
  GLSurface(const std::shared_ptr<Core>& core, GLDevice* device, const SurfaceDesc& d, GLTexture* parent,
            uint32_t level, bool counted, bool cpuCopy)
      : desc(d), parent_(parent), level_(level) {
    // An uncounted surface is booked as managed, so it does not hold up Reset. Level surfaces
    // weigh 0 bytes because the parent has booked them. A counted 640 x 480 surface of 32-bit
    // pixels books 2560 * 480 = 1,228,800 bytes.
    Attach(core, device, counted ? d.Pool : D3DPOOL_MANAGED,
           parent ? 0 : uint64_t(FormatPitch(d.Format, d.Width)) * FormatRows(d.Format, d.Height));
    // The level keeps its texture alive. A default-pool texture is thus still counted in
    // liveDefault, and blocks Reset, while somebody holds one of its levels.
    if (parent_) parent_->AddRef();
    else {
      hasFormat = LookupFormat(d.Format, &format);
      own.Init(d.Width, d.Height, 1, d.Format, cpuCopy);
      own.MarkAllDirty();
    }
  }
  ~GLSurface() override {
    // Released before the mutex is taken here; if this was the last reference, ~GLTexture takes
    // the lock for itself. The shared Core is still held by this object at that point.
    if (parent_) parent_->Release();
    std::lock_guard lock(core->mutex);
    core->Bury('t', ownName_);
    Detach();
  }
  Device* GetDevice() override { return AddRefDevice(device); }
  Result GetDesc(SurfaceDesc* out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = desc;
    return D3D_OK;
  }
  Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override {
    std::lock_guard lock(core->mutex);
    if (parent_) return parent_->lockable ? parent_->store.Lock(level_, locked, rect, flags) : D3DERR_INVALIDCALL;
    return own.Lock(0, locked, rect, flags);
  }
  Result UnlockRect() override {
    std::lock_guard lock(core->mutex);
    return parent_ ? parent_->store.Unlock(level_, true) : own.Unlock(0, true);
  }
  bool IsNull() const { return desc.Format == FOURCC_NULL; }
  bool IsDepth() const { return parent_ ? parent_->format.depth : format.depth; }
  bool HasStencil() const { return parent_ ? parent_->format.stencil : format.stencil; }
  const GLFormat& Format() const { return parent_ ? parent_->format : format; }
  // A surface of its own has a single level, so GL attachments use level 0 for it whatever was
  // passed in.
  uint32_t Level() const { return parent_ ? level_ : 0; }
  TextureStore* CpuStore() { return parent_ ? &parent_->store : &own; }
  // The GL texture that holds the surface (uploaded); owning thread only; 0 for "NULL".
  GLuint Texture() {
    if (parent_) return parent_->Ensure();
    // Colour writes to the "NULL" format go nowhere. BindTargets turns the 0 into GL_NONE for that
    // attachment, which leaves a depth-only pass.
    if (IsNull() || !hasFormat) return 0;
    if (!ownName_) {
      glCreateTextures(GL_TEXTURE_2D, 1, &ownName_);
      glTextureStorage2D(ownName_, 1, format.srgbInternal ? format.srgbInternal : format.internal,
                         GLsizei(desc.Width), GLsizei(desc.Height));
      glTextureParameteri(ownName_, GL_TEXTURE_MAX_LEVEL, 0);
    }
    LevelStore& l = own.Level(0);
    if (l.dirty && !l.bytes.empty() && !format.compressed) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTextureSubImage2D(ownName_, 0, 0, 0, GLsizei(l.width), GLsizei(l.height), format.format, format.type,
                          l.bytes.data());
    }
    l.dirty = false;
    return ownName_;
  }

  SurfaceDesc desc;
  GLFormat format;
  bool hasFormat = false;
  TextureStore own;

private:
  GLTexture* parent_;
  uint32_t level_;
  GLuint ownName_ = 0;
};

// The surface is not counted by itself, and the caller receives it with its first reference. Each
// call makes a new surface object over the same level.
Result GLTexture::GetSurfaceLevel(uint32_t level, Surface** out) {
  std::lock_guard lock(core->mutex);
  if (level >= store.LevelCount() || !out) return D3DERR_INVALIDCALL;
  SurfaceDesc d;
  GetLevelDesc(level, &d);
  *out = new GLSurface(core, device, d, this, level, false, false);
  return D3D_OK;
}

// Vertex and index buffers alike: Lock and Unlock work on the CPU store, and Ensure moves the
// written range to GL at the next draw that uses the buffer. Writers on other threads therefore
// need no context.
template <class Interface>
class GLBuffer final : public Interface, public ObjectBase {
public:
  GLBuffer(const std::shared_ptr<Core>& core, GLDevice* device, const BufferDesc& d) : desc(d) {
    Attach(core, device, d.Pool, d.Size);
    store.Init(d.Size);
    uint32_t b, e;
    void* p;
    store.Lock(0, 0, &p, 0);
    store.Unlock();  // the whole buffer is uploaded once
    store.TakeDirty(&b, &e);
    fresh = true;
  }
  ~GLBuffer() override {
    std::lock_guard lock(core->mutex);
    core->Bury('b', name);
    Detach();
  }
  Device* GetDevice() override { return AddRefDevice(device); }
  Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    std::lock_guard lock(core->mutex);
    return store.Lock(offset, size, data, flags);
  }
  Result Unlock() override {
    std::lock_guard lock(core->mutex);
    return store.Unlock();
  }
  Result GetDesc(BufferDesc* out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = desc;
    return D3D_OK;
  }
  // The GL buffer with what was written uploaded; owning thread only.
  GLuint Ensure() {
    // The first use uploads the store as a whole, whatever ranges were written before, and then
    // drops the recorded range so that the next call does not send it a second time.
    if (!name) {
      glCreateBuffers(1, &name);
      glNamedBufferData(name, GLsizeiptr(store.Size()), store.Data(),
                        (desc.Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
      uint32_t b, e;
      store.TakeDirty(&b, &e);
      fresh = false;
      return name;
    }
    uint32_t b, e;
    // Only the written span goes up. With b = 96 and e = 144, 48 bytes are sent to offset 96; with
    // nothing written since the last draw, no GL call is made.
    if (store.TakeDirty(&b, &e)) glNamedBufferSubData(name, GLintptr(b), GLsizeiptr(e - b), store.Data() + b);
    return name;
  }
  BufferDesc desc;
  BufferStore store;
  GLuint name = 0;
  bool fresh = true;
};

using GLVertexBuffer = GLBuffer<VertexBuffer>;
using GLIndexBuffer = GLBuffer<IndexBuffer>;

// A vertex layout as a vertex array object. The attribute formats are fixed in Ensure, while the
// buffers behind the streams are attached afresh by Prepare for each draw.
class GLDeclaration final : public VertexDeclaration, public ObjectBase {
public:
  GLDeclaration(const std::shared_ptr<Core>& core, GLDevice* device, std::vector<VertexElement> e) : elements(std::move(e)) {
    Attach(core, device, D3DPOOL_MANAGED);
  }
  ~GLDeclaration() override {
    std::lock_guard lock(core->mutex);
    // No Detach is needed: the declaration is attached as managed, which takes part in no count.
    // The same holds for shaders.
    core->Bury('v', vao);
  }
  Result GetDeclaration(VertexElement* out, uint32_t* count) override {
    if (!count) return D3DERR_INVALIDCALL;
    // The caller's array must hold all the elements. Passing a null `out` first yields the count,
    // which includes the closing D3DDECL_END element.
    if (out) std::memcpy(out, elements.data(), elements.size() * sizeof(VertexElement));
    *count = uint32_t(elements.size());
    return D3D_OK;
  }
  // Also fills streamMask, so it has to run before Prepare reads that mask. Later calls return the
  // finished array object at once.
  GLuint Ensure() {
    if (vao) return vao;
    glCreateVertexArrays(1, &vao);
    for (const VertexElement& e : elements) {
      if (e.Stream == 0xFF) break;
      const int loc = VertexInputLocation(e.Usage, e.UsageIndex);
      // A negative location means that the shaders have no input for this usage. The element is
      // passed over and the rest of the layout still works.
      if (loc < 0) continue;
      GLint size = 4;
      GLenum type = GL_FLOAT;
      GLboolean norm = GL_FALSE;
      switch (e.Type) {
        case D3DDECLTYPE_FLOAT1: size = 1; break;
        case D3DDECLTYPE_FLOAT2: size = 2; break;
        case D3DDECLTYPE_FLOAT3: size = 3; break;
        case D3DDECLTYPE_FLOAT4: size = 4; break;
        // GL_BGRA in place of a size reorders the bytes so that the shader sees red, green, blue,
        // alpha. GL accepts it only together with normalised values.
        case D3DDECLTYPE_D3DCOLOR: size = GL_BGRA; type = GL_UNSIGNED_BYTE; norm = GL_TRUE; break;
        // Not normalised: the shader receives whole numbers as floats, so a byte of 200 arrives as
        // 200.0. UBYTE4N on the next line turns the same byte into 200 / 255 = 0.784.
        case D3DDECLTYPE_UBYTE4: type = GL_UNSIGNED_BYTE; break;
        case D3DDECLTYPE_UBYTE4N: type = GL_UNSIGNED_BYTE; norm = GL_TRUE; break;
        case D3DDECLTYPE_SHORT2: size = 2; type = GL_SHORT; break;
        case D3DDECLTYPE_SHORT4: type = GL_SHORT; break;
        case D3DDECLTYPE_SHORT2N: size = 2; type = GL_SHORT; norm = GL_TRUE; break;
        case D3DDECLTYPE_SHORT4N: type = GL_SHORT; norm = GL_TRUE; break;
        case D3DDECLTYPE_USHORT2N: size = 2; type = GL_UNSIGNED_SHORT; norm = GL_TRUE; break;
        case D3DDECLTYPE_USHORT4N: type = GL_UNSIGNED_SHORT; norm = GL_TRUE; break;
        case D3DDECLTYPE_FLOAT16_2: size = 2; type = GL_HALF_FLOAT; break;
        case D3DDECLTYPE_FLOAT16_4: type = GL_HALF_FLOAT; break;
        // `continue` here belongs to the element loop, not to the switch: an element of another
        // type gets no attribute, and its stream is not required for drawing.
        default: continue;
      }
      glEnableVertexArrayAttrib(vao, GLuint(loc));
      glVertexArrayAttribFormat(vao, GLuint(loc), size, type, norm, e.Offset);
      glVertexArrayAttribBinding(vao, GLuint(loc), e.Stream);
      // Prepare demands a vertex buffer for each bit set here. The shift stays within 32 bits
      // because CreateVertexDeclaration refuses stream numbers of 16 and above.
      streamMask |= 1u << e.Stream;
    }
    return vao;
  }
  std::vector<VertexElement> elements;
  GLuint vao = 0;
  uint32_t streamMask = 0;
};

// A shader holds SPIR-V until its first use, then GLSL, then up to two GL shader objects. Creating
// one is cheap; translation and compile errors show up at the first draw, not at creation.
template <class Interface>
class GLShader final : public Interface, public ObjectBase {
public:
  GLShader(const std::shared_ptr<Core>& core, GLDevice* device, const uint32_t* code, size_t words, ShaderStage stage)
      : spirv(code, code + words), stage(stage) {
    Attach(core, device, D3DPOOL_MANAGED);
  }
  ~GLShader() override {
    std::lock_guard lock(core->mutex);
    core->Bury('s', object);
    core->Bury('s', alphaObject);
    // The programs linked from this shader are found by its serial in Collect and deleted there.
    // Without this they would stay in the device's map although no draw could select them again.
    core->deadShaders.push_back(serial);
  }
  // Translated and compiled on first use (a start creates thousands of shaders from the cache
  // and draws with few); 0 (logged) when the byte code or the driver refuses it. A pixel shader
  // has two objects: without the alpha test (no discard, so the early depth test stays on) and,
  // when a draw asks for it, with the test.
  GLuint Ensure(GLenum kind, bool alphaTest = false) {
    GLuint& out = alphaTest ? alphaObject : object;
    // `failed` makes a refusal final for both variants, so a bad shader is logged once and not
    // translated again at each draw.
    if (out || failed) return out;
    if (glsl.empty()) {
      std::string why;
      ShaderStage translated;
      // The stage is checked against the one recorded at creation as well, so text translated for
      // another stage is not handed to the compiler.
      if (!TranslateSpirvToGlsl(spirv.data(), spirv.size(), &translated, &glsl, &why) || translated != stage) {
        OsLog("Shader refused: %s", why.empty() ? "not of its stage" : why.c_str());
        failed = true;
        glsl.clear();
        return 0;
      }
      // Swapping with an empty vector gives the memory back, which clear() would not do. The GLSL
      // is kept, because the alpha-test variant may still have to be compiled from it.
      std::vector<uint32_t>().swap(spirv);
    }
    out = glCreateShader(kind);
    // The version line stays first; the define follows it.
    const size_t lineEnd = glsl.find('\n') + 1;
    // GLSL requires #version first, so the text is cut after its first line and the define goes in
    // between. With "#version 450" lineEnd is 13, counting the line break; a length of -1 means
    // that the part runs to its terminating zero.
    const char* parts[] = {glsl.c_str(), "#define SIM_ALPHA_TEST 1\n", glsl.c_str() + lineEnd};
    const GLint lengths[] = {GLint(lineEnd), -1, -1};
    if (alphaTest) glShaderSource(out, 3, parts, lengths);
    else glShaderSource(out, 1, parts, nullptr);
    glCompileShader(out);
    GLint ok = 0;
    glGetShaderiv(out, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048];
      glGetShaderInfoLog(out, sizeof log, nullptr, log);
      OsLog("GL shader compile failed: %s", log);
      glDeleteShader(out);
      out = 0;
      // The whole shader is given up even if only one of its variants was refused; a variant that
      // had compiled before is still returned by later calls.
      failed = true;
    }
    return out;
  }
  std::vector<uint32_t> spirv;  // until translated
  std::string glsl;             // once translated
  ShaderStage stage;
  GLuint object = 0, alphaObject = 0;
  bool failed = false;
};

using GLVertexShader = GLShader<VertexShader>;
using GLPixelShader = GLShader<PixelShader>;

// Holds the state of one query; the GL work is in GLDevice::IssueQuery and QueryData. Occlusion
// and timestamp use the query object `name`, an event uses `fence`.
class GLQuery final : public Query, public ObjectBase {
public:
  GLQuery(const std::shared_ptr<Core>& core, GLDevice* device, QueryType t) : type(t) {
    // Booked as a default-pool object of 0 bytes: a living query makes Reset fail just as a living
    // default-pool texture does.
    Attach(core, device, D3DPOOL_DEFAULT);
  }
  ~GLQuery() override {
    std::lock_guard lock(core->mutex);
    core->Bury('q', name);
    if (fence && core->OnOwner()) glDeleteSync(fence);
    Detach();
  }
  QueryType GetType() override { return type; }
  uint32_t GetDataSize() override {
    switch (type) {
      // These sizes are the ones QueryData writes: with less than 8 bytes of room the answer is
      // cut to a 32-bit number.
      case D3DQUERYTYPE_EVENT: case D3DQUERYTYPE_OCCLUSION: case D3DQUERYTYPE_TIMESTAMPDISJOINT: return 4;
      default: return 8;
    }
  }
  Result Issue(uint32_t flags) override;
  Result GetData(void* data, uint32_t size, uint32_t flags) override;
  QueryType type;
  GLuint name = 0;
  GLsync fence = nullptr;
  bool active = false, ended = false;
  uint64_t flushAtEnd = 0;
};

// Constants of one stage: registers in block layout, with the range written since the
// last upload.
struct ConstantBlock {
  // The CPU copy of the uniform block, one 16-byte row per register for float, integer and boolean
  // registers alike. The array is sent as it stands, so its layout has to match the block in the
  // translated shaders.
  float regs[kRegisterCount][4] = {};
  uint32_t dirtyBegin = 0, dirtyEnd = 0;
  GLuint buffer = 0;
  void Write(uint32_t first, const void* data, uint32_t count) {
    // Copies raw bytes, which lets integer and boolean registers share the float array unchanged.
    // The caller has checked the range; nothing is checked here.
    std::memcpy(regs[first], data, size_t(count) * 16);
    if (dirtyEnd == dirtyBegin) {
      dirtyBegin = first;
      dirtyEnd = first + count;
    } else {
      // One range covers all writes, including the gap between them. Writing registers 10 to 13
      // and then 20 to 21 gives [10, 22), so Upload sends 12 registers, 192 bytes at offset 160.
      dirtyBegin = std::min(dirtyBegin, first);
      dirtyEnd = std::max(dirtyEnd, first + count);
    }
  }
  void Upload() {
    // The first upload creates the buffer from the complete array, so registers that were never
    // set reach the shader as zeros.
    if (!buffer) {
      glCreateBuffers(1, &buffer);
      glNamedBufferData(buffer, sizeof regs, regs, GL_DYNAMIC_DRAW);
      dirtyBegin = dirtyEnd = 0;
    } else if (dirtyEnd > dirtyBegin) {
      glNamedBufferSubData(buffer, GLintptr(dirtyBegin) * 16, GLsizeiptr(dirtyEnd - dirtyBegin) * 16, regs[dirtyBegin]);
      dirtyBegin = dirtyEnd = 0;
    }
  }
};

struct Program {
  GLuint name = 0;
  // Uniform locations; -1 means that the linked program has no such uniform, and UseProgram then
  // leaves it alone.
  GLint pixelOffset = -1;
  GLint alphaFunc = -1, alphaRef = -1;
  uint64_t vs = 0, ps = 0;
};

// Values outside the list, D3DCMP_ALWAYS among them, become GL_ALWAYS. The translation functions
// below handle unknown values in the same way, through a default that is also a real setting.
GLenum CompareFunc(uint32_t f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendOp(uint32_t o) {
  switch (o) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum StencilOp(uint32_t o) {
  switch (o) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    // The names cross over between the two APIs: Direct3D's INCRSAT stops at the maximum, as
    // GL_INCR does, while its plain INCR wraps round and needs GL_INCR_WRAP. The decrements follow
    // the same pattern.
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum Wrap(uint32_t a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    // Mirrors once around 0 and clamps beyond that; MIRROR above repeats the mirrored picture
    // without end.
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// Float-valued states are passed as the bits of the float in a 32-bit integer, so they are copied
// and not converted: 0x3F800000 gives 1.0, not 1065353216.0.
float Bits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Takes 0xAARRGGBB and yields red, green, blue, alpha from 0 to 1. For example 0x80FF0000 becomes
// (1, 0, 0, 0.502).
void ColorFloats(uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

constexpr uint32_t kSamplers = kPixelSamplerCount + kVertexSamplerCount;

// Maps Direct3D's two sampler ranges onto consecutive slots: pixel samplers first, then the vertex
// samplers, which start at D3DVERTEXTEXTURESAMPLER0. The slot is also the GL texture unit and the
// bit in samplerDirty_. Numbers between and beyond the ranges give -1.
int SamplerSlot(uint32_t sampler) {
  if (sampler < kPixelSamplerCount) return int(sampler);
  if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + kVertexSamplerCount)
    return int(kPixelSamplerCount + sampler - D3DVERTEXTEXTURESAMPLER0);
  return -1;
}

class GLFactory;

// The device records what the program sets and marks it dirty; Prepare turns that into GL calls
// before a draw. Calls that touch GL check OnOwner first and fail on other threads, while plain
// setters and object creation work from any thread under the lock.
class GLDevice final : public Device {
public:
  GLDevice(GLFactory* factory, std::shared_ptr<Core> core, const CreationParameters& creation);
  ~GLDevice() override;
  bool Init(const PresentParameters& pp);
  std::shared_ptr<Core> core;

  Result TestCooperativeLevel() override {
    std::lock_guard lock(core->mutex);
    return core->simulatedLoss;
  }
  // A budget of 1 GiB less what the default-pool objects take (the driver gives no figure).
  uint32_t GetAvailableTextureMem() override {
    std::lock_guard lock(core->mutex);
    // With 256 MiB in default-pool objects the answer is 768 MiB. Above the budget it is 0, not a
    // wrapped unsigned number.
    const uint64_t budget = 1024ull << 20;
    return uint32_t(core->defaultBytes >= budget ? 0 : budget - core->defaultBytes);
  }
  Result GetDeviceCaps(Caps* caps) override;
  Result GetCreationParameters(CreationParameters* out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = creation_;
    return D3D_OK;
  }
  Result Reset(PresentParameters* pp) override {
    std::lock_guard lock(core->mutex);
    if (!pp || !core->OnOwner()) return D3DERR_INVALIDCALL;
    // A simulated D3DERR_DEVICELOST means that the device is not ready to come back. Other
    // simulated loss states let Reset go on, and it clears them once the new targets exist.
    if (core->simulatedLoss == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    // Textures, buffers, surfaces and queries in the default pool have to be released first. The
    // device's own back buffer and automatic depth buffer are not in this count.
    if (core->liveDefault > 0) return D3DERR_INVALIDCALL;
    Collect();
    if (!MakeTargets(*pp)) return D3DERR_INVALIDCALL;
    core->simulatedLoss = D3D_OK;
    return D3D_OK;
  }
  Result Present(const Rect*, const Rect*, uint32_t, const void*) override {
    std::lock_guard lock(core->mutex);
    if (!core->OnOwner()) return D3DERR_INVALIDCALL;
    if (core->simulatedLoss != D3D_OK) return D3DERR_DEVICELOST;
    Collect();
    // The window path turns the picture over, adds the cursor and swaps; without a window there is
    // nothing to show and a flush sends the commands off.
    if (core->window) {
      glDisable(GL_FRAMEBUFFER_SRGB);
      glDisable(GL_SCISSOR_TEST);
      glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, backBuffer_->Texture(), 0);
      glNamedFramebufferReadBuffer(readFbo_, GL_COLOR_ATTACHMENT0);
      const GLint w = GLint(backBuffer_->desc.Width), h = GLint(backBuffer_->desc.Height);
      // The window's framebuffer has its origin at the bottom: the copy turns the image over.
      // A gamma ramp other than the identity maps every channel on the way.
      if (gammaIdentity_ || !PresentThroughGamma(w, h))
        glBlitNamedFramebuffer(readFbo_, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      if (cursorShown_ && cursorWidth_ > 0) PresentCursor(w, h);
      SDL_GL_SwapWindow(core->window);
      // The switches for sRGB writing and the scissor test were changed behind the recorded
      // states, so the next draw has to apply the states again.
      stateDirty_ = true;
    } else {
      glFlush();
      if (core->frameTerminator) core->frameTerminator();
    }
    // Queries that ended before this point may now be asked for their answers without
    // D3DGETDATA_FLUSH.
    ++core->flushes;
    return D3D_OK;
  }
  Result BeginScene() override {
    std::lock_guard lock(core->mutex);
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
  }
  Result EndScene() override {
    std::lock_guard lock(core->mutex);
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
  }
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  void SetGammaRamp(uint32_t, uint32_t, const GammaRamp* ramp) override {
    std::lock_guard lock(core->mutex);
    if (!ramp) return;
    gamma_ = *ramp;
    gammaIdentity_ = true;
    // Only the upper byte of each 16-bit entry decides, as the picture has 8 bits per channel.
    // Ramps with entry 128 at 0x8000 or 0x8080 both count as the identity and keep the plain blit.
    for (int i = 0; i < 256; ++i)
      if (ramp->red[i] >> 8 != i || ramp->green[i] >> 8 != i || ramp->blue[i] >> 8 != i) gammaIdentity_ = false;
    gammaDirty_ = true;
  }
  Result EvictManagedResources() override { return D3D_OK; }
  // The cursor's image is copied from an A8R8G8B8 surface of at most 256 x 256 pixels; the
  // window shows it over every presented frame while it is shown, with its hot spot at the
  // position last set (client pixels, origin at the top left).
  Result SetCursorProperties(uint32_t hotX, uint32_t hotY, Surface* image) override {
    SurfaceDesc d;
    // The hot spot has to lie inside the image. A refused call leaves the previous cursor in
    // place.
    if (!image || Failed(image->GetDesc(&d)) || d.Format != D3DFMT_A8R8G8B8 || d.Width == 0 || d.Height == 0 ||
        d.Width > 256 || d.Height > 256 || hotX >= d.Width || hotY >= d.Height)
      return D3DERR_INVALIDCALL;
    // The surface's lock takes the device's own lock: the pixels are copied before it is held.
    LockedRect locked;
    if (Failed(image->LockRect(&locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits) return D3DERR_INVALIDCALL;
    std::vector<uint32_t> pixels(size_t(d.Width) * d.Height);
    // Copied row by row, because the pitch of the locked surface may be larger than the width
    // times 4, while the copy is packed tightly for the upload in PresentCursor.
    for (uint32_t y = 0; y < d.Height; ++y)
      std::memcpy(&pixels[size_t(y) * d.Width], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                  size_t(d.Width) * 4);
    image->UnlockRect();
    std::lock_guard lock(core->mutex);
    cursorPixels_ = std::move(pixels);
    cursorWidth_ = GLint(d.Width);
    cursorHeight_ = GLint(d.Height);
    cursorHotX_ = GLint(hotX);
    cursorHotY_ = GLint(hotY);
    // The upload waits for the next Present on the owning thread, so the cursor may be changed
    // from another thread.
    cursorDirty_ = true;
    return D3D_OK;
  }
  void SetCursorPosition(int32_t x, int32_t y, uint32_t) override {
    std::lock_guard lock(core->mutex);
    cursorX_ = x;
    cursorY_ = y;
  }
  bool ShowCursor(bool show) override {
    std::lock_guard lock(core->mutex);
    const bool was = cursorShown_;
    cursorShown_ = show;
    return was;
  }

  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, FormatId format, PoolId pool,
                       Texture** out, void* shared) override {
    GLFormat f;
    // Shared handles are refused. Render targets and depth textures must be in the default pool,
    // and block-compressed formats cannot be rendered to. The limit of 8192 is the one
    // GetDeviceCaps reports.
    if (!out || shared || width == 0 || height == 0 || width > 8192 || height > 8192 || !LookupFormat(format, &f) ||
        (pool != D3DPOOL_DEFAULT && (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))) ||
        (f.compressed && (usage & D3DUSAGE_RENDERTARGET)))
      return D3DERR_INVALIDCALL;
    std::lock_guard lock(core->mutex);
    SurfaceDesc d;
    d.Format = format;
    d.Type = D3DRTYPE_TEXTURE;
    d.Usage = usage;
    d.Pool = pool;
    d.Width = width;
    d.Height = height;
    *out = new GLTexture(core, this, d, levels, f);
    return D3D_OK;
  }
  Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, PoolId pool, VertexBuffer** out,
                            void* shared) override {
    if (!out || shared || length == 0) return D3DERR_INVALIDCALL;
    std::lock_guard lock(core->mutex);
    BufferDesc d{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length};
    *out = new GLVertexBuffer(core, this, d);
    return D3D_OK;
  }
  Result CreateIndexBuffer(uint32_t length, uint32_t usage, FormatId format, PoolId pool, IndexBuffer** out,
                           void* shared) override {
    if (!out || shared || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    std::lock_guard lock(core->mutex);
    BufferDesc d{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    *out = new GLIndexBuffer(core, this, d);
    return D3D_OK;
  }
  Result NewSurface(uint32_t width, uint32_t height, FormatId format, uint32_t usage, PoolId pool, bool cpuCopy,
                    Surface** out) {
    GLFormat f;
    // The common path for surfaces that the program creates. FOURCC_NULL passes without a GL
    // format, since such a surface has no storage; CreateDepthStencilSurface and the plain-surface
    // call filter their formats before they come here.
    if (!out || width == 0 || height == 0 || (format != FOURCC_NULL && !LookupFormat(format, &f))) return D3DERR_INVALIDCALL;
    std::lock_guard lock(core->mutex);
    SurfaceDesc d;
    d.Format = format;
    d.Usage = usage;
    d.Pool = pool;
    d.Width = width;
    d.Height = height;
    *out = new GLSurface(core, this, d, nullptr, 0, true, cpuCopy);
    return D3D_OK;
  }
  Result CreateRenderTarget(uint32_t width, uint32_t height, FormatId format, MultiSampleId, uint32_t, bool lockable,
                            Surface** out, void* shared) override {
    if (shared) return D3DERR_INVALIDCALL;
    return NewSurface(width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, false, out);
  }
  Result CreateDepthStencilSurface(uint32_t width, uint32_t height, FormatId format, MultiSampleId, uint32_t, bool,
                                   Surface** out, void* shared) override {
    if (shared || !IsDepthFormat(format)) return D3DERR_INVALIDCALL;
    return NewSurface(width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false, out);
  }
  Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, FormatId format, PoolId pool, Surface** out,
                                     void* shared) override {
    if (shared || IsDepthFormat(format) || IsCompressedFormat(format)) return D3DERR_INVALIDCALL;
    return NewSurface(width, height, format, 0, pool, true, out);
  }
  Result CreateQuery(QueryType type, Query** out) override {
    const bool known = type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_OCCLUSION || type == D3DQUERYTYPE_TIMESTAMP ||
                       type == D3DQUERYTYPE_TIMESTAMPDISJOINT || type == D3DQUERYTYPE_TIMESTAMPFREQ;
    if (!known) return D3DERR_NOTAVAILABLE;
    // A null `out` only asks whether the type is supported, as Direct3D 9 defines this call.
    if (!out) return D3D_OK;
    std::lock_guard lock(core->mutex);
    *out = new GLQuery(core, this, type);
    return D3D_OK;
  }

  Result UpdateTexture(Texture* source, Texture* dest) override {
    std::lock_guard lock(core->mutex);
    auto* s = dynamic_cast<GLTexture*>(source);
    auto* d = dynamic_cast<GLTexture*>(dest);
    // Copies go one way, from system memory to the default pool, and the formats must match
    // because the bytes are taken over as they are.
    if (!s || !d || s->desc.Pool != D3DPOOL_SYSTEMMEM || d->desc.Pool != D3DPOOL_DEFAULT ||
        s->desc.Format != d->desc.Format || d->store.LevelCount() == 0)
      return D3DERR_INVALIDCALL;
    uint32_t first = 0;
    while (first < s->store.LevelCount() && s->store.Level(first).width > d->store.Level(0).width) ++first;
    // The source may carry larger levels than the destination; the loop above skips them. For a
    // source 256 wide with 9 levels and a destination 64 wide with 7, `first` is 2 and 2 + 7 <= 9
    // holds, so source level 2 becomes level 0.
    if (first + d->store.LevelCount() > s->store.LevelCount() || s->store.Level(first).width != d->store.Level(0).width ||
        s->store.Level(first).height != d->store.Level(0).height)
      return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < d->store.LevelCount(); ++i) {
      LevelStore& dl = d->store.Level(i);
      if (dl.bytes.empty()) continue;
      // This changes the CPU copy alone, so UpdateTexture needs no context. The level reaches GL
      // through Ensure before the next draw that samples it.
      dl.bytes = s->store.Level(first + i).bytes;
      dl.dirty = true;
    }
    return D3D_OK;
  }
  Result UpdateSurface(Surface* source, Surface* dest) override {
    std::lock_guard lock(core->mutex);
    auto* s = dynamic_cast<GLSurface*>(source);
    auto* d = dynamic_cast<GLSurface*>(dest);
    if (!s || !d || s->desc.Pool != D3DPOOL_SYSTEMMEM || d->desc.Pool != D3DPOOL_DEFAULT ||
        (d->desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || s->desc.Format != d->desc.Format ||
        s->desc.Width != d->desc.Width || s->desc.Height != d->desc.Height)
      return D3DERR_INVALIDCALL;
    LevelStore& to = d->CpuStore()->Level(d->Level());
    const LevelStore& from = s->CpuStore()->Level(s->Level());
    // Either side may lack a CPU copy, and copying between different sizes would break the
    // relation between bytes and dimensions that the upload counts on.
    if (to.bytes.empty() || from.bytes.size() != to.bytes.size()) return D3DERR_INVALIDCALL;
    to.bytes = from.bytes;
    to.dirty = true;  // uploaded at the texture's next use on the owning thread
    return D3D_OK;
  }
  Result StretchRect(Surface* source, const Rect* sr, Surface* dest, const Rect* dr, uint32_t filter) override;
  Result GetRenderTargetData(Surface* target, Surface* dest) override;

  Result GetBackBuffer(uint32_t swapChain, uint32_t index, Surface** out) override {
    std::lock_guard lock(core->mutex);
    if (!out || swapChain || index) return D3DERR_INVALIDCALL;
    // The returned pointer carries a reference of its own that the caller must release, as with
    // the other getters of this kind.
    backBuffer_->AddRef();
    *out = backBuffer_.Get();
    return D3D_OK;
  }
  Result GetRenderTarget(uint32_t index, Surface** out) override {
    std::lock_guard lock(core->mutex);
    if (!out || index >= 4) return D3DERR_INVALIDCALL;
    if (!targets_[index]) return D3DERR_NOTFOUND;
    targets_[index]->AddRef();
    *out = targets_[index].Get();
    return D3D_OK;
  }
  Result SetRenderTarget(uint32_t index, Surface* surface) override {
    std::lock_guard lock(core->mutex);
    auto* s = dynamic_cast<GLSurface*>(surface);
    // Slot 0 may not be emptied, while slots 1 to 3 may. A surface that was not made by this
    // backend fails the cast and is refused.
    if (index >= 4 || (index == 0 && !s) || (surface && !s)) return D3DERR_INVALIDCALL;
    // Adopt takes over a reference without adding one, so it is added here first. Doing this
    // before the old holder lets go also keeps the object alive when the same surface is set
    // again.
    if (s) s->AddRef();
    targets_[index] = ComRef<GLSurface>::Adopt(s);
    // As in Direct3D 9, a new first target sets the viewport to its full size. A program that
    // wants a smaller viewport has to set it after the target.
    if (index == 0) {
      viewport_ = {0, 0, s->desc.Width, s->desc.Height, 0.0f, 1.0f};
      viewportDirty_ = true;
    }
    targetsDirty_ = true;
    return D3D_OK;
  }
  Result GetDepthStencilSurface(Surface** out) override {
    std::lock_guard lock(core->mutex);
    if (!out) return D3DERR_INVALIDCALL;
    if (!depth_) return D3DERR_NOTFOUND;
    depth_->AddRef();
    *out = depth_.Get();
    return D3D_OK;
  }
  Result SetDepthStencilSurface(Surface* surface) override {
    std::lock_guard lock(core->mutex);
    auto* s = dynamic_cast<GLSurface*>(surface);
    if (surface && !s) return D3DERR_INVALIDCALL;
    if (s) s->AddRef();
    depth_ = ComRef<GLSurface>::Adopt(s);
    targetsDirty_ = true;
    // The depth test is enabled only when a depth surface is bound, so a change of surface can
    // change GL's depth-test switch without a change of render state.
    stateDirty_ = true;
    return D3D_OK;
  }
  Result SetViewport(const Viewport* v) override {
    std::lock_guard lock(core->mutex);
    if (!v || v->Width == 0 || v->Height == 0) return D3DERR_INVALIDCALL;
    viewport_ = *v;
    viewportDirty_ = true;
    return D3D_OK;
  }
  Result GetViewport(Viewport* v) override {
    std::lock_guard lock(core->mutex);
    if (!v) return D3DERR_INVALIDCALL;
    *v = viewport_;
    return D3D_OK;
  }
  Result SetScissorRect(const Rect* r) override {
    std::lock_guard lock(core->mutex);
    if (!r) return D3DERR_INVALIDCALL;
    scissor_ = *r;
    stateDirty_ = true;
    return D3D_OK;
  }
  Result SetRenderState(RenderState state, uint32_t value) override {
    std::lock_guard lock(core->mutex);
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    // Setting a value that is already there leaves the flag alone, so redundant calls do not make
    // the next draw apply the whole state block.
    if (renderStates_[state] != value) {
      renderStates_[state] = value;
      stateDirty_ = true;
    }
    return D3D_OK;
  }
  Result GetRenderState(RenderState state, uint32_t* value) override {
    std::lock_guard lock(core->mutex);
    if (state >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
  }
  Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override {
    std::lock_guard lock(core->mutex);
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    if (samplerStates_[slot][type] != value) {
      samplerStates_[slot][type] = value;
      samplerDirty_ |= 1u << slot;
    }
    return D3D_OK;
  }
  Result GetSamplerState(uint32_t sampler, SamplerState type, uint32_t* value) override {
    std::lock_guard lock(core->mutex);
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || type >= kSamplerStateCount || !value) return D3DERR_INVALIDCALL;
    *value = samplerStates_[slot][type];
    return D3D_OK;
  }
  Result SetTexture(uint32_t sampler, Texture* texture) override {
    std::lock_guard lock(core->mutex);
    const int slot = SamplerSlot(sampler);
    auto* t = dynamic_cast<GLTexture*>(texture);
    if (slot < 0 || (texture && !t)) return D3DERR_INVALIDCALL;
    if (t) t->AddRef();
    // No dirty flag is needed: ApplySamplers compares the GL name of each slot with the one bound
    // at every draw.
    textures_[slot] = ComRef<GLTexture>::Adopt(t);
    return D3D_OK;
  }
  Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) override {
    if (!out || !elements) return D3DERR_INVALIDCALL;
    std::vector<VertexElement> list;
    for (const VertexElement* e = elements; e->Stream != 0xFF; ++e) {
      // A list that does not end within 64 elements is refused instead of being read further.
      // Stream numbers must fit the 16 entries of streams_.
      if (list.size() >= 64 || e->Stream >= 16) return D3DERR_INVALIDCALL;
      list.push_back(*e);
    }
    if (list.empty()) return D3DERR_INVALIDCALL;
    // The loop stops before the closing element, so it is put back: GetDeclaration returns it and
    // GLDeclaration::Ensure stops at it.
    list.push_back(D3DDECL_END);
    std::lock_guard lock(core->mutex);
    *out = new GLDeclaration(core, this, std::move(list));
    return D3D_OK;
  }
  Result SetVertexDeclaration(VertexDeclaration* d) override {
    std::lock_guard lock(core->mutex);
    auto* g = dynamic_cast<GLDeclaration*>(d);
    if (d && !g) return D3DERR_INVALIDCALL;
    if (g) g->AddRef();
    declaration_ = ComRef<GLDeclaration>::Adopt(g);
    return D3D_OK;
  }
  Result SetStreamSource(uint32_t stream, VertexBuffer* b, uint32_t offset, uint32_t stride) override {
    std::lock_guard lock(core->mutex);
    auto* g = dynamic_cast<GLVertexBuffer*>(b);
    if (stream >= 16 || (b && !g)) return D3DERR_INVALIDCALL;
    if (g) g->AddRef();
    streams_[stream].buffer = ComRef<GLVertexBuffer>::Adopt(g);
    streams_[stream].offset = offset;
    streams_[stream].stride = stride;
    return D3D_OK;
  }
  Result SetIndices(IndexBuffer* b) override {
    std::lock_guard lock(core->mutex);
    auto* g = dynamic_cast<GLIndexBuffer*>(b);
    if (b && !g) return D3DERR_INVALIDCALL;
    if (g) g->AddRef();
    indices_ = ComRef<GLIndexBuffer>::Adopt(g);
    return D3D_OK;
  }
  template <class T>
  Result CreateShader(const uint32_t* code, uint32_t size, ShaderStage want, T** out) {
    if (!out || !code || size % 4 != 0) return D3DERR_INVALIDCALL;
    ShaderStage stage;
    // Only the stage is read at creation; whether the shader can be translated and compiled is
    // found out in GLShader::Ensure at its first draw.
    if (!ReadSpirvShaderStage(code, size / 4, &stage) || stage != want) {
      OsLog("Shader refused: %s", !ReadSpirvShaderStage(code, size / 4, &stage) ? "not a SPIR-V shader"
                                  : want == ShaderStage::Pixel ? "a vertex shader given as a pixel shader"
                                                               : "a pixel shader given as a vertex shader");
      return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(core->mutex);
    *out = new GLShader<T>(core, this, code, size / 4, stage);
    return D3D_OK;
  }
  Result CreateVertexShader(const uint32_t* code, uint32_t size, VertexShader** out) override {
    return CreateShader(code, size, ShaderStage::Vertex, out);
  }
  Result CreatePixelShader(const uint32_t* code, uint32_t size, PixelShader** out) override {
    return CreateShader(code, size, ShaderStage::Pixel, out);
  }
  Result SetVertexShader(VertexShader* s) override {
    std::lock_guard lock(core->mutex);
    auto* g = dynamic_cast<GLVertexShader*>(s);
    if (s && !g) return D3DERR_INVALIDCALL;
    if (g) g->AddRef();
    vs_ = ComRef<GLVertexShader>::Adopt(g);
    return D3D_OK;
  }
  Result SetPixelShader(PixelShader* s) override {
    std::lock_guard lock(core->mutex);
    auto* g = dynamic_cast<GLPixelShader*>(s);
    if (s && !g) return D3DERR_INVALIDCALL;
    if (g) g->AddRef();
    ps_ = ComRef<GLPixelShader>::Adopt(g);
    return D3D_OK;
  }
  Result Constants(ConstantBlock& block, uint32_t base, uint32_t limit, uint32_t start, const void* data, uint32_t count) {
    // Written so that no sum can overflow. With a limit of 256 and start 250, a count of 10 is
    // compared with 256 - 250 = 6 and refused, and a huge count fails in the same way.
    if (!data || start > limit || count > limit - start) return D3DERR_INVALIDCALL;
    std::lock_guard lock(core->mutex);
    // `base` moves the program's register number to its part of the block: 0 for floats,
    // kIntRegisterBase for integers.
    if (count) block.Write(base + start, data, count);
    return D3D_OK;
  }
  Result Bools(ConstantBlock& block, uint32_t start, const int32_t* data, uint32_t count) {
    if (!data || start > 16 || count > 16 - start) return D3DERR_INVALIDCALL;
    std::lock_guard lock(core->mutex);
    for (uint32_t i = 0; i < count; ++i) {
      // Each boolean takes a whole register with its value, brought to 0 or 1, in the first
      // component, and is written as integer bits.
      const int32_t v[4] = {data[i] ? 1 : 0, 0, 0, 0};
      block.Write(kBoolRegisterBase + start + i, v, 1);
    }
    return D3D_OK;
  }
  Result SetVertexShaderConstantF(uint32_t s, const float* d, uint32_t n) override { return Constants(vsConst_, 0, 256, s, d, n); }
  Result SetVertexShaderConstantI(uint32_t s, const int32_t* d, uint32_t n) override { return Constants(vsConst_, kIntRegisterBase, 16, s, d, n); }
  Result SetVertexShaderConstantB(uint32_t s, const int32_t* d, uint32_t n) override { return Bools(vsConst_, s, d, n); }
  // The pixel stage accepts 224 float registers against 256 for the vertex stage, the counts of
  // shader model 3.
  Result SetPixelShaderConstantF(uint32_t s, const float* d, uint32_t n) override { return Constants(psConst_, 0, 224, s, d, n); }
  Result SetPixelShaderConstantI(uint32_t s, const int32_t* d, uint32_t n) override { return Constants(psConst_, kIntRegisterBase, 16, s, d, n); }
  Result SetPixelShaderConstantB(uint32_t s, const int32_t* d, uint32_t n) override { return Bools(psConst_, s, d, n); }

  Result DrawPrimitive(PrimitiveType type, uint32_t start, uint32_t count) override {
    std::lock_guard lock(core->mutex);
    GLenum mode;
    GLsizei n;
    // Prepare stands last in the condition, so a call with bad arguments changes nothing in GL.
    if (!Primitive(type, count, &mode, &n) || !Prepare()) return D3DERR_INVALIDCALL;
    Tally(count);
    glDrawArrays(mode, GLint(start), n);
    return D3D_OK;
  }
  Result DrawIndexedPrimitive(PrimitiveType type, int32_t base, uint32_t, uint32_t, uint32_t startIndex,
                              uint32_t count) override {
    std::lock_guard lock(core->mutex);
    GLenum mode;
    GLsizei n;
    if (!indices_ || !Primitive(type, count, &mode, &n) || !Prepare()) return D3DERR_INVALIDCALL;
    const bool wide = indices_->desc.Format == D3DFMT_INDEX32;
    // The index buffer belongs to the vertex array object, which other draws with the same
    // declaration share, so it is set at each indexed draw. It must come after Prepare, which
    // creates the array object.
    glVertexArrayElementBuffer(declaration_->vao, indices_->Ensure());
    Tally(count);
    // GL takes the start as a byte offset dressed as a pointer: start index 6 is offset 12 with
    // 16-bit indices and 24 with 32-bit ones. `base` is added to each index after it is read.
    glDrawElementsBaseVertex(mode, n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * (wide ? 4 : 2)), base);
    return D3D_OK;
  }
  Result DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) override {
    std::lock_guard lock(core->mutex);
    GLenum mode;
    GLsizei n;
    if (!vertices || !stride || !Primitive(type, count, &mode, &n)) return D3DERR_INVALIDCALL;
    // Drawing from user memory leaves stream 0 and the index buffer unset, as Direct3D documents
    // for these calls, so the program has to set them again before its next ordinary draw.
    streams_[0] = {};
    indices_.Reset();
    if (!Prepare(vertices, uint32_t(n) * stride, stride)) return D3DERR_INVALIDCALL;
    Tally(count);
    glDrawArrays(mode, 0, n);
    return D3D_OK;
  }
  Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t count,
                                const void* indexData, FormatId indexFormat, const void* vertices, uint32_t stride) override {
    std::lock_guard lock(core->mutex);
    GLenum mode;
    GLsizei n;
    if (!vertices || !indexData || !stride || !Primitive(type, count, &mode, &n)) return D3DERR_INVALIDCALL;
    streams_[0] = {};
    indices_.Reset();
    // Indices count from the start of `vertices`, not from minIndex, so the leading vertices are
    // uploaded too. With minIndex 4, 8 vertices and a stride of 24 that is 12 * 24 = 288 bytes.
    if (!Prepare(vertices, (minIndex + numVertices) * stride, stride)) return D3DERR_INVALIDCALL;
    const bool wide = indexFormat == D3DFMT_INDEX32;
    const size_t bytes = size_t(n) * (wide ? 4 : 2);
    if (!upIndices_) glCreateBuffers(1, &upIndices_);
    // New storage for each draw lets the driver keep the old contents for draws still in flight
    // instead of waiting for them.
    glNamedBufferData(upIndices_, GLsizeiptr(bytes), indexData, GL_STREAM_DRAW);
    glVertexArrayElementBuffer(declaration_->vao, upIndices_);
    Tally(count);
    glDrawElements(mode, n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    return D3D_OK;
  }

  // Queries (called with the lock held, by GLQuery).
  Result IssueQuery(GLQuery* q, uint32_t flags);
  Result QueryData(GLQuery* q, void* data, uint32_t size, uint32_t flags);

  bool Release0() {
    std::lock_guard lock(core->mutex);
    // Only the owner can let go of the context. After this no thread owns it, and another one
    // takes it with Acquire0.
    if (!core->OnOwner()) return false;
    if (core->display != EGL_NO_DISPLAY) eglMakeCurrent(core->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else SDL_GL_MakeCurrent(core->window, nullptr);
    core->ownerSet = false;
    return true;
  }
  bool Acquire0() {
    std::lock_guard lock(core->mutex);
    // Calling again on the owning thread succeeds without work; another thread is refused until
    // the owner has released the context.
    if (core->ownerSet) return core->OnOwner();
    const bool ok = core->display != EGL_NO_DISPLAY
                        ? eglMakeCurrent(core->display, EGL_NO_SURFACE, EGL_NO_SURFACE, core->eglContext) == EGL_TRUE
                        : SDL_GL_MakeCurrent(core->window, core->sdlContext) == 0;
    if (!ok) return false;
    core->owner = std::this_thread::get_id();
    core->ownerSet = true;
    // All cached knowledge of the context is dropped, so the next draw on this thread sets
    // everything once more.
    stateDirty_ = viewportDirty_ = targetsDirty_ = true;
    samplerDirty_ = ~0u;
    ForgetBindings();
    return true;
  }

private:
  struct Stream {
    ComRef<GLVertexBuffer> buffer;
    uint32_t offset = 0, stride = 0;
  };

  bool MakeTargets(const PresentParameters& pp);
  // Needed whenever something other than Prepare has bound objects, or when names were deleted.
  // ~0u stands for "unknown" and differs from the names GL gives out, so the next comparison leads
  // to a real bind.
  void ForgetBindings() {
    for (GLuint& b : boundTextures_) b = ~0u;
    for (GLuint& b : boundSamplers_) b = ~0u;
    boundVao_ = ~0u;
    blocksBound_ = false;
  }
  // Deletes what objects released on other threads left behind; owning thread only.
  void Collect();
  void BindTargets();
  void ApplyStates();
  void ApplySamplers();
  GLuint SamplerObject(const uint32_t (&states)[kSamplerStateCount]);
  Program* UseProgram();
  bool Prepare(const void* upVertices = nullptr, uint32_t upBytes = 0, uint32_t upStride = 0);
  // The tally of draws (TallyDraws), called before each draw: a run of draws into the same
  // target with the same depth test is one pass, whose samples one query counts.
  void Tally(uint32_t primitives) {
    if (!tallyOn_) return;
    const GLSurface* colour = targets_[0].Get();
    // A depth-only pass has no colour target, and its size comes from the depth surface instead.
    const GLSurface* size = colour ? colour : depth_.Get();
    if (!size) return;
    const uint32_t width = size->desc.Width, height = size->desc.Height;
    const bool withColour = colour != nullptr;
    const bool depthTest = depth_ && renderStates_[D3DRS_ZENABLE] != 0;
    // A new pass begins when the size, the presence of colour or the depth test differs from the
    // last draw. Three depth-only draws at 1024 x 1024 followed by five colour draws at 1280 x 720
    // make two passes.
    if (tally_.empty() || tally_.back().width != width || tally_.back().height != height ||
        tally_.back().colour != withColour || tally_.back().depthTest != depthTest) {
      GLDrawPass& pass = tally_.emplace_back();
      pass.width = width;
      pass.height = height;
      pass.colour = withColour;
      pass.depthTest = depthTest;
      // GL allows one active query per target, so the previous pass's query has to end before the
      // next one begins. It stays active between draws of the same pass.
      if (!tallyQueries_.empty()) glEndQuery(GL_SAMPLES_PASSED);
      GLuint query = 0;
      glGenQueries(1, &query);
      glBeginQuery(GL_SAMPLES_PASSED, query);
      tallyQueries_.push_back(query);
    }
    tally_.back().draws++;
    tally_.back().primitives += primitives;
  }

public:
  // The passes and their sample queries (owning thread only) since the last take.
  std::vector<GLDrawPass> TakeTally() {
    // Closes the query of the last pass, which Tally left running. tally_ and tallyQueries_ grow
    // together, so index i means the same pass in both.
    if (!tallyQueries_.empty()) glEndQuery(GL_SAMPLES_PASSED);
    for (size_t i = 0; i < tallyQueries_.size() && i < tally_.size(); i++) {
      GLuint64 samples = 0;
      // Asking for GL_QUERY_RESULT waits until the GPU has finished that pass. This call therefore
      // stalls, and belongs in measuring and not in normal frames.
      glGetQueryObjectui64v(tallyQueries_[i], GL_QUERY_RESULT, &samples);
      tally_[i].samples = samples;
    }
    if (!tallyQueries_.empty()) glDeleteQueries(GLsizei(tallyQueries_.size()), tallyQueries_.data());
    tallyQueries_.clear();
    std::vector<GLDrawPass> passes;
    passes.swap(tally_);
    return passes;
  }
  std::vector<GLDrawPass> tally_;
  std::vector<GLuint> tallyQueries_;
  bool tallyOn_ = false;

private:
  // Turns a number of primitives into a number of vertices or indices: 10 triangles are 30 as a
  // list and 12 as a strip or fan. A count of 0 is reported as failure, which makes the draw call
  // return D3DERR_INVALIDCALL.
  static bool Primitive(PrimitiveType type, uint32_t count, GLenum* mode, GLsizei* n) {
    switch (type) {
      case D3DPT_POINTLIST: *mode = GL_POINTS; *n = GLsizei(count); break;
      case D3DPT_LINELIST: *mode = GL_LINES; *n = GLsizei(count * 2); break;
      case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *n = GLsizei(count + 1); break;
      case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *n = GLsizei(count * 3); break;
      case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *n = GLsizei(count + 2); break;
      case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *n = GLsizei(count + 2); break;
      default: return false;
    }
    return count > 0;
  }

  GLFactory* factory_;
  CreationParameters creation_;
  ComRef<GLSurface> backBuffer_, autoDepth_, depth_, targets_[4];
  ComRef<GLTexture> textures_[kSamplers];
  Stream streams_[16];
  ComRef<GLIndexBuffer> indices_;
  ComRef<GLDeclaration> declaration_;
  ComRef<GLVertexShader> vs_;
  ComRef<GLPixelShader> ps_;
  ConstantBlock vsConst_, psConst_;
  // Linked programs by the serials of vertex shader, pixel shader and declaration, and by whether
  // the alpha test is in use. A std::map keeps its entries in place when others are added, so
  // program_ may point into it.
  std::map<std::tuple<uint64_t, uint64_t, uint64_t, bool>, Program> programs_;
  // The program in use with its uniforms up to date. Null forces UseProgram to select it and write
  // the uniforms again, which is how viewport and state changes reach the shader.
  Program* program_ = nullptr;
  Viewport viewport_;
  Rect scissor_;
  uint32_t renderStates_[kRenderStateCount] = {};
  uint32_t samplerStates_[kSamplers][kSamplerStateCount] = {};
  // The sampler objects by their states (address modes to sRGB decoding), and what each unit
  // has bound (~0u: unknown).
  using SamplerKey = std::array<uint32_t, D3DSAMP_SRGBTEXTURE - D3DSAMP_ADDRESSU + 1>;
  std::map<SamplerKey, GLuint> samplerObjects_;
  GLuint boundSamplers_[kSamplers];
  // What is bound in the context (~0u: unknown), so that unchanged bindings cost no call.
  GLuint boundTextures_[kSamplers];
  GLuint boundVao_ = ~0u;
  bool blocksBound_ = false;
  GLuint fbo_ = 0, readFbo_ = 0, drawFbo_ = 0, upVertices_ = 0, upIndices_ = 0;
  // One bit per sampler slot whose states changed since the last draw.
  uint32_t samplerDirty_ = ~0u;
  bool stateDirty_ = true, viewportDirty_ = true, targetsDirty_ = true;
  bool inScene_ = false, cursorShown_ = false;
  // The ramp the window's pictures go through (the identity until one is set), and the
  // present pass that applies it: a full-window triangle reading the back buffer and a
  // 256 x 1 table of the three channels.
  GammaRamp gamma_{};
  bool gammaIdentity_ = true, gammaDirty_ = true, gammaFailed_ = false;
  GLuint gammaProgram_ = 0, gammaTable_ = 0, gammaVao_ = 0;
  GLint gammaHeight_ = -1;
  bool PresentThroughGamma(GLint width, GLint height);
  // The cursor: its image (0xAARRGGBB, rows from the top), hot spot and position, and the
  // present pass that blends it over the window's picture.
  std::vector<uint32_t> cursorPixels_;
  GLint cursorWidth_ = 0, cursorHeight_ = 0, cursorHotX_ = 0, cursorHotY_ = 0;
  int32_t cursorX_ = 0, cursorY_ = 0;
  bool cursorDirty_ = false, cursorFailed_ = false;
  GLuint cursorProgram_ = 0, cursorTexture_ = 0;
  void PresentCursor(GLint width, GLint height);
};

// The vertex shader of a pass over the whole window: one triangle covering it, from the vertex
// index alone.
const char* const kFullWindowVertex =
    "#version 450 core\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";

// The program of a pass over the whole window from its two shader texts; 0 when it does not link.
GLuint LinkPassProgram(const char* vertex, const char* fragment) {
  const GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(v, 1, &vertex, nullptr);
  glShaderSource(f, 1, &fragment, nullptr);
  glCompileShader(v);
  glCompileShader(f);
  GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  // A shader attached to a program is only marked here and goes away with the program, so nothing
  // remains to be tracked by the caller.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(program);
    program = 0;
  }
  return program;
}

void GLDevice::PresentCursor(GLint width, GLint height) {
  // After one failure the pass is not tried again: frames go on without a cursor and the log holds
  // one line instead of one per frame.
  if (cursorFailed_) return;
  if (!cursorProgram_) {
    static const char* const kFragment =
        "#version 450 core\n"
        "layout(binding = 0) uniform sampler2D image;\n"
        "layout(location = 0) uniform ivec4 place;\n"  // left, top, width, height
        "layout(location = 1) uniform int height;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() {\n"
        "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
        "  ivec2 t = ivec2(p.x - place.x, height - 1 - p.y - place.y);\n"
        "  if (t.x < 0 || t.y < 0 || t.x >= place.z || t.y >= place.w) discard;\n"
        "  colour = texelFetch(image, t, 0);\n"
        "}\n";
    cursorProgram_ = LinkPassProgram(kFullWindowVertex, kFragment);
    if (!cursorProgram_) {
      OsLog("GL cursor pass refused: the window shows no cursor");
      cursorFailed_ = true;
      return;
    }
    // The vertices come from gl_VertexID, yet the core profile refuses to draw without a bound
    // vertex array object. This empty one is shared with the gamma pass, whichever runs first.
    if (!gammaVao_) glCreateVertexArrays(1, &gammaVao_);
  }
  if (cursorDirty_) {
    // Storage of a texture cannot be resized, and the new image may have another size, so the
    // texture is made anew.
    if (cursorTexture_) glDeleteTextures(1, &cursorTexture_);
    glCreateTextures(GL_TEXTURE_2D, 1, &cursorTexture_);
    glTextureStorage2D(cursorTexture_, 1, GL_RGBA8, cursorWidth_, cursorHeight_);
    // 0xAARRGGBB words lie in memory as B, G, R, A.
    glTextureSubImage2D(cursorTexture_, 0, 0, 0, cursorWidth_, cursorHeight_, GL_BGRA, GL_UNSIGNED_BYTE,
                        cursorPixels_.data());
    cursorDirty_ = false;
  }
  // The following states are set in GL directly and do not touch renderStates_. Whatever the last
  // draw left on, such as culling or a colour mask, would otherwise cut into the cursor.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Colour is blended by the image's alpha, while the factors zero and one leave the window's own
  // alpha as it was.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glUseProgram(cursorProgram_);
  // The hot spot, not the corner, sits at the cursor position. At (100, 50) with hot spot (2, 3)
  // the corner is (98, 47). In a window 480 high, fragment row 432 is 479 - 432 = 47 from the top
  // and reads image row 0.
  glProgramUniform4i(cursorProgram_, 0, cursorX_ - cursorHotX_, cursorY_ - cursorHotY_, cursorWidth_, cursorHeight_);
  glProgramUniform1i(cursorProgram_, 1, height);
  glBindTextureUnit(0, cursorTexture_);
  glBindSampler(0, 0);
  glBindVertexArray(gammaVao_);
  // Vertex indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3): one triangle that
  // covers the whole window, without a diagonal seam. Fragments outside the cursor are discarded.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_BLEND);
  // The device's own bindings and states are set again at its next draw.
  viewportDirty_ = targetsDirty_ = stateDirty_ = true;
  samplerDirty_ = ~0u;
  ForgetBindings();
  program_ = nullptr;
}

bool GLDevice::PresentThroughGamma(GLint width, GLint height) {
  // Returning false sends Present to its plain blit, so a driver that refuses the pass still shows
  // the picture.
  if (gammaFailed_) return false;
  if (!gammaProgram_) {
    static const char* const kFragment =
        "#version 450 core\n"
        "layout(binding = 0) uniform sampler2D image;\n"
        "layout(binding = 1) uniform sampler2D table;\n"
        "layout(location = 0) uniform int height;\n"
        "layout(location = 0) out vec4 colour;\n"
        "layout(location = 1) uniform int srgb;\n"
        "vec3 Encode(vec3 c) {\n"
        "  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));\n"
        "}\n"
        "void main() {\n"
        "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
        "  vec3 c = texelFetch(image, ivec2(p.x, height - 1 - p.y), 0).rgb;\n"
        "  if (srgb != 0) c = Encode(c);\n"
        "  ivec3 i = ivec3(clamp(c * 255.0 + 0.5, 0.0, 255.0));\n"
        "  colour = vec4(texelFetch(table, ivec2(i.r, 0), 0).r, texelFetch(table, ivec2(i.g, 0), 0).g,\n"
        "                texelFetch(table, ivec2(i.b, 0), 0).b, 1.0);\n"
        "}\n";
    gammaProgram_ = LinkPassProgram(kFullWindowVertex, kFragment);
    if (!gammaProgram_) {
      OsLog("GL gamma pass refused: the window shows the pictures without the gamma ramp");
      gammaFailed_ = true;
      return false;
    }
    if (!gammaVao_) glCreateVertexArrays(1, &gammaVao_);
    glCreateTextures(GL_TEXTURE_2D, 1, &gammaTable_);
    glTextureStorage2D(gammaTable_, 1, GL_RGBA16, 256, 1);
    // Not a possible height, so the uniform is written for the new program at its first use.
    gammaHeight_ = -1;
  }
  if (gammaDirty_) {
    uint16_t table[256 * 4];
    for (int i = 0; i < 256; ++i) {
      table[i * 4 + 0] = gamma_.red[i];
      table[i * 4 + 1] = gamma_.green[i];
      table[i * 4 + 2] = gamma_.blue[i];
      // The table has four components per entry, and the shader does not read the fourth. Each
      // colour channel looks up its own column: 0.5 becomes 0.5 * 255 + 0.5 = 128 and takes entry
      // 128.
      table[i * 4 + 3] = 0xFFFF;
    }
    glTextureSubImage2D(gammaTable_, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, table);
    gammaDirty_ = false;
  }
  // Framebuffer 0 is the window. BindTargets puts the device's own framebuffer back at the next
  // draw, because targetsDirty_ is set below.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glUseProgram(gammaProgram_);
  // The height changes only with a Reset, so the uniform is written when it differs from the last
  // one.
  if (gammaHeight_ != height) {
    glProgramUniform1i(gammaProgram_, 0, height);
    gammaHeight_ = height;
  }
  // The back buffer's texture may be of an sRGB format, which a fetch decodes: the pass
  // encodes again to the stored values.
  glProgramUniform1i(gammaProgram_, 1, backBuffer_->Format().srgbInternal ? 1 : 0);
  glBindTextureUnit(0, backBuffer_->Texture());
  // With sampler 0 the unit uses the texture's own parameters instead of whatever sampler object
  // the last draw left there.
  glBindSampler(0, 0);
  glBindTextureUnit(1, gammaTable_);
  glBindSampler(1, 0);
  glBindVertexArray(gammaVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The device's own bindings are set again at its next draw.
  viewportDirty_ = targetsDirty_ = true;
  samplerDirty_ = ~0u;
  ForgetBindings();
  program_ = nullptr;
  return true;
}

bool MakeEglContext(Core& core, std::string* renderer);

// Mesa's rasterisers on the processor: llvmpipe, softpipe and the older swrast.
bool IsSoftwareRenderer(const std::string& name) {
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
         name.find("swrast") != std::string::npos;
}

// Stands for the adapter: it answers questions about formats and capabilities and creates devices.
// Its own mutex guards the adapter facts and the list of cores, apart from the mutex inside each
// core.
class GLFactory final : public GLDirect3D {
public:
  explicit GLFactory(const GLDeviceOptions& o) : options(o) {}
  GLDeviceOptions options;
  std::string renderer;
  std::mutex mutex;
  // Weak references, so that the list does not keep a context alive after its device and objects
  // are gone.
  std::vector<std::weak_ptr<Core>> cores;
  // What the adapter is, asked once of a context made for the question before any device
  // exists (the adapter is rated before the device is created).
  bool adapterKnown = false;
  bool software = false;
  std::string adapterName;

  void KnowAdapter() {
    std::lock_guard lock(mutex);
    if (adapterKnown) return;
    // Set before the attempt, so a machine without a usable context is probed once and keeps an
    // empty name.
    adapterKnown = true;
    adapterName = renderer;
    if (adapterName.empty()) {
      // A temporary context, destroyed at the end of this block. Once a device exists its renderer
      // name is known and no probe is made, so the probe does not displace a device's current
      // context.
      Core probe;
      if (!MakeEglContext(probe, &adapterName)) adapterName.clear();
    }
    software = IsSoftwareRenderer(adapterName);
  }

  const char* RendererName() override { return renderer.c_str(); }
  bool SoftwareAdapter() override {
    KnowAdapter();
    return software;
  }
  void SimulateLoss(Result state) override {
    std::lock_guard lock(mutex);
    for (auto& w : cores)
      if (auto c = w.lock()) {
        // The order is factory mutex first, then core mutex. Code that holds a core's mutex must
        // not wait for the factory's, or the two could block each other for good.
        std::lock_guard l(c->mutex);
        c->simulatedLoss = state;
      }
  }
  uint32_t GetAdapterCount() override { return 1; }
  Result GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* out) override {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    KnowAdapter();
    *out = AdapterIdentifier{};
    std::snprintf(out->Driver, sizeof out->Driver, "%s", "OpenGL 4.5");
    std::snprintf(out->Description, sizeof out->Description, "%s", adapterName.empty() ? "OpenGL" : adapterName.c_str());
    std::snprintf(out->DeviceName, sizeof out->DeviceName, "%s", "gl0");
    // Packs major and minor version into the high and low 16 bits: 4.5 becomes 0x00040005.
    out->DriverVersionHigh = (4u << 16) | 5u;
    // Mesa's vendor id (the one its drivers report where an API asks for one) for its
    // rasterisers on the processor.
    if (software) out->VendorId = kSoftwareVendorId;
    return D3D_OK;
  }
  uint32_t GetAdapterModeCount(uint32_t adapter, FormatId format) override {
    return adapter == 0 && format == D3DFMT_X8R8G8B8 ? 1 : 0;
  }
  Result EnumAdapterModes(uint32_t adapter, FormatId format, uint32_t mode, DisplayMode* out) override {
    if (adapter != 0 || mode != 0 || format != D3DFMT_X8R8G8B8 || !out) return D3DERR_INVALIDCALL;
    return GetAdapterDisplayMode(adapter, out);
  }
  Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) override {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
  }
  Result CheckDeviceFormat(uint32_t adapter, DevTypeId, FormatId, uint32_t usage, ResourceTypeId type,
                           FormatId check) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // A rasteriser on the processor offers the render targets of the lowest adapter class:
    // none with 16-bit integer channels.
    if ((usage & D3DUSAGE_RENDERTARGET) && check == D3DFMT_A16B16G16R16 && SoftwareAdapter())
      return D3DERR_NOTAVAILABLE;
    // The "NULL" format exists as a plain surface or render-target surface, not as a texture or
    // with further usages. It is answered before LookupFormat, which does not know it.
    if (check == FOURCC_NULL) return type == D3DRTYPE_SURFACE && (usage & ~D3DUSAGE_RENDERTARGET) == 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
    GLFormat f;
    if (!LookupFormat(check, &f)) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) && !f.depth) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && (f.depth || f.compressed)) return D3DERR_NOTAVAILABLE;
    // sRGB reading and writing both need storage with an sRGB twin, so for example A8R8G8B8
    // qualifies and R5G6B5 does not.
    if ((usage & (D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE)) && !f.srgbInternal) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  Result CheckDeviceMultiSampleType(uint32_t adapter, DevTypeId, FormatId, bool, MultiSampleId ms, uint32_t* quality) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (ms != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    if (quality) *quality = 1;
    return D3D_OK;
  }
  Result CheckDepthStencilMatch(uint32_t adapter, DevTypeId, FormatId, FormatId, FormatId depth) override {
    return adapter == 0 && IsDepthFormat(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  Result GetDeviceCaps(uint32_t adapter, DevTypeId type, Caps* caps) override {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    *caps = Caps{};
    caps->DeviceType = type;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps->StencilCaps = D3DSTENCILCAPS_TWOSIDED;
    // These figures mirror the checks in GLDevice: 8192 in CreateTexture, 16 streams in
    // SetStreamSource, 4 targets in SetRenderTarget and 256 vertex constants. Raising one here
    // means raising its check as well.
    caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
    caps->MaxAnisotropy = 16;
    caps->GuardBandLeft = caps->GuardBandTop = -8192;
    caps->GuardBandRight = caps->GuardBandBottom = 8192;
    caps->MaxSimultaneousTextures = 8;
    caps->MaxStreams = 16;
    caps->MaxVertexShaderConst = 256;
    caps->NumSimultaneousRTs = 4;
    caps->MaxPrimitiveCount = 0xFFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    // Direct3D's encoding of a shader version: the upper half names the stage, the lower half
    // holds major and minor, so both values say 3.0.
    caps->VertexShaderVersion = 0xFFFE0300u;
    caps->PixelShaderVersion = 0xFFFF0300u;
    return D3D_OK;
  }
  Result CreateDevice(uint32_t adapter, DevTypeId type, uint32_t window, uint32_t flags, PresentParameters* pp,
                      Device** out) override;
};

Device* AddRefDevice(GLDevice* d) {
  d->AddRef();
  return d;
}

GLDevice::GLDevice(GLFactory* factory, std::shared_ptr<Core> c, const CreationParameters& creation)
    : core(std::move(c)), factory_(factory), creation_(creation) {
  // The device keeps its factory alive, since GetDeviceCaps asks it. The reference is returned at
  // the very end of the destructor.
  factory_->AddRef();
}

GLDevice::~GLDevice() {
  {
    std::lock_guard lock(core->mutex);
    // The references go first, so that names of objects dying here land in the graveyard before
    // Collect empties it. Objects the program still holds survive, together with the Core.
    for (auto& t : targets_) t.Reset();
    for (auto& t : textures_) t.Reset();
    for (auto& s : streams_) s = {};
    backBuffer_.Reset();
    autoDepth_.Reset();
    depth_.Reset();
    indices_.Reset();
    declaration_.Reset();
    vs_.Reset();
    ps_.Reset();
    // GL names may be deleted only with the context current. When the device dies on another
    // thread its remaining names go with the context, once the last holder of the Core lets go.
    if (core->OnOwner()) {
      Collect();
      for (auto& p : programs_) glDeleteProgram(p.second.name);
      if (gammaProgram_) {
        glDeleteProgram(gammaProgram_);
        glDeleteTextures(1, &gammaTable_);
      }
      if (cursorProgram_) glDeleteProgram(cursorProgram_);
      if (cursorTexture_) glDeleteTextures(1, &cursorTexture_);
      if (gammaVao_) glDeleteVertexArrays(1, &gammaVao_);
      for (const auto& entry : samplerObjects_) glDeleteSamplers(1, &entry.second);
      const GLuint fbos[] = {fbo_, readFbo_, drawFbo_};
      glDeleteFramebuffers(3, fbos);
      const GLuint buffers[] = {upVertices_, upIndices_, vsConst_.buffer, psConst_.buffer};
      glDeleteBuffers(4, buffers);
    }
  }
  factory_->Release();
}

bool GLDevice::Init(const PresentParameters& pp) {
  std::lock_guard lock(core->mutex);
  // Adopts Direct3D's conventions for the life of the context: row 0 of a target is its top and
  // depth runs from 0 to 1. Viewports, scissors, clears and read-backs can thus pass coordinates
  // unchanged; only the window, with its origin at the bottom, needs turning over.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glCreateFramebuffers(1, &fbo_);
  glCreateFramebuffers(1, &readFbo_);
  glCreateFramebuffers(1, &drawFbo_);
  // Lets the vertex shader set the point size; without it GL would use one fixed size.
  glEnable(GL_PROGRAM_POINT_SIZE);
  ForgetBindings();
  return MakeTargets(pp);
}

// Shared by creation and Reset. A zero width or height falls back to 640 or 480, and an unknown
// format to X8R8G8B8.
bool GLDevice::MakeTargets(const PresentParameters& pp) {
  SurfaceDesc d;
  d.Format = pp.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : pp.BackBufferFormat;
  d.Usage = D3DUSAGE_RENDERTARGET;
  d.Width = pp.BackBufferWidth ? pp.BackBufferWidth : 640;
  d.Height = pp.BackBufferHeight ? pp.BackBufferHeight : 480;
  GLFormat f;
  // Checked before anything is released, so a Reset refused for its format leaves the old targets
  // in use.
  if (!LookupFormat(d.Format, &f) || f.depth || f.compressed) return false;
  for (auto& t : targets_) t.Reset();
  // Not counted as a default-pool object; otherwise the device's own back buffer would make every
  // later Reset fail. Adopt takes over the reference that the new object starts with.
  backBuffer_ = ComRef<GLSurface>::Adopt(new GLSurface(core, this, d, nullptr, 0, false, false));
  targets_[0] = backBuffer_;
  autoDepth_.Reset();
  if (pp.EnableAutoDepthStencil) {
    SurfaceDesc z = d;
    // A format that is not a depth format is replaced by D24S8 and does not fail the call.
    z.Format = IsDepthFormat(pp.AutoDepthStencilFormat) ? pp.AutoDepthStencilFormat : D3DFMT_D24S8;
    z.Usage = D3DUSAGE_DEPTHSTENCIL;
    autoDepth_ = ComRef<GLSurface>::Adopt(new GLSurface(core, this, z, nullptr, 0, false, false));
  }
  depth_ = autoDepth_;
  if (core->window) {
    SDL_SetWindowSize(core->window, int(d.Width), int(d.Height));
    // The present interval: immediate swaps without waiting, the default and one wait for a
    // vertical blank.
    SDL_GL_SetSwapInterval(pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  }
  viewport_ = {0, 0, d.Width, d.Height, 0.0f, 1.0f};
  // Whether the depth test starts enabled depends on the automatic depth buffer, which is why that
  // flag is passed along.
  DefaultRenderStates(renderStates_, pp.EnableAutoDepthStencil);
  for (auto& s : samplerStates_) DefaultSamplerStates(s);
  scissor_ = {0, 0, int32_t(d.Width), int32_t(d.Height)};
  stateDirty_ = viewportDirty_ = targetsDirty_ = true;
  samplerDirty_ = ~0u;
  inScene_ = false;
  return true;
}

// Runs at the start of Prepare, Clear, the copies, Present and Reset, so deleted objects do not
// pile up. The caller holds the lock on the owning thread.
void GLDevice::Collect() {
  // GL may give a deleted name to the next new object. The cached bindings would then show that
  // name as already bound although the new object is not, so they are forgotten before anything is
  // deleted.
  if (!core->graveyard.empty()) ForgetBindings();
  for (auto& [kind, name] : core->graveyard) {
    switch (kind) {
      case 't': glDeleteTextures(1, &name); break;
      case 'b': glDeleteBuffers(1, &name); break;
      case 'v': glDeleteVertexArrays(1, &name); break;
      case 's': glDeleteShader(name); break;
      case 'q': glDeleteQueries(1, &name); break;
      default: break;
    }
  }
  core->graveyard.clear();
  if (!core->deadShaders.empty()) {
    for (auto it = programs_.begin(); it != programs_.end();) {
      const auto& [vs, ps, decl, alphaTest] = it->first;
      bool dead = false;
      for (uint64_t s : core->deadShaders) dead = dead || s == vs || s == ps;
      if (dead) {
        // The current program must not point into an entry that is about to be erased.
        if (program_ == &it->second) program_ = nullptr;
        glDeleteProgram(it->second.name);
        // erase returns the next entry, so the iterator stays valid while entries vanish during
        // the walk.
        it = programs_.erase(it);
      } else {
        ++it;
      }
    }
    core->deadShaders.clear();
  }
}

// Builds the framebuffer from the recorded surfaces. Texture() also creates or uploads a surface
// that GL has not seen yet, so it has to run on the owning thread.
void GLDevice::BindTargets() {
  if (!targetsDirty_) return;
  targetsDirty_ = false;
  GLenum buffers[4];
  for (uint32_t i = 0; i < 4; ++i) {
    GLSurface* s = targets_[i].Get();
    const GLuint tex = s ? s->Texture() : 0;
    glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0 + i, tex, tex ? GLint(s->Level()) : 0);
    // An empty slot or a "NULL" surface gives GL_NONE, so the shader's output for it is thrown
    // away.
    buffers[i] = tex ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
  }
  glNamedFramebufferDrawBuffers(fbo_, 4, buffers);
  GLSurface* z = depth_.Get();
  const GLuint ztex = z ? z->Texture() : 0;
  // Both points are cleared first. If a depth-stencil surface were followed by a depth-only one,
  // the old stencil part would otherwise stay attached beside the new depth.
  glNamedFramebufferTexture(fbo_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
  glNamedFramebufferTexture(fbo_, GL_DEPTH_ATTACHMENT, 0, 0);
  if (ztex)
    glNamedFramebufferTexture(fbo_, z->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, ztex,
                              GLint(z->Level()));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
}

void GLDevice::ApplyStates() {
  // Separate from the render states, because viewports change often and need just two calls.
  if (viewportDirty_) {
    viewportDirty_ = false;
    glViewport(GLint(viewport_.X), GLint(viewport_.Y), GLsizei(viewport_.Width), GLsizei(viewport_.Height));
    glDepthRangef(viewport_.MinZ, viewport_.MaxZ);
    program_ = nullptr;  // the pixel offset follows the viewport
  }
  if (!stateDirty_) return;
  stateDirty_ = false;
  const uint32_t* s = renderStates_;
  if (s[D3DRS_ZENABLE] && depth_) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  // Kept even with the depth test off; GL then writes no depth at all, whatever the mask says.
  glDepthMask(s[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  glDepthFunc(CompareFunc(s[D3DRS_ZFUNC]));
  // D3DCULL_CCW drops triangles counter-clockwise on screen; GL's window coordinates with the
  // upper-left origin keep the on-screen sense, so clockwise is GL's front face then.
  if (s[D3DRS_CULLMODE] == D3DCULL_NONE) glDisable(GL_CULL_FACE);
  else {
    glEnable(GL_CULL_FACE);
    glFrontFace(s[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW);
    glCullFace(GL_BACK);
  }
  glPolygonMode(GL_FRONT_AND_BACK, s[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                   : s[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                          : GL_FILL);
  if (s[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    if (s[D3DRS_SEPARATEALPHABLENDENABLE]) {
      glBlendFuncSeparate(BlendFactor(s[D3DRS_SRCBLEND]), BlendFactor(s[D3DRS_DESTBLEND]),
                          BlendFactor(s[D3DRS_SRCBLENDALPHA]), BlendFactor(s[D3DRS_DESTBLENDALPHA]));
      glBlendEquationSeparate(BlendOp(s[D3DRS_BLENDOP]), BlendOp(s[D3DRS_BLENDOPALPHA]));
    } else {
      glBlendFunc(BlendFactor(s[D3DRS_SRCBLEND]), BlendFactor(s[D3DRS_DESTBLEND]));
      glBlendEquation(BlendOp(s[D3DRS_BLENDOP]));
    }
    float c[4];
    ColorFloats(s[D3DRS_BLENDFACTOR], c);
    glBlendColor(c[0], c[1], c[2], c[3]);
  } else {
    glDisable(GL_BLEND);
  }
  const uint32_t m = s[D3DRS_COLORWRITEENABLE];
  // Bits 0 to 3 stand for red, green, blue and alpha: a value of 7 writes the colour and leaves
  // the target's alpha untouched.
  glColorMask(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
  if (s[D3DRS_STENCILENABLE]) {
    glEnable(GL_STENCIL_TEST);
    glStencilFuncSeparate(GL_FRONT, CompareFunc(s[D3DRS_STENCILFUNC]), GLint(s[D3DRS_STENCILREF]), s[D3DRS_STENCILMASK]);
    glStencilOpSeparate(GL_FRONT, StencilOp(s[D3DRS_STENCILFAIL]), StencilOp(s[D3DRS_STENCILZFAIL]),
                        StencilOp(s[D3DRS_STENCILPASS]));
    // With two-sided stencil off, back faces use the same settings as front faces. Reference value
    // and masks are common to both sides in either mode.
    const bool two = s[D3DRS_TWOSIDEDSTENCILMODE] != 0;
    glStencilFuncSeparate(GL_BACK, CompareFunc(s[two ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]),
                          GLint(s[D3DRS_STENCILREF]), s[D3DRS_STENCILMASK]);
    glStencilOpSeparate(GL_BACK, StencilOp(s[two ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                        StencilOp(s[two ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                        StencilOp(s[two ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
    glStencilMask(s[D3DRS_STENCILWRITEMASK]);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  if (s[D3DRS_SCISSORTESTENABLE]) {
    glEnable(GL_SCISSOR_TEST);
    // GL rejects negative sizes, so a reversed rectangle becomes an empty one, and nothing passes
    // the test.
    glScissor(scissor_.left, scissor_.top, std::max(0, scissor_.right - scissor_.left),
              std::max(0, scissor_.bottom - scissor_.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  const float bias = Bits(s[D3DRS_DEPTHBIAS]), slope = Bits(s[D3DRS_SLOPESCALEDEPTHBIAS]);
  // A bias of one step of a 24-bit buffer, 1 / 16777216, becomes 1.0 in GL's units. Both states
  // hold the bits of a float.
  if (bias != 0.0f || slope != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The device's bias is in depth units; GL's in steps of a 24-bit buffer.
    glPolygonOffset(slope, bias * 16777216.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (s[D3DRS_SRGBWRITEENABLE]) glEnable(GL_FRAMEBUFFER_SRGB);
  else glDisable(GL_FRAMEBUFFER_SRGB);
  // Alpha to coverage has no render state of its own in Direct3D 9. It is requested by writing one
  // of these four-character codes to a state that otherwise means something else.
  const bool coverage = s[D3DRS_ADAPTIVETESS_Y] == FOURCC_ATOC || s[D3DRS_POINTSIZE] == FOURCC_A2M1;
  if (coverage) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  else glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  program_ = nullptr;  // the alpha test lives in the program's uniforms
}

void GLDevice::ApplySamplers() {
  for (uint32_t i = 0; i < kSamplers; ++i) {
    GLTexture* t = textures_[i].Get();
    // Called for each bound texture at every draw, so levels written since the last draw are
    // uploaded even though the binding itself has not changed.
    const GLuint name = t ? t->Ensure() : 0;
    if (name != boundTextures_[i]) {
      glBindTextureUnit(i, name);
      boundTextures_[i] = name;
    }
    // The sampler belongs to the unit and not to the texture, so it is looked at only when one of
    // its own states changed.
    if (!(samplerDirty_ & (1u << i))) continue;
    const GLuint g = SamplerObject(samplerStates_[i]);
    if (g != boundSamplers_[i]) {
      glBindSampler(i, g);
      boundSamplers_[i] = g;
    }
  }
  samplerDirty_ = 0;
}

GLuint GLDevice::SamplerObject(const uint32_t (&s)[kSamplerStateCount]) {
  // One GL sampler object per distinct state: a state seen before costs a look-up and a bind,
  // not its ten parameters again.
  SamplerKey key;
  // The key covers the states from D3DSAMP_ADDRESSU to D3DSAMP_SRGBTEXTURE. A state read below has
  // to lie in that range, or two different settings would share one sampler object.
  std::copy(s + D3DSAMP_ADDRESSU, s + D3DSAMP_SRGBTEXTURE + 1, key.begin());
  auto it = samplerObjects_.find(key);
  if (it != samplerObjects_.end()) return it->second;
  GLuint g = 0;
  glCreateSamplers(1, &g);
  glSamplerParameteri(g, GL_TEXTURE_WRAP_S, GLint(Wrap(s[D3DSAMP_ADDRESSU])));
  glSamplerParameteri(g, GL_TEXTURE_WRAP_T, GLint(Wrap(s[D3DSAMP_ADDRESSV])));
  glSamplerParameteri(g, GL_TEXTURE_WRAP_R, GLint(Wrap(s[D3DSAMP_ADDRESSW])));
  float border[4];
  ColorFloats(s[D3DSAMP_BORDERCOLOR], border);
  glSamplerParameterfv(g, GL_TEXTURE_BORDER_COLOR, border);
  const bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
  const bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  glSamplerParameteri(g, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  // GL folds Direct3D's separate minification and mip filters into one value. Without a mip filter
  // the plain form stays and only the base level is read; linear minification with a point mip
  // filter gives GL_LINEAR_MIPMAP_NEAREST.
  GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(g, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
  const bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
  // Clamped to the range from 1 to 16 that the capabilities report; 1 turns anisotropic filtering
  // off.
  glSamplerParameterf(g, GL_TEXTURE_MAX_ANISOTROPY, aniso ? float(std::clamp(s[D3DSAMP_MAXANISOTROPY], 1u, 16u)) : 1.0f);
  glSamplerParameterf(g, GL_TEXTURE_LOD_BIAS, Bits(s[D3DSAMP_MIPMAPLODBIAS]));
  // Direct3D names the most detailed level that may be used, GL the smallest level of detail; both
  // count from 0. A value of 2 keeps levels 0 and 1 from being chosen by mip filtering.
  glSamplerParameterf(g, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
  glSamplerParameteri(g, GL_TEXTURE_SRGB_DECODE_EXT, s[D3DSAMP_SRGBTEXTURE] ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
  samplerObjects_.emplace(key, g);
  return g;
}

Program* GLDevice::UseProgram() {
  // A test that passes everything is treated as no test, so the variant without discard is used
  // and the early depth test stays possible.
  const bool alphaTest = renderStates_[D3DRS_ALPHATESTENABLE] && renderStates_[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
  const auto key = std::make_tuple(vs_->serial, ps_->serial, declaration_->serial, alphaTest);
  auto it = programs_.find(key);
  if (it == programs_.end()) {
    Program p;
    const GLuint v = vs_->Ensure(GL_VERTEX_SHADER), f = ps_->Ensure(GL_FRAGMENT_SHADER, alphaTest);
    // Null makes Prepare refuse the draw. The shader has logged its reason by then and remembers
    // the failure.
    if (!v || !f) return nullptr;
    p.name = glCreateProgram();
    glAttachShader(p.name, v);
    glAttachShader(p.name, f);
    glLinkProgram(p.name);
    GLint ok = 0;
    glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048];
      glGetProgramInfoLog(p.name, sizeof log, nullptr, log);
      OsLog("GL program link failed: %s", log);
      glDeleteProgram(p.name);
      return nullptr;
    }
    p.pixelOffset = glGetUniformLocation(p.name, "sim_PixelOffset");
    p.alphaFunc = glGetUniformLocation(p.name, "sim_AlphaFunc");
    p.alphaRef = glGetUniformLocation(p.name, "sim_AlphaRef");
    it = programs_.emplace(key, p).first;
    program_ = nullptr;
  }
  Program* p = &it->second;
  if (p != program_) {
    glUseProgram(p->name);
    // Clip-space size of half a pixel: the device addresses pixel centres at integers.
    if (p->pixelOffset >= 0)
      glProgramUniform4f(p->name, p->pixelOffset, 1.0f / float(viewport_.Width), -1.0f / float(viewport_.Height), 0, 0);
    if (p->alphaFunc >= 0) {
      glProgramUniform1i(p->name, p->alphaFunc,
                         renderStates_[D3DRS_ALPHATESTENABLE] ? GLint(renderStates_[D3DRS_ALPHAFUNC]) : GLint(D3DCMP_ALWAYS));
      // The reference is an 8-bit value: 128 becomes 0.502, on the same scale as the shader's
      // alpha.
      glProgramUniform1f(p->name, p->alphaRef, float(renderStates_[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    }
    program_ = p;
  }
  return p;
}

// Brings GL in line with the recorded state before a draw; false means that the draw must not be
// issued. With `upVertices` the vertices come from the caller's memory through stream 0, and the
// stream bindings are passed over.
bool GLDevice::Prepare(const void* upVertices, uint32_t upBytes, uint32_t upStride) {
  if (!core->OnOwner() || !declaration_ || !vs_ || !ps_) return false;
  Collect();
  BindTargets();
  // Has to come before UseProgram: changed viewports or states clear program_, which makes
  // UseProgram write the uniforms that depend on them.
  ApplyStates();
  if (!UseProgram()) return false;
  ApplySamplers();
  vsConst_.Upload();
  psConst_.Upload();
  // The buffers are created in Upload, so they can be bound only after it. Their names then stay
  // the same, and one binding lasts until the bindings are forgotten. Point 0 is the vertex
  // stage's block, point 1 the pixel stage's.
  if (!blocksBound_) {
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, vsConst_.buffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, psConst_.buffer);
    blocksBound_ = true;
  }
  const GLuint vao = declaration_->Ensure();
  if (vao != boundVao_) {
    glBindVertexArray(vao);
    boundVao_ = vao;
  }
  if (upVertices) {
    if (!upVertices_) glCreateBuffers(1, &upVertices_);
    glNamedBufferData(upVertices_, GLsizeiptr(upBytes), upVertices, GL_STREAM_DRAW);
    // Buffers are attached to the array object itself, so a later ordinary draw with the same
    // declaration replaces this one in the loop below.
    glVertexArrayVertexBuffer(vao, 0, upVertices_, 0, GLsizei(upStride));
    return true;
  }
  for (uint32_t i = 0; i < 16; ++i) {
    // Streams that the layout does not read may stay empty. For one that it does read, a missing
    // buffer refuses the draw.
    if (!(declaration_->streamMask & (1u << i))) continue;
    const Stream& st = streams_[i];
    if (!st.buffer) return false;
    glVertexArrayVertexBuffer(vao, i, st.buffer->Ensure(), GLintptr(st.offset), GLsizei(st.stride));
  }
  return true;
}

// Clears targets, depth and stencil inside the viewport, and inside the rectangles when there are
// some. Flags for depth or stencil are passed over when no surface has them.
Result GLDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  std::lock_guard lock(core->mutex);
  if (!core->OnOwner() || (count && !rects)) return D3DERR_INVALIDCALL;
  Collect();
  BindTargets();
  ApplyStates();
  // A clear is bounded by the viewport, writes every channel and leaves the states as set.
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  // glClear obeys the write masks, so depth and stencil masks left by the last draw would hold
  // back part of the clear.
  glStencilMask(0xFF);
  glEnable(GL_SCISSOR_TEST);
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & D3DCLEAR_ZBUFFER) && depth_) {
    glClearDepthf(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & D3DCLEAR_STENCIL) && depth_ && depth_->HasStencil()) {
    glClearStencil(GLint(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  // glClear ignores the viewport but respects the scissor, so the area is given to it as a scissor
  // rectangle.
  const Rect view{int32_t(viewport_.X), int32_t(viewport_.Y), int32_t(viewport_.X + viewport_.Width),
                  int32_t(viewport_.Y + viewport_.Height)};
  const uint32_t n = count ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    Rect r = view;
    if (count) {
      // The rectangle is cut to the viewport: with a viewport 640 wide, a rectangle from 600 to
      // 700 clears 600 to 640. One that lies outside comes out empty and is skipped below.
      r.left = std::max(r.left, rects[i].left);
      r.top = std::max(r.top, rects[i].top);
      r.right = std::min(r.right, rects[i].right);
      r.bottom = std::min(r.bottom, rects[i].bottom);
    }
    if (r.right <= r.left || r.bottom <= r.top) continue;
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(mask);
  }
  // Masks, scissor and sRGB switch now differ from the recorded states, so the next draw applies
  // them again.
  stateDirty_ = true;
  return D3D_OK;
}

// Copies, and scales where the rectangles differ, through two framebuffers kept for this purpose,
// so the device's own targets stay attached as they are. Colour and depth cannot be mixed.
Result GLDevice::StretchRect(Surface* source, const Rect* sr, Surface* dest, const Rect* dr, uint32_t filter) {
  std::lock_guard lock(core->mutex);
  auto* s = dynamic_cast<GLSurface*>(source);
  auto* d = dynamic_cast<GLSurface*>(dest);
  if (!core->OnOwner() || !s || !d || s->IsDepth() != d->IsDepth() || s->IsNull() || d->IsNull()) return D3DERR_INVALIDCALL;
  Collect();
  const Rect a = sr ? *sr : Rect{0, 0, int32_t(s->desc.Width), int32_t(s->desc.Height)};
  const Rect b = dr ? *dr : Rect{0, 0, int32_t(d->desc.Width), int32_t(d->desc.Height)};
  const GLenum attach = s->IsDepth() ? (s->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
  const GLenum dattach = d->IsDepth() ? (d->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
  glNamedFramebufferTexture(readFbo_, attach, s->Texture(), GLint(s->Level()));
  glNamedFramebufferTexture(drawFbo_, dattach, d->Texture(), GLint(d->Level()));
  glNamedFramebufferReadBuffer(readFbo_, s->IsDepth() ? GL_NONE : GL_COLOR_ATTACHMENT0);
  glNamedFramebufferDrawBuffer(drawFbo_, d->IsDepth() ? GL_NONE : GL_COLOR_ATTACHMENT0);
  // A blit is cut by the scissor of the draw side and converts when sRGB writing is on. Both are
  // switched off so that the stored values arrive whole.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  const GLbitfield mask = s->IsDepth() ? GL_DEPTH_BUFFER_BIT | (s->HasStencil() && d->HasStencil() ? GL_STENCIL_BUFFER_BIT : 0)
                                       : GL_COLOR_BUFFER_BIT;
  // GL permits only nearest filtering for depth and stencil, so a request for linear counts for
  // colour alone. Stencil goes along only when both sides have it.
  glBlitNamedFramebuffer(readFbo_, drawFbo_, a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, mask,
                         filter == D3DTEXF_LINEAR && !s->IsDepth() ? GL_LINEAR : GL_NEAREST);
  // Detached again, because the next copy may use another attachment point and would find the old
  // texture still there.
  glNamedFramebufferTexture(readFbo_, attach, 0, 0);
  glNamedFramebufferTexture(drawFbo_, dattach, 0, 0);
  stateDirty_ = true;
  return D3D_OK;
}

// Reads a colour target back into a system-memory surface of the same size and format. The call
// waits until the GPU has finished drawing to the target, and there is no scaling or conversion.
Result GLDevice::GetRenderTargetData(Surface* target, Surface* dest) {
  std::lock_guard lock(core->mutex);
  auto* t = dynamic_cast<GLSurface*>(target);
  auto* d = dynamic_cast<GLSurface*>(dest);
  if (!core->OnOwner() || !t || !d || t->IsDepth() || t->IsNull() || d->desc.Pool != D3DPOOL_SYSTEMMEM ||
      d->desc.Width != t->desc.Width || d->desc.Height != t->desc.Height || d->desc.Format != t->desc.Format)
    return D3DERR_INVALIDCALL;
  Collect();
  TextureStore* store = d->CpuStore();
  LevelStore& l = store->Level(d->Level());
  // The destination needs a CPU copy, as plain offscreen surfaces have; there would be nowhere to
  // write otherwise.
  if (l.bytes.empty()) return D3DERR_INVALIDCALL;
  glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, t->Texture(), GLint(t->Level()));
  glNamedFramebufferReadBuffer(readFbo_, GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  // Rows are packed as tightly as the store holds them. They come top row first, like the store,
  // because drawing uses the upper-left origin.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const GLFormat& f = t->Format();
  // The size bounds the write: GL raises an error instead of running past the end of the store.
  glReadnPixels(0, 0, GLsizei(l.width), GLsizei(l.height), f.format, f.type, GLsizei(l.bytes.size()), l.bytes.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, 0, 0);
  // Formats without alpha read back opaque, as the device's own back buffers do.
  if (f.swizzle[3] == GL_ONE && f.format == GL_BGRA && f.type == GL_UNSIGNED_BYTE)
    for (size_t i = 3; i < l.bytes.size(); i += 4) l.bytes[i] = 0xFF;
  l.dirty = false;
  return D3D_OK;
}

// Starts or ends a query. The lock is held by GLQuery::Issue. Each type that ends notes the
// current flush count, on which QueryData bases its first answer.
Result GLDevice::IssueQuery(GLQuery* q, uint32_t flags) {
  if (!core->OnOwner()) return D3DERR_INVALIDCALL;
  switch (q->type) {
    case D3DQUERYTYPE_OCCLUSION:
      if (!q->name) glCreateQueries(GL_SAMPLES_PASSED, 1, &q->name);
      if (flags & D3DISSUE_BEGIN) {
        // A second begin without an end restarts the query: the running count is closed and its
        // result dropped, since GL refuses to begin a query that is already active.
        if (q->active) glEndQuery(GL_SAMPLES_PASSED);
        BindTargets();
        glBeginQuery(GL_SAMPLES_PASSED, q->name);
        q->active = true;
        q->ended = false;
      }
      // An end without a begin changes nothing and still reports success.
      if ((flags & D3DISSUE_END) && q->active) {
        glEndQuery(GL_SAMPLES_PASSED);
        q->active = false;
        q->ended = true;
        q->flushAtEnd = core->flushes;
      }
      return D3D_OK;
    case D3DQUERYTYPE_TIMESTAMP:
      if (!(flags & D3DISSUE_END)) return D3DERR_INVALIDCALL;
      if (!q->name) glCreateQueries(GL_TIMESTAMP, 1, &q->name);
      glQueryCounter(q->name, GL_TIMESTAMP);
      q->ended = true;
      q->flushAtEnd = core->flushes;
      return D3D_OK;
    case D3DQUERYTYPE_EVENT:
      if (!(flags & D3DISSUE_END)) return D3DERR_INVALIDCALL;
      // Each issue replaces the former fence, so an event issued twice answers for the later point
      // in the command stream.
      if (q->fence) glDeleteSync(q->fence);
      q->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      q->ended = true;
      q->flushAtEnd = core->flushes;
      return D3D_OK;
    // The disjoint and frequency queries need nothing from GL; their answers are fixed in
    // QueryData and follow the same flush rule as the others.
    default:
      q->ended = true;
      q->flushAtEnd = core->flushes;
      return D3D_OK;
  }
}

// S_FALSE means "not yet" and the caller asks again; the call itself does not wait for the GPU. If
// a query ended at flush count 7, asking without the flag gives S_FALSE until a Present, or a call
// with the flag, moves the count to 8.
Result GLDevice::QueryData(GLQuery* q, void* data, uint32_t size, uint32_t flags) {
  if (!core->OnOwner()) return D3DERR_INVALIDCALL;
  if (core->simulatedLoss != D3D_OK) return D3DERR_DEVICELOST;
  if (!q->ended) return D3DERR_INVALIDCALL;
  if (flags & D3DGETDATA_FLUSH) {
    glFlush();
    ++core->flushes;
  }
  // Commands not yet flushed to the driver cannot have an answer, as on the device the
  // renderer was written for: ask with D3DGETDATA_FLUSH (or after Present).
  if (q->flushAtEnd == core->flushes) return S_FALSE;
  uint64_t value = 0;
  switch (q->type) {
    case D3DQUERYTYPE_OCCLUSION: case D3DQUERYTYPE_TIMESTAMP: {
      GLuint available = 0;
      // Availability is asked first, because fetching the result straight away would block until
      // the GPU gets there.
      glGetQueryObjectuiv(q->name, GL_QUERY_RESULT_AVAILABLE, &available);
      if (!available) return S_FALSE;
      GLuint64 v = 0;
      glGetQueryObjectui64v(q->name, GL_QUERY_RESULT, &v);
      value = v;
      break;
    }
    case D3DQUERYTYPE_EVENT:
      // A timeout of 0 turns the wait into a question about the fence's present state.
      if (glClientWaitSync(q->fence, 0, 0) == GL_TIMEOUT_EXPIRED) return S_FALSE;
      value = 1;
      break;
    // GL timestamps count nanoseconds, hence a thousand million ticks per second.
    case D3DQUERYTYPE_TIMESTAMPFREQ: value = 1000000000ull; break;
    default: value = 0; break;
  }
  // A null `data` asks for the state alone. With room for 4 bytes only, large values stop at
  // 0xFFFFFFFF instead of losing their upper half: 5,000,000,000 is returned as 4,294,967,295.
  if (data && size >= 8) std::memcpy(data, &value, 8);
  else if (data && size >= 4) {
    const uint32_t v32 = uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu));
    std::memcpy(data, &v32, 4);
  }
  return S_OK;
}

Result GLQuery::Issue(uint32_t flags) {
  std::lock_guard lock(core->mutex);
  return device->IssueQuery(this, flags);
}

Result GLQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  std::lock_guard lock(core->mutex);
  return device->QueryData(this, data, size, flags);
}

Result GLDevice::GetDeviceCaps(Caps* caps) {
  const Result r = factory_->GetDeviceCaps(0, creation_.DeviceType, caps);
  return r;
}

// The driver's libraries stay loaded for the rest of the process once a context exists: SDL
// unloads the GL libraries when its video stops (the client's window goes), and the driver's
// allocations for the process's life would then be reported by the leak checker against a
// module that is gone (no name its suppressions can match). A later device also starts
// without loading the driver again.
void PinDriverLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // dlpi_name can be empty, as for the main program, and then matches none of the patterns.
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa") || std::strstr(name, "libEGL_mesa") ||
                     std::strstr(name, "libgallium")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        // Zero tells dl_iterate_phdr to go on. RTLD_NOLOAD above touches only libraries that are
        // already loaded, and RTLD_NODELETE keeps them; the returned handle is not needed for
        // that.
        return 0;
      },
      nullptr);
}

// Makes a context without a window or surface and leaves it current on the calling thread. On
// failure the caller drops the Core, whose destructor releases what was made so far.
bool MakeEglContext(Core& core, std::string* renderer) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return false;
  // Surfaceless first (Mesa), then the first EGL device.
  core.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (core.display == EGL_NO_DISPLAY || !eglInitialize(core.display, &major, &minor)) {
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT dev[4];
    EGLint n = 0;
    // Needs at least one EGL device; the first of up to four is used.
    if (!queryDevices || !queryDevices(4, dev, &n) || n < 1) return false;
    core.display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, dev[0], nullptr);
    if (core.display == EGL_NO_DISPLAY || !eglInitialize(core.display, &major, &minor)) {
      core.display = EGL_NO_DISPLAY;
      return false;
    }
  }
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // No configuration is named, as there is no surface to match: drawing goes to framebuffer
  // objects throughout.
  core.eglContext = eglCreateContext(core.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (core.eglContext == EGL_NO_CONTEXT) return false;
  if (!eglMakeCurrent(core.display, EGL_NO_SURFACE, EGL_NO_SURFACE, core.eglContext)) return false;
  *renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // The driver's entry for any name is a stub: the extension list says whether the call is there.
  GLint extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions; ++i) {
    const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (name && std::strcmp(name, "GL_GREMEDY_frame_terminator") == 0)
      core.frameTerminator = reinterpret_cast<void(APIENTRY*)()>(eglGetProcAddress("glFrameTerminatorGREMEDY"));
  }
  return true;
}

// Prefers the program's own window and opens one otherwise. Success leaves the context current on
// the calling thread, with its renderer name in `renderer`.
bool MakeSdlContext(Core& core, const GLDeviceOptions& o, uint32_t window, uint32_t width, uint32_t height,
                    std::string* renderer) {
  // The program's own window, made for OpenGL: the pictures go there.
  SDL_Window* given = o.windowSurface && window ? static_cast<SDL_Window*>(o.windowSurface(window)) : nullptr;
  if (given && (SDL_GetWindowFlags(given) & SDL_WINDOW_OPENGL)) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    core.window = given;
    // Tells ~Core to leave the window, and SDL's video subsystem with it, to the program.
    core.ownsWindow = false;
    core.sdlContext = SDL_GL_CreateContext(given);
    if (core.sdlContext && SDL_GL_MakeCurrent(given, core.sdlContext) == 0) {
      SDL_GL_SetSwapInterval(0);
      *renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      return true;
    }
    OsLog("GL context in the program's window: %s; the device opens a window of its own", SDL_GetError());
    // The Core is put back to its empty state, so the path below starts clean and ownership of the
    // new window is recorded correctly.
    if (core.sdlContext) SDL_GL_DeleteContext(core.sdlContext);
    core.sdlContext = nullptr;
    core.window = nullptr;
    core.ownsWindow = true;
  }
  // A window for GL needs a real display driver: a process that fell back to SDL's dummy
  // driver earlier (no display then) asks for X11 again when a display is named now.
  std::string oldHint;
  // The hint is changed only while SDL's video is not running, since SDL reads it at start-up. It
  // is set back straight after, so later users of SDL find the value they chose.
  const bool swapHint = !SDL_WasInit(SDL_INIT_VIDEO) && std::getenv("DISPLAY") && SDL_GetHint(SDL_HINT_VIDEODRIVER) &&
                        (std::strcmp(SDL_GetHint(SDL_HINT_VIDEODRIVER), "dummy") == 0 ||
                         std::strcmp(SDL_GetHint(SDL_HINT_VIDEODRIVER), "offscreen") == 0);
  if (swapHint) {
    oldHint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  // EGL on X11 as for the headless device: the same driver path (Mesa's), and no indirect
  // GLX on servers without direct rendering (Xvfb).
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (swapHint) SDL_SetHint(SDL_HINT_VIDEODRIVER, oldHint.c_str());
  if (started != 0) {
    OsLog("GL window: %s", SDL_GetError());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  core.window = SDL_CreateWindow(o.windowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(width),
                                 int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!core.window) {
    OsLog("GL window: %s", SDL_GetError());
    // Called here because ~Core ends the video subsystem only when there is a window to destroy.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  core.sdlContext = SDL_GL_CreateContext(core.window);
  if (!core.sdlContext || SDL_GL_MakeCurrent(core.window, core.sdlContext) != 0) {
    OsLog("GL window context: %s", SDL_GetError());
    // The window exists by now, so ~Core destroys it together with the context and ends the video
    // subsystem; nothing may be released here a second time.
    return false;
  }
  SDL_GL_SetSwapInterval(0);
  *renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return true;
}

Result GLFactory::CreateDevice(uint32_t adapter, DevTypeId type, uint32_t window, uint32_t flags, PresentParameters* pp,
                               Device** out) {
  if (adapter != 0 || !pp || !out) return D3DERR_INVALIDCALL;
  // Reference and null-reference devices are the recording device's part.
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  auto core = std::make_shared<Core>();
  std::string name;
  const uint32_t w = pp->BackBufferWidth ? pp->BackBufferWidth : 640, h = pp->BackBufferHeight ? pp->BackBufferHeight : 480;
  const bool ok = options.window ? MakeSdlContext(*core, options, window, w, h, &name) : MakeEglContext(*core, &name);
  if (!ok) return D3DERR_NOTAVAILABLE;
  // Comes after the context, because only then are the driver's libraries loaded and can be found.
  PinDriverLibraries();
  // The creating thread becomes the owner before Init runs, as its GL calls and later ones are
  // tied to this thread until ReleaseContext.
  core->owner = std::this_thread::get_id();
  core->ownerSet = true;
  {
    std::lock_guard lock(mutex);
    renderer = name;
    cores.push_back(core);
  }
  CreationParameters c{adapter, type, window, flags};
  auto* d = new GLDevice(this, core, c);
  if (!d->Init(*pp)) {
    // Dropping the only reference destroys the device, which also returns the reference it took on
    // the factory.
    d->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *out = d;
  return D3D_OK;
}

}  // namespace

GLDirect3D* CreateGLDirect3D(const GLDeviceOptions& options) {
  auto* f = new GLFactory(options);
  return f;
}

// Returns -1 for a foreign device or one without a window. SDL answers for the context current on
// the calling thread, so it should be asked on the owner.
int WindowSwapInterval(Device* device) {
  auto* d = dynamic_cast<GLDevice*>(device);
  if (!d) return -1;
  std::lock_guard lock(d->core->mutex);
  if (!d->core->window) return -1;
  return SDL_GL_GetSwapInterval();
}

// Reads the picture from the X server, so it shows what reached the window, gamma and cursor
// included. It works on X11 windows only, and the output is written only when the image was
// obtained.
bool CaptureWindow(Device* device, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  auto* d = dynamic_cast<GLDevice*>(device);
  if (!d || !pixels || !width || !height) return false;
  std::lock_guard lock(d->core->mutex);
  if (!d->core->window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(d->core->window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  // Sends outstanding requests and waits until the server has handled them, so the image is not
  // taken before the last picture arrives.
  XSync(display, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, uint32_t(attributes.width), uint32_t(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  *width = uint32_t(attributes.width);
  *height = uint32_t(attributes.height);
  // Rows run from the top without padding. The server's pixel has no alpha, so it is set to
  // opaque: 0x00336699 becomes 0xFF336699.
  pixels->resize(size_t(*width) * *height);
  for (uint32_t y = 0; y < *height; ++y)
    for (uint32_t x = 0; x < *width; ++x)
      (*pixels)[size_t(y) * *width + x] = 0xFF000000u | uint32_t(XGetPixel(image, int(x), int(y)) & 0xFFFFFFu);
  XDestroyImage(image);
  return true;
}

void TallyDraws(Device* device, bool on) {
  auto* d = dynamic_cast<GLDevice*>(device);
  if (!d) return;
  std::lock_guard lock(d->core->mutex);
  // Passes gathered before tallying is turned off are kept until TakeDrawPasses fetches them.
  d->tallyOn_ = on;
}

std::vector<GLDrawPass> TakeDrawPasses(Device* device) {
  auto* d = dynamic_cast<GLDevice*>(device);
  if (!d) return {};
  std::lock_guard lock(d->core->mutex);
  // Reading the sample queries needs the context. Off the owning thread the list is empty, and the
  // tally stays in the device for a later call.
  if (!d->core->OnOwner()) return {};
  return d->TakeTally();
}

// Together with AcquireContext this moves a device between threads: the old owner releases, then
// the new one acquires. False means that the device is foreign or the caller does not own the
// context.
bool ReleaseContext(Device* device) {
  auto* d = dynamic_cast<GLDevice*>(device);
  return d && d->Release0();
}

bool AcquireContext(Device* device) {
  auto* d = dynamic_cast<GLDevice*>(device);
  return d && d->Acquire0();
}

// Frees the data SDL keeps for the calling thread. SDL does this by itself only for threads it
// started, so a thread made otherwise calls it before it ends.
void ReleaseThreadState() { SDL_TLSCleanup(); }

}  // namespace platform::gpu
