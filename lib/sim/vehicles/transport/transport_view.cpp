// The views from the seats of a transport: the interior level drawn around the camera's person,
// where the internal camera stands and looks, the view limits, the optics of the seats and the
// camera modes they allow.
//
// The internal camera's frame: its orientation is CameraTransform's (relative to the vehicle)
// carried by the vehicle's frame; it stands at the eyes of the camera's person as he sits on his
// seat's proxy (the seat's crew transform applied to the person's eye point, "pilot", of his own
// model, moved by that model's bounding centre), or at the seat's optics point in the gunner
// mode when the seat has one.

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/drawing/draw_services.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

constexpr int kNoViewLevelHere = 127;
constexpr int kModeInternal = 0, kModeGunner = 1, kModeExternal = 2;

// A transport's seat of a person: the driver's, a turret (with its path) or another one.
struct ViewSeat {
  bool driver = false;
  const Turret* turret = nullptr;
  // The turret's path: found by a search, or lent by a walk of the turret tree that knows it.
  std::vector<int> path;
  const int* walkPath = nullptr;
  int walkDepth = 0;

  const int* PathData() const { return walkPath ? walkPath : path.data(); }
  int PathSize() const { return walkPath ? walkDepth : static_cast<int>(path.size()); }
};

ViewSeat SeatOfPerson(const Transport& vehicle, const Entity* person) {
  ViewSeat seat;
  if (!person) return seat;
  if (vehicle.GetDriver() == person) {
    seat.driver = true;
    return seat;
  }
  TurretContext context;
  if (vehicle.FindTurret(person, context) && context.turret) {
    seat.turret = context.turret;
    if (!vehicle.FindTurretPath(seat.turret, seat.path)) seat.turret = nullptr;
  }
  return seat;
}

const Entity* ViewCameraPerson(const Transport& vehicle) {
  const Entity* person = GArmedViewServices().CameraPerson();
  return person && vehicle.ContainsPerson(person) ? person : nullptr;
}

const TurretVisualState* SeatTurretState(const Transport& vehicle, const ViewSeat& seat) {
  if (!seat.turret || seat.PathSize() == 0) return nullptr;
  return TurretStateByPath(static_cast<const EntityVisualState&>(vehicle.RenderVisualState()), seat.PathData(), seat.PathSize());
}

float DriverHidden(const Transport& vehicle) {
  const auto* state = DynCast<const TransportVisualState>(&vehicle.RenderVisualState());
  return state ? state->driverHidden : 0.0f;
}

// The first of the resolutions that the model has; -1 when none.
int FirstLevelOf(const LODShape* shape, std::initializer_list<float> resolutions) {
  if (!shape) return -1;
  for (const float r : resolutions) {
    const int level = shape->FindLevelByResolution(r);
    if (level >= 0) return level;
  }
  return -1;
}

// The orientation that looks along a direction with (0, 1, 0) kept up; unchanged for a
// direction of no length.
Matrix3 LookAlong(const Vector3& direction, const Matrix3& otherwise) {
  if (direction.SquareSize() < 1e-12f) return otherwise;
  Matrix3 m;
  m.SetDirectionAndUp(direction.Normalized(), Vector3(0.0f, 1.0f, 0.0f));
  return m;
}

// The person's head direction in his own frame; forward for anyone but a person.
Vector3 HeadDirectionOf(const Entity* person) {
  const Person* p = DynCast<const Person>(person);
  return p ? p->GetHeadDirection() : Vector3(0.0f, 0.0f, 1.0f);
}

// The turret's gun direction in the vehicle's frame from its drawn angles.
Vector3 TurretViewDirection(const TurretVisualState& state) {
  return (Matrix3::RotationY(state.yRot) * Matrix3::RotationX(-state.xRot)) * Vector3(0.0f, 0.0f, 1.0f);
}

}  // namespace

