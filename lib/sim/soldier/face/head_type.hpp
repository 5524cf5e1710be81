#pragma once

// Heads and glasses of soldiers. A soldier's head is a separate model drawn with the body: the
// face names of the unit (or of the player who controls it) pick, through CfgFaces of the
// soldier type's face type, a head class of CfgHeads (its model and grimaces), a face material
// and a face texture; CfgGlasses gives each glasses class its model; CfgFaceWounds pairs face
// textures with their wounded variants.
//
// Head and glasses types are shared through banks keyed by class name (without case) and
// reference-counted; a lock count decides whether the model is held. The first lock takes the
// model from the shape bank and registers the type as its load handler; the last unlock lets
// it go.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "model/animation/animation_section.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/wound_textures.hpp"

class Grimace;
class HeadType;
struct FacePose;
class Skeleton;
class TexMaterial;
class Texture;

// The object that draws a head model; the soldier hands it the face texture, material and
// wound textures to show.
class HeadObject : public Object {
public:
  HeadObject(HeadType* type, LODShape* shape);
  // The personality selection shows the face texture and material; a wound level of 1 or 2
  // swaps the head class's wound pairs on the wound selection and shows that wound texture of
  // the face there.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // The proxies of the head model's level (its head gear) go to the scene after the head: a
  // goggles or glasses proxy shows what the wearer's head gear rules give, any other the proxy's
  // own object while he shows his head gear; a head proxy on the head is left out. Nothing
  // without a wearer. Drawing code of the soldier (soldier_drawing.cpp).
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;

  HeadType* owner = nullptr;
  // The soldier who wears the head (set each time he hands it to the scene; gone with him).
  OLinkObject wearer;
  Ref<Texture> faceTexture;
  Ref<TexMaterial> faceMaterial;
  Ref<Texture> woundTexture1, woundTexture2;
  Ref<TexMaterial> woundMaterial;
  int woundLevel = -1;
};

class HeadType : public RefCount, public LODShapeLoadHandler {
public:
  // The eye memory points, in this order in `eyePoints`.
  enum EyePoint { LEyeCenter = 0, REyeCenter = 1, LPupilCenter = 2, RPupilCenter = 3 };

  HeadType() = default;
  ~HeadType() override;
  HeadType(const HeadType&) = delete;
  HeadType& operator=(const HeadType&) = delete;

  // Keeps CfgHeads.<name> and its "model".
  void Load(const char* name);
  // The first lock takes the model (and builds the grimaces once it loads); the last unlock
  // releases it.
  void Lock();
  void Unlock();
  int LockCount() const { return lockCount_; }

  const RStringCT& GetName() const { return name_; }
  const RStringCT& GetModel() const { return model_; }
  HeadObject* GetHeadObject() const { return headObject_.GetRef(); }
  LODShape* GetShape() const { return headObject_ ? headObject_->GetShape() : nullptr; }
  const AnimationSection& PersonalitySection() const { return personality_; }
  // The "selectionHeadWound" selection, where the wound textures go.
  const AnimationSection& WoundSection() const { return wound_; }
  // The wound texture pairs of the class's "wounds" entry (null while the model is not loaded)
  // and the sections of each loaded level of the wound selection that carry them.
  const WoundInfo* GetWoundInfo() const { return woundInfo_.GetRef(); }
  const WoundTextureSelections& WoundSelections() const { return woundSelections_; }
  const Vector3& GetEyePoint(EyePoint which) const { return eyePoints_[which]; }
  // The proxies of each loaded level of the head model, in the level's order (a proxy whose
  // object could not be made keeps its place with a null object), and the skeleton bone each
  // is bound to (-1: none).
  int NProxies(int level) const;
  Object* GetProxyObject(int level, int proxy) const;
  int GetProxyBone(int level, int proxy) const;
  // The grimaces of the head, in class order.
  int NGrimaces() const { return grimaces_.Size(); }
  Grimace* GetGrimace(int i) const { return grimaces_[i].GetRef(); }
  // Index of the first grimace of that name (lower case), -1 when none.
  int FindGrimace(const char* name) const;
  // For every bone of a pose, the blend of the pose's current and target grimace multiplied
  // onto the bone's matrix. `toSkeleton` maps a matrix to its skeleton bone (null: the same
  // index); the head bone matrix and the look direction are in model space.
  void ApplyGrimaces(AutoArray<Matrix4P>& matrices, const AutoArray<int>* toSkeleton, const FacePose& pose,
                     const Matrix4P& headBone, const Vector3& eyeDirection) const;

  void ShapeLoaded(LODShape* shape) override;
  void ShapeUnloaded(LODShape* shape) override;
  void LevelLoaded(LODShape* shape, int level) override;
  void LevelUnloaded(LODShape* shape, int level) override;

  // Builds the grimaces of the head class for a skeleton (a skeleton-less model has none).
  void BuildGrimaces(Skeleton* skeleton);

private:
  // The head's class in "CfgHeads", looked up on each use: the bank outlives configuration
  // trees that are cleared and read again.
  ParamEntryPtr Class() const;

  RStringCT name_, model_;
  int32_t lockCount_ = 0;
  Ref<HeadObject> headObject_;
  AnimationSection personality_;
  AnimationSection wound_;
  Ref<WoundInfo> woundInfo_;
  WoundTextureSelections woundSelections_;
  Vector3 eyePoints_[4] = {VZero, VZero, VZero, VZero};
  AutoArray<Ref<Grimace>> grimaces_;
  struct HeadProxy {
    Ref<Object> object;
    int bone = -1;
  };
  std::vector<AutoArray<HeadProxy>> proxies_;
};

class GlassesType : public RefCount, public LODShapeLoadHandler {
public:
  GlassesType() = default;
  ~GlassesType() override;
  GlassesType(const GlassesType&) = delete;
  GlassesType& operator=(const GlassesType&) = delete;

  // Keeps the name and CfgGlasses.<name> "model".
  void Load(const char* name);
  void Lock();
  void Unlock();
  int LockCount() const { return lockCount_; }
  const RStringCT& GetName() const { return name_; }
  const RStringCT& GetModel() const { return model_; }
  // The object showing the glasses model; null while unlocked or without a model.
  Object* GetGlassesObject() const { return glassesObject_.GetRef(); }

  void LevelLoaded(LODShape*, int) override {}
  void LevelUnloaded(LODShape*, int) override {}

private:
  RStringCT name_, model_;
  Ref<Object> glassesObject_;
  int32_t lockCount_ = 0;
};

// The shared head (glasses) type of a class name: the bank's entry, or a new one loaded and
// added. Null for an empty name.
Ref<HeadType> HeadTypes(const char* name);
Ref<GlassesType> GlassesTypes(const char* name);
// Forgets every bank entry (types still referenced live on with their holders).
void ClearHeadBanks();

// The folder of a player's custom face, with a trailing "\": the current profile folder for an
// empty player name, else the local data folder + "\players\" + the player name made safe as a
// file name (lower case). Empty when there is no such folder.
std::string CustomFaceFolder(const char* playerName);
// The custom face file in that folder: "face.taa", else "face.jpg"; empty when neither exists.
std::string FindCustomFaceFile(const std::string& folder);
