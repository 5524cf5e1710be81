#pragma once

// Shape: one level of detail of a model. The light part (counts, bounds, hints, sections,
// selections, proxies, properties) is always present; the heavy part (the vertex data and the
// face list) may be absent and is read again through the level's load source.
//
// - VertexTableData: the per-vertex arrays, one element per vertex each (normals and clip
//   flags condensed while all are equal; normals and tangents packed in 32 bits, texture
//   coordinates in two 16-bit values scaled to their set's range).
// - FaceData: the face list, faces one after the other as a 16-bit vertex count n and n
//   16-bit vertex indices (a face takes 2 + 2n bytes); faces are addressed by byte offset.
// - ShapeSection: a run of faces drawn with one texture and material.
//
// Clip flags: bits 0x0FFFFF00 are the level's hints (0x0FF00000 the user value).
//
// Main thread only (counts are atomic: drawing preparation holds references too).

#include <cstdint>
#include <memory>

#include "core/containers/auto_array.hpp"
#include "core/containers/buffer.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/strings/rstring_pool.hpp"
#include "model/named_selection.hpp"
#include "model/packed_vertex.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/texture.hpp"

class AnimationContext;
class LODShape;
class ModelConfig;
class ParamEntry;
class QIStream;
class SerializeBinStream;
class Shape;
class ShapeRef;
class Skeleton;
class TerrainHeights;
class VertexMergeIndex;
struct LevelDrawArgs;
struct MaterialLighting;
struct ObjectInstanceInfo;

constexpr uint32_t kClipHintMask = 0x0FFFFF00u;
// A NaN pattern: the level's face area is not known yet.
constexpr uint32_t kFaceAreaUnknownBits = 0x7F887F88u;

class VertexTableData : public RefCount {
public:
  AutoArray<Vector3> positions;
  CondensedArray<PackedNormal> normals;
  CondensedArray<uint32_t> clipFlags;
  AutoArray<PackedNormal> tangents;  // two per vertex when present
  AutoArray<uint8_t> vertexBytes;    // derived per-vertex byte (see Shape::SetVertexByte)
  AutoArray<int32_t> vertexInts;     // derived per-vertex int
  UVSet uv[2];
  AutoArray<VertexBoneWeights> boneWeights;
  struct Neighbours {
    int16_t a = 0;
    VertexBoneWeights weightsA;
    int16_t b = 0;
    VertexBoneWeights weightsB;
  };
  AutoArray<Neighbours> neighbours;
  // Three floats per vertex for the terrain vertex shaders (empty for other levels).
  AutoArray<Vector3> customVectors;

  // The record, and capacity times element size of the arrays (UV set 0 counted at 8 bytes an
  // element).
  double GetMemoryUsed() const override;
  // Turns the vertices 180 degrees about the vertical axis: x and z of every position, normal
  // and tangent vector negated.
  void Mirror();
};

class FaceData : public RefCount {
public:
  int FaceCount() const { return count_; }
  // Bytes in use (offsets run from 0 to this).
  int Bytes() const { return words_.Size() * 2; }
  int Capacity() const { return words_.MaxSize() * 2; }
  // Room for at least this many bytes of faces.
  void Reserve(int bytes) {
    if (bytes > Capacity()) words_.Reserve((bytes + 1) / 2);
  }
  // Appends a face; its byte offset.
  int Add(const int* vertices, int n);
  int Add(std::initializer_list<int> vertices);
  // The face at a byte offset: its vertex count and its indices.
  int VertexCount(int offset) const { return words_[offset / 2]; }
  int Vertex(int offset, int i) const { return static_cast<uint16_t>(words_[offset / 2 + 1 + i]); }
  void SetVertex(int offset, int i, int vertex) { words_[offset / 2 + 1 + i] = static_cast<uint16_t>(vertex); }
  int Next(int offset) const { return offset + 2 + 2 * VertexCount(offset); }
  void Clear() {
    words_.Clear();
    count_ = 0;
  }
  void Compact() { words_.Realloc(words_.Size()); }
  // The list sized to `bytes` (even) holding `count` faces: its words, for a reader to fill.
  uint16_t* SetWords(int bytes, int count) {
    words_.Resize(bytes / 2);
    count_ = count;
    return words_.Data();
  }

private:
  AutoArray<uint16_t> words_;
  int count_ = 0;
};

