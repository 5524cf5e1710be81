#pragma once

// TextureD3D9: a texture of the renderer with its data source and its load step. Least form:
// the source made by a factory chosen by the name (procedural names, which start with "#", by
// the procedural factory), the wanted size and level counts, the loaded and requested flags and
// the load request, which loads at once when the bank allows it and otherwise queues the
// texture for the loader thread. The device side of a load (the surfaces the data goes into)
// is the renderer's own and is not part of this form: a load only records its size and level.
//
// TextureBankD3D9: what the load request asks of the renderer's texture bank.
//
// The request runs on the main thread; the loader thread takes the queued records.

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/containers/ref_count.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/slist.hpp"
#include "platform/os/sync.hpp"
#include "render_base/texture.hpp"

// The data of a texture: its mipmap levels, read between a begin and an end call.
class ITextureSourceD3D9 : public RefCount {
public:
  virtual int MipmapCount() const = 0;
  // Starts reading; a non-zero handle when an end call must follow.
  virtual int BeginLoad() { return 0; }
  virtual void EndLoad(int handle) {}
};

// Makes the source of a texture name (null when it has none).
class TextureSourceFactoryD3D9 {
public:
  virtual ~TextureSourceFactoryD3D9() = default;
  virtual Ref<ITextureSourceD3D9> Create(const char* name) = 0;
};

class TextureD3D9;

// One queued load: holds the texture until the loader thread has taken it.
struct alignas(16) TextureLoadRequestD3D9 {
  platform::SListEntry link{nullptr};
  Ref<TextureD3D9> texture;
};

class TextureBankD3D9 {
public:
  TextureBankD3D9() : loaderEvent_(false, false) {}
  virtual ~TextureBankD3D9();
  TextureBankD3D9(const TextureBankD3D9&) = delete;
  TextureBankD3D9& operator=(const TextureBankD3D9&) = delete;

  // Whether a texture may load on the calling thread now (else the loader thread loads it).
  virtual bool CanLoadAtOnce() const { return true; }
  // The size and mip level the bank's memory limit allows for the texture.
  virtual void LimitSize(const TextureD3D9& texture, int& size, int& level) const;
  // The engine's largest texture size.
  int MaxTextureSize() const { return maxTextureSize_; }
  void SetMaxTextureSize(int size) { maxTextureSize_ = size; }

  // The factories: one for procedural names ("#..."), one for the others (either may be null).
  void SetSourceFactories(TextureSourceFactoryD3D9* file, TextureSourceFactoryD3D9* procedural) {
    fileFactory_ = file;
    proceduralFactory_ = procedural;
  }
  TextureSourceFactoryD3D9* FactoryFor(const char* name) const {
    return name && name[0] == '#' ? proceduralFactory_ : fileFactory_;
  }

  // The loader thread's side: the requests pushed, and the event signalled after each push.
  void PushRequest(TextureD3D9* texture);
  // Takes the most recently pushed request (null when none); the caller deletes it.
  TextureLoadRequestD3D9* PopRequest();
  uint32_t RequestCount() const { return requests_.Depth(); }
  platform::Event& LoaderEvent() { return loaderEvent_; }

private:
  int maxTextureSize_ = 4096;
  TextureSourceFactoryD3D9* fileFactory_ = nullptr;
  TextureSourceFactoryD3D9* proceduralFactory_ = nullptr;
  platform::SList requests_;
  platform::Event loaderEvent_;
};

class TextureD3D9 : public Texture {
public:
  // The wanted size above which no size has been chosen yet.
  static constexpr int kNoSizeChosen = 65535;

  TextureD3D9(const char* name, TextureBankD3D9* bank) : Texture(name), bank_(bank) {}

  // The load request: at once when the bank allows it (the source made again, the size chosen
  // and limited, the data read between the source's begin and end calls), else queued once
  // for the loader thread. 0 when queued or nothing was to do; 1 when loaded.
  int RequestLoad();

  ITextureSourceD3D9* GetSource() const { return source_.GetRef(); }
  int GetWantedSize() const { return wantedSize_; }
  void SetWantedSize(int size) { wantedSize_ = size; }
  // The mip level the load starts at (0 the finest).
  int GetLoadedLevel() const { return loadedLevel_; }
  int LevelCount() const { return levelCount_; }
  void SetLevelCount(int count) { levelCount_ = count; }
  bool IsLoaded() const { return loaded_.load(std::memory_order_acquire); }
  bool IsRequested() const { return requested_.load(std::memory_order_acquire); }
  // How many loads ran (the renderer's load step is counted here).
  int LoadCount() const { return loads_; }

  // What drawing binds: the device texture (null until one is made), the addressing of the
  // texture's own stage (clamped or wrapped per axis) and its type (0 colour, 7 macro, ...).
  platform::gpu::Texture* GetDeviceTexture() const { return deviceTexture_.Get(); }
  void SetDeviceTexture(platform::gpu::ComRef<platform::gpu::Texture> texture) { deviceTexture_ = std::move(texture); }
  bool ClampU() const { return clampU_; }
  bool ClampV() const { return clampV_; }
  void SetClamp(bool u, bool v) {
    clampU_ = u;
    clampV_ = v;
  }
  int GetTextureType() const { return textureType_; }
  void SetTextureType(int type) { textureType_ = type; }

private:
  TextureBankD3D9* bank_;
  Ref<ITextureSourceD3D9> source_;
  int wantedSize_ = kNoSizeChosen + 1;
  int loadedLevel_ = 0;
  int levelCount_ = 1;
  int loads_ = 0;
  std::atomic<bool> loaded_{false};
  std::atomic<bool> requested_{false};
  platform::gpu::ComRef<platform::gpu::Texture> deviceTexture_;
  bool clampU_ = false;
  bool clampV_ = false;
  int textureType_ = 0;
};
