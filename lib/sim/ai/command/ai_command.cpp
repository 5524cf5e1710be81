#include "sim/ai/command/ai_command.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/object.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"

Command::Command(const Command& src)
    : AI(src),
      SerializeClass(src),
      message(src.message),
      target(src.target),
      targetE(src.targetE),
      destination(src.destination),
      direction(src.direction),
      time(src.time),
      join(src.join),
      intParam(src.intParam),
      strParam(src.strParam),
      discretion(src.discretion),
      movement(src.movement),
      context(src.context),
      precision(src.precision),
      id(src.id),
      action(src.action),
      actionLadder(src.actionLadder),
      actionLadderEnd(src.actionLadderEnd),
      actionObject(src.actionObject) {}

RStringCT Command::GetDebugName() const {
  const RStringPooled& name = FindEnumName(message);
  return RStringCT((std::string("Command ") + name.CStr()).c_str());
}

Vector3 Command::GetCurrentPosition() const {
  if (const Object* object = target.GetLink()) return object->Position();
  if (const TargetNormal* known = targetE.GetLink()) return known->position;
  return destination;
}

void Command::DestroyObject() {
  ReportMessage("%s", "Do not use Command::DestroyObject");
  const NetworkId nid = GetNetworkId();
  ReportMessage("Command %s, id %d:%d", FindEnumName(message).CStr(), nid.creator, nid.id);
}

int Command::GetNetworkMessageType(int messageClass) {
  if (messageClass == -1) return kCreateMessageType;
  if (messageClass == 0) return kUpdateMessageType;
  return -1;
}

bool Command::IsValidType(int type) { return (type >= CmdWait && type <= 24) || type == CmdFireAtPosition || type == CmdRepairVehicle; }

LSError Command::SerializeMessage(ParamArchive& ar) {
  // The types without a name (three action types, and whatever a remote owner sent) are kept
  // by their number as text, so that a stack holding them loads again.
  if (ar.IsSaving()) {
    if (!FindEnumName(message).IsEmpty()) return SerializeEnumValue(ar, "message", message, 1);
    RStringCT number(std::to_string(static_cast<int>(message)).c_str());
    return ar.Serialize("message", number, 1);
  }
  if (ar.GetPass() != ParamArchive::PassFirst || ar.GetArVersion() < 1) return LSOK;
  RStringCT text;
  if (LSError e = ar.Serialize("message", text, 1)) return e;
  const char* c = text.CStr();
  char* end = nullptr;
  const long number = std::strtol(c, &end, 10);
  if (*c && end && *end == 0 && number >= INT32_MIN && number <= INT32_MAX) {
    message = static_cast<CommandMessage>(number);
    return LSOK;
  }
  const int found = FindEnumValue(GetEnumNames(CommandMessage{}), text);
  if (found == kEnumValueNotFound) {
    LogMessage("Unknown command type %s", c);
    return ar.OnError(ParamArchive::StructureError(), "message");
  }
  message = static_cast<CommandMessage>(found);
  return LSOK;
}

LSError Command::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeMessage(ar)) return e;
  if (LSError e = SerializeObjectLink(ar, "Target", target)) return e;
  if (LSError e = ar.SerializeVector3Def("destination", destination, 1, Vector3(0, 0, 0))) return e;
  if (LSError e = ar.SerializeVector3Def("direction", direction, 1, Vector3(0, 0, 0))) return e;
  if (LSError e = ar.SerializeTime("time", time, 1)) return e;
  if (LSError e = ar.SerializeAILink("JoinTo", join, 1)) return e;
  if (LSError e = ar.SerializeIntDef("action", action, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("actionLadder", actionLadder, 1, -1)) return e;
  if (LSError e = ar.SerializeIntDef("actionLadderEnd", actionLadderEnd, 1, kLadderEndOfAction)) return e;
  if (LSError e = SerializeObjectLink(ar, "ActionObject", actionObject)) return e;
  if (LSError e = ar.SerializeIntDef("intParam", intParam, 1, -1)) return e;
  if (LSError e = ar.SerializeStringDefCStr("strParam", strParam, 1, "")) return e;
  if (LSError e = SerializeEnumDef(ar, "discretion", discretion, 1, CDUndefined)) return e;
  if (LSError e = SerializeEnumDef(ar, "movement", movement, 1, CMoveUndefined)) return e;
  if (LSError e = SerializeEnumDef(ar, "context", context, 1, CCAuto)) return e;
  if (LSError e = ar.SerializeFloatDef("precision", precision, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeIntDef("id", id, 1, -1)) return e;
  return SerializeNetworkId(ar);
}
