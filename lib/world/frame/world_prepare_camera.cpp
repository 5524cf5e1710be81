// Frame preparation: the camera placed on the camera object, the drawing wrapper with its frame
// pacing, the AI work done while the renderer is busy and the order of the drawing phase.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/tools/game_flow.hpp"
#include "core/math/high_res_timer.hpp"
#include "core/math/math_utils.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/camera/camera_view_functions.hpp"
#include "world/camera/external_camera.hpp"
#include "world/frame/camera_transform.hpp"
#include "world/frame/frame_draw_lists.hpp"
#include "world/frame/frame_object.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

constexpr float kTerrainClearance = 0.1f;
constexpr float kNearClip = 0.07f;
constexpr float kFarClipMin = 1250.0f;
constexpr float kUnderwaterFog = 20.0f;
constexpr float kShadowDistanceNearMax = 70.0f;
constexpr float kSameTransform2 = 1e-8f;
constexpr float kEffectFieldOfView = 0.7f;

float Difference2(const Matrix4P& a, const Matrix4P& b) {
  float sum = 0.0f;
  for (int i = 0; i < 12; i++) {
    const float d = a.Element(i) - b.Element(i);
    sum += d * d;
  }
  return sum;
}

bool SameOrientation(const Matrix3& a, const Matrix3& b) {
  return Difference2(Matrix4P(a, VZero), Matrix4P(b, VZero)) < kSameTransform2;
}

// The inverse of a frame whose orientation may be scaled.
Matrix4P Inverse(const Matrix4P& m) {
  Matrix4P r;
  r.SetInvertGeneral(m);
  return r;
}

// The work done while the renderer is busy with the frame: the AI groups think (when the
// simulation runs). The world's sound update and the sound and network per-frame steps join it
// with the world sound Part's code.
class FrameWaitingWork : public World::UseWaitingTime {
public:
  FrameWaitingWork(World& world, bool think, float step) : world_(world), think_(think), step_(step) {}
  void Run() override {
    ran_ = true;
    if (think_) world_.ThinkGroups(step_);
  }
  bool Ran() const { return ran_; }

private:
  World& world_;
  bool ran_ = false;
  bool think_;
  float step_;
};

}  // namespace

void WorldFrameStateDeleter::operator()(WorldFrameState* state) const { delete state; }

WorldFrameState& World::Frame() {
  if (!frame_) frame_.reset(new WorldFrameState(engine_, *scene_.GetCamera()));
  return *frame_;
}

void World::SetFrameLandscape(FrameLandscape* landscape) { Frame().landscapeOverride = landscape; }

FrameLandscape& World::GetFrameLandscape() {
  WorldFrameState& frame = Frame();
  frame.defaultLandscape.SetLandscape(scene_.GetLandscape());
  return frame.Landscape();
}

void OrthonormalizeCameraTransform(Matrix4P& m) {
  const Matrix3& o = m.Orientation();
  const float a = o.Aside().SquareSize(), u = o.Up().SquareSize(), d = o.Direction().SquareSize();
  auto nearOne = [](float s) { return std::fabs(s - 1.0f) <= 0.1f; };
  if (nearOne(a) && nearOne(u) && nearOne(d)) return;
  if (a < 0.1f || u < 0.1f || d < 0.1f) {
    m.SetOrientation(M3Identity);
    return;
  }
  m.Orthogonalize();
}

namespace {

// Where the death camera stands from the body it looks at: metres behind it and above the point
// it looks at (half a metre above the body's origin), and its least clearance over the ground.
constexpr float kDeathCameraDistance = 5.0f;
constexpr float kDeathCameraHeight = 2.5f;
constexpr float kDeathCameraFocusHeight = 0.5f;
constexpr float kDeathCameraClearance = 1.0f;

}  // namespace

