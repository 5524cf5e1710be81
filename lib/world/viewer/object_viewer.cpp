#include "world/viewer/object_viewer.hpp"

#include <algorithm>
#include <cmath>

#include "app/input/input.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_type.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/skeleton.hpp"
#include "model/skeleton_source.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/proxy_list.hpp"
#include "world/world.hpp"

SIM_DEFINE_CLASS_TOKEN(ObjectViewer)
SIM_DEFINE_CLASS_TOKEN(CameraViewer)

const Vector3 CameraViewer::kOffset(0.0f, 0.0f, -10.0f);

namespace {

constexpr float kTwoPi = 6.2831853f;
// The level the scene answers for a model it need not draw.
constexpr int kNoProxyLevel = 127;

// DirectInput scan codes of the keys the viewers read.
enum ViewerKey : int {
  kKeyQ = 0x10, kKeyW = 0x11, kKeyE = 0x12, kKeyBracketLeft = 0x1A, kKeyBracketRight = 0x1B,
  kKeyLeftCtrl = 0x1D, kKeyS = 0x1F, kKeyD = 0x20, kKeyA = 0x1E, kKeyZ = 0x2C, kKeyX = 0x2D, kKeyC = 0x2E,
  kKeyNumpad8 = 0x48, kKeyNumpad4 = 0x4B, kKeyNumpad5 = 0x4C, kKeyNumpad6 = 0x4D, kKeyNumpad2 = 0x50,
  kKeyRightCtrl = 0x9D, kKeyUp = 0xC8, kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyDown = 0xD0,
};

float Key(int scanCode) { return GInput().state.keys[scanCode].value > 0.0f ? 1.0f : 0.0f; }
bool MouseButtonDown(int button) { return GInput().state.mouseButtons[button].value > 0.0f; }
float ViewerInput(const char* name) {
  const UserAction action = FindUserAction(name);
  return action == kNoUserAction ? 0.0f : GInput().GetActionValue(action);
}
// Ctrl makes every control of the viewers ten times finer.
float ControlFactor() { return Key(kKeyLeftCtrl) > 0.0f || Key(kKeyRightCtrl) > 0.0f ? 0.1f : 1.0f; }
float MouseSensitivity() { return GInput().mouseSensitivityX; }

float WrapUnit(float phase) {
  float wrapped = phase - std::floor(phase);
  // A tiny negative phase rounds up to exactly 1.
  if (wrapped >= 1.0f) wrapped = 0.0f;
  return std::isfinite(wrapped) ? wrapped : 0.0f;
}

}  // namespace

// ---- ObjectViewer

ObjectViewer::ObjectViewer(EntityType* type) : Entity(type, type ? type->GetShape() : nullptr) {}

ObjectViewer::~ObjectViewer() = default;

void ObjectViewer::SetPhaseStopped(float phase) {
  phase_ = WrapUnit(phase);
  speed_ = 0.0f;
}

void ObjectViewer::Simulate(float deltaT, int precision) {
  Entity::Simulate(deltaT, precision);
  const float f = ControlFactor();
  // 1. The animation phase runs by itself.
  phase_ = WrapUnit(phase_ + speed_ * deltaT * f);
  // 2. Turning with the mouse while the right button is held.
  const float m = MouseSensitivity() * 0.02f;
  float yaw = 0.0f, pitch = 0.0f;
  if (MouseButtonDown(1)) {
    yaw = (ViewerInput("BrakMoveRight") - ViewerInput("BrakMoveLeft")) * 3.0f * m * f;
    pitch = (ViewerInput("BrakMoveForward") - ViewerInput("BrakMoveBack")) * 3.0f * m * f * 2.0f;
  }
  // 3. Turning with the numeric pad, 2 rad/s.
  yaw += (Key(kKeyNumpad4) - Key(kKeyNumpad6)) * 2.0f * deltaT * f;
  pitch += (Key(kKeyNumpad8) - Key(kKeyNumpad2)) * 2.0f * deltaT * f;
  // 4. The animation speed: ] doubles it every second, [ halves it; a stopped animation starts.
  const float faster = Key(kKeyBracketRight), slower = Key(kKeyBracketLeft);
  if (speed_ > 0.0f) {
    speed_ *= std::pow(2.0f, (faster - slower) * deltaT * f);
    speed_ = std::clamp(speed_, kMinSpeed, kMaxSpeed);
  } else if (faster > 0.0f || slower > 0.0f) {
    speed_ = kStartSpeed;
  }
  // 5. The orientation from heading and pitch (angles of SetRotationY and SetRotationX); the
  // numeric pad's 5 stands the model upright, facing forward.
  const Vector3& direction = Orientation().Direction();
  float heading = yaw - std::atan2(direction.x, direction.z);
  float newPitch = pitch - std::asin(std::clamp(direction.y, -1.0f, 1.0f));
  if (Key(kKeyNumpad5) > 0.0f) heading = newPitch = 0.0f;
  newPitch = std::clamp(newPitch, -kMaxPitch, kMaxPitch);
  Matrix3 turn, tilt;
  turn.SetRotationY(heading);
  tilt.SetRotationX(newPitch);
  SetOrientation(turn * tilt);
}

