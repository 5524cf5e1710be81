#pragma once

// The group's notices and reports on its channel that carry no order of their own: a notice to
// units of a command given them outside the radio ("NOTIFY"), the leader's request for status
// ("STATUS"), and a unit's call that it is under fire ("UNDER FIRE"). The fire status of a
// unit is RadioMessageFireStatus (ai_group_radio.hpp).
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/radio/radio_channel.hpp"

class AIBrain;
class AIGroup;
class AIUnit;
class Command;

// "NOTIFY": the group tells the units of a command they were given without the radio; it has
// no effect when transmitted.
class RadioMessageNotifyCommand : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTNotifyCommand;
  RadioMessageNotifyCommand(AIBrain* from, AIGroup* to, const Command& command, const AutoArray<AIUnit*>& units);
  // An empty notice, whose state a saved queue gives.
  RadioMessageNotifyCommand();
  ~RadioMessageNotifyCommand() override;
  int GetRadioMessageType() const override { return kType; }
  AIBrain* GetFrom() const { return from_.GetLink(); }
  AIGroup* GetTo() const { return to_.GetLink(); }
  const Command& GetCommand() const { return *command_; }
  AutoArray<AIUnit*> GetUnits() const;

private:
  LSError SerializeContent(ParamArchive& ar) override;

  LLink<AIBrain> from_;
  LLink<AIGroup> to_;
  Ref<Command> command_;
  AutoArray<LLink<AIUnit>> units_;
};

// "STATUS": the group asks the units for their state. When transmitted, each receiver still of
// the group that is alive checks and reports what is low or critical with him; one that is not
// alive is due to be reported missing 5 s on.
class RadioMessageReportStatus : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTReportStatus;
  RadioMessageReportStatus(AIGroup* from, const AutoArray<AIUnit*>& units);
  RadioMessageReportStatus() = default;
  int GetRadioMessageType() const override { return kType; }
  void Transmitted(int channelKind) override;
  AIGroup* GetFrom() const { return from_.GetLink(); }
  AutoArray<AIUnit*> GetUnits() const;

private:
  LSError SerializeContent(ParamArchive& ar) override;

  LLink<AIGroup> from_;
  AutoArray<LLink<AIUnit>> units_;
};

// "UNDER FIRE": a unit calls to its group that it is being shot at; no effect when transmitted.
class RadioMessageUnderFire : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTUnderFire;
  RadioMessageUnderFire(AIBrain* from, AIGroup* to) : from_(from), to_(to) {}
  RadioMessageUnderFire() = default;
  int GetRadioMessageType() const override { return kType; }
  AIBrain* GetFrom() const { return from_.GetLink(); }
  AIGroup* GetTo() const { return to_.GetLink(); }

private:
  LSError SerializeContent(ParamArchive& ar) override;

  LLink<AIBrain> from_;
  LLink<AIGroup> to_;
};

// A unit's warning to its group that it throws a grenade, throws smoke, or reloads; nothing
// happens when they are transmitted, and a saved queue keeps none of them.
class RadioMessageUnitWarning : public RadioMessage {
public:
  RadioMessageUnitWarning(RadioMessageType type, AIBrain* from, AIGroup* to) : type_(type), from_(from), to_(to) {}
  int GetRadioMessageType() const override { return type_; }
  AIBrain* GetFrom() const { return from_.GetLink(); }
  AIGroup* GetTo() const { return to_.GetLink(); }

private:
  RadioMessageType type_;
  LLink<AIBrain> from_;
  LLink<AIGroup> to_;
};
class RadioMessageReloading : public RadioMessageUnitWarning {
public:
  RadioMessageReloading(AIBrain* from, AIGroup* to) : RadioMessageUnitWarning(RMTReloading, from, to) {}
};