void World::GetCameraTransform(Matrix3& orientation, Matrix4P& transform, int cameraType, float frameTime) {
  const Object* object = GetCameraObject();
  if (!object) return;
  // Every view type places the camera from the object's own camera data (gunner view,
  // external pivot, group offset); the objects here carry only a place, so each type looks
  // from the object's frame.
  transform = frame_object::CameraTransform(*object, cameraType);
  orientation = frame_object::RenderOrientation(*object);
  // A vehicle places the internal and optics views of the person it carries at his seat.
  if (cameraType == 0 || cameraType == 1) {
    if (const auto* vehicle = DynCast<const Transport>(object)) vehicle->InternalCameraFrame(cameraType, transform);
  }
  Vector3 focus, camera;
  if (cameraType == 2 && GCameraViewFunctions->ExternalCameraPoints(object, focus, camera)) {
    // The external view: the desired point is pulled in front of whatever stands between it
    // and the focus, with the clearance kept from the last frame, and looks at the focus.
    const Vector3 position = object->Position();
    AdjustExternalCamera(focus, Frame().externalCameraDistance, camera, object, position, frameTime);
    const Vector3 look = focus - camera;
    if (look.SquareSize() > 0.0f) transform.SetDirectionAndUp(look.Normalized(), Vector3(0.0f, 1.0f, 0.0f));
    transform.SetPosition(position + camera);
  } else if (const auto* body = DynCast<const Person>(object);
             cameraType == 2 && body && (body->IsDead() || body->IsDestroyed())) {
    // The death camera: the body seen from behind it and above, where it lies, the camera kept
    // clear of the ground.
    Vector3 back = object->Orientation().Direction();
    back.y = 0.0f;
    back = back.SquareSize() > 0.01f ? back.Normalized() : Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 focus = object->Position() + Vector3(0.0f, kDeathCameraFocusHeight, 0.0f);
    Vector3 eye = focus - back * kDeathCameraDistance + Vector3(0.0f, kDeathCameraHeight, 0.0f);
    const float ground = GLandscapeSurface().RoadSurfaceY(eye, nullptr, nullptr) + kDeathCameraClearance;
    if (eye.y < ground) eye.y = ground;
    transform.SetDirectionAndUp((focus - eye).Normalized(), Vector3(0.0f, 1.0f, 0.0f));
    transform.SetPosition(eye);
  }
  // The object's own views shake; the external and group views are the world's.
  if (cameraType != 2 && cameraType != 3) camShake_.Apply(transform);
}

void World::GetBlendedCameraTransform(Matrix3& orientation, Matrix4P& transform, float frameTime) {
  if (camTypePrevious_ == camTypeCurrent_) {
    GetCameraTransform(orientation, transform, camTypeCurrent_, frameTime);
    return;
  }
  Matrix3 previousOrientation = orientation;
  Matrix3 currentOrientation = orientation;
  Matrix4P previous = transform;
  Matrix4P current = transform;
  GetCameraTransform(previousOrientation, previous, camTypePrevious_, frameTime);
  GetCameraTransform(currentOrientation, current, camTypeCurrent_, frameTime);
  if (!SameOrientation(previousOrientation, currentOrientation)) {
    // Both into the frame of the given orientation before they are mixed.
    const Matrix4P target(orientation, VZero);
    const Matrix4P toTarget = Inverse(target);
    previous = toTarget * Matrix4P(previousOrientation, VZero) * previous;
    current = toTarget * Matrix4P(currentOrientation, VZero) * current;
  } else {
    orientation = currentOrientation;
  }
  Matrix4P blended;
  blended.SetMultiplyScalar(previous, 1.0f - camBlend_);
  blended.AddMultiplied(current, camBlend_);
  OrthonormalizeCameraTransform(blended);
  transform = blended;
}