// The face routines of one face record of a level.
namespace Face {
// Newell's normal for the clockwise vertex order, not normalised; zero for no vertices.
Vector3 NormalNewell(const Shape& level, int offset);
// The normalised Newell normal with d = -(n . mean of the vertices).
Plane GetPlane(const Shape& level, int offset);
// Keeps the plane's normal; d from the face's mean position.
void SetPlaneOffset(Plane& plane, const Shape& level, int offset);
// Area in space (a fan from vertex 0); 0 below three vertices.
float Area(const Shape& level, int offset);
// Area on the x-z plane counting only the parts that face one way.
float GroundArea(const Shape& level, int offset);
// Area in the texture space of a UV set.
float TextureArea(const Shape& level, int offset, int uvSet);
// Per-axis minimum and maximum of the vertex positions (from the largest float down).
void Bounds(const Shape& level, int offset, Vector3& min, Vector3& max);
// Turns the winding: (a, b, c) -> (b, a, c), (a, b, c, d) -> (b, a, d, c), else reversed.
void Reverse(FaceData& faces, int offset);
}  // namespace Face

struct ShapeSection {
  Ref<Texture> texture;
  Ref<TexMaterial> material;
  uint32_t special = 0;
  float areaOverTex[2] = {-1000.0f, -1000.0f};
  int32_t beg = 0;  // byte offsets of the faces [beg, end)
  int32_t end = 0;
  int32_t minBone = 0;
  int32_t bonesCount = 0;
  // The skeleton bone the whole section follows (AssignSectionBones), -1 for none.
  int32_t bone = -1;

  // Texture none, flags 0, both area factors -1000 (the material stays).
  void ResetTextureProperties();
  void SetMaterial(TexMaterial* m) { material = m; }
  // Texture, material and special flags equal.
  bool SameProperties(const ShapeSection& o) const {
    return texture.GetRef() == o.texture.GetRef() && material.GetRef() == o.material.GetRef() && special == o.special;
  }
  // The material's surface, else the texture's, else the default.
  SurfaceInfo* GetSurfaceInfo() const;
  // Draws the section of the level through the engine. With a material, the material's colours
  // are merged into a copy of `lighting` (TexMaterial::GetLighting) and the flags are the
  // section's own with the see-through bit (0x1000) taken from the caller's; without one, `lighting` and the
  // section's flags as they are. Instances (a count above 0) add the flags 0x110.
  void Draw(int context, const Shape& level, const MaterialLighting& lighting, uint32_t flags,
            const ObjectInstanceInfo* instances, int instanceCount) const;
  // For an animated texture of at least two frames: the frame round(frames * phase - 0.5),
  // brought into range by one wrap, becomes the texture.
  void SetTextureAnimationPhase(float phase);
};

// The per-face property record of levels built from editable files.
struct FaceProperties {
  Ref<Texture> texture;
  Ref<TexMaterial> material;
  uint32_t special = 0;
  float areaOverTex[2] = {-1000.0f, -1000.0f};
};

class ProxyObject : public RefCount {
public:
  ProxyObject() = default;
  // A proxy of that name at the origin, with no id, selection, section or bone.
  explicit ProxyObject(const char* proxyName) : name(proxyName) {}

  RStringPooled name;
  Matrix4P transform;
  Matrix4P invTransform;
  int id = -1;
  int selection = -1;
  int section = -1;
  int bone = -1;

  // The inverse from the transform.
  void UpdateInverse() { invTransform.SetInvertScaled(transform); }
};

struct ShapeKeyframe {
  AutoArray<Vector3> points;
  float time = 0.0f;
};

// Where a level's geometry is read again from.
class IShapeLoadSource {
public:
  virtual ~IShapeLoadSource() = default;
  virtual void LoadGeometry(Shape* level) = 0;
  // True when the data can be read now.
  virtual bool RequestGeometry(Shape* level) = 0;
  virtual RStringCT GetDebugName() const = 0;
};

class VertexTable : public RefCount {
public:
  VertexTable() = default;
  ~VertexTable() override = default;

  int NVertices() const { return nVertices_; }
  const VertexTableData* GetData() const { return data_; }
  VertexTableData* GetData() { return data_; }
  bool IsGeometryLoaded() const { return data_.NotNull(); }
  // The vertex data made present (an empty table when absent).
  VertexTableData& Data();

