#pragma once

// LODShape: a model, up to 32 levels of detail (each a Shape tagged with a resolution; the
// graphical levels first, finer first, then the special levels) and the model-wide data that
// entities, physics, the scene and the shadow code read without touching a level.
//
// Each level is held through a counted ShapeRef: ShapeRefPermanent holds a level for good;
// ShapeRefManaged levels are loaded on demand and kept in the shape bank's level cache while
// unused. ShapeUsed is the handle that keeps a level locked while it is used.
//
// Load handlers (LODShapeLoadHandler) learn of the model and of every level as it loads and
// unloads: they are told of what is loaded when they register, and must unregister before they
// go.
//
// LODShapeWithShadow is the class the shape bank creates and keeps: a named model whose last
// reference goes waits in the bank's model cache until memory is needed.
//
// Main thread only (counts are atomic: drawing preparation on workers holds references).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/strings/rstring.hpp"
#include "model/convex_component.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "model/special_levels.hpp"

class AnimationHolder;
class LODShape;
class ParamEntry;
class QIStream;
class ParamEntryPtr;
class RoadwayFaces;
class ShapeRefManaged;

// The class name of a model in `CfgModels`: the file's title (after the last backslash, cut
// at its first dot) with every space, '-', '/', '(' and ')' made '_'.
RStringCT ModelClassName(const char* path);

// The renderer's per-model properties.
class EngineShapeProperties {
public:
  virtual ~EngineShapeProperties() = default;
  // The tree crown of a tree model; models that are not trees log "Not a tree - cannot get
  // tree crown property" and give nothing (false).
  virtual bool GetTreeCrown(Vector3* min, Vector3* max) const;
  virtual void OnLevelsChanged() {}
  virtual int BufferKind() const { return 0; }
};

class LODShapeLoadHandler {
public:
  virtual void ShapeLoaded(LODShape* shape) {}
  virtual void ShapeUnloaded(LODShape* shape) {}
  virtual void LevelLoaded(LODShape* shape, int level) = 0;
  virtual void LevelUnloaded(LODShape* shape, int level) = 0;
  // Asked before a streamed level loads whether its proxies are acceptable.
  virtual bool AcceptsProxies(LODShape* shape, int level, const Ref<ProxyObject>* proxies, int count, bool flag) {
    return true;
  }

protected:
  ~LODShapeLoadHandler() = default;
};

class ShapeRef : public RefCount {
public:
  explicit ShapeRef(Shape* shape = nullptr);
  ~ShapeRef() override;
  ShapeRef(const ShapeRef&) = delete;
  ShapeRef& operator=(const ShapeRef&) = delete;

  // The level, null while it is not loaded.
  Shape* GetShape() const { return shape_; }

  virtual bool IsAreaKnown() const { return true; }
  virtual int GetVertexCount() const { return shape_ ? shape_->NVertices() : 0; }
  virtual float GetFaceArea() const { return shape_ ? shape_->FaceArea() : 0.0f; }
  virtual int GetFaceCount() const { return shape_ ? shape_->NFaces() : 0; }
  virtual uint32_t GetSpecialFlags() const { return shape_ ? shape_->Special() : 0; }
  virtual uint32_t GetOrHint() const { return shape_ ? shape_->OrHint() : 0; }
  virtual uint32_t GetSecondColour() const { return shape_ ? shape_->ColorTop() : 0; }
  virtual bool HasBoneMap() const { return shape_ && shape_->SubSkeletonToSkeleton().Size() > 0; }
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool IsLocked() const = 0;
  virtual bool IsLoaded() const = 0;
  // Asks for the level; true when it is ready (with loadNow, left loaded).
  virtual bool Request(bool loadNow) = 0;
  virtual ShapeRefManaged* AsManaged() { return nullptr; }
  // Run after the level's geometry was read through its load source.
  virtual void AfterLoad(Shape* shape) {}

protected:
  // Takes the shape, setting its owner.
  void SetShape(Shape* shape);
  Ref<Shape> shape_;
};

class ShapeRefPermanent : public ShapeRef {
public:
  explicit ShapeRefPermanent(Shape* shape) : ShapeRef(shape) {}
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return true; }
  bool IsLoaded() const override { return true; }
  bool Request(bool loadNow) override { return true; }
};