float World::PrepareCamera(Engine* engine, float frameTime) {
  WorldFrameState& frame = Frame();
  FrameLandscape& land = GetFrameLandscape();
  // Holding a counted reference for the duration would pin the object; the soft link is
  // re-read here and the object is not released while this function runs on the main thread.
  Object* object = GetCameraObject();
  float fieldOfView = kEffectFieldOfView;
  Matrix4P transform = frame.camera.Transform();
  if (CameraEffect* effect = cameraEffect_.GetRef()) {
    // A running camera effect places the camera: its own field of view, else its target's,
    // else the default.
    fieldOfView = effect->GetFov();
    if (fieldOfView < 0.0f) {
      Object* target = effect->GetObject();
      fieldOfView = target ? frame_object::CameraFieldOfView(*target) : kEffectFieldOfView;
    }
    transform = effect->GetTransform();
  } else if (object) {
    fieldOfView = frame_object::CameraFieldOfView(*object);
    Matrix3 orientation = M3Identity;
    GetBlendedCameraTransform(orientation, transform, frameTime);
    OrthonormalizeCameraTransform(transform);
    const Matrix4P objectFrame = frame_object::Frame(*object);
    // Either way the relative transform ends as the new transform seen from the object; the
    // comparison only tells whether the object moved the camera or the camera moved itself.
    frame.cameraRelative = Inverse(objectFrame) * transform;
  }
  // Terrain clearance.
  const Vector3 p = transform.Position();
  const float minY = land.SurfaceY(p.x, p.z) + kTerrainClearance;
  if (p.y < minY) {
    transform.SetPosition(Vector3(p.x, minY, p.z));
    if (object) frame.cameraRelative = Inverse(frame_object::Frame(*object)) * transform;
  }
  OrthonormalizeCameraTransform(transform);
  frame.camera.SetTransform(transform);
  // What the camera's object shows of its own view this frame (a soldier's optics focus).
  if (object) object->PrepareViewEffects();
  frame.camera.SetSpeed(object ? frame_object::Speed(*object) : VZero);
  frame.camera.SetExtraValue(object ? frame_object::CameraExtraValue(*object) : 0.0f);

  // Water: fog and the underwater factor from the depth under the surface.
  const Vector3& c = transform.Position();
  const float d = land.WaterSurfaceY(c.x, c.z) - c.y;
  const float fogF = scene_.GetFogDistance();
  float fog;
  if (d < -0.3f) {
    fog = fogF;
  } else if (d > 0.1f) {
    fog = kUnderwaterFog;
  } else {
    fog = (kUnderwaterFog - fogF) * (d + 0.3f) * 2.5f + fogF;
  }
  float underwater;
  if (d > 0.0f) {
    underwater = 1.0f;
  } else if (d > -0.4f) {
    underwater = (d + 0.4f) * 2.5f;
  } else {
    underwater = 0.0f;
  }
  const float farDist = std::max(fogF, kFarClipMin);
  const float hTan = engine ? engine->HorizontalTangent() : 1.0f;
  const float vTan = engine ? engine->VerticalTangent() : 0.75f;
  const float shadow = GViewDistances.shadowDistance;
  frame.camera.SetPerspective(kNearClip, farDist, hTan * fieldOfView, vTan * fieldOfView, shadow,
                              std::min(shadow, kShadowDistanceNearMax), fog);
  frame.camera.UpdateProjection(engine);
  frame.underwater = underwater;
  return underwater;
}

float World::CameraRayClearance(const Object* object, const Vector3& pivot, float maxDistance, const Vector3& aside,
                                const Vector3& up, const Vector3& direction, const Vector3& offset,
                                const Vector3& origin, const Vector3* sampleOffsets, const Vector3* sampleEnds,
                                int sampleCount, bool includeSmallObjects, bool ownObjectOnly) {
  // Each sample ray runs from origin + offset + its offset to its end (in the aside, up and
  // direction axes). The landscape holds no objects to hit and objects carry no geometry, so
  // no ray is stopped: the whole distance is free.
  return maxDistance;
}

float World::OwnVehicleBlocksView(const Vector3& origin, const Vector3& direction, float nearValue, float farValue,
                                  float length) {
  const int type = camBlend_ > 0.5f ? camTypeCurrent_ : camTypePrevious_;
  if (type != 0 || cameraEffect_ || !GetCameraObject()) return farValue;
  // The segment would be tested against the object's view geometry level; objects carry no
  // geometry levels yet, so nothing of the own vehicle is in the way.
  return farValue;
}

