// The order of an artillery fire mission and the marker it aims at.

#include "sim/ai/threat/ai_attack_fire_mission.hpp"

#include <limits>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"

// Gives a fire order at a bare point an object to aim at: the side picks the marker class, the
// marker is created, added as a target through the issuer, found again in the group's target list
// and sent in the command. Each step needs the one before it, and a failed step returns false
// before a command goes out. In the resistance case EAST is tested first, so a side hostile to
// both gets the W class.
const char* FireMissionMarkerClass(const AICenter& center) {
  switch (center.GetSide()) {
    case TWest: return "ArtilleryTargetW";
    case TEast: return "ArtilleryTargetE";
    case TGuerrila:
      if (center.IsEnemy(TEast)) return "ArtilleryTargetW";
      if (center.IsEnemy(TWest)) return "ArtilleryTargetE";
      return "ArtilleryTarget";
    default: return "ArtilleryTarget";
  }
}

bool OrderFireAtPosition(AIUnit& issuer, const AutoArray<AIUnit*>& units, const Vector3& aim, int slot) {
  AIGroup* group = issuer.GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  // A missing group also leaves the centre null, so this one test covers both, and the group can
  // be used unchecked below.
  if (!center || units.Size() == 0) return false;
  EntityAI* marker = GCommandFireServices().CreateFireMissionMarker(FireMissionMarkerClass(*center), aim);
  if (!marker) return false;
  // The side knows the marker for what it is, but nobody reacts to it of his own accord.
  constexpr float kExact = std::numeric_limits<float>::max();
  issuer.AddTarget(marker, kExact, kExact, 0.0f, marker->Position(), 1e10f);
  TargetNormal* target = group->GetTargets().Find(marker);
  if (!target) return false;
  Command command;
  command.message = CmdFireAtPosition;
  command.context = CCUI;
  command.discretion = CDMinor;
  command.intParam = slot;
  command.targetE = target;
  command.target = PinnedSoftLink<Object>(marker);
  const Entity* vehicle = issuer.GetVehicle();
  // Without a vehicle the zero vector is subtracted, so the destination is then the marker's
  // absolute place.
  command.destination = marker->Position() - (vehicle ? vehicle->Position() : Vector3(0.0f, 0.0f, 0.0f));
  group->SendCommand(command, units);
  return true;
}