// A level loaded on demand. While the engine keeps levels resident locks do nothing;
// otherwise the first lock uses the level through the shape bank (out of its cache, or
// loaded) and the last unlock puts it back in the cache.
class ShapeRefManaged : public ShapeRef, public LinkBidirWithFrameStore {
public:
  ShapeRefManaged() = default;
  ~ShapeRefManaged() override;

  void Lock() override;
  void Unlock() override;
  bool IsLocked() const override;
  ShapeRefManaged* AsManaged() override { return this; }
  int LockCount() const { return lockCount_; }

  // The bank's level cache: out of the cache, or loaded when not loaded.
  void UseCached();
  // Into the bank's level cache with its memory figure.
  void ReleaseCached();
  virtual void Load() = 0;
  virtual void Unload() = 0;
  // Memory of the level without its geometry.
  virtual size_t MemoryUsed() const = 0;

protected:
  int32_t lockCount_ = 0;
};

// A handle that keeps a level locked through its reference while it lives.
class ShapeUsed {
public:
  ShapeUsed() = default;
  explicit ShapeUsed(ShapeRef* ref);
  ShapeUsed(const ShapeUsed& src) : ShapeUsed(src.ref_) {}
  // Locks the new level, unlocks the old one, then copies.
  ShapeUsed& operator=(const ShapeUsed& src);
  ~ShapeUsed();

  Shape* GetShape() const { return ref_ ? ref_->GetShape() : nullptr; }
  Shape* operator->() const { return GetShape(); }
  bool IsNull() const { return GetShape() == nullptr; }
  bool NotNull() const { return GetShape() != nullptr; }

private:
  Ref<ShapeRef> ref_;
};

class LODShape : public RemoveLLinks, public LinkBidirWithFrameStore, public EngineShapeProperties {
public:
  static constexpr int kMaxLevels = 32;
  static constexpr uint8_t kNone = 255;
  static constexpr int kMaxNameLength = 1024;
  // The convex-component sets: geometry, fire, view, and the pilot, gunner and cargo views.
  enum ConvexSet { kGeomComponents, kFireComponents, kViewComponents, kViewPilotComponents,
                   kViewGunnerComponents, kViewCargoComponents, kConvexSets };
  // Remarks: bit 0, the model is mirrored.
  static constexpr int kRemarkMirrored = 1;
  // The special flag the shape bank sets on models it creates without its own flag 2.
  static constexpr int kBankFlag = 0x20;

  LODShape();
  // A model of that file name with its mass, destruction property (kept in lower case) and
  // bounding radius, as objects read them.
  LODShape(const char* name, float mass, const char* destruction = "", float radius = 0.0f);
  ~LODShape() override;
  LODShape(const LODShape&) = delete;
  LODShape& operator=(const LODShape&) = delete;

  // ---- Loading
  // Asks the file server for the whole file at the priority, without waiting; true once its
  // data are in. A file that does not exist logs "LODShape::Preload: shape '%s' not found" and
  // counts as ready (the shape bank keeps the request between calls).
  static bool Preload(int priority, const char* name);
  // Refuses a name longer than 1024 characters ("Name '%s' too long."); otherwise keeps its
  // first 1023 characters in lower case and opens the file ("Cannot open object %s" with
  // severity 1 when it cannot), then reads it (Load; the mirror option turns it). False unless
  // the model loaded.
  bool LoadFromFile(const char* name, int options);
  // Reads the model from a stream with the default load parameters and no given skeleton (see
  // the editable model loading below). A model that was not read holds one empty level of
  // resolution 0.
  bool Load(QIStream& in, const char* name, bool mirror);
  enum OptimizedResult { kNotOptimized, kOptimizedLoaded, kOptimizedFailed };
  // Reads a whole binary model file into this empty model; kNotOptimized (nothing reported,
  // the stream back where it was) when the file is not binary, kOptimizedFailed after the
  // failure was reported.
  OptimizedResult LoadOptimized(QIStream& in);
  // The level whose shadow volume is drawn (the level count for none).
  int ShadowLevel() const { return shadowLevel_; }
  // The model's configuration values, class text and frequent flag as loading set them.
  struct ConfigValues {
    float htMin = 0.0f, htMax = 0.0f, afMax = 0.0f, mfMax = 0.0f, mFact = 0.0f, tBody = 0.0f;
  };
  const ConfigValues& GetConfigValues() const { return configValues_; }
  // A user of the model that carries its own heat values sets them (a weapon's class).
  void SetConfigValues(const ConfigValues& values) { configValues_ = values; }
  const RStringCT& GetClassName() const { return className_; }
  bool IsFrequent() const { return frequent_; }
  const RStringCT& GetName() const { return name_; }
  void SetName(const char* name) { name_ = name; }

