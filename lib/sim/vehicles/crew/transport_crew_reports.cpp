// Small crew queries of a crewed vehicle: the group reports of its crew's units, whose seat the
// player holds, and which seat kinds are turret seats.

#include <cmath>

#include "core/math/time_values.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_rules.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// A unit the group is not to be told about: its planning state is "out of play" (0, 4 or 5).
bool OutOfPlay(const AIBrain& unit) {
  const int state = unit.GetPlanningState();
  return state == 0 || state == 4 || state == 5;
}

// How soon the group hears of a crew unit's report.
constexpr float kCrewReportDelay = 10.0f;

void LowerReportTime(AIBrain& unit) {
  if (AIGroup* group = unit.GetGroup()) group->SetReportTime(&unit, now + kCrewReportDelay);
}

}  // namespace

bool Transport::ReportUnitToGroup(AIBrain* unit, const AIBrain* other) {
  if (!unit || OutOfPlay(*unit)) return false;
  if (!other) return true;
  LowerReportTime(*unit);
  return true;
}

bool Transport::CheckUnitReport(const AIBrain* /*vehicleUnit*/, AIBrain* unit) {
  if (!unit) return false;
  if (OutOfPlay(*unit)) return true;
  LowerReportTime(*unit);
  return false;
}

bool Transport::IsCommanderPlayer(const TurretContext& context) {
  return context.gunner && context.gunner == GArmedViewServices().PlayerPerson();
}

bool Transport::IsCrewFlagSet(const TurretContext* context) { return context && context->hasChildTurrets; }

bool Transport::IsTurretKind(int kind) { return (kind >= 0 && kind <= 4) || (kind >= 9 && kind <= 12); }

bool Transport::IsPlayerOnLowAim(const TurretContext& context, float value) {
  const AIBrain* unit = context.gunner ? context.gunner->PersonBrain() : nullptr;
  return unit && OutOfPlay(*unit) && value < 0.5f;
}

// ---- Points of a named selection, and pairing them with the points of another.

namespace {

// The vertex numbers of the named selection that are points of the level (a negative or
// out-of-range entry is none).
template <class Visit>
void ForEachSelectionPoint(const Shape& level, const char* selection, Visit visit) {
  const int index = selection ? level.FindNamedSel(selection) : -1;
  if (index < 0) return;
  const IndexSelection& points = level.NamedSel(index).Points();
  for (int i = 0; i < points.Size(); i++) {
    const int vertex = points[i];
    if (vertex < 0 || vertex >= level.NVertices()) continue;
    visit(vertex);
  }
}

}  // namespace

void Transport::CollectSelectionPoints(const Shape& level, const char* selection, AutoArray<SelectionPoint>& points) {
  ForEachSelectionPoint(level, selection, [&](int vertex) {
    SelectionPoint point;
    point.vertex = vertex;
    point.position = level.Pos(vertex);
    points.Add(point);
  });
}

bool Transport::PairSelectionPoints(const Shape& level, const char* selection, AutoArray<SelectionPoint>& points) {
  if (points.Size() == 0) return false;
  ForEachSelectionPoint(level, selection, [&](int vertex) {
    const Vector3& at = level.Pos(vertex);
    int nearest = 0;
    float best = (points[0].position - at).SquareSize();
    for (int i = 1; i < points.Size(); i++) {
      const float d = (points[i].position - at).SquareSize();
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    points[nearest].partner = vertex;
  });
  return true;
}

bool Transport::IsFreeVehicleOfKind(const Object* object, const StopSearchWorld& search, const Entity& vehicle) {
  const EntityType* type = object && object != &vehicle ? object->GetEntityType() : nullptr;
  if (!type || !type->IsKindOfClass("HeliH")) return false;
  const float cell = search.LockCellSize();
  return !search.CellLocked(static_cast<int>(std::floor(object->Position().x / cell)),
                            static_cast<int>(std::floor(object->Position().z / cell)), vehicle);
}

bool Transport::IsActive() const { return AITarget::IsVehicleActive(*this); }

bool AITarget::IsVehicleActive(const Transport& vehicle) {
  const TransportType* type = vehicle.GetTransportType();
  if (!type || !type->hasDriver) return true;
  if (!vehicle.IsAbleToMove()) return false;
  if (const AIBrain* driver = vehicle.DriverBrain(); driver && OutOfPlay(*driver)) return true;
  const auto* commander = DynCast<const EntityAI>(vehicle.GetEffectiveCommanderLink());
  const AIBrain* unit = commander ? commander->PersonBrain() : nullptr;
  return unit && OutOfPlay(*unit);
}