  const Vector3& Pos(int i) const { return data_->positions[i]; }
  Vector3& SetPos(int i) { return data_->positions[i]; }
  PackedNormal PackedNorm(int i) const { return data_->normals[i]; }
  Vector3 Norm(int i) const { return data_->normals[i].Get(); }
  uint32_t Clip(int i) const { return data_->clipFlags[i]; }
  float U(int i, int set = 0) const { return data_->uv[set].GetU(i); }
  float V(int i, int set = 0) const { return data_->uv[set].GetV(i); }
  int NUVSets() const;
  bool HasTangents() const { return data_ && data_->tangents.Size() == 2 * nVertices_ && nVertices_ > 0; }

  // ---- The renderer's buffer reference: the frame of its last use (the renderer's frame
  // numbers). Touch raises it; TryRelease gives the buffer up unless it was used in `frame` or
  // later (true also when there is none).
  uint32_t VertexBufferFrame() const { return vertexBufferFrame_; }
  void TouchVertexBuffer(uint32_t frame) {
    if (static_cast<int32_t>(frame - vertexBufferFrame_) > 0) vertexBufferFrame_ = frame;
  }
  bool TryReleaseVertexBuffer(uint32_t frame) {
    if (static_cast<int32_t>(vertexBufferFrame_ - frame) >= 0 && vertexBuffer_.NotNull()) return false;
    vertexBuffer_.Free();
    vertexBufferFrame_ = 0;
    return true;
  }

  uint32_t OrHint() const { return orHint_; }
  uint32_t AndHint() const { return andHint_; }
  void SetHints(uint32_t orHint, uint32_t andHint) {
    orHint_ = orHint;
    andHint_ = andHint;
  }
  const Vector3& Min() const { return min_; }
  const Vector3& Max() const { return max_; }
  const Vector3& BCenter() const { return bCenter_; }
  float BRadius() const { return bRadius_; }
  bool OneBonePerVertex() const { return oneBone_; }
  // Levels of discrete skeletons: each vertex follows the first bone of its weight record.
  void SetOneBonePerVertex(bool one) { oneBone_ = one; }

  // The hints from every vertex's clip flags.
  void RecalculateHints();
  // Apply a mask to both hints and, when they changed and the data is loaded, to every
  // vertex's clip flags.
  void AndClipFlags(uint32_t mask);
  void OrClipFlags(uint32_t mask);
  // Box, centre (the box middle) and radius (the largest distance from it); the zero box for
  // no vertices.
  void RecalculateBounds();
  // Moves the box and the centre by -offset.
  void OffsetBounds(const Vector3& offset) {
    min_ -= offset;
    max_ -= offset;
    bCenter_ -= offset;
  }

  // ---- Virtual slots
  // Memory of the table: its record and its vertex data.
  double GetMemoryUsed() const override;
  // Whether the geometry is held in memory by this table (always, for a plain table).
  virtual bool IsGeometryHeld() const { return true; }
  virtual void OnGeometryLoaded() {}
  virtual bool CanDropGeometry() const { return true; }

protected:
  // Render-side vertex buffer and the frame of its last use.
  Ref<RefCount> vertexBuffer_;
  uint32_t vertexBufferFrame_ = 0;
  int32_t nVertices_ = 0;
  Ref<VertexTableData> data_;
  Ref<Buffer<uint32_t>> oldClipFlags_;  // only while old files are read
  bool oneBone_ = false;
  uint32_t orHint_ = kClipHintMask;
  uint32_t andHint_ = 0;
  Vector3 min_;
  Vector3 max_;
  Vector3 bCenter_;
  float bRadius_ = 0.0f;
};

class Shape : public VertexTable, public LinkBidirWithFrameStore {
public:
  // Which parts a copy takes.
  struct CopyOptions {
    bool keyframes = true;
    bool selections = true;
    bool tangentsAndSecondUV = true;
    bool boneData = true;
  };

  Shape() = default;
  Shape(const Shape& src, const CopyOptions& options);
  Shape(const Shape& src) : Shape(src, CopyOptions()) {}
  Shape& operator=(const Shape&) = delete;
  ~Shape() override;

