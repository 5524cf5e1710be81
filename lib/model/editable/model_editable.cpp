// Loading a model (LODShape::Load): the binary form first, else the editable model file (an
// "NLOD" head with a level count, an "MLOD" head with a version and a level count, or one
// bare level), each level read, read again with its special treatment and built; then what the
// model derives as a whole: properties, configuration values and skeleton, surface and lighting
// summaries, shadow levels, occlusion and the animations.

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/editable/editable_level.hpp"
#include "model/lod_shape.hpp"
#include "model/editable/model_config.hpp"
#include "model/property_index.hpp"
#include "model/special_levels.hpp"

namespace {

// Index of "HIDE" in kMapTypes, counting from 0. It is the map type of a model without a "map"
// property or with an unknown one, so it must follow that entry if the table is rearranged.
constexpr uint8_t kMapHide = 22;

// The position of a name is the number stored in mapType_, so "TREE" is 0 and "HOUSE" is 4.
// Inserting or reordering names changes the map type of models already using them.
const char* const kMapTypes[] = {
    "TREE",   "SMALL TREE", "BUSH",     "BUILDING",   "HOUSE",       "FOREST BORDER", "FOREST TRIANGLE",
    "FOREST SQUARE", "CHURCH", "CHAPEL", "CROSS",     "ROCK",        "BUNKER",        "FORTRESS",
    "FOUNTAIN", "VIEW-TOWER", "LIGHTHOUSE", "QUAY",  "FUELSTATION", "HOSPITAL",      "FENCE",
    "WALL",   "HIDE",       "BUSSTOP",  "ROAD",       "FOREST",      "TRANSMITTER",   "STACK",
    "RUIN",   "TOURISM",    "WATERTOWER", "TRACK",    "MAIN ROAD",   "ROCKS",         "POWER LINES",
    "RAILWAY"};

// Goes through atoi, so an empty or non-numeric text counts as 0; callers that must tell "not
// given" from "0" test IsEmpty first.
int PropertyInt(const RStringCT& value) {
  return std::atoi(value.CStr());
}

bool IsTreePixelShader(TexMaterial* material) {
  if (!material) return false;
  switch (material->GetPixelShaderID()) {
    case PSNormalMapThrough:
    case PSNormalMapSpecularThrough:
    case PSNormalMapThroughSimple:
    case PSNormalMapSpecularThroughSimple:
    case PSTree:
    case PSTreePRT:
    case PSTreeAdv:
    case PSTreeAdvSimple:
    case PSTreeAdvTrunk:
    case PSTreeAdvTrunkSimple:
    case PSTreeSN:
      return true;
    default:
      return false;
  }
}

}  // namespace

// One shared instance, built on the first call and alive until the program ends, so the returned
// reference can be kept.
const LODShape::LoadParams& LODShape::DefaultLoadParams() {
  static const LoadParams params;
  return params;
}

// Passes no skeleton, which leaves the choice of one to the model's configuration.
bool LODShape::Load(QIStream& in, const char* name, bool mirror) {
  return Load(in, name, mirror, DefaultLoadParams(), nullptr);
}

// The name is set before anything is read because the configuration lookup and the messages use
// it. Only kNotOptimized leads on to the editable reader; a result that is neither that nor
// kOptimizedLoaded goes straight to the empty model and false.
bool LODShape::Load(QIStream& in, const char* name, bool mirror, const LoadParams& params, Skeleton* skeleton) {
  name_ = name;
  ClearForLoad();
  const int64_t origin = in.Tell();
  const OptimizedResult result = LoadOptimized(in);
  if (result == kOptimizedLoaded) {
    // The binary form is mirrored as a whole after loading, while the editable reader takes the
    // flag and mirrors each level as it is read.
    if (mirror) {
      Mirror();
      remarks_ |= kRemarkMirrored;
    }
    return true;
  }
  if (result == kNotOptimized) {
    // The attempt at the binary form has moved the stream and may have left its fail flag set;
    // both are undone so that the editable reader starts at the model's first byte.
    in.ClearFlags();
    in.Seek(origin);
    if (LoadEditableModel(in, mirror, params, skeleton)) return true;
  }
  // A model that was not read holds one empty level.
  SetAnimationHolder(nullptr);
  // A failed editable load may already have added some levels, so the model is cleared a second
  // time before the empty level goes in.
  ClearForLoad();
  streaming_ = false;
  remarks_ = mirror ? kRemarkMirrored : 0;
  AddShape(new Shape, 0.0f);
  ScanSpecialLevels();
  return false;
}