int Transport::ViewLevel(int seatKind) const {
  const LODShape* shape = GetShape();
  const TransportType* type = GetTransportType();
  using T = TransportType;
  switch (seatKind) {
    case kSeatObserver: {
      const Turret* observer = CommanderTurret();
      const bool pilotFirst = observer && observer->GetType() && observer->GetType()->gunnerUsesPilotView;
      return pilotFirst ? FirstLevelOf(shape, {T::kPilotView, T::kGunnerView})
                        : FirstLevelOf(shape, {T::kCargoView, T::kGunnerView});
    }
    case kSeatDriver:
    case 3:
      return FirstLevelOf(shape, {T::kPilotView, T::kCargoView});
    case kSeatGunner: {
      const int level = FirstLevelOf(shape, {T::kGunnerView});
      if (level >= 0) return level;
      const Turret* gunner = PrimaryGunnerTurret();
      // Without a primary gunner's turret the driver's seat stands in for it.
      const bool pilotView = !gunner || (gunner->GetType() && gunner->GetType()->gunnerUsesPilotView);
      return pilotView ? FirstLevelOf(shape, {T::kPilotView, T::kCargoView}) : ViewLevel(kSeatOther);
    }
    case kSeatOther:
      return FirstLevelOf(shape, {T::kCargoView, T::kPilotView});
    default:
      (void)type;
      return -1;
  }
}

void Transport::PreloadViewLevel(int seatKind) const {
  LODShape* shape = GetShape();
  const int level = ViewLevel(seatKind);
  if (shape && level >= 0 && level < shape->NLevels()) {
    const ShapeUsed locked = shape->LevelLocked(level);
    float factor = 1.0f;
    if (!locked.IsNull()) locked->PreloadTextures(0.0f, nullptr, false, &factor);
  }
  const EntityAIType* type = GetAIType();
  if (!type) return;
  int canSee = 0;
  if (seatKind == kSeatObserver) canSee = type->_commanderCanSee;
  if (seatKind == kSeatDriver || seatKind == 3) canSee = type->_driverCanSee;
  if (seatKind == kSeatGunner) canSee = type->_gunnerCanSee;
  if ((canSee & 0x10) == 0) return;
  // The compass faces the interface draws for the seat.
  for (const int picture : {PreloadedTextureCompass180, PreloadedTextureCompass270, PreloadedTextureCompass0,
                            PreloadedTextureCompass90}) {
    if (Texture* texture = GetPreloadedTexture(picture)) texture->RequestFull(false);
  }
}

int Transport::SeatKindOf(const Entity* person) const {
  if (!person) return kSeatOther;
  const Turret* gunner = PrimaryGunnerTurret();
  if (gunner && gunner->GetGunner() == person) return kSeatGunner;
  const Turret* observer = CommanderTurret();
  if (observer && observer->GetGunner() == person) return kSeatObserver;
  if (GetDriver() == person) return kSeatDriver;
  return kSeatOther;
}

int Transport::InsideLevel(int cameraMode) const {
  const Entity* person = ViewCameraPerson(*this);
  if (!person) return kNoViewLevelHere;
  const LODShape* shape = GetShape();
  const TransportType* type = GetTransportType();
  const ViewSeat seat = SeatOfPerson(*this, person);
  const TurretVisualState* turretState = SeatTurretState(*this, seat);
  // 1. A gunner's own turned-in or turned-out level.
  if (seat.turret && seat.turret->GetType() && turretState && shape) {
    const TurretType& t = *seat.turret->GetType();
    const int lod = turretState->IsGunnerHidden() ? t.lodTurnedIn : t.lodTurnedOut;
    if (lod >= 0) {
      const int level = shape->FindLevelByResolution(static_cast<float>(lod));
      if (level >= 0) return level;
    }
  }
  // 2. A seat turned out looks at the exterior.
  if (type && type->hideProxyInCombat) {
    if (seat.driver && DriverHidden(*this) <= 0.1f) return 0;
    if (turretState && !turretState->IsGunnerHidden()) return 0;
  }
  // 3. The optics.
  if (cameraMode == kModeGunner) {
    const int level = FirstLevelOf(shape, {TransportType::kGunnerView});
    return level >= 0 ? level : 0;
  }
  // 4. The seat's view level.
  const int level = ViewLevel(SeatKindOf(person));
  return level >= 0 ? level : kNoViewLevelHere;
}