  // ---- Vertices
  // Appends a vertex to every per-vertex array; its index.
  int AddVertex(const Vector3& pos, const Vector3& normal, uint32_t clip, float u, float v, const float* uv1 = nullptr);
  // A vertex written into its point's slot of the vertex-to-point map, or merged with an
  // equal vertex within the tolerances (both positive), or appended.
  int AddVertexMerged(const Vector3& pos, const Vector3& normal, uint32_t clip, float u, float v,
                      AutoArray<int16_t>* vertexToPoint, int point, float posTolerance, float normalTolerance,
                      const float* uv1 = nullptr);
  // Appends a vertex between two at parameter t (see the helpers' description).
  int SplitEdge(int from, int to, float t);
  void SetVertexByte(int i, float fraction);
  int VertexByte(int i) const;
  int VertexToPoint(int vertex) const { return vertexToPoint_.Size() == 0 ? vertex : vertexToPoint_[vertex]; }
  AutoArray<int16_t>& PointToVertexMap() { return pointToVertex_; }
  AutoArray<int16_t>& VertexToPointMap() { return vertexToPoint_; }
  // Drops both point maps unless the level's resolution is one of the geometry-type special
  // levels, for which they are kept unless the point-to-vertex map is the identity.
  void DropPointMaps(float resolution);

  // ---- Faces and sections
  FaceData* GetFaces() const { return faces_; }
  FaceData& Faces();
  int NFaces() const { return faces_ ? faces_->FaceCount() : 0; }
  void FaceOffsets(AutoArray<int>& out) const;
  AutoArray<ShapeSection>& Sections() {
    vertexDataClassValid_ = false;
    return sections_;
  }
  const AutoArray<ShapeSection>& Sections() const { return sections_; }
  int NSections() const { return sections_.Size(); }
  AutoArray<Plane>& FacePlanes() { return planes_; }
  const AutoArray<Plane>& FacePlanes() const { return planes_; }
  // One plane per face, in face order.
  void RecalculatePlanes();
  AutoArray<FaceProperties>& FacePropertiesList() { return faceProperties_; }

  // Summed face area of the sections (0x10000000 sections left out, 0x1000 counted twice).
  float FaceArea() const { return faceArea_; }
  void SetFaceArea(float area) { faceArea_ = area; }
  void RecalculateFaceArea();
  // The vertex-data class covering the sections' material needs (recomputed when invalid).
  int VertexDataClass();
  int RenderFlags() const { return renderFlags_; }
  void UpdateRenderFlags();
  bool CanDrawAllMaterials() const { return canDrawAll_; }
  void UpdateCanDrawAllMaterials();
  // A shadow-volume level: its vertex-data class is stale and it is never drawn instanced.
  void ClearShadowDrawingMarks() {
    vertexDataClassValid_ = false;
    canBeInstanced_ = false;
  }

  // ---- Selections, properties, keyframes, proxies
  AutoArray<NamedSelection>& NamedSelections() { return namedSel_; }
  const AutoArray<NamedSelection>& NamedSelections() const { return namedSel_; }
  int AddNamedSel(const NamedSelection& sel) { return namedSel_.Add(sel); }
  const NamedSelection& NamedSel(int i) const { return namedSel_[i]; }
  // Index of the selection of that name (case-insensitive), -1 when none or the name is empty.
  int FindNamedSel(const char* name) const;
  int FindNamedSel(const char* name, const char* alternative) const;
  Vector3 SelectionCentroid(const NamedSelection& sel) const;
  // The first point of the selection; "No point in selection %s." and -1 for one without
  // points, -1 when absent.
  int PointIndex(const char* name) const;

  int FindProperty(const char* name) const;
  int FindProperty(const RStringPooled& name) const;
  const RStringCT& GetProperty(const char* name) const;
  const RStringCT& GetProperty(const RStringPooled& name) const;
  void SetProperty(const char* name, const char* value);
  const AutoArray<NamedProperty>& Properties() const { return properties_; }

  AutoArray<ShapeKeyframe>& Keyframes() { return keyframes_; }
  const AutoArray<ShapeKeyframe>& Keyframes() const { return keyframes_; }
  // ---- Keyframe animation (model/animation/keyframes.cpp)
  // Inserted before the first keyframe of a later time (equal times keep their order).
  void AddKeyframe(const ShapeKeyframe& keyframe);
  // The keyframes around a time and the factor between them (1 when both are the same). With a
  // loop origin >= 0 the times wrap over a period of 1 from the origin; a negative origin does
  // not loop. With fewer than two keyframes both are the first (0 for none).
  void FindKeyframes(float time, float loopOrigin, int& first, int& second, float& factor) const;
  // Every vertex of the context between the two keyframes around the time; the context's planes
  // become not valid. Nothing with fewer than two keyframes or an inactive context.
  void SetKeyframePhase(AnimationContext& context, float time, float loopOrigin = -1.0f) const;
  AutoArray<Ref<ProxyObject>>& Proxies() { return proxies_; }
  const AutoArray<Ref<ProxyObject>>& Proxies() const { return proxies_; }
  AutoArray<Ref<Texture>>& Textures() { return textures_; }