bool World::DrawFrame(const DrawRequest& request) {
  Engine* engine = engine_;
  if (!engine) return false;
  // Frame pacing: the wait before the frame may go is spent preloading around the camera.
  const float wait = engine->TimeToWaitBeforeSubmit();
  if (wait > 0.0f) {
    PreloadAroundCamera(wait);
    while (engine->TimeToWaitBeforeSubmit() > 0.0f) {
    }
  }
  if (scene_.GetLandscape()) {
    if (!request.keepPendingRemovals) {
      ApplyPendingRemovalsAll(vehicles_);
      ApplyPendingRemovalsAll(animals_);
      ApplyPendingRemovalsAll(slowVehicles_);
      ApplyPendingRemovals(fastVehicles_);
      ApplyPendingRemovals(verySlowVehicles_, &verySlowCursor_);
    }
    if (request.draw3D) return DrawScene(request, request.finish);
    scene_.ReleaseCameraLists();
    if (request.finish) request.finish->Run();
    return false;
  }
  if (request.draw3D) {
    // Without a landscape there is no recording step and no shadow buffer: the lights, the
    // lists and the object passes, then the late passes.
    SceneDrawLists& lists = Frame().drawLists;
    const float hdr = engine->GetDefaultHDRFactor();
    engine->SetAuxColor(Color(hdr, hdr, hdr, 1.0f));
    scene_.BeginFrameLighting();
    engine->SetDepthRange(0.011f, 0.999f);
    scene_.PrepareDrawLists(lists);
    scene_.DrawNearOpaque(lists);
    scene_.DrawFarOpaque(lists);
    scene_.DrawAlphaObjects(lists);
    scene_.DrawLatePasses(lists);
    glare_ = scene_.DrawFlares();
    scene_.ClearDrawLists(lists);
    // The records queued from here on belong to the next frame.
    scene_.BeginDrawFrame();
    engine->FinishDraw3D(request.frameTime);
    engine->SetAuxColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
  }
  return request.draw3D;
}

void World::ClearFrameObjects() { Frame().distributionGrid.Resize(0); }

namespace {

World::ThinkTimeSource GThinkTimeSource = HighResTimer::NowSeconds;

}  // namespace

World::ThinkTimeSource World::SetThinkTimeSource(ThinkTimeSource source) {
  ThinkTimeSource old = GThinkTimeSource;
  GThinkTimeSource = source != nullptr ? source : HighResTimer::NowSeconds;
  return old;
}

