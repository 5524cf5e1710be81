#pragma once

// Command: one order given to a subgroup (move there, attack that target, get into that
// vehicle, run this scripted machine). The subgroup takes it by its context, stacks it on its
// command machine and reports its end to the group. Commands are network objects: the owner
// of a subgroup whose group has units played elsewhere creates them on the network.
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "sim/ai/ai_base.hpp"
#include "sim/ai/ai_enums.hpp"

class AISubgroup;
class Object;
class TargetNormal;

class Command : public AI, public SerializeClass {
public:
  // Network message types of the command's creation and update.
  static constexpr int kCreateMessageType = 92;
  static constexpr int kUpdateMessageType = 93;

  Command() = default;
  // Takes every field, the network id and the local flag included; links are shared (the
  // target link is pinned again).
  Command(const Command& src);
  Command& operator=(const Command&) = delete;
  ~Command() override = default;

  // "Command " followed by the type's name.
  RStringCT GetDebugName() const;
  // The target object's position, else the target knowledge's, else the destination.
  Vector3 GetCurrentPosition() const;
  // Commands leave through their subgroup, never through the generic network path: the call
  // reports the misuse and does nothing else.
  void DestroyObject();
  // The message type of a message class: 92 for creation (-1), 93 for the update (0), else -1.
  static int GetNetworkMessageType(int messageClass);

  // Whether the type has a machine of its own or runs the idle machine: 1 .. 24, 31 and 32.
  static bool IsValidType(int message);

  // "message" by name; a type without a name by number.
  LSError Serialize(ParamArchive& ar) override;
  LSError SerializeMessage(ParamArchive& ar);

  CommandMessage message = CmdNoCommand;
  PinnedSoftLink<Object> target;
  LLink<TargetNormal> targetE;
  Vector3 destination{0.0f, 0.0f, 0.0f};
  Vector3 direction{0.0f, 0.0f, 0.0f};
  Time time;
  LLink<AISubgroup> join;
  int32_t intParam = -1;
  RStringCT strParam;
  CommandDiscretion discretion = CDUndefined;
  CommandMovement movement = CMoveUndefined;
  CommandContext context = CCUndefined;
  float precision = 0.0f;
  int32_t id = -1;
  // The user action of an ACTION command (a user-action value, 0 for none); its object is the
  // target. Saved as "action"; an older save without it loads as no action.
  int32_t action = 0;
  // What a ladder action carries besides: the ladder's index in its building (-1 none), the end
  // the unit goes to (kLadderBottom, kLadderTop; kLadderEndOfAction: the end the action starts
  // from, the bottom to climb up, the top to climb down) and the building (null: the target).
  // Saved as "actionLadder", "actionLadderEnd" and "ActionObject"; an older save loads as none.
  static constexpr int32_t kLadderEndOfAction = -1, kLadderBottom = 0, kLadderTop = 1;
  int32_t actionLadder = -1;
  int32_t actionLadderEnd = kLadderEndOfAction;
  PinnedSoftLink<Object> actionObject;
};
