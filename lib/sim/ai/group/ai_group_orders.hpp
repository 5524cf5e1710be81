#pragma once

// The group's orders and standing settings as radio messages: a command for the main subgroup
// or a list of units, a subgroup's formation, and the behaviour, open-fire, loose-formation and suppress settings of
// units. Each takes effect when its channel transmits it (AIGroup::ApplyCommand for a command).
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/radio/radio_channel.hpp"

class AIGroup;
class AISubgroup;
class AIUnit;

// A group's order: no units means the main subgroup; `leaderOutside` marks an order given while
// the group's leader is not in the main subgroup.
class RadioMessageCommand : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTCommand;
  RadioMessageCommand(AIGroup* from, const AutoArray<AIUnit*>& units, const Command& command, bool leaderOutside);
  // An empty order, whose state a saved queue gives (ai_radio_save.cpp).
  RadioMessageCommand();
  void Transmitted(int channelKind) override;
  int GetRadioMessageType() const override { return kType; }

  AIGroup* GetFrom() const { return from_.GetLink(); }
  const Command& GetCommand() const { return *command_; }
  bool IsToMainSubgroup() const { return toMain_; }
  bool IsLeaderOutside() const { return leaderOutside_; }
  // The units still addressed (gone ones left out).
  AutoArray<AIUnit*> GetUnits() const;
  bool Addresses(const AIUnit* unit) const;
  // Takes the unit out of the list; true when it was there.
  bool RemoveUnit(const AIUnit* unit);
  // True when the order still addresses someone (the main subgroup, or a unit of the list).
  bool HasReceivers() const;

private:
  LSError SerializeContent(ParamArchive& ar) override;

  LLink<AIGroup> from_;
  Ref<Command> command_;
  AutoArray<LLink<AIUnit>> units_;
  bool toMain_ = true;
  bool leaderOutside_ = false;
};

// A standing setting for a list of units: BEHAVIOUR (a CombatMode), OPEN FIRE (an
// OpenFireState), LOOSE FORM (0 or 1) or SUPPRESS (no value).
class RadioMessageUnitSetting : public RadioMessage {
public:
  RadioMessageUnitSetting(RadioMessageType type, AIGroup* from, const AutoArray<AIUnit*>& units, int value);
  // An empty setting of the type, whose state a saved queue gives.
  explicit RadioMessageUnitSetting(RadioMessageType type) : type_(type), value_(0) {}
  void Transmitted(int channelKind) override;
  int GetRadioMessageType() const override { return type_; }

  RadioMessageType GetType() const { return type_; }
  AIGroup* GetFrom() const { return from_.GetLink(); }
  int GetValue() const { return value_; }
  AutoArray<AIUnit*> GetUnits() const;
  bool Addresses(const AIUnit* unit) const;
  bool RemoveUnit(const AIUnit* unit);
  void AddUnit(AIUnit* unit);

private:
  LSError SerializeContent(ParamArchive& ar) override;

  RadioMessageType type_;
  LLink<AIGroup> from_;
  AutoArray<LLink<AIUnit>> units_;
  int32_t value_;
};

// The semaphore that one part of the rules of engagement makes of `semaphore`: LOOSE FORM 1
// (engage) turns BLUE and GREEN into WHITE and YELLOW into RED, 0 WHITE into GREEN and RED into
// YELLOW; OPEN FIRE 0 makes every one BLUE, 1 turns BLUE and YELLOW into GREEN and RED into
// WHITE, 2 BLUE and GREEN into YELLOW and WHITE into RED. Other kinds leave it.
int ApplySemaphorePart(int semaphore, RadioMessageType type, int value);

// A formation for a subgroup ("FORM"): the subgroup takes it when the message is transmitted.
class RadioMessageFormation : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTFormation;
  RadioMessageFormation(AIGroup* from, AISubgroup* subgroup, int formation)
      : from_(from), subgroup_(subgroup), formation_(formation) {}
  // An empty formation order, whose state a saved queue gives.
  RadioMessageFormation() = default;
  void Transmitted(int channelKind) override;
  int GetRadioMessageType() const override { return kType; }

  AIGroup* GetFrom() const { return from_.GetLink(); }
  AISubgroup* GetSubgroup() const { return subgroup_.GetLink(); }
  int GetFormation() const { return formation_; }
  void SetFormation(int formation) { formation_ = formation; }

private:
  LSError SerializeContent(ParamArchive& ar) override;

  LLink<AIGroup> from_;
  LLink<AISubgroup> subgroup_;
  int32_t formation_ = 0;
};

// Makes the group's and centre's saved radio queues readable: installs the factory of the
// orders and settings above (the other messages are not saved). Idempotent.
void InstallAIRadioMessageFactory();

// The announcement of a group joining ("JOIN", the units that joined) and a joined unit's
// answer ("JOIN DONE", one unit); neither has an effect of its own.
class RadioMessageJoin : public RadioMessage {
public:
  RadioMessageJoin(RadioMessageType type, AIGroup* to, const AutoArray<AIUnit*>& units)
      : type_(type), to_(to), units_(units) {}
  int GetRadioMessageType() const override { return type_; }
  RadioMessageType GetType() const { return type_; }
  AIGroup* GetTo() const { return to_.GetLink(); }
  const AutoArray<AIUnit*>& GetUnits() const { return units_; }

private:
  RadioMessageType type_;
  LLink<AIGroup> to_;
  AutoArray<AIUnit*> units_;
};