  // ---- Levels
  int NLevels() const { return nLods_; }
  float Resolution(int level) const { return resolutions_[level]; }
  ShapeRef* LevelRef(int level) const { return level >= 0 && level < nLods_ ? levels_[level].GetRef() : nullptr; }
  // The level's shape when it is loaded, else null.
  Shape* GetLevelLocked(int level) const;
  // A handle that keeps the level locked (empty for an empty slot).
  ShapeUsed LevelLocked(int level) const;
  // Appends a level (held for good) with its resolution; its index, -1 when all 32 slots are
  // used. The caller keeps the order of resolutions.
  int AddShape(Shape* shape, float resolution);
  // Appends a level held by a reference of the caller's kind.
  int AddLevelRef(ShapeRef* ref, float resolution);

  // ---- Load handlers
  void AddLoadHandler(LODShapeLoadHandler* handler);
  void RemoveLoadHandler(LODShapeLoadHandler* handler);
  bool HasLoadHandler(const LODShapeLoadHandler* handler) const;
  void NotifyLevelUnloaded(int level);
  // The step run for every level right after it is read.
  void LevelLoaded(int level);

  // ---- Model-wide computations
  // Turns the whole model 180 degrees about the vertical axis.
  void Mirror();
  void UpdateAreaRatio();
  float AreaRatio() const { return areaRatio_; }
  void UpdateVisualBox();
  // The level in [first, end) whose face count is nearest to the target (see the algorithm).
  int FindLevelByFaceCount(int first, float target, float tolerance, int end) const;
  // The level the scene draws at a squared distance and screen area; -1 when none is ready.
  // Least form of the scene's choice: a model answers none until the render front chooses.
  virtual int FindLevelByDistance2(float distance2, float area, float lodFactor) const { return -1; }
  // The largest distance of a vertex or keyframe point of a loaded level from the origin.
  float CalculateRadius() const;

  // ---- Special levels
  void ScanSpecialLevels();
  bool IsViewLevel(int level) const;
  bool IsShadowVolumeLevel(int level) const;
  bool LevelHasResolution(int level, float r) const;
  int FindLevelsInRange(float low, float high, uint8_t& count) const;
  int FindNearestLevel(float r, bool skipHidden) const;
  int FindLevelByResolution(float r) const;
  const char* LevelName(const Shape* level) const;
  Shape* MemoryLevel() const { return SpecialLevel(memory_); }
  Shape* GeometryLevel() const { return SpecialLevel(geometry_); }
  Shape* FireGeometryLevel() const { return SpecialLevel(geometryFire_); }
  Shape* ViewGeometryLevel() const { return SpecialLevel(geometryView_); }
  Shape* ViewPilotGeometryLevel() const { return SpecialLevel(geometryViewPilot_); }
  Shape* ViewGunnerGeometryLevel() const { return SpecialLevel(geometryViewGunner_); }
  Shape* ViewCargoGeometryLevel() const { return SpecialLevel(geometryViewCargo_); }
  Shape* RoadwayLevel() const { return SpecialLevel(roadway_); }
  int FindMemoryLevel() const { return Index(memory_); }
  int FindGeometryLevel() const { return Index(geometry_); }
  int FindFireGeometryLevel() const { return Index(geometryFire_); }
  int FindViewGeometryLevel() const { return Index(geometryView_); }
  int FindViewPilotGeometryLevel() const { return Index(geometryViewPilot_); }
  int FindViewGunnerGeometryLevel() const { return Index(geometryViewGunner_); }
  int FindViewCargoGeometryLevel() const { return Index(geometryViewCargo_); }
  int FindLandContactLevel() const { return Index(landContact_); }
  int FindRoadwayLevel() const { return Index(roadway_); }
  int FindPaths() const { return Index(paths_); }
  int FindHitpoints() const { return Index(hitpoints_); }
  int FindWreck() const { return Index(wreck_); }
  int FirstShadowVolume() const { return Index(shadowVolume_); }
  int ShadowVolumeCount() const { return shadowVolumeCount_; }
  int FirstShadowBuffer() const { return Index(shadowBuffer_); }
  int ShadowBufferCount() const { return shadowBufferCount_; }
  int FirstSpecialLevel() const { return minShadow_; }
  ConvexComponents* GetConvexComponents(int level) const;
  void SetConvexComponents(ConvexSet set, ConvexComponents* components) { convex_[set] = components; }
  bool CastsShadowVolume(int drawKind) const;
  bool CastsShadowBuffer(int drawKind) const;
  void InitShadowOffset();
  float ShadowOffset() const { return shadowOffset_; }
  void SetShadowOffset(float offset) { shadowOffset_ = offset; }