  // ---- Bones
  AutoArray<int>& SubSkeletonToSkeleton() { return subSkeletonToSkeleton_; }
  const AutoArray<int>& SubSkeletonToSkeleton() const { return subSkeletonToSkeleton_; }
  AutoArray<AutoArray<int>>& SkeletonToSubSkeleton() { return skeletonToSubSkeleton_; }
  const AutoArray<AutoArray<int>>& SkeletonToSubSkeleton() const { return skeletonToSubSkeleton_; }
  bool HasBoneMap() const { return subSkeletonToSkeleton_.Size() > 0 || skeletonToSubSkeleton_.Size() > 0; }
  // The model skeleton's bone of a level bone (-1 for a negative index or one outside).
  int GetSkeletonIndex(int levelBone) const;
  // The pre-order walk of the skeleton bones the level uses and their ancestors: one
  // child-count byte per node (the first for the virtual root) and the bones in visiting order
  // (model/animation/bone_walk.cpp).
  void BuildBoneTreeWalk(const Skeleton& skeleton);
  const AutoArray<uint8_t>& BoneChildCounts() const { return boneChildCounts_; }
  const AutoArray<int>& BoneWalk() const { return boneWalk_; }

  // ---- Derived surface data (model/geometry/surface_stats.cpp)
  // The face planes, normals pointing into the solid: with recompute from the faces (faces of
  // 2 vertices or fewer get (0, 0, 0, 0)), else only d from each face's mean position; nothing
  // without planes, nor without recompute while they are not valid.
  void CalculatePlanes(bool recompute);
  // Sizes the planes to the face count and computes them when there are none.
  void EnsurePlanes();
  bool PlanesValid() const { return planesValid_; }
  // The area-weighted mean colour and top colour of the faces (texture times material).
  void CalculateColour();
  // The clamp bits (0x2000 none, 0x4000 u, 0x8000 v) of the per-face property records.
  void CalculateClampFlags();
  // Each section's texel-area factors and the level's total area.
  void CalculateAreaOverTex();
  float TotalArea() const { return totalArea_; }
  struct TextureUsage {
    Ref<Texture> texture;
    float factor = 0.0f;
    uint8_t flags = 0;
  };
  // The textures of the sections and their materials' stages with their largest usage factor.
  void CalculateTextureUsage(AutoArray<TextureUsage>& out);
  void CalculateTextureUsage() { CalculateTextureUsage(textureUsage_); textureUsageValid_ = true; }
  const AutoArray<TextureUsage>& GetTextureUsage() const { return textureUsage_; }
  // Gives every face its own copy of a vertex an earlier face uses.
  void SplitSharedVertices();
  // A copy of the vertex (position, normal, flags, texture coordinates, selections, point map,
  // keyframes); its index.
  int DuplicateVertex(int vertex);
  // The per-vertex neighbour records of a skinned level (names for the warning line).
  void BuildVertexNeighbours(const char* modelName, const char* levelName);
  // The byte offset of every face, rebuilt when the face count changed.
  void UpdateFaceIndex();
  int FaceOffset(int face) const { return faceIndex_[face]; }
  // Selections made of whole sections recompute their faces and sections.
  void RecalculateSelections();
  // Cuts the faces along the terrain's cells (of 2^lodLevel grid cells), optionally within a
  // rectangle of grid cells {x0, z0, x1, z1}, and lays every vertex on the terrain at
  // height + offset + heightFactor * its model y.
  void SurfaceSplit(const TerrainHeights& terrain, const Matrix4P& transform, float offset, float heightFactor,
                    const int* cellRect, uint32_t vertexFlag, int lodLevel);