void ObjectViewer::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent,
                           float distance2) {
  Entity::Animate(context, level, engineSkinned, parent, distance2);
  LODShape* shape = GetShape();
  if (!shape || shape->GetSkeleton() || level < 0 || level >= shape->NLevels()) return;
  const Shape* s = shape->GetLevelLocked(level);
  if (!s || !s->GetData() || s->Keyframes().Size() < 2) return;
  context.BindLevel(*s, true);
  s->SetKeyframePhase(context, phase_);
}

bool ObjectViewer::GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max,
                                   int& count) const {
  const EntityType* type = GetEntityType();
  AnimationRT* custom = customAnimation_.GetRef();
  const LODShape* shape = GetShape();
  // The type's own animations win over a custom one.
  if (!custom || !shape || !shape->GetSkeleton() || (type && type->NAnimationSources() > 0)) {
    return Entity::GetBoneMatrices(state, level, out, max, count);
  }
  count = 0;
  if (level < 0 || level >= shape->NLevels()) return false;
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  if (!s) return false;
  return custom->PoseLevel(*s, phase_, out, max, count);
}

void ObjectViewer::AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState& state, int level, int bone) const {
  const EntityType* type = GetEntityType();
  AnimationRT* custom = customAnimation_.GetRef();
  const LODShape* shape = GetShape();
  if (!custom || bone < 0 || !shape || !shape->GetSkeleton() || (type && type->NAnimationSources() > 0)) {
    Entity::AnimateBoneMatrix(matrix, state, level, bone);
    return;
  }
  AutoArray<Matrix4P> pose;
  custom->Apply(pose, phase_, 1.0f);
  if (bone < pose.Size()) matrix = pose[bone] * matrix;
}

void ObjectViewer::SetCustomAnimation(const char* fileName) {
  if (!fileName || !fileName[0]) {
    customAnimation_ = nullptr;
    return;
  }
  LODShape* shape = GetShape();
  if (!shape) return;
  if (Skeleton* skeleton = shape->GetSkeleton()) {
    AnimationRTKey key;
    key.name = RStringCT(fileName);
    key.skeleton = Ref<Skeleton>(skeleton);
    customAnimation_ = Ref<AnimationRT>(new AnimationRT(key));
    return;
  }
  // A model without a skeleton: one of the file's bones, then the model again from its file.
  AutoArray<RStringPooled> bones;
  if (!AnimationRT::ReadFileBoneNames(fileName, bones) || bones.Size() == 0) {
    LogMessage("Custom animation %s: no bone names to build a skeleton of", fileName);
    return;
  }
  SkeletonSource* source = SkeletonSourceBank::GetExact(kCustomSkeletonName);
  source->SetBones(bones);
  const Ref<Skeleton> skeleton = SkeletonBank::New(source);
  // Showing the model replaces this object: nothing of it is used after the call.
  const RStringCT modelFile = shape->GetName();
  if (World* world = TheWorld) world->ViewModelFile(modelFile.CStr(), "house", skeleton.GetRef());
}