  // ---- Animation (model/animation/model_animation.cpp)
  // The animations the model brings itself (null when it has none); the model owns the holder.
  // A holder loaded from configuration follows the levels (it is registered as a load handler,
  // which binds the levels loaded so far at once); one read from a binarized model
  // (followLevels false) is not registered: its bone lists and per-level data came from the
  // file and are never bound again.
  AnimationHolder* GetAnimationHolder() const { return animations_.Get(); }
  void SetAnimationHolder(AnimationHolder* holder, bool followLevels = true);
  // The model's own animations from its configuration class: when the class has an
  // `Animations` class, a new holder loads them and is taken (and so registered; the levels
  // loaded so far are bound at once). False when the class has none.
  bool LoadAnimations(const ParamEntryPtr& modelClass);
  // Drops the animations of the model's holder that no level binds.
  void RemoveUnboundAnimations();
  // What the model's class of its configuration gives it once its levels are read: a
  // non-empty `skeletonName` names the model's skeleton (its class from the skeleton classes
  // given, else from the global `CfgSkeletons`) and makes the model skinned; then a model with
  // a skeleton binds it and loads its own `Animations` (bound at once to the loaded levels).
  // Nothing for a null class.
  void LoadConfiguration(const ParamEntryPtr& modelClass, const ParamEntry* skeletons);
  // The model's class in the main configuration's `CfgModels` (named after the model file's
  // title, see ModelClassName), else that class's "default"; null without `CfgModels`.
  ParamEntryPtr MainConfigModelClass() const;
  // The position of the first point of the memory level's selection of that name (else of the
  // second name); the zero vector when neither gives one ("No point in selection %s." for a
  // selection without points).
  Vector3 MemoryPoint(const char* name, const char* second = nullptr) const;
  // True when a level has more than one keyframe.
  bool IsKeyframeAnimated() const;

  // ---- Model-wide level changes (model/animation/model_animation.cpp)
  // Whether the levels are streamed through managed references.
  bool IsStreaming() const { return streaming_; }
  void SetStreaming(bool on) { streaming_ = on; }
  // A streaming model holds every level for good from now on: each slot gets a permanent
  // reference to its level and the shape bank forgets the managed one; unless keep is set,
  // every level with a load source reads its geometry now and drops its point maps, and the
  // bank forgets the level. Nothing for a model that does not stream.
  void MakeLevelsPermanent(bool keep);
  // The levels made permanent, then the model's special flags and every loaded level's ORed
  // with, ANDed with or set to the mask.
  void AddSpecialFlags(uint32_t mask);
  void AndSpecialFlags(uint32_t mask);
  void SetSpecialFlags(uint32_t mask);
  // The levels made permanent, then no loaded level may be drawn instanced any more.
  void ClearLevelDrawFlag();
  // Readies the first shadow-volume level for drawing when the frame has time for drawing
  // preparation: the shadow-volume mode is chosen once (1 terrain-following, 5 skinned, 3
  // otherwise) and the level's buffer made of it. True when done or when the model has no
  // shadow-volume level. The argument is not used.
  bool PrepareShadowVolumeDrawing(float unused);
  int ShadowVolumeMode() const { return shadowVolumeMode_; }
  // Every load handler learns that each loaded level and then the model go and is dropped;
  // then every level slot is released.
  void ReleaseLevels();