bool Transport::SeatOpticsPointTransform(Matrix4P& transform) const {
  transform = M4Identity;
  const Entity* person = ViewCameraPerson(*this);
  const LODShape* shape = GetShape();
  const TransportType* type = GetTransportType();
  if (!person || !shape || !type || !shape->MemoryLevel()) return false;
  const ViewSeat seat = SeatOfPerson(*this, person);
  int point = -1;
  if (seat.driver) {
    point = type->driverOpticsPoint;
  } else if (seat.turret && seat.turret->GetType()) {
    const TurretVisualState* state = SeatTurretState(*this, seat);
    const bool out = type->hideProxyInCombat && state && !state->IsGunnerHidden();
    point = out ? seat.turret->GetType()->gunnerOutOpticsPoint : seat.turret->GetType()->gunnerOpticsPoint;
  }
  if (point < 0) return false;
  transform.SetPosition(AnimatePoint(RenderVisualState(), shape->FindMemoryLevel(), point));
  return true;
}

bool Transport::SeatProxyTransform(int cameraMode, Matrix4P& transform) const {
  transform = M4Identity;
  const Entity* person = ViewCameraPerson(*this);
  const TransportType* type = GetTransportType();
  if (!person || !type) return false;
  if (cameraMode == kModeExternal) {
    // The reference point of the model: its eye point ("pilot"), else the origin.
    if (const LODShape* shape = GetShape()) transform.SetPosition(shape->MemoryPoint("pilot"));
    return true;
  }
  const int level = InsideLevel(cameraMode);
  const TransportType::CrewProxyLevel* proxies = type->CrewProxies(level);
  if (!proxies) return false;
  const ViewSeat seat = SeatOfPerson(*this, person);
  const ManProxy* proxy = nullptr;
  if (seat.driver) {
    proxy = proxies->driver.Present() ? &proxies->driver : nullptr;
  } else if (seat.turret && seat.turret->GetType()) {
    proxy = seat.turret->GetType()->GunnerProxy(level);
  } else {
    const int cargo = FindCargoSeat(person);
    if (cargo >= 0 && cargo < static_cast<int>(proxies->cargo.size()) && proxies->cargo[cargo].Present()) {
      proxy = &proxies->cargo[cargo];
    }
  }
  if (!proxy) return false;
  // The seat turns with the bone its proxy is on (a gunner's with his turret).
  transform = proxy->transform;
  AnimateCrewProxyTransform(RenderVisualState(), level, *proxy, transform);
  return true;
}

Matrix4P Transport::CameraProxyTransform(int cameraMode) const {
  Matrix4P transform;
  if (cameraMode == kModeGunner && SeatOpticsPointTransform(transform)) return transform;
  if (SeatProxyTransform(cameraMode, transform)) return transform;
  return M4Identity;
}

Matrix3 Transport::CameraTransform(int cameraMode, Matrix4P& vehicleFrame) const {
  // 1.-2.
  vehicleFrame = RenderVisualState().Transform();
  Matrix3 orientation = CameraProxyTransform(cameraMode).Orientation();
  // 3.
  const Entity* person = ViewCameraPerson(*this);
  if (!person) return SeatViewAxes(cameraMode, orientation);
  const ViewSeat seat = SeatOfPerson(*this, person);
  if (seat.driver) {
    // 4. Turned in, the driver looks along the vehicle's own axes.
    if (DriverHidden(*this) > 0.1f) orientation = M3Identity;
  } else if (const TurretVisualState* state = SeatTurretState(*this, seat)) {
    // 5. A turret seat whose view follows its weapon looks along its gun.
    TurretContext context;
    if (FindTurret(person, context) && !ViewIgnoresWeapon(context, cameraMode)) {
      orientation = LookAlong(TurretViewDirection(*state), orientation);
    }
  }
  orientation = SeatViewAxes(cameraMode, orientation);
  // 6. The person's head, carried through the orientation so far.
  return LookAlong(orientation * HeadDirectionOf(person), orientation);
}

bool Transport::ViewIgnoresWeapon(const TurretContext& context, int cameraMode) const {
  // Through the optics the view is the weapon's.
  if (cameraMode == kModeGunner) return false;
  // Inside, a gunner who may not fire from his hatch looks about on his own.
  if (cameraMode == kModeInternal && context.turret && !GunnerMayFire(context)) return true;
  // Otherwise a turret seat follows its gun while its gunner is inside the vehicle's view: the
  // vehicle does not hide its crew in combat, he is turned in, or his turret shows him from
  // outside anyway. The driver's seat has no gun to follow.
  if (!context.turret) return true;
  const TransportType* type = GetTransportType();
  const TurretType* turretType = context.turret->GetType();
  TurretContextV seat;
  const bool found = const_cast<Transport*>(this)->FindTurretContextVisual(
      static_cast<const EntityVisualState&>(RenderVisualState()), context.turret, seat);
  const bool turnedIn = found && seat.turretVisualState && seat.turretVisualState->IsGunnerHidden();
  const bool follows = !type || !type->hideProxyInCombat || turnedIn || (turretType && turretType->viewGunnerInExternal);
  return !follows;
}

