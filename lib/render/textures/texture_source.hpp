#pragma once

// Texture sources: the objects that know a texture's format, size and mipmap levels and write
// one level's data into a buffer the renderer provides, in the format it asks for. The name
// chooses the source: "#..." names are procedural, ".taa" and ".tac" texture files, ".ogg" and
// ".ogv" videos, ".jpg" and ".jpeg" JPEG images (FindTextureSourceFactory).
//
// A source is made by its factory, owned by the texture that asked for it and destroyed through
// its virtual destructor. It is used by the main thread and the texture loading jobs, never by
// two threads at once; the factories hold no data and are read-only.

#include <cstdint>

#include "core/math/color.hpp"
#include "model/materials/material_enums.hpp"
#include "render/textures/pixel_format.hpp"

class RequestableObject;
class SerializeBinStream;
class VideoDecoder;

class ITextureSource {
public:
  virtual ~ITextureSource() = default;
  // Only video sources report true, once they delivered a frame.
  virtual bool IsDataDelivered() const { return false; }
  virtual VideoDecoder* GetVideoDecoder() const { return nullptr; }
  // Learns the levels and fills levels[0 .. count - 1] (width, height, source format, offset).
  virtual bool Init(MipmapInfo* levels, int maxLevels) = 0;
  virtual int GetMipmapCount() const = 0;
  virtual PixelFormat GetFormat() const = 0;
  virtual TextureType GetTextureType() const = 0;
  // The best filtering the texture may get.
  virtual TexFilter GetMaxFilter() const = 0;
  // The texture uses alpha blending.
  virtual bool IsAlpha() const = 0;
  // The texture is alpha and mostly transparent.
  virtual bool IsAlphaNonOpaque() const = 0;
  // The texture has fully transparent texels (colour key or alpha test).
  virtual bool IsTransparent() const = 0;
  virtual bool AreHeadersValid() const = 0;
  // Writes one level into dst in level.destinationFormat, rows level.pitch bytes apart.
  virtual bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) = 0;
  // Asks for the level's data to be made ready; true when it already is.
  virtual bool RequestMipmapData(const MipmapInfo* levels, int levelIndex, int levelCount, int priority) = 0;
  virtual PackedColor GetAverageColor() const = 0;
  virtual PackedColor GetMaxColor() const = 0;
  // The area the texture records as covered by its finest level once that level is loaded
  // (given its full-resolution area).
  virtual float LimitFinestLevelArea(float area) const = 0;
  virtual void ForceAlpha() = 0;
  // The time stamp of the underlying file, 0 when none.
  virtual int GetTimestamp() const = 0;
  // Called by the texture code; no source does anything in it.
  virtual void Touch() = 0;
  // Bit 0 clamp U, bit 1 clamp V.
  virtual int GetClamp() const = 0;
  virtual void SetClamp(int flags) = 0;
  virtual void SerializeHeaders(SerializeBinStream& stream) {}
};

class ITextureSourceFactory {
public:
  virtual ~ITextureSourceFactory() = default;
  // The source can be created.
  virtual bool Check(const char* name) = 0;
  // Starts reading what Init will need: true when it is available already, else the handler's
  // RequestDone(context, ...) is called later.
  virtual bool PreloadHeaders(const char* name, RequestableObject* handler, void* context) = 0;
  // A new source whose Init has succeeded, or null.
  virtual ITextureSource* Create(const char* name, MipmapInfo* levels, int maxLevels) = 0;
  virtual TextureType GetTextureType(const char* name) = 0;
  virtual TexFilter GetMaxFilter(const char* name) = 0;
};

// The factories of the procedural, video and JPEG sources, installed by their units (null
// while a unit is absent; all three are installed from start-up); the texture-file
// factory is always present.
struct TextureSourceFactories {
  ITextureSourceFactory* procedural = nullptr;
  ITextureSourceFactory* video = nullptr;
  ITextureSourceFactory* jpeg = nullptr;
};
TextureSourceFactories& InstalledTextureSourceFactories();

// The factory of a name: null for a null name, the procedural one for "#..." names, else by
// the extension of the file-name part compared exactly (".tac"/".taa", ".ogg"/".ogv",
// ".jpg"/".jpeg"). Any other extension is reported ("Unrecognized texture type '%s': '%s'")
// and gives null.
ITextureSourceFactory* FindTextureSourceFactory(const char* name);

// The TextureType of a file name by the suffix between the last '_' of its file-name part and
// its extension ("_co.", "_nohq.", ...; case-sensitive); 0 for names that match none.
TextureType ClassifyTextureName(const char* name);
// The TextureType of a suffix written as "_" + suffix + "." ("_nohq." gives 3); 0 for any
// text not in the table ("_ca." and "_lco." give 0 and 1: the file-name rules for them need
// the whole name).
TextureType TextureTypeOfSuffix(const char* suffix, int length);