  // ---- Skeleton
  Skeleton* GetSkeleton() const { return skeleton_; }
  void SetSkeleton(Skeleton* skeleton) { skeleton_ = skeleton; }
  // The skeleton the model file or configuration names (empty when none).
  const RStringCT& SkeletonName() const { return skeletonName_; }
  void SetSkeletonName(const char* name) { skeletonName_ = name ? name : ""; }
  // The skeleton bound for use (once; held while used): the model's own, else the one of its
  // skeleton name from the skeleton bank, which the model then keeps; null when it has
  // neither. Entity types call it before they build their model data.
  Skeleton* BindSkeleton();
  void AddSkeletonUse(Skeleton* skeleton);
  void ReleaseSkeletonUse();
  bool IsSkeletonDiscrete() const { return !skeleton_ || skeleton_->IsDiscrete(); }

  // ---- Vertex buffers (model/drawing/shape_drawing.cpp)
  // The kind of the model's buffers (0 until chosen): 1 terrain-following or forced static, 5
  // skeletal, 3 otherwise; then the level's buffer is prepared (for instanced drawing with
  // `instanced`, see PrepareLevelBuffer).
  void ChooseVertexBufferKind(int level, bool forceStatic, bool instanced = false);
  void ResetVertexBufferKind();
  int VertexBufferKind() const { return vertexBufferKind_; }
  // Fixes the kind before the first draw (a model shown on its own chooses it itself).
  void SetVertexBufferKind(int kind) { vertexBufferKind_ = kind; }
  // Makes the level ready for drawing: the buffer in use, or made (kind 8 when the level does
  // not use one). With `instanced` the level is drawn in instanced batches, which have no
  // processor path: a level flagged 0x80000 (ground clutter, the rain drops) gets its buffer
  // then all the same.
  void PrepareLevelBuffer(int level, bool instanced = false);
  // Whether a loaded level is drawn from an engine vertex buffer (its buffer is made only then,
  // and skinning recomputes its normals only then): not a level flagged 0x80000, not a level
  // hinted 0x2 of a terrain-following model, not a level past resolution 1500 unless it is a
  // special level the model knows or a shadow-buffer level. With `instanced` the 0x80000 flag
  // does not count (see PrepareLevelBuffer).
  bool LevelUsesVertexBuffer(int level, bool instanced = false) const;
  // The byte option handed to the engine with every buffer made.
  uint8_t BufferOption() const { return bufferOption_; }
  void SetBufferOption(uint8_t option) { bufferOption_ = option; }
  // A model drawn with opaque objects even where its levels are somewhat transparent.
  bool ForcesNonAlpha() const { return forceNonAlpha_; }
  void SetForceNonAlpha(bool on) { forceNonAlpha_ = on; }
  // The level the scene draws in place of choosing one by coverage (negative: none; the
  // object decides whether it follows it).
  int FixedLevel() const { return fixedLevel_; }
  void SetFixedLevel(int level) { fixedLevel_ = static_cast<int8_t>(level < 0 || level > 126 ? -1 : level); }

  // ---- Model-wide values
  int Special() const { return special_; }
  void SetSpecial(int special) { special_ = special; }
  void OrSpecial(int bits) { special_ |= bits; }
  void SetBankFlag() { special_ |= kBankFlag; }
  int Remarks() const { return remarks_; }
  void SetRemarks(int remarks) { remarks_ = remarks; }
  int ModelKind() const { return animationKind_; }
  void SetModelKind(int kind) { animationKind_ = kind; }
  int OptionFlags() const { return optionFlags_; }
  void SetOptionFlags(int flags) { optionFlags_ = flags; }
  bool CanCastShadow() const { return canCastShadow_; }
  void SetCanCastShadow(bool can) { canCastShadow_ = can; }
  bool PreferShadowVolume() const { return preferShadowVolume_; }
  void SetPreferShadowVolume(bool prefer) { preferShadowVolume_ = prefer; }
  int ShadowBufferSource() const { return shadowBufferSource_; }
  void SetShadowBufferSource(int source) { shadowBufferSource_ = source; }
  bool HasTreeCrown() const { return treeCrown_; }