int LODShape::AddLevel(Shape* shape, float resolution) {
  const int index = AddShape(shape, resolution);
  // A negative index means that the level was not taken, so the special levels found earlier still
  // hold and no new search is needed.
  if (index >= 0) FindSpecialLevels();
  return index;
}

void LODShape::FindSpecialLevels() {
  ScanSpecialLevels();
  // The order matters: the fire geometry falls back to the view geometry after that has had its
  // own fallback. A model with only a geometry level ends with all three indices on that level.
  if (geometryView_ == kNone) geometryView_ = geometry_;
  if (geometryFire_ == kNone) geometryFire_ = geometryView_;
  if (geometry_ == kNone) return;
  ShapeUsed geometry = LevelLocked(geometry_);
  if (geometry.IsNull()) return;
  // These properties of the geometry level override even a dedicated fire or view level found by
  // the scan.
  if (PropertyInt(geometry->GetProperty("firegeometry")) > 0) geometryFire_ = geometry_;
  if (PropertyInt(geometry->GetProperty("viewgeometry")) > 0) geometryView_ = geometry_;
}

void LODShape::ApplyConfigProperties(const ParamEntryPtr& modelClass) {
  if (name_.IsEmpty() || modelClass.IsNull() || !modelClass->IsClass()) return;
  const ParamEntryPtr properties = modelClass->FindEntry("properties");
  if (properties.IsNull() || !properties->IsArray()) return;
  // The properties go to the geometry level, or to level 0 when the model has no geometry level.
  Shape* target = geometry_ != kNone ? GetLevelLocked(geometry_) : GetLevelLocked(0);
  if (!target) return;
  const int n = properties->GetSize();
  PropertyIndex index(*target);
  // The array is flat: key, value, key, value. A last key without a value is ignored, so 5
  // elements give the pairs (0, 1) and (2, 3).
  for (int i = 0; i + 1 < n; i += 2) {
    const RStringCT key = (*properties)[i].GetValue();
    const RStringCT value = (*properties)[i + 1].GetValue();
    index.Set(key.CStr(), value.CStr());
  }
  // The properties just written may include "firegeometry" or "viewgeometry", which change the
  // choice of special levels.
  FindSpecialLevels();
}

int LODShape::FindBone(const char* name) const {
  if (!skeleton_) return -1;
  return skeleton_->FindBone(name);
}

void LODShape::ChooseShadowLevel() {
  // 1: levels that are never drawn go; the rest move down.
  int kept = 0;
  for (int i = 0; i < nLods_; i++) {
    const Shape* level = levels_[i] ? levels_[i]->GetShape() : nullptr;
    const float r = resolutions_[i];
    bool drop = r >= 20000.0f && r < 20999.0f;
    if (level) {
      // The first level is exempt from this rule, as are levels without vertices; the "notl" rule
      // below has no such exemption.
      if (i > 0 && (level->AndHint() & 0x3000u) && level->NVertices() > 0) drop = true;
      if (PropertyInt(level->GetProperty("notl")) > 0) drop = true;
    }
    if (drop) continue;
    // Compacts in place: kept never exceeds i, so no unread level is overwritten. With level 1 of
    // three dropped, level 2 moves to slot 1 and slot 2 is freed below.
    if (kept != i) {
      levels_[kept] = levels_[i];
      resolutions_[kept] = r;
    }
    kept++;
  }
  for (int i = kept; i < nLods_; i++) {
    levels_[i].Free();
    resolutions_[i] = 0.0f;
  }
  nLods_ = static_cast<uint8_t>(kept);
  const int n = nLods_;
  auto visual = [&](int i) { return resolutions_[i] < Resolution::kGraphicalLimit; };
  auto faces = [&](int i) { return levels_[i] ? levels_[i]->GetFaceCount() : 0; };

  // 2: the first level fine enough, or the last visual one; the walk stops at the last level.
  int choice = 0;
  while (choice + 1 < n && visual(choice) && faces(choice) > 1023) choice++;
  // The walk may have stepped onto the first non-visual level. With visual levels of 5000 and 1500
  // faces followed by a geometry level, it reaches index 2 and goes back to 1.
  if (n > 0 && !visual(choice) && choice > 0) choice--;
  // 3: levels that ask for no shadow pass it on.
  while (choice < n && resolutions_[choice] <= Resolution::kGraphicalLimit) {
    const Shape* level = levels_[choice] ? levels_[choice]->GetShape() : nullptr;
    if (!level || PropertyInt(level->GetProperty("lodnoshadow")) <= 0) break;
    if (choice + 1 < n && resolutions_[choice + 1] <= Resolution::kGraphicalLimit) {
      choice++;
    } else {
      // An index equal to the level count means that no level casts the shadow; the face limit
      // below then has nothing to check.
      choice = n;
    }
  }
  // 4.
  if (choice < n && faces(choice) > 1999) {
    // 1999 faces are still accepted, 2000 disable the shadow.
    ReportMessage("Too detailed shadow lod in %s (%d:%f : %d) - shadows disabled", name_.CStr(), choice,
                  resolutions_[choice], faces(choice));
    choice = n;
  }
  shadowLevel_ = static_cast<uint8_t>(n == 0 ? 0 : choice);
  // Dropping levels has shifted the indices, so the special levels are searched again.
  FindSpecialLevels();
}