  // ---- Building a level read from an editable file: sections, section lists, skinning,
  //      tangents and shadow-volume closing (model/editable/)
  // Appends a section over the faces added since the last section's end: nothing when there
  // are none; the last section grows when it is equal and noMerge is false.
  void AppendSection(const ShapeSection& section, bool noMerge);
  // Appends the section as it is; a level with named selections refuses it ("AddSection no
  // longer supports selections").
  void AddSection(const ShapeSection& section);
  // One section with these properties over every face.
  void SetSingleSection(const ShapeSection& properties);
  // Adjacent equal sections from `start` on become one.
  void MergeSections(int start);
  // Sorts the sections (negative, zero, positive) and reorders the face list to match; equal
  // neighbours collapse.
  using SectionCompare = int (*)(const ShapeSection& a, const ShapeSection& b);
  void SortSections(SectionCompare compare);
  // The section order of a level without named selections: sections without 0x20000 first,
  // then the shader class of the flags, material, flags, texture.
  static int CompareSectionOrder(const ShapeSection& a, const ShapeSection& b);
  // Appends another level's vertices (merged), faces, sections and textures under a transform.
  void Merge(const Shape& other, const Matrix4P& transform);
  // Marks the named selections the model's class lists in `sections` (following
  // `sectionsInherit` through the classes of modelsClass, which may be null).
  void ApplySectionLists(const ParamEntry* modelClass, const ParamEntry* modelsClass);
  void ApplySectionLists(const ModelConfig& config);
  // Groups the faces into sections, splits them along the marked selections, orders them and
  // rebuilds the face list (model may be null).
  void BuildSections(LODShape* model);
  // Up to four weights per vertex from the bones' named selections; sets the one-bone flag.
  void ComputeBoneWeights(const Skeleton& skeleton, AutoArray<VertexBoneWeights>& weights, LODShape* model);
  // Bone weights, skinning batches of at most boneLimit bones (vertices copied where two
  // batches map them differently) and the level's bone list.
  void BindSkeleton(const Skeleton& skeleton, bool shadowVolume, int boneLimit, LODShape* model, float resolution);
  // The S and T tangents of every vertex from its sections' faces (logs degenerate triangles).
  void GenerateST(LODShape* model, int level);
  // Closes the level for shadow volumes: zero-area triangle pairs on every shared edge.
  void PrepareShadowVolume(LODShape* model, bool split, const char* modelName);
  // While on, AddVertexMerged finds equal vertices through an index rather than a scan (same
  // answers); meanwhile vertices are only added, through AddVertex and AddVertexMerged.
  void BeginVertexMerging();
  void EndVertexMerging();

  // ---- Drawing (model/drawing/shape_drawing.cpp, software_drawing.cpp)
  // The engine's vertex buffer of the level, null when none is made.
  RefCount* GetVertexBuffer() const { return vertexBuffer_.GetRef(); }
  bool HasVertexBuffer() const { return vertexBuffer_.NotNull(); }
  // Makes the level's buffer of a kind (1, 3, 5; 8 makes none) for the model's level index
  // (model may be null); tells the engine of its use when it exists.
  void CreateVertexBuffer(int kind, LODShape* model, int levelIndex);
  // Whether the level may be drawn from its buffer with the special and clip flags.
  bool CanDraw(uint32_t specialFlags, uint32_t clipFlags) const;
  // Whether the level loader skips its final step: no vertices, special flag 0x80000, or
  // hint 0x2 on a level whose kind bits are not 0x100.
  bool IsSpecialOrHinted() const;
  // Whether the level may be drawn instanced (the level's own instancing flag): every level
  // may, but shadow-volume levels and the levels of models that clear it
  // (LODShape::ClearLevelDrawFlag).
  bool CanBeInstanced() const { return canBeInstanced_; }
  void SetCanBeInstanced(bool can) { canBeInstanced_ = can; }
  // The byte of level hints (0x2: the level is drawn without its final loading step).
  uint8_t LevelHints() const { return levelHints_; }
  void SetLevelHints(uint8_t hints) { levelHints_ = hints; }
  // Draws the level: from its buffer, or by the software path on the immediate context.
  void Draw(const LevelDrawArgs& args);
  // Submits the sections of the args' range to the engine with the section parameter.
  void DrawSections(const LevelDrawArgs& args, int param);
  // Transforms, clips (or lays on the surface) and submits the level on the processor.
  void DrawSoftware(const LevelDrawArgs& args);
  // Asks every texture for the detail at squared distance x; the number not ready.
  int PreloadTextures(float distance2, const AutoArray<ShapeSection>* instanceSections, bool withSubTextures,
                      float* factor);
  // The texture requests of a level drawn at squared distance x.
  void RequestTextures(float distance2, const AutoArray<ShapeSection>* instanceSections, uint32_t specialFlags,
                       bool sectionsOnly);
  bool TexturesReady();
  void LoadTexturesNow();
  // Marks the textures of tree and grass materials with their usage (100, 200).
  void SetTextureUsage();
  // Raises the usage level of every section's texture to at least `usage` (Texture::SetUsageType).
  void RaiseTextureUsage(int usage);
  // The separate texture list (the texture usage) is what texture requests walk.
  bool UsesTextureList() const { return textureUsageValid_; }