  const Vector3& Min() const { return min_; }
  const Vector3& Max() const { return max_; }
  void SetBox(const Vector3& min, const Vector3& max) {
    min_ = min;
    max_ = max;
  }
  const Vector3& VisualMin() const { return visualMin_; }
  const Vector3& VisualMax() const { return visualMax_; }
  void SetVisualBox(const Vector3& min, const Vector3& max) {
    visualMin_ = min;
    visualMax_ = max;
  }
  const Vector3& BoundingCenter() const { return boundingCenter_; }
  const Vector3& BoundingCenterLoaded() const { return boundingCenterLoaded_; }
  const Vector3& GeometryCenter() const { return geometryCenter_; }
  const Vector3& CenterOfMass() const { return centerOfMass_; }
  const Vector3& AimingCenter() const { return aimingCenter_; }
  void SetCenters(const Vector3& bounding, const Vector3& geometry, const Vector3& mass, const Vector3& aiming) {
    boundingCenter_ = boundingCenterLoaded_ = bounding;
    geometryCenter_ = geometry;
    centerOfMass_ = mass;
    aimingCenter_ = aiming;
  }
  const Matrix3& Inertia() const { return inertia_; }
  const Matrix3& InvInertia() const { return invInertia_; }
  void SetInertia(const Matrix3& inertia, const Matrix3& inverse) {
    inertia_ = inertia;
    invInertia_ = inverse;
  }
  float BoundingSphere() const { return boundingSphere_; }
  void SetBoundingSphere(float r) { boundingSphere_ = r; }
  float Mass() const { return mass_; }
  float InvMass() const { return invMass_; }
  // Mass in kg; the inverse is 1 for a massless model.
  float GetMass() const { return mass_; }
  float GetInvMass() const { return mass_ > 0.0f ? 1.0f / mass_ : 1.0f; }
  // The model's destruction ("damage") property ("building", "tree", ...), lower case; empty
  // when unset.
  const RStringCT& GetDestructionType() const { return damage_; }
  void SetDestructionType(const char* damage);

  // The bank's figure of a cached model: 720 bytes, its loaded levels and its distinct
  // convex-component sets.
  double GetMemoryUsed() const override;

  // ---- Post-processing after loading (model/geometry/model_postprocess.cpp)
  // The state before a reader fills the model (see the .cpp for the values).
  void ClearForLoad();
  // The model and visual boxes from the loaded levels (each level's own box first with
  // recalcLevels), then the centring.
  void CalculateMinMax(bool recalcLevels);
  // Moves the model to the centre of its box (auto-centre) or back to its file origin, and sets
  // the bounding radius (recomputed with recalcRadius, else grown by the offset).
  void CalculateBoundingSphere(bool recalcRadius);
  // The levels' hint summary, the first level's colours and the view density.
  void CalculateFlagsAndColour();
  void ReadArmour();
  void ReadShadowOffset(float& offset) const;
  // Mass, centre of mass and inertia from the geometry level's mass points (freed after).
  void CalculateMass();
  // Applies a transform to every loaded level (the bounding centre is baked in and becomes 0).
  void Transform(const Matrix4P& m, bool recalcMass);
  // A named property of the geometry level, or of the first level without one; empty when
  // absent.
  const RStringCT& GetNamedProperty(const char* name) const;
  const RStringCT& GetNamedPropertyB(const RStringPooled& name) const;
  // Moves a level's box, centre and proxies by -offset; its vertices and keyframes by -offset.
  void OffsetLevel(int level, const Vector3& offset);
  void ShiftLevelVertices(int level, const Vector3& offset);