Vector3 Transport::CameraDirection(int cameraMode) const {
  Matrix4P proxy;
  const Matrix3& vehicle = RenderVisualState().Orientation();
  if (!SeatProxyTransform(cameraMode, proxy)) return vehicle.Direction();
  Matrix4P frame;
  return vehicle * (CameraTransform(cameraMode, frame) * Vector3(0.0f, 0.0f, 1.0f));
}

bool Transport::InternalCameraFrame(int cameraMode, Matrix4P& frame) const {
  const Entity* person = ViewCameraPerson(*this);
  if (!person) return false;
  Matrix4P seat;
  Vector3 eye;
  if (cameraMode == kModeGunner && SeatOpticsPointTransform(seat)) {
    eye = seat.Position();
  } else if (SeatProxyTransform(cameraMode, seat)) {
    Vector3 local(0.0f, 0.0f, 0.0f);
    if (const LODShape* model = person->GetShape()) local = model->BoundingCenter() + model->MemoryPoint("pilot");
    eye = seat.TransformPoint(local);
    // The driver's and the cargo's heads sway in the vehicle's frame as they feel its motion.
    const auto* sitter = DynCast<const Person>(person);
    if (sitter && !SeatOfPerson(*this, person).turret) eye += sitter->VehicleSway();
  } else {
    return false;
  }
  Matrix4P vehicleFrame;
  const Matrix3 orientation = CameraTransform(cameraMode, vehicleFrame);
  frame = Matrix4P(vehicleFrame.Orientation() * orientation, vehicleFrame.TransformPoint(eye));
  return true;
}

const ViewPars* Transport::DriverViewPars(int cameraMode) const {
  const TransportType* type = GetTransportType();
  return type ? &type->_viewPilot : nullptr;
}

const ViewPars* Transport::SeatViewPars(int cameraMode) const { return SeatViewParsOf(ViewCameraPerson(*this), cameraMode); }

namespace {

// The view limits of a seat already found (the person sits in it), for the internal or the
// external camera.
const ViewPars* ViewParsOfSeat(const Transport& vehicle, const TransportType& type, const ViewSeat& seat,
                               int cameraMode) {
  if (seat.driver) return vehicle.DriverViewPars(cameraMode);
  if (seat.turret && seat.turret->GetType()) {
    const TurretType& t = *seat.turret->GetType();
    static const ViewPars kClosed;  // every limit 0
    const TurretVisualState* state = SeatTurretState(vehicle, seat);
    const bool out = state && !state->IsGunnerHidden();
    if (out && type.hideProxyInCombat && !t.viewGunnerInExternal) return &kClosed;
    const AutoArray<ViewPars>& views = out ? t.viewGunner : t.viewOptics;
    const int index = out ? seat.turret->viewOutIndex : seat.turret->viewInIndex;
    if (index >= 0 && index < views.Size()) return &views[index];
    return &kClosed;
  }
  return &type.viewCargo;
}

}  // namespace

const ViewPars* Transport::SeatViewParsOf(const Entity* person, int cameraMode) const {
  const TransportType* type = GetTransportType();
  if (!person || !type || !ContainsPerson(person)) return nullptr;
  if (cameraMode == kModeGunner) return &type->viewOptics;
  if (cameraMode != kModeInternal && cameraMode != kModeExternal) return nullptr;
  return ViewParsOfSeat(*this, *type, SeatOfPerson(*this, person), cameraMode);
}

bool Transport::IsCameraModeAllowed(int mode) const {
  const Entity* person = ViewCameraPerson(*this);
  if (!person) return true;
  if (GetDriver() == person) return mode >= 0 && mode <= 2;
  if (mode == 1 || mode == 2) return true;
  if (mode != 0) return false;
  const TransportType* type = GetTransportType();
  if (!type || !type->hideProxyInCombat) return true;
  const ViewSeat seat = SeatOfPerson(*this, person);
  return seat.turret && seat.turret->GetType() && seat.turret->GetType()->viewGunnerInExternal;
}