int World::ThinkGroups(float step) {
  const int n = std::max(1, static_cast<int>(std::lrint(step * 5.0f + 0.5f)));
  const int32_t now = GWorldTimes.gameTime;
  // Kept between frames (main thread only), so that the per-frame list takes no heap memory
  // once it has grown to the mission's group count.
  static std::vector<GroupThinkEntry> groups;
  SenseTargets();
  // The groups measure their own share of a pass on the same clock.
  AIGroup::SetThinkClock(GThinkTimeSource);
  for (int pass = 0; pass < n; pass++) {
    const double start = GThinkTimeSource();
    // The fighting sides' centres plan; the logic centre has none of that.
    AICenter* const centres[] = {eastCenter_.GetRef(), westCenter_.GetRef(), guerrilaCenter_.GetRef(),
                                 civilianCenter_.GetRef()};
    for (AICenter* centre : centres) {
      if (centre) centre->Think();
    }
    // The groups of all five centres think, the logic centre's among them.
    AICenter* const thinking[] = {centres[0], centres[1], centres[2], centres[3], logicCenter_.GetRef()};
    ThinkGroupsByPriority(thinking, 5, now, start, groups);
    // The agents think once; those gone leave the list. The script teams come with their own
    // list.
    for (int i = 0; i < agents_.Size();) {
      if (AIBrain* agent = agents_[i].GetRef()) {
        agent->Think();
        i++;
      } else {
        agents_.Delete(i);
      }
    }
    // The world's channel, then each centre's side channel and command channel (the orders and
    // support traffic a group sends by its centre go out there).
    const float passStep = step / static_cast<float>(n);
    if (radio_) radio_->Simulate(passStep, false);
    for (AICenter* centre : thinking) {
      if (!centre) continue;
      centre->GetSideChannel().Simulate(passStep, false);
      centre->GetCommandChannel().Simulate(passStep, false);
    }
  }
  groups.clear();
  if (endMission_ == 0) {
    CheckMissionEnd();
    // The ending the mission reached goes to the report once, when it is reached.
    if (endMission_ > 0) {
      LogMessage("Mission ended: %s", EndModeName(endMission_));
      // Where every soldier on foot ended it, with the ground's height under him.
      vehicles_.ForEach([](Entity* e) {
        const auto* man = dynamic_cast<const Person*>(e);
        if (!man || man->GetInVehicleLink() != nullptr) return;
        const Vector3& at = man->Position();
        const EntityType* type = man->GetEntityType();
        LogMessage("Mission end position of %s%s%s: %.2f, %.2f, %.2f, ground %.2f", type ? type->GetName().CStr() : "",
                   man->GetVarName().IsEmpty() ? "" : " ", man->GetVarName().CStr(), at.x, at.y, at.z,
                   GLandscapeSurface().RoadSurfaceY(at, nullptr, nullptr));
      });
    }
  }
  return endMission_;
}

void World::DrawPhase(float realStep, bool enableDraw, bool enableUIDraw) {
  // The eye follows the light while the scene shows: the script's aperture, else what the
  // engine measured from its last pictures, else the scene's sun and sky.
  if (SceneVisible()) UpdateEyeAccommodation();
  // A drawn frame takes the camera's vision and that accommodation; the scene's lights take the
  // accommodated colour when the 3-D passes update them.
  if (engine_ && (enableDraw || enableUIDraw)) engine_->SetVisionState(frameNightVision_, frameThermalVision_, eyeAccommodation_, aperture_ > 0.0f);
  SimulateCamera(SimulationEnabled() ? SimulatedStep(realStep) : 0.0f);
  const float underwater = PrepareCamera(engine_, realStep);
  (void)underwater;  // selects the engine's underwater values once the engine has them
  {
    FrameDrawLists lists;
    CollectVisibleObjects(GetCameraObject(), false, FLT_MAX);
    WorldFrameState& frame = Frame();
    // The hand-over of the scene camera and terrain view distance to the distribution list:
    // the Vehicles entities within the view distance of the camera.
    const Vector3 eye = frame.camera.Position();  // the placed camera
    const float reach2 = GViewDistances.viewDistance * GViewDistances.viewDistance;
    vehicles_.ForEach([&](Entity* e) {
      if ((e->Position() - eye).SquareSize() <= reach2) frame.distributionGrid.Add(DistributionEntry{e, 0.0f});
    });
    DrawRequest request;
    request.lists = &lists;
    request.transform = frame.camera.Transform();
    request.draw3D = enableDraw;
    request.cameraObject = GetCameraObject();
    request.frameTime = realStep;
    FrameWaitingWork finish(*this, SimulationEnabled(), SimulatedStep(realStep));
    request.finish = &finish;
    const bool drawn = (enableDraw || enableUIDraw) && DrawFrame(request);
    // The dedicated server draws no frame: its groups think without a renderer to wait for.
    if (!finish.Ran() && IsDedicatedServer()) finish.Run();
    // Without a drawn frame no preparation drops the entries of objects that are gone: the
    // collected ones go now, so that the draw list holds no object past its time.
    if (!drawn) {
      scene_.ClearDrawLists(frame.drawLists);
      scene_.ClearFrameData();
    }
    ClearFrameObjects();
    if (enableUIDraw) DrawInterface(frameNightVision_, frameThermalVision_);
    scene_.ReleaseCameraLists();
  }
}