  void SetMassPoints(const AutoArray<float>& masses) { massPoints_ = masses; }
  const AutoArray<float>& MassPoints() const { return massPoints_; }
  bool AutoCenter() const { return autoCenter_; }
  void SetAutoCenter(bool on) { autoCenter_ = on; }
  bool CenterLocked() const { return lockCenter_; }
  void SetCenterLocked(bool on) { lockCenter_ = on; }
  uint32_t AndHints() const { return andHints_; }
  uint32_t OrHints() const { return orHints_; }
  uint32_t Color() const { return color_; }
  uint32_t ColorTop() const { return colorTop_; }
  float ViewDensity() const { return viewDensity_; }
  void SetViewDensity(float density) { viewDensity_ = density; }
  float Armor() const { return armor_; }
  float InvArmor() const { return invArmor_; }
  float LogArmor() const { return logArmor_; }
  float GeometrySphere() const { return geometrySphere_; }
  int MapType() const { return mapType_; }
  void SetMapType(int type) { mapType_ = type; }

  // ---- Convex components (model/geometry/convex_build.cpp)
  // Builds the component sets of the geometry levels, grounds the geometry components, takes
  // the occluder edges from the view geometry and sets the geometry and aiming centres.
  void BuildConvexComponents(bool handOn = false);
  // Lowers the bottoms of geometry components that stand on other components below ground.
  void GroundComponents();
  // The long high top edges of the view geometry's components, heaviest first.
  void BuildOccluderEdges();
  // True when a geometry component holds the point (model space).
  bool IsInside(const Vector3& point);
  // The crown box of a tree: the view components with a surface, else the view level's box,
  // else the model box; computed on first use.
  void TreeCrown(Vector3& min, Vector3& max);
  bool GetTreeCrown(Vector3* min, Vector3* max) const override;
  // The fire-geometry components that hold, or are held by, the named fire selection.
  void ComponentsOfSelection(AutoArray<int>& out, const char* selection) const;
  struct OccluderEdge {
    int32_t a;
    int32_t b;
  };
  const AutoArray<OccluderEdge>& OccluderEdges() const { return occluderEdges_; }
  bool CanOcclude() const { return canOcclude_; }
  void SetCanOcclude(bool can) { canOcclude_ = can; }
  bool CanBeOccluded() const { return canBeOccluded_; }
  void SetCanBeOccluded(bool can) { canBeOccluded_ = can; }

  // ---- Road surfaces (model/geometry/roadway_faces.cpp)
  // The index of the roadway level's faces, built on first use (null without a roadway level).
  RoadwayFaces* GetRoadwayFaces();
  void BuildRoadwayFaces();

