// The least-form steps of the ground and sea vehicles: the ground-contact query of each kind.

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/placement/object_contacts.hpp"
#include "vehicles/predict_visual_state.hpp"
#include "vehicles/vehicle_kinds.hpp"

void TankOrCar::Simulate(float deltaT, int precision) {
  Transport::Simulate(deltaT, precision);
  UpdateFlag(deltaT, precision);
}

void TankOrCar::AnimateTrackOffsets(AnimationBuffer& buffer, int level, float rightTravel, float leftTravel) const {
  const LODShape* shape = GetShape();
  const TankOrCarType* type = DynCast<const TankOrCarType>(GetEntityType());
  // Bad levels and levels whose geometry is not locked are skipped.
  if (!shape || !type || level < 0 || level >= shape->NLevels() || !shape->GetLevelLocked(level)) return;
  const float speed = type->tracksSpeed;
  if (speed >= -0.00001f && speed <= 0.00001f) return;
  // Only the fraction of the scroll matters, and fmod keeps its sign: speed 0.5 and travel 3 give
  // -1.5, hence a phase of -0.5.
  AnimationBuffer::SetSelectionPhase(type->rightTrackOffset, buffer, *shape, 0.0f,
                                     std::fmod(-speed * rightTravel, 1.0f), level);
  AnimationBuffer::SetSelectionPhase(type->leftTrackOffset, buffer, *shape, 0.0f,
                                     std::fmod(-speed * leftTravel, 1.0f), level);
}

void TankOrCarType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TransportType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  // Without the entry, tracksSpeed keeps the value it had.
  if (const ParamEntryPtr e = cls->FindEntry("tracksSpeed")) tracksSpeed = e->GetFloat();
}

void TankOrCarType::InitShape() {
  TransportType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  const auto name = [&cls](const char* key) -> RStringCT {
    if (cls.IsNull() || !cls->IsClass()) return RStringCT();
    const ParamEntryPtr e = cls->FindEntry(key);
    return e ? e->GetValue() : RStringCT();
  };
  rightTrackOffset.Init(name("selectionRightOffset").CStr());
  leftTrackOffset.Init(name("selectionLeftOffset").CStr());
}

void TankOrCarType::InitShapeLevel(int level) {
  TransportType::InitShapeLevel(level);
  if (const LODShape* shape = GetShape()) {
    rightTrackOffset.InitLevel(*shape, level);
    leftTrackOffset.InitLevel(*shape, level);
  }
}

// Undoes InitShapeLevel in reverse order: the track selections first, the base level last.
void TankOrCarType::DeinitShapeLevel(int level) {
  rightTrackOffset.DeinitLevel(level);
  leftTrackOffset.DeinitLevel(level);
  TransportType::DeinitShapeLevel(level);
}

void TankOrCar::QueryGroundContacts(float deltaT, float tolerance, float softness, bool upright) {
  // The negated test also turns away a NaN step. On this early return the contacts and the land
  // and water flags stay as the last query left them.
  if (!(deltaT > 0.0f) || IsAttached()) return;
  // Contacts are sought where the vehicle will be after deltaT, not where it is now.
  const Ref<EntityVisualState> predicted = PredictVisualState(*this, deltaT);
  groundContacts_.Resize(0);
  groundContactLevelPoints_ = GLandscapeSurface().GroundContact(
      groundContacts_, this, *predicted, tolerance, softness,
      upright ? LandscapeSurface::kHintLandContact : LandscapeSurface::kHintGeometry, false);
  bool land = false;
  bool water = false;
  // The conditional picks which flag to set, so a vehicle on a shoreline can end up with both.
  for (const GroundContactPoint& c : groundContacts_) (c.water ? water : land) = true;
  SetLandContact(land ? 1 : 0);
  SetWaterContact(water ? 1 : 0);
}

void Car::Simulate(float deltaT, int precision) {
  TankOrCar::Simulate(deltaT, precision);
  const float m = GetMass();
  const float vz = CurrentState().ModelSpeed().z;
  // Softness grows with forward or backward speed: at mass 1000 it is 0 at rest, 0.5 at speed 1
  // and capped at 1 from speed 2. A mass that is not positive gives 1.
  const float softness = m > 0.0f ? std::min(std::fabs(vz) * 500.0f / m, 1.0f) : 1.0f;
  QueryGroundContacts(deltaT, 0.05f, softness, true);
}

void Motorcycle::Simulate(float deltaT, int precision) {
  TankOrCar::Simulate(deltaT, precision);
  const float m = GetMass();
  // Here softness depends on mass alone: 4000 gives 0.25, and 2000 or less reaches the cap of 0.5.
  const float softness = m > 0.0f ? std::min(1000.0f / m, 0.5f) : 0.5f;
  const Entity* driver = GetDriver();
  // Upright means leaning less than about 84 degrees, with the bike intact and a living driver;
  // otherwise the query uses the geometry hint, as for a bike lying on its side.
  const bool upright = CurrentState().Orientation().Up().y > 0.1f && !IsDead() && driver && !driver->IsDead();
  QueryGroundContacts(deltaT, 0.02f, softness, upright);
}

void TankWithAI::Simulate(float deltaT, int precision) {
  // Unlike the car and the motorcycle, the query runs before the base step, which therefore sees
  // this step's contact flags. An inverse mass of 0.0001 gives softness 0.5.
  QueryGroundContacts(deltaT, 0.0f, std::min(GetInvMass() * 5000.0f, 1.0f), true);
  TankOrCar::Simulate(deltaT, precision);
}

void ShipWithAI::Simulate(float deltaT, int precision) {
  // Same order as the tank, but with fixed softness and a tolerance ten times the car's.
  QueryGroundContacts(deltaT, 0.5f, 1.0f, true);
  TankOrCar::Simulate(deltaT, precision);
}

void TankOrCar::FindContacts(CollisionBuffer& buffer, Object& other, const ObjectVisualState& vehicleState,
                             const ObjectVisualState& otherState, int depth) {
  FindObjectContacts(buffer, *this, other, vehicleState, otherState, depth);
}