void ObjectViewer::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                            const Matrix4P& parentTransform, int level, int context,
                                            const DrawParameters& dp) {
  EntityType* type = GetEntityType();
  if (!type || !parentShape || level < 0 || level >= parentShape->NLevels()) return;
  const Shape* parentLevel = parentShape->GetLevelLocked(level);
  if (!parentLevel) return;
  ObjectDrawServices& services = GObjectDrawServices();
  const Vector3 camera = services.CameraPosition();
  // Animations may hide sections: an animated model is posed into a context of its own, whose
  // sections tell which proxies are hidden.
  Object* owner = parent ? parent : this;
  const bool animated = owner->GetLevelDeformKind(level) > 0;
  AnimationContext anim(&owner->RenderVisualState(), parentTransform);
  if (animated) owner->Animate(anim, level, false, owner, (parentTransform.Position() - camera).SquareSize());
  const AnimationContext* seen = animated ? &anim : nullptr;
  auto hidden = [&](int section) {
    return section >= 0 && section < parentLevel->NSections() &&
           (ContextSection(seen, *parentLevel, section).special & drawflags::kSectionHidden) != 0;
  };
  const AutoArray<Ref<::ProxyObject>>& levelProxies = parentLevel->Proxies();
  for (int i = 0; i < type->ProxyCount(level); i++) {
    const ProxyObjectTyped* record = type->GetProxy(level, i);
    Object* proxy = record ? record->object.GetRef() : nullptr;
    if (!proxy || !proxy->GetShape()) continue;
    bool isHidden = false;
    const int selection = record->selection;
    if (selection >= 0 && selection < parentLevel->NamedSelections().Size() &&
        parentLevel->NamedSel(selection).Sections().Size() > 0) {
      for (int section : parentLevel->NamedSel(selection).Sections()) isHidden = isHidden || hidden(section);
    } else if (i < levelProxies.Size() && levelProxies[i]) {
      isHidden = hidden(levelProxies[i]->section);
    }
    if (isHidden) continue;
    const Matrix4P transform = GetProxyTransform(level, i, proxy->Transform(), parentTransform);
    const float distance2 = (transform.Position() - camera).SquareSize();
    const float axis2 =
        (transform.Aside().SquareSize() + transform.Up().SquareSize() + transform.Direction().SquareSize()) / 3.0f;
    const int proxyLevel = services.ProxyLevel(proxy->GetShape(), distance2, std::sqrt(axis2));
    if (proxyLevel < 0 || proxyLevel == kNoProxyLevel) continue;
    services.QueueProxy(proxy, transform, proxyLevel, parent);
  }
  if (animated) owner->Deanimate(level, false);
}

// ---- CameraViewer

CameraViewer::CameraViewer(EntityType* type, Object* viewed) : Entity(type), viewed_(viewed) {}

CameraViewer::~CameraViewer() = default;

void CameraViewer::LimitView() {
  heading_ = std::isfinite(heading_) ? heading_ - kTwoPi * std::floor(heading_ / kTwoPi) : 0.0f;
  // Rounding can leave a tiny negative heading at a whole turn.
  if (heading_ >= kTwoPi) heading_ = 0.0f;
  dive_ = std::clamp(std::isfinite(dive_) ? dive_ : 0.0f, -kMaxDive, kMaxDive);
  fov_ = std::clamp(std::isfinite(fov_) ? fov_ : 1.0f, kMinFov, kMaxFov);
}

void CameraViewer::Simulate(float deltaT, int precision) {
  Entity::Simulate(deltaT, precision);
  const float f = ControlFactor();
  // 1. Flying with the mouse while the left button is held.
  float side = 0.0f, forward = 0.0f;
  if (MouseButtonDown(0)) {
    const float m = MouseSensitivity();
    side = (ViewerInput("BrakMoveRight") - ViewerInput("BrakMoveLeft")) * m * 3.0f * deltaT * 1.6666666f;
    forward = (ViewerInput("BrakMoveForward") - ViewerInput("BrakMoveBack")) * m * 3.0f * deltaT * 5.0f;
  }
  // 2. Keys, metres (or radians) per second.
  const float step = deltaT * f;
  forward += (Key(kKeyW) * 2.0f + Key(kKeyE) * 8.0f - Key(kKeyS) * 2.0f) * step;
  const float up = (Key(kKeyQ) * 2.0f - Key(kKeyZ) * 2.0f + Key(kKeyUp) * 4.0f - Key(kKeyDown) * 4.0f) * step;
  side += (Key(kKeyC) * 2.0f - Key(kKeyX) * 2.0f + Key(kKeyRight) * 4.0f - Key(kKeyLeft) * 4.0f) * step;
  const float turn = (Key(kKeyD) * 2.0f - Key(kKeyA) * 2.0f) * step;
  // 3. Along the camera's own axes; D turns to the right (toward +x from +z).
  const Matrix3 o = Orientation();
  SetPosition(Position() + o.Aside() * side + o.Up() * up + o.Direction() * forward);
  heading_ += turn;
  // 4. The numeric pad's 5 puts the camera back behind the viewed object.
  if (Key(kKeyNumpad5) > 0.0f) {
    if (Object* viewed = GetViewed()) SetPosition(viewed->Position() + kOffset);
    fov_ = 1.0f;
    heading_ = dive_ = 0.0f;
  }
  // 5. Zoom, then the view limits; the orientation follows heading and dive.
  fov_ += deltaT * (ViewerInput("BrakZoomOut") - ViewerInput("BrakZoomIn")) * kZoomRate;
  LimitView();
  Matrix3 turnY, tilt;
  turnY.SetRotationY(-heading_);
  tilt.SetRotationX(dive_);
  SetOrientation(turnY * tilt);
}