  // ---- Editable model files and model loading (model/editable/model_editable.cpp)
  // What a load is given beside the stream: the bone limit of the sections of skinned levels.
  struct LoadParams {
    int boneLimit = 55;
  };
  // The record the shape bank and the model constructors pass (bone limit 55).
  static const LoadParams& DefaultLoadParams();
  // Reads the model: the binary form when the stream holds one, else the editable form (an
  // "NLOD" or "MLOD" head and its levels, or one bare level). A given skeleton is the model's.
  // False (one empty level of resolution 0 left) when the model cannot be read.
  bool Load(QIStream& in, const char* name, bool mirror, const LoadParams& params, Skeleton* skeleton);
  // Appends a level held for good and refreshes the special levels; its index, -1 when all 32
  // slots are used.
  int AddLevel(Shape* shape, float resolution);
  // The special-level indices with the view geometry falling back to the geometry and the fire
  // geometry to the view geometry (or to the geometry when its "firegeometry" / "viewgeometry"
  // property says so).
  void FindSpecialLevels();
  // The model class's `properties` pairs become named properties of the geometry level.
  void ApplyConfigProperties(const ParamEntryPtr& modelClass);
  // Drops the levels no one draws, then picks the visual level that casts the shadow volume.
  void ChooseShadowLevel();
  void UpdateShadowCasting();
  // The index of a bone of the model's skeleton, -1 without a skeleton or such a bone.
  int FindBone(const char* name) const;
  bool HasTreeShader() const { return treeShader_; }
  int ShadowBufferLevelCount() const { return shadowBufferCount_; }

private:
  // The editable form after the binary reader declined; false after a reported failure.
  bool LoadEditableModel(QIStream& in, bool mirror, const LoadParams& params, Skeleton* skeleton);
  bool treeShader_ = false;

protected:
  Shape* SpecialLevel(uint8_t index) const { return index == kNone ? nullptr : GetLevelLocked(index); }
  int Index(uint8_t index) const { return index == kNone ? -1 : index; }

private:
  int special_ = 0;
  float boundingSphere_ = 0.0f;
  float geometrySphere_ = 0.0f;
  int remarks_ = 0;
  uint32_t andHints_ = 0;
  uint32_t orHints_ = 0;
  bool streaming_ = false;
  Vector3 aimingCenter_;
  uint32_t color_ = 0xFF000000u;
  uint32_t colorTop_ = 0xFF000000u;
  float viewDensity_ = -100.0f;
  float resolutions_[kMaxLevels] = {};
  Ref<ShapeRef> levels_[kMaxLevels];
  Vector3 min_;
  Vector3 max_;
  Vector3 visualMin_;
  Vector3 visualMax_;
  Vector3 boundingCenter_;
  Vector3 boundingCenterLoaded_;
  Vector3 geometryCenter_;
  Vector3 centerOfMass_;
  Matrix3 invInertia_;
  Matrix3 inertia_;
  float areaRatio_ = 1.0f;
  uint8_t nLods_ = 0;
  int8_t fixedLevel_ = -1;
  uint8_t memory_ = kNone;
  uint8_t geometry_ = kNone;
  uint8_t geometryFire_ = kNone;
  uint8_t geometryView_ = kNone;
  uint8_t geometryViewPilot_ = kNone;
  uint8_t geometryViewGunner_ = kNone;
  uint8_t geometryViewCargo_ = kNone;
  uint8_t landContact_ = kNone;
  uint8_t roadway_ = kNone;
  uint8_t paths_ = kNone;
  uint8_t hitpoints_ = kNone;
  uint8_t shadowVolume_ = kNone;
  uint8_t shadowVolumeCount_ = 0;
  uint8_t shadowBuffer_ = kNone;
  uint8_t shadowBufferCount_ = 0;
  uint8_t wreck_ = kNone;
  uint8_t minShadow_ = 0;
  uint8_t shadowLevel_ = 0;
  ConfigValues configValues_;
  RStringCT className_;
  bool frequent_ = false;
  friend class ModelBinaryReader;
  bool canCastShadow_ = true;
  int shadowBufferSource_ = 0;
  bool preferShadowVolume_ = false;
  float shadowOffset_ = 3.4028235e38f;
  int animationKind_ = 0;
  Ref<Skeleton> skeleton_;
  RStringCT skeletonName_;
  Ref<Skeleton> boundSkeleton_;
  int skeletonUses_ = 0;
  bool treeCrown_ = false;
  Ref<ConvexComponents> convex_[kConvexSets];
  AutoArray<LODShapeLoadHandler*> loadHandlers_;
  RStringCT name_;
  RStringCT damage_;
  float mass_ = 0.0f;
  float invMass_ = 1e10f;
  int optionFlags_ = 0;
  AutoArray<float> massPoints_;
  bool autoCenter_ = true;
  bool lockCenter_ = false;
  float armor_ = 200.0f;
  float invArmor_ = 1.0f / 200.0f;
  float logArmor_ = 5.2983174f;
  int mapType_ = 22;
  bool hasCrownBox_ = false;
  Vector3 crownMin_;
  Vector3 crownMax_;
  AutoArray<OccluderEdge> occluderEdges_;
  bool canOcclude_ = false;
  bool canBeOccluded_ = false;
  Ref<RoadwayFaces> roadwayFaces_;
  int32_t vertexBufferKind_ = 0;
  uint8_t bufferOption_ = 0;
  bool forceNonAlpha_ = false;
  OwnedPtr<AnimationHolder> animations_;
  int32_t shadowVolumeMode_ = 0;
};

// The model the shape bank creates and keeps.
class LODShapeWithShadow : public LODShape {
public:
  LODShapeWithShadow() = default;
  // Loaded from a file name with option flags.
  LODShapeWithShadow(const char* name, int options);
  ~LODShapeWithShadow() override;

  // A named model whose last reference goes waits in the shape bank's model cache; one
  // without a name is destroyed.
  void OnUnused() const override;

private:
  Ref<RefCount> shadow_;
};