  // ---- Level-wide values
  uint32_t Special() const { return special_; }
  void SetSpecial(uint32_t special) { special_ = special; }
  uint32_t Color() const { return color_; }
  uint32_t ColorTop() const { return colorTop_; }
  void SetColors(uint32_t color, uint32_t top) {
    color_ = color;
    colorTop_ = top;
  }

  // ---- Whole-level operations
  // Releases the vertex buffer, empties planes, textures, selections, properties, keyframes,
  // faces, sections and the texture usage, and the vertex data; proxies and maps stay.
  void Clear();
  // Trims every array's capacity to its count.
  void ReserveExact();
  // Turns the level 180 degrees about the vertical axis (x and z negated everywhere).
  void Mirror();
  // The geometry is available: no vertices, or the vertex data is loaded.
  bool IsGeometryAvailable() const { return nVertices_ == 0 || data_.NotNull(); }
  // Releases the vertex data and the face list when dropping is allowed.
  void DropGeometry();
  void ReleaseVertexBuffer();

  // ---- Binary model files (model/binary/shape_binary.cpp)
  // Where the vertex data (from its size int) and the face list (from its face count) of a
  // level block lie in the file.
  struct BinRanges {
    int64_t vertexStart = 0;
    int64_t vertexEnd = 0;
    int64_t facesStart = 0;
    int64_t facesEnd = 0;
  };
  // Reads one level block of a binary model file into this empty level (the stream carries the
  // version and the compression); without loadGeometry the faces are dropped and the vertex
  // data skipped. Every count, index and offset is checked against the data; false (the
  // stream's error set) on bad data.
  bool SerializeBin(SerializeBinStream& f, bool loadGeometry, LODShape* model, BinRanges* ranges);
  // The vertex data from its size int on, and the face list from its face count on.
  bool SerializeBinVertexData(SerializeBinStream& f, LODShape* model);
  bool SerializeBinFaces(SerializeBinStream& f);
  // Whether the geometry can be read now (true, with two log lines, without a load source).
  bool RequestGeometry();
  // Reads the geometry through the load source; the reference's AfterLoad follows.
  void LoadGeometry(ShapeRef* ref);
  // The geometry read and kept for good: the load source goes.
  void MakeGeometryPermanent(ShapeRef* ref);

  // ---- Geometry loading and locks
  void SetLoadSource(IShapeLoadSource* source) { loadSource_.Reset(source); }
  IShapeLoadSource* GetLoadSource() const { return loadSource_.Get(); }
  // Counts users of the geometry; nothing (false) without a load source or while the engine
  // keeps levels resident. The first lock and the last unlock answer true.
  bool LockGeometry();
  bool UnlockGeometry();
  int GeometryLocks() const { return geometryLocks_; }
  ShapeRef* GetOwner() const { return owner_; }
  void SetOwner(ShapeRef* owner) { owner_ = owner; }

  // ---- The shape bank's use count of managed levels
  bool IsManaged() const { return managed_; }
  void SetManaged(bool managed) { managed_ = managed; }
  int UseCount() const { return useCount_; }

  // ---- Per-component hit data: for each component of the level, the hit-point index it
  // belongs to (empty when the model carries none).
  const AutoArray<int>& ComponentHitPoints() const { return componentHitPoints_; }
  void SetComponentHitPoints(const AutoArray<int>& indices) { componentHitPoints_ = indices; }

  // ---- Virtual slots
  double GetMemoryUsed() const override;
  // Held without a load source; else while the engine keeps levels resident or locked.
  bool IsGeometryHeld() const override;
  // The geometry-list figure of the shape bank: face-list bytes plus 32 per vertex.
  size_t GeometryMemory() const;