float Transport::SeatHiddenFactor(const Entity* person) const {
  if (!person) return 0.0f;
  const ViewSeat seat = SeatOfPerson(*this, person);
  if (seat.driver) return DriverHidden(*this);
  const TurretVisualState* state = SeatTurretState(*this, seat);
  return state ? state->crewHidden : 0.0f;
}

bool Transport::SeatForceOptics(const Entity* person, bool flag) const {
  const TransportType* type = GetTransportType();
  if (flag || !person || !type) return false;
  const ViewSeat seat = SeatOfPerson(*this, person);
  if (seat.driver) return type->driverForceOptics;
  if (!seat.turret || !seat.turret->GetType()) return false;
  const TurretType& t = *seat.turret->GetType();
  const bool out = type->hideProxyInCombat && SeatHiddenFactor(person) < 0.5f;
  return out ? t.gunnerOutForceOptics : t.gunnerForceOptics;
}

PackedColor Transport::SeatOpticsColor(const Entity* person) const {
  const TransportType* type = GetTransportType();
  const ViewSeat seat = SeatOfPerson(*this, person);
  if (type && seat.driver) return type->driverOpticsColor;
  if (type && seat.turret && seat.turret->GetType()) {
    const TurretType& t = *seat.turret->GetType();
    const bool out = type->hideProxyInCombat && SeatHiddenFactor(person) < 0.5f;
    return out ? t.gunnerOutOpticsColor : t.gunnerOpticsColor;
  }
  return PackedColor(0xFF000000u);
}

LODShape* Transport::SeatOpticsModel(const Entity* person) const {
  const TransportType* type = GetTransportType();
  if (!type || !person) return nullptr;
  const ViewSeat seat = SeatOfPerson(*this, person);
  const bool out = type->hideProxyInCombat && SeatHiddenFactor(person) < 0.5f;
  if (seat.driver) return out ? nullptr : type->driverOpticsModel.GetRef();
  if (seat.turret && seat.turret->GetType()) {
    const Turret& turret = *seat.turret;
    return turret.GetType()->OpticsModel(out, out ? turret.viewOutIndex : turret.viewInIndex);
  }
  return nullptr;
}

float Transport::TurnInFadeAlpha(float hidden) {
  return std::max(0.0f, std::min({10.0f * hidden, 1.6666666f * (1.0f - hidden), 1.0f}));
}

