#pragma once

// Streamed levels of binary model files.
//
// ShapeRefLoadable holds a level that the model file keeps out of memory: the level's summary
// (face and vertex counts, area, flags; read with the model) answers the scene's questions
// while the level is absent; the level block is read from its byte range [start, end) when the
// level is first used, and only once the file server holds those bytes (Request). Unloading
// tells the model's load handlers first. A level of a mirrored model arrives mirrored, and is
// moved by the difference between the model's bounding centre and the one the file stored.
//
// ShapeLoadSourceQFStreamB reads a loaded level's geometry (its vertex data and its face list)
// from their two byte ranges, again only once their bytes are held; it mirrors and moves the
// vertices as the level was.
//
// Main thread only (counts are atomic).

#include <cstdint>
#include <memory>

#include "core/io/qi_stream.hpp"
#include "model/lod_shape.hpp"

class SerializeBinStream;

// The proxy list that starts a level block (file version from the stream); false (the stream's
// error set) on bad data.
bool ReadProxyList(SerializeBinStream& f, AutoArray<Ref<ProxyObject>>& out);

class ShapeRefLoadable : public ShapeRefManaged {
public:
  struct Summary {
    int faces = 0;
    int vertices = 0;
    float area = 0.0f;
    uint32_t secondColor = 0;
    uint32_t special = 0;
    uint32_t orHint = 0;
    bool hasBoneMap = false;
  };
  // Reads the summary where the stream stands. `file` is this level's own stream over the
  // model file (owned).
  ShapeRefLoadable(QIStream* file, int64_t start, int64_t end, LODShape* model, int level, SerializeBinStream& f);
  ~ShapeRefLoadable() override;

  const Summary& GetSummary() const { return summary_; }
  int64_t Start() const { return start_; }
  int64_t End() const { return end_; }

  bool IsAreaKnown() const override { return areaKnown_; }
  int GetVertexCount() const override { return summary_.vertices; }
  float GetFaceArea() const override { return summary_.area; }
  int GetFaceCount() const override { return summary_.faces; }
  uint32_t GetSpecialFlags() const override { return summary_.special; }
  uint32_t GetOrHint() const override { return summary_.orHint; }
  uint32_t GetSecondColour() const override { return summary_.secondColor; }
  bool HasBoneMap() const override { return summary_.hasBoneMap; }
  bool IsLoaded() const override { return shape_.NotNull(); }
  // False while the level's bytes are not held (the file server is asked for them at priority
  // 10) or a load handler refuses the level's proxies; with loadNow the level is then loaded
  // and left in the bank's level cache.
  bool Request(bool loadNow) override;
  void AfterLoad(Shape* shape) override;
  void Load() override;
  void Unload() override;
  size_t MemoryUsed() const override;

private:
  // A stream over the model file at `pos`, set for this file's version and compression.
  std::unique_ptr<QIStream> file_;
  int64_t start_;
  int64_t end_;
  int version_;
  bool lzo_;
  bool areaKnown_;
  bool failed_ = false;
  LODShape* model_;
  int level_;
  Summary summary_;
};

class ShapeLoadSourceQFStreamB : public IShapeLoadSource {
public:
  ShapeLoadSourceQFStreamB(QIStream* file, const Shape::BinRanges& ranges, LODShape* model, int version, bool lzo);
  void LoadGeometry(Shape* level) override;
  bool RequestGeometry(Shape* level) override;
  RStringCT GetDebugName() const override;

private:
  std::unique_ptr<QIStream> file_;
  Shape::BinRanges ranges_;
  LODShape* model_;
  int version_;
  bool lzo_;
};