  // ---- Editable model levels (model/editable/)
  // Reads one editable level (a "T3DM", "ST3X" or "ST3D" head, points, normals, faces, the
  // "TAGG" tag block and the resolution) from the stream's position into this empty level. The
  // treatment bits: 1 normals straight up, 2 texture coordinates and textures do not matter.
  // "#Mass#" fills massPoints when containerVersion is not 0. Repairs are report lines (five
  // per level at most of the per-element kinds) and set the level's warning mark. The
  // resolution, or -1 when the level cannot be read (the level is then to be dropped).
  float LoadEditable(QIStream& in, bool mirror, int containerVersion, int treatment, AutoArray<float>& massPoints,
                     LODShape* model, int levelIndex);
  // Turns a level just read and added to the model into its final form: two-sided pairs,
  // configured sections, proxies, shadow-level stripping, sections, skinning, tangents.
  void BuildLevel(LODShape* model, int levelIndex, float resolution, const ModelConfig* config, int boneLimit,
                  int treatment);
  // Orders the vertices by user value and lighting bits, then by point (stable), and renumbers
  // everything that refers to them.
  void SortVertices();
  // Faces of foliage materials drawn from both sides: a face and its reversed twin become one
  // face flagged 0x1000. Only levels without named selections.
  void MergeTwoSidedFaces();
  // One face of a level being rebuilt, with its corners' whole vertex data.
  struct RebuildCorner {
    Vector3 pos;
    Vector3 normal;
    float uv[2][2] = {};
    uint32_t clip = 0;
    int point = -1;
  };
  struct RebuildFace {
    static constexpr int kMaxCorners = 32;
    Ref<Texture> texture;
    Ref<TexMaterial> material;
    uint32_t special = 0;
    RStringCT selection;
    int n = 0;
    RebuildCorner corners[kMaxCorners];
  };
  // The level's faces as rebuild records (up to 32 corners each) in face order.
  void GetRebuildFaces(AutoArray<RebuildFace>& out) const;
  // Replaces the faces, sections and vertices by the records (vertices merged unless exact;
  // the second UV set only with secondUV); runs of equal selection names become selections.
  void RebuildFromFaces(const AutoArray<RebuildFace>& faces, bool secondUV, bool exact);
  // The requirement word of a vertex-data class (0x8 second UV set, 0x20 tangents).
  static int VertexDataClassWord(int vertexDataClass);
  // Set while reading or building the level needed repairs (reported once per level).
  bool HasLoadWarnings() const { return warning_; }
  void SetLoadWarning() { warning_ = true; }

private:
  friend class ShapeBank;
  friend class PropertyIndex;

  int AppendVertexSlot();

  struct MergeIndexDelete {
    void operator()(VertexMergeIndex* index) const;
  };
  std::unique_ptr<VertexMergeIndex, MergeIndexDelete> mergeIndex_;

  AutoArray<int> subSkeletonToSkeleton_;
  AutoArray<AutoArray<int>> skeletonToSubSkeleton_;
  AutoArray<uint8_t> boneChildCounts_;
  AutoArray<int> boneWalk_;
  ShapeRef* owner_ = nullptr;
  OwnedPtr<IShapeLoadSource> loadSource_;
  int32_t geometryLocks_ = 0;
  Ref<FaceData> faces_;
  AutoArray<ShapeSection> sections_;
  AutoArray<TextureUsage> textureUsage_;
  AutoArray<int> faceIndex_;
  int faceIndexCount_ = -1;
  bool planesValid_ = false;
  float totalArea_ = 0.0f;
  bool textureUsageValid_ = false;
  float faceArea_ = 0.0f;
  int vertexDataClass_ = 2;
  int renderFlags_ = 0;
  bool vertexDataClassValid_ = true;
  bool canDrawAll_ = true;
  bool canBeInstanced_ = true;
  bool texturesNotFromFile_ = true;
  AutoArray<FaceProperties> faceProperties_;
  AutoArray<Plane> planes_;
  AutoArray<Ref<Texture>> textures_;
  AutoArray<int16_t> pointToVertex_;
  AutoArray<int16_t> vertexToPoint_;
  Ref<Buffer<int32_t>> rendererInts_;
  AutoArray<NamedSelection> namedSel_;
  AutoArray<NamedProperty> properties_;
  AutoArray<ShapeKeyframe> keyframes_;
  uint32_t color_ = 0xFF000000u;
  uint32_t colorTop_ = 0xFF000000u;
  uint32_t special_ = 0;
  bool readFromFile_ = false;
  bool warning_ = false;
  AutoArray<Ref<ProxyObject>> proxies_;
  bool managed_ = false;
  int32_t useCount_ = 0;
  uint8_t levelHints_ = 0;
  bool texturesReady_ = false;
  AutoArray<int> componentHitPoints_;
};