void LODShape::UpdateShadowCasting() {
  if ((special_ & 0x2) || shadowLevel_ >= FirstSpecialLevel()) {
    canCastShadow_ = false;
  } else if (shadowVolume_ == kNone) {
    canCastShadow_ = true;
  } else if (geometry_ == kNone) {
    canCastShadow_ = false;
  } else {
    // With both a shadow volume and a geometry level, the visual levels cast a shadow only when
    // the model asks for "hybrid".
    canCastShadow_ = GetNamedProperty("shadow") == "hybrid";
  }
}

// Returning false can leave the model half filled; Load then replaces it with one empty level. The
// steps depend on their order, since later ones read the flags, bounds and level indices set by
// earlier ones.
bool LODShape::LoadEditableModel(QIStream& in, bool mirror, const LoadParams& params, Skeleton* skeleton) {
  // 3.
  special_ = 0;
  remarks_ = mirror ? kRemarkMirrored : 0;
  mass_ = 0.0f;
  // A mass of 0 has no finite inverse, so a large number takes its place. CalculateMass runs only
  // when mass points were read, so a model without them keeps these values.
  invMass_ = 1e10f;
  inertia_.SetIdentity();
  invInertia_.SetIdentity();
  centerOfMass_ = Vector3();
  streaming_ = false;
  treeShader_ = false;
  const char* name = name_.CStr();

  // 4, 5: the head.
  char magic[4];
  in.Read(magic, 4);
  if (in.fail()) {
    WarningMessage("Error loading %s (Magic)", name);
    return false;
  }
  // These defaults describe a bare level: version 0 and one level. An "NLOD" head replaces only
  // the count.
  uint32_t version = 0;
  int32_t nLevels = 1;
  if (std::memcmp(magic, "NLOD", 4) == 0 || std::memcmp(magic, "MLOD", 4) == 0) {
    if (magic[0] == 'M') in.Read(&version, 4);
    in.Read(&nLevels, 4);
    if (in.fail()) {
      WarningMessage("Error loading %s (nLods)", name);
      return false;
    }
  } else {
    ReportMessage("Warning: preNLOD format in object %s", name);
    // The four bytes read as a tag already belong to the level, so they are given back.
    in.Seek(in.Tell() - 4);
    LogMessage("Very old object loaded.");
  }
  // The high part is the major version and the low byte the minor: 0x0101 is 1.01 and passes,
  // 0x0200 is 2.00 and is refused.
  if ((version >> 8) > 1) {
    WarningMessage("%s: Unsupported version %d.%02d", name, static_cast<int>(version >> 8),
                   static_cast<int>(version & 0xFF));
    return false;
  }
  // A model without levels would leave the model-wide steps nothing to stand on.
  if (nLevels <= 0 || nLevels > kMaxLevels) {
    WarningMessage("Error loading %s: %d levels (1 to %d can be held)", name, nLevels, kMaxLevels);
    return false;
  }

  // 6, 7: the model's configuration and skeleton.
  ModelConfig config(name, nullptr);
  // A reference into config, which therefore has to live until the animations are loaded at the
  // end.
  const ParamEntryPtr& modelClass = config.ModelClass();
  configValues_ = ConfigValues();
  if (modelClass.NotNull() && modelClass->IsClass()) {
    struct {
      const char* key;
      float* value;
    } values[] = {{"htMin", &configValues_.htMin}, {"htMax", &configValues_.htMax}, {"afMax", &configValues_.afMax},
                  {"mfMax", &configValues_.mfMax}, {"mFact", &configValues_.mFact}, {"tBody", &configValues_.tBody}};
    for (auto& v : values) {
      const ParamEntryPtr entry = modelClass->FindEntry(v.key);
      // A key missing from the class leaves the default just assigned.
      if (entry.NotNull()) *v.value = entry->GetFloat();
    }
  }
  // A skeleton given by the caller wins, and the configuration's "skeletonName" is then not read.
  if (skeleton) {
    skeleton_ = skeleton;
  } else if (modelClass.NotNull() && modelClass->IsClass()) {
    const ParamEntryPtr skeletonName = modelClass->FindEntry("skeletonName");
    if (skeletonName.NotNull()) {
      const RStringCT text = skeletonName->GetValue();
      if (!text.IsEmpty()) {
        skeletonName_ = text;
        skeleton_ = Skeleton::FromBank(config.SkeletonsClass().GetPointer(), text.CStr());
        animationKind_ = 2;
      }
    }
  }

  // 8: the levels.
  AutoArray<Ref<Shape>> shadowVolumes;
  bool throughNoted = false;
  for (int l = 0; l < nLevels; l++) {
    const int64_t levelStart = in.Tell();
    Ref<Shape> level = new Shape;
    // The second reading would add this level's mass points again. They are cleared only if there
    // were none before the level, so that points from earlier levels survive.
    const bool massWasEmpty = massPoints_.Size() == 0;
    // The treatment depends on the resolution, which is known only after a reading, hence this
    // first pass with treatment 0. A negative resolution means failure.
    float resolution = level->LoadEditable(in, mirror, static_cast<int>(version), 0, massPoints_, this, l);
    if (resolution < 0.0f) return false;
    const int treatment = editable::TreatmentOf(resolution);
    if (treatment != 0 && level->NFaces() > 0) {
      const int64_t levelEnd = in.Tell();
      in.Seek(levelStart);
      if (massWasEmpty) massPoints_.Clear();
      level = new Shape;
      resolution = level->LoadEditable(in, mirror, static_cast<int>(version), treatment, massPoints_, this, l);
      if (resolution < 0.0f) return false;
      // The next level starts where the first reading ended, wherever the second one stopped.
      in.Seek(levelEnd);
    }
    // Copied before BuildLevel changes the level, because the copy may later be built with another
    // treatment as a shadow buffer level.
    if (IsShadowVolumeResolution(resolution)) shadowVolumes.Add(new Shape(*level));
    const int index = AddLevel(level, resolution);
    if (index < 0) {
      WarningMessage("Error loading %s: more than %d levels", name, kMaxLevels);
      return false;
    }
    level->BuildLevel(this, index, resolution, &config, params.boneLimit, treatment);
    level->UpdateRenderFlags();
    if (level->RenderFlags() & 0x1) throughNoted = true;
    if (resolution <= Resolution::kGraphicalLimit) {
      for (const ShapeSection& s : level->Sections()) {
        if (IsTreePixelShader(s.material)) treeShader_ = true;
      }
    }
  }

  // 9 to 12.
  if (!hasCrownBox_ && throughNoted) {
    Vector3 min, max;
    TreeCrown(min, max);
  }
  const RStringCT& map = GetNamedProperty("map");
  mapType_ = kMapHide;
  if (!map.IsEmpty()) {
    int found = -1;
    for (int i = 0; i < static_cast<int>(std::size(kMapTypes)) && found < 0; i++) {
      if (CompareNoCase(map.CStr(), kMapTypes[i]) == 0) found = i;
    }
    if (found < 0) ReportMessage("%s: Unknown map type %s", name, map.CStr());
    mapType_ = found < 0 ? kMapHide : found;
  }
  const RStringCT& autocenter = GetNamedProperty("autocenter");
  if (!autocenter.IsEmpty() && PropertyInt(autocenter) == 0) autoCenter_ = false;
  CalculateMinMax(true);
  CalculateFlagsAndColour();
  if (massPoints_.Size() > 0) CalculateMass();

  // 13: surface flags.
  if (orHints_ & 0x3F00u) {
    const uint32_t orGroup = orHints_ & 0xF00u, andGroup = andHints_ & 0xF00u;
    // Only bits 0x3000 are set here, as with 0x1000. Otherwise 0x800 on all levels changes
    // nothing, while 0x100 gives animation kind 1 even when all levels agree.
    if (orGroup == 0) {
      animationKind_ = 1;
      ReportMessage("Warning: %s - Decal flags, no longer supported, forcing SW rendering", name);
    } else if (orGroup == 0x800 && andGroup == 0x800) {
    } else if (orGroup == 0x100) {
      if (andGroup != 0x100) ReportMessage("%s - Not all levels have On Surface set", name);
      animationKind_ = 1;
    } else if (andGroup != 0x100) {
      ReportMessage("SW animation used for %s - Not all levels have Keep Height set", name);
      animationKind_ = 1;
    }
  }
  // 14: lighting flags.
  if ((orHints_ & 0xF0000u) == (andHints_ & 0xF0000u)) {
    const uint32_t bits = orHints_ & 0xF0000u;
    if (bits & ~0x80000u) ReportMessage("Warning: %s using obsolete lighting flags %x", name, bits);
    if (bits & 0x80000u) animationKind_ = 1;
  }
  // 15, 16.
  if (animationKind_ == 0 && PropertyInt(GetNamedProperty("animated")) != 0) animationKind_ = 1;
  const RStringCT& notAlpha = GetNamedProperty("forcenotalpha");
  if (!notAlpha.IsEmpty()) forceNonAlpha_ = PropertyInt(notAlpha) != 0;

  // 17, 18: shadows.
  if (shadowVolumes.Size() == 0) preferShadowVolume_ = false;
  // Has to come before the choice of shadow buffer source, which reads canCastShadow_.
  UpdateShadowCasting();
  auto convertShadowVolumes = [&]() {
    for (int k = 0; k < shadowVolumes.Size(); k++) {
      Shape* copy = shadowVolumes[k];
      // Steps of 10 keep the resolutions apart (11000, 11010, 11020), though each copy is built as
      // 11000.
      const int index = AddLevel(copy, 11000.0f + 10.0f * static_cast<float>(k));
      if (index < 0) break;
      // The copies were not among the model's levels when CalculateMinMax ran, so they are moved
      // by the bounding centre here, vertices and bounds alike, before being built.
      ShiftLevelVertices(index, boundingCenter_);
      copy->OffsetBounds(boundingCenter_);
      copy->BuildLevel(this, index, 11000.0f, &config, params.boneLimit, 1);
      shadowBuffer_ = static_cast<uint8_t>(index);
      shadowBufferCount_ = 1;
      shadowBufferSource_ = 1;
    }
  };
  // Values of shadowBufferSource_: 0 the visual levels, 1 converted shadow volumes, 2 explicit
  // shadow buffer levels, 3 none. An empty or unknown text falls through to the automatic choice
  // in the last three branches.
  const RStringCT& source = GetNamedProperty("sbsource");
  if (source == "visual") {
    shadowBufferSource_ = 0;
    if (!canCastShadow_) {
      ReportMessage("Error: %s: Shadows cannot be drawn for this model, but 'visual' source is specified (in sbsource "
                    "property)",
                    name);
      shadowBufferSource_ = 3;
    }
  } else if (source == "explicit") {
    if (shadowBufferCount_ > 0) {
      shadowBufferSource_ = 2;
    } else {
      ReportMessage("Error: %s: Explicit shadow buffer levels are required (in sbsource property), but no one is "
                    "present - forcing 'none'",
                    name);
      shadowBufferSource_ = 3;
    }
  } else if (source == "shadowvolume") {
    if (shadowVolumes.Size() == 0) {
      ReportMessage("Error: %s: Shadow volume lod is required for shadow buffer (in sbsource property), but no shadow "
                    "volume lod is present",
                    name);
      shadowBufferSource_ = 3;
    } else {
      convertShadowVolumes();
    }
  } else if (source == "none") {
    shadowBufferSource_ = 3;
  } else if (GetNamedProperty("shadow") == "hybrid") {
    preferShadowVolume_ = false;
    shadowBufferSource_ = canCastShadow_ ? 0 : 3;
  } else if (shadowVolumes.Size() > 0) {
    convertShadowVolumes();
  } else {
    shadowBufferSource_ = canCastShadow_ ? 0 : 3;
  }
  const RStringCT& prefer = GetNamedProperty("prefershadowvolume");
  // Read last, so an explicit value overrides the resets made above.
  if (!prefer.IsEmpty()) preferShadowVolume_ = PropertyInt(prefer) != 0;
  // 20.
  shadowOffset_ = FLT_MAX;
  ReadShadowOffset(shadowOffset_);
  // FLT_MAX still being there means that the model gave no offset, so one is derived from the
  // diagonal of its box: 0.02 up to 2.5, 0.1 from 10, linear between. A diagonal of 5 gives 0.02 +
  // 2.5 * 0.010666667, about 0.047.
  if (shadowOffset_ == FLT_MAX) {
    const float d = (max_ - min_).Size();
    shadowOffset_ = d < 2.5f ? 0.02f : d > 10.0f ? 0.1f : 0.02f + (d - 2.5f) * 0.010666667f;
  }
  // Levels can be removed and renumbered here, so a level index taken earlier must not be used
  // after this call.
  ChooseShadowLevel();

  // 21 to 23.
  for (int i = 0; i < nLods_; i++) {
    if (resolutions_[i] < Resolution::kGraphicalLimit && levels_[i]) special_ |= levels_[i]->GetSpecialFlags();
  }
  // Levels were added and dropped since the first calculation, so bounds and mass are worked out
  // again.
  CalculateMinMax(true);
  if (massPoints_.Size() > 0) CalculateMass();
  // Properties from the configuration arrive only now: they can affect the reads below, such as
  // "canocclude" and "damage", but not those already done, such as "map" and "sbsource".
  if (modelClass.NotNull()) ApplyConfigProperties(modelClass);

  // 24: occlusion.
  const int v = levels_[0] ? levels_[0]->GetFaceCount() : 0;
  const int g = geometryView_ != kNone && levels_[geometryView_] ? levels_[geometryView_]->GetFaceCount() : 0;
  const float r = boundingSphere_;
  // A model of middling size must have a simple view geometry: radius 3 with 6 faces qualifies,
  // with 12 it does not, while radius 6 has no face limit.
  canOcclude_ = g > 0 && viewDensity_ <= -9.0f && (r > 5.0f || (r > 2.0f && g <= 6));
  canBeOccluded_ = v >= 6 || r > 5.0f;
  const RStringCT& occlude = GetNamedProperty("canocclude");
  if (!occlude.IsEmpty()) canOcclude_ = PropertyInt(occlude) != 0;
  const RStringCT& occluded = GetNamedProperty("canbeoccluded");
  if (!occluded.IsEmpty()) canBeOccluded_ = PropertyInt(occluded) != 0;

  // 25, 26.
  BuildConvexComponents();
  ReadArmour();
  CalculateFlagsAndColour();
  UpdateAreaRatio();
  className_ = GetNamedProperty("class");
  const RStringCT& damage = GetNamedProperty("damage");
  // The spelling "dammage" is read only when "damage" is empty.
  SetDestructionType(damage.IsEmpty() ? GetNamedProperty("dammage").CStr() : damage.CStr());
  frequent_ = PropertyInt(GetNamedProperty("frequent")) != 0;

  // 27: the skeleton and the animations.
  if (skeleton_) {
    // The surface or lighting flags may have set 1 above, and a skeleton passed by the caller has
    // not set the kind at all; having a skeleton decides it.
    animationKind_ = 2;
    BindSkeleton();
    if (modelClass.NotNull() && modelClass->IsClass()) {
      const ParamEntryPtr animations = modelClass->FindEntry("Animations");
      if (animations.NotNull() && animations->IsClass()) {
        // The holder registers with the model and may be the model's last reference while it does.
        Ref<LODShape> hold(RefCounter() > 0 ? this : nullptr);
        LoadAnimations(modelClass);
      }
    }
  }
  return true;
}