namespace {

// A seat's optics model drawn over the view in the seat's optics colour.
class OpticsOverlay : public Object {
public:
  explicit OpticsOverlay(LODShape* shape) : Object(shape, -1, ObjectId(-1), true) {}
  void SetConstantColor(const Color& color) override { color_ = color; }
  Color GetConstantColor() const override { return color_; }

private:
  Color color_{0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace

bool Transport::DrawSeatOptics(const Entity& person) {
  LODShape* model = SeatOpticsModel(&person);
  const Camera* camera = GObjectDrawServices().GetCamera();
  if (!model || model->NLevels() <= 0 || !camera || !TheEngine) return false;
  if (!drawnOptics_ || drawnOptics_->GetShape() != model) drawnOptics_ = new OpticsOverlay(model);
  drawnOptics_->SetConstantColor(Color(SeatOpticsColor(&person)));
  drawnOptics_->DrawLevel(-1, 0, kClipAll, drawflags::kConstantColor, DrawParameters(), 0, 0.0f, camera->Transform(),
                          nullptr);
  return true;
}

void Transport::DrawExtra() {
  const Entity* person = ViewCameraPerson(*this);
  if (!person || !TheEngine) return;
  // 1. Through the optics, the seat's optics model over the view.
  if (GArmedViewServices().ViewMode() == kModeGunner) DrawSeatOptics(*person);
  // 2. The black over the view while the seat turns in or out.
  const float alpha = TurnInFadeAlpha(SeatHiddenFactor(person));
  if (alpha > 0.0f) TheEngine->DrawFullScreenAlpha(PackedColor(0xFF000000u), alpha);
}

namespace {

// The turret a person mans, found depth first (each turret before its children), with its path
// from the top of the tree; false when he mans none. Past `kDepth` levels the path is left empty.
struct MannedTurret {
  static constexpr int kDepth = 16;
  const Turret* turret = nullptr;
  int index[kDepth];
  int depth = 0;
};

bool FindMannedTurret(const std::vector<std::unique_ptr<Turret>>& turrets, const Entity* person, MannedTurret& out,
                      int level) {
  for (size_t i = 0; i < turrets.size(); i++) {
    if (level < MannedTurret::kDepth) out.index[level] = static_cast<int>(i);
    const Turret& t = *turrets[i];
    if (t.GetGunner() == person) {
      out.turret = &t;
      out.depth = level + 1;
      return true;
    }
    if (FindMannedTurret(t.Turrets(), person, out, level + 1)) return true;
  }
  return false;
}

}  // namespace

bool Transport::IsInsideHull(const Entity* person) const {
  if (!person) return false;
  const TransportType* type = GetTransportType();
  const bool hides = type && type->hideProxyInCombat;
  // One look for the seat: the driver's, else a turret's, else the cargo.
  if (GetDriver() == person) return !hides || DriverHidden(*this) >= 0.5f;
  MannedTurret manned;
  if (FindMannedTurret(turrets_, person, manned, 0)) {
    const TurretType* turretType = manned.turret->GetType();
    if (turretType && turretType->viewGunnerInExternal) return false;
    if (!hides) return true;
    ViewSeat seat;
    seat.turret = manned.turret;
    if (manned.depth <= MannedTurret::kDepth) {
      seat.walkPath = manned.index;
      seat.walkDepth = manned.depth;
    } else if (!FindTurretPath(manned.turret, seat.path)) {
      return true;  // a seat not found on the way down counts as the cargo's
    }
    const TurretVisualState* state = SeatTurretState(*this, seat);
    return state && state->crewHidden >= 0.5f;
  }
  return FindCargoSeat(person) >= 0;
}

float Transport::CameraOutsideValue() const {
  const ArmedViewServices& view = GArmedViewServices();
  if (view.CameraVehicle() != this) return 1.0f;
  const Entity* person = view.CameraPerson();
  if (!person || !IsInsideHull(person)) return 1.0f;
  int previous = kModeExternal, current = kModeExternal;
  float blend = 1.0f;
  view.ViewModeBlend(previous, current, blend);
  const bool wasInside = previous == kModeInternal || previous == kModeGunner;
  const bool isInside = current == kModeInternal || current == kModeGunner;
  if (blend >= 1.0f || previous == current) return isInside ? 0.0f : 1.0f;
  // Blending between an inside and the external view.
  if (wasInside && isInside) return 0.0f;
  if (wasInside && current == kModeExternal) return std::clamp(blend, 0.0f, 1.0f);
  if (previous == kModeExternal && isInside) return 1.0f - std::clamp(blend, 0.0f, 1.0f);
  return 1.0f;
}

// ---- The crew's heads.

namespace {

// The path of a walk down the turret tree, held in place (a step walks it for every vehicle).
// Past its depth the path is not known (null): the seat is then searched for.
struct TurretWalkPath {
  static constexpr int kDepth = 32;
  int index[kDepth];  // read only below the depth
  int depth = 0;

  const int* Known() const { return depth <= kDepth ? index : nullptr; }
};

}  // namespace

namespace {

// Turns a seated AI soldier's head toward a watch direction (world space, not zero), held within
// the seat's limits.
void TurnHeadToward(const Transport& vehicle, Person& person, const Vector3& watch, const ViewPars* limits) {
  Vector3 local;
  local.SetInverseRotate(watch, vehicle.Orientation());
  float heading = std::atan2(local.x, local.z), dive = 0.0f, fov = 1.0f;
  if (limits) limits->LimitView(heading, dive, fov);
  // The head turns in the seat's frame: a seated soldier's own frame is not carried along with
  // the vehicle, so the heading is handed over in his frame, where his head takes it as is.
  person.AimHeadAndLook(person.Orientation() * Vector3(std::sin(heading), 0.0f, std::cos(heading)));
}

// The seat's internal view limits (none without a type).
const ViewPars* InternalViewPars(const Transport& vehicle, const ViewSeat& seat) {
  const TransportType* type = vehicle.GetTransportType();
  return type ? ViewParsOfSeat(vehicle, *type, seat, kModeInternal) : nullptr;
}

// The heads' step for a head that turns, kept out of the walk over the seats.
[[gnu::noinline]] void TurnHeadInSeat(const Transport& vehicle, Person& person, const Vector3& watch,
                                      const ViewSeat& seat) {
  TurnHeadToward(vehicle, person, watch, InternalViewPars(vehicle, seat));
}

// The player turns his own look: it is only kept within the seat's limits.
[[gnu::noinline]] void HoldPlayerLook(const Transport& vehicle, Person& person, const ViewSeat& seat) {
  person.TurnLook(0.0f, 0.0f, InternalViewPars(vehicle, seat), false, false);
}

}  // namespace

void Transport::TurnCrewHeadToWatch(Person& person, const ViewPars* limits) {
  const AIBrain* unit = person.GetBrain();
  if (!unit || unit->IsAnyPlayer()) return;
  const Vector3 watch = GSoldierAI().WatchDirection(*unit);
  // A unit that watches nothing keeps his head as his own idle look turns it.
  if (watch.SquareSize() < 1e-6f) return;
  TurnHeadToward(*this, person, watch, limits);
}

namespace {

// The heads' step over a vehicle's seats: what every seat's look needs, looked up once.
struct HeadStep {
  const Transport& vehicle;
  // The player's person (asked of the view services once, not for every seat), and the
  // soldiers' AI services, which give each unit's watch direction.
  const Entity* player;
  const SoldierAIServices& ai;

  // One seated soldier: a player's look is held within his seat's limits, an AI unit's head
  // turns toward the unit's watch direction. The seat (`seatOf()`, a ViewSeat) and its view
  // limits are worked out only for a head that turns, which few do in a step.
  template <typename SeatOf>
  void Turn(Person* person, const SeatOf& seatOf) const {
    if (!person) return;
    const AIBrain* unit = person->GetBrain();
    if (!unit) return;
    if (unit->IsAnyPlayerGiven(player)) {
      if (!person->IsDead()) HoldPlayerLook(vehicle, *person, seatOf());
      return;
    }
    const Vector3 watch = ai.WatchDirection(*unit);
    // A unit that watches nothing keeps his head as his own idle look turns it. The watch is
    // asked before the damage: a head that turns nowhere needs no look at its soldier's damage,
    // which the step reads nowhere else for most seats.
    if (watch.SquareSize() < 1e-6f || person->IsDead()) return;
    TurnHeadInSeat(vehicle, *person, watch, seatOf());
  }

  // A turret's gunner, his seat known by the turret's path from the top of the tree (`path`, as
  // deep as the walk down to it); a soldier at the driver's seat as well is seen there.
  void TurnGunner(const Turret& turret, const Entity* driver, const TurretWalkPath& path) const {
    Person* gunner = turret.GetGunner();
    if (!gunner || gunner == driver) return;
    Turn(gunner, [this, &turret, &path] {
      ViewSeat seat;
      seat.turret = &turret;
      seat.walkPath = path.Known();
      seat.walkDepth = path.depth;
      // A tree deeper than the walk holds: the seat's path is searched for.
      if (!seat.walkPath && !vehicle.FindTurretPath(&turret, seat.path)) seat.turret = nullptr;
      return seat;
    });
  }

  // The gunners of the turrets a turret carries, each turret before those it carries (the
  // order the seat lookups search in), with the path walked down to them.
  void TurnCarriedGunners(const std::vector<std::unique_ptr<Turret>>& turrets, const Entity* driver,
                          TurretWalkPath& path) const {
    const int level = path.depth++;
    for (size_t i = 0; i < turrets.size(); i++) {
      const Turret& turret = *turrets[i];
      if (level < TurretWalkPath::kDepth) path.index[level] = static_cast<int>(i);
      TurnGunner(turret, driver, path);
      // Most turrets carry none: their walk is not entered.
      if (!turret.Turrets().empty()) TurnCarriedGunners(turret.Turrets(), driver, path);
    }
    path.depth--;
  }

  // The driver, the gunners from the top of the turret tree down, then the cargo.
  void Run(const std::vector<std::unique_ptr<Turret>>& turrets, const AutoArray<SoftLink<Entity>>& cargo) const {
    Entity* const driver = vehicle.GetDriver();
    Turn(DynCast<Person>(driver), [] {
      ViewSeat seat;
      seat.driver = true;
      return seat;
    });
    TurretWalkPath path;
    path.depth = 1;
    for (size_t i = 0; i < turrets.size(); i++) {
      const Turret& turret = *turrets[i];
      path.index[0] = static_cast<int>(i);
      TurnGunner(turret, driver, path);
      if (!turret.Turrets().empty()) TurnCarriedGunners(turret.Turrets(), driver, path);
    }
    for (int i = 0; i < cargo.Size(); i++) Turn(DynCast<Person>(cargo[i].GetLink()), [] { return ViewSeat(); });
  }
};

}  // namespace

[[gnu::noinline]] void Transport::TurnCrewHeads() {
  const Entity* const player = GArmedViewServices().PlayerPerson();
  const SoldierAIServices& ai = GSoldierAI();
  HeadStep{*this, player, ai}.Run(turrets_, cargo_);
}

// ---- Cursors and eye directions

namespace {

constexpr float kTurnedIn = 0.1f;

// The turret state of the seat in the drawn state; null for the driver's seat or a turret
// the state does not hold.
const TurretVisualState* DrawnTurretState(const Transport& vehicle, const TurretContext& context) {
  if (!context.turret) return nullptr;
  TurretContextV seat;
  const bool found = const_cast<Transport&>(vehicle).FindTurretContextVisual(
      static_cast<const EntityVisualState&>(vehicle.RenderVisualState()), context.turret, seat);
  return found ? seat.turretVisualState : nullptr;
}

const Entity* PersonOfBrain(const AIBrain* brain) { return brain ? brain->GetPerson() : nullptr; }

Vector3 Unit(Vector3 v) {
  if (v.SquareSize() > 1e-12f) v.Normalize();
  return v;
}

}  // namespace

bool Transport::ShowAimCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const {
  if (cameraMode == kModeGunner || !person) return false;
  if (person != PersonOfBrain(ObserverBrain()) && person != PersonOfBrain(TurretBrain(context))) return false;
  return EntityAIFull::ShowAimCursor(context, slot, cameraMode, person);
}

bool Transport::ShowWeaponCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const {
  const TransportType* type = GetTransportType();
  const bool hidesCrew = type && type->hideProxyInCombat;
  const TurretVisualState* turretState = DrawnTurretState(*this, context);
  const float hidden = turretState ? turretState->crewHidden : 1.0f;
  if (cameraMode == kModeGunner && context.turretType) {
    const bool out = hidesCrew && hidden < 0.5f;
    if (!(out ? context.turretType->gunnerOutOpticsShowCursor : context.turretType->gunnerOpticsShowCursor)) return false;
  }
  const Entity* observer = PersonOfBrain(ObserverBrain());
  if (person && person == GetDriver() && observer && observer != person) return false;
  return !context.turret || hidden > kTurnedIn || !hidesCrew ||
         (context.turretType && context.turretType->GunnerMayFireTurnedOut(context.gunner));
}

namespace {

// The driver, when the vehicle looks through his eyes: he is the observer and no BACK, SLOW,
// FORWARD or FAST command drives him.
const Person* LookingDriver(const Transport& vehicle) {
  const AIBrain* observer = vehicle.ObserverBrain();
  if (!observer || observer != vehicle.DriverBrain()) return nullptr;
  const int mode = vehicle.commandState;
  if (mode == Transport::kCmdBack || mode == Transport::kCmdSlow || mode == Transport::kCmdForward ||
      mode == Transport::kCmdFast) {
    return nullptr;
  }
  return DynCast<const Person>(vehicle.GetDriver());
}

}  // namespace

Vector3 Transport::GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const {
  if (const Person* driver = LookingDriver(*this)) return Unit(state.Orientation() * driver->GetHeadDirection());
  return EntityAIFull::GetEyeDirection(state, context);
}

Vector3 Transport::GetEyeDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const {
  if (const Person* driver = LookingDriver(*this)) return Unit(state.Orientation() * driver->GetHeadDirectionWanted());
  return GetEyeDirection(state, context);
}

Vector3 Transport::GetLookDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const {
  const Person* driver = LookingDriver(*this);
  const ObjectVisualState* own = driver ? driver->GetVisualState() : nullptr;
  if (!own) return EntityAIFull::GetLookDirectionWanted(state, context);
  // His look in his own body's frame, carried by the vehicle's orientation.
  TurretContext his;
  his.weapons = const_cast<WeaponsState*>(&driver->GetWeapons());
  const Vector3 look = own->GetInvTransform().Rotate(driver->GetLookDirectionWanted(*own, his));
  return Unit(state.Orientation() * look);
}
