#pragma once

// The radio messages that a group's units and subgroups send on the group's channel: a
// subgroup's answer to its group, a leader's order to a straggler to return to the formation,
// and a straggler's question where the group is. Each keeps what its sentence names; the
// channel transmits them in turn (radio_channel.hpp).
//
// Main thread only.

#include <cstdint>

#include "core/containers/llink.hpp"
#include "core/math/vector3.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/radio/radio_channel.hpp"

class AIBrain;
class AIGroup;
class AISubgroup;
class AIUnit;

// A subgroup reports an answer (an AIAnswer value) to its group, for the command of an id (-1
// without command); a silent answer is transmitted without words.
class RadioMessageSubgroupAnswer : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTSubgroupAnswer;
  RadioMessageSubgroupAnswer(AISubgroup* from, AIGroup* to, int answer, int commandId, bool spoken);
  AISubgroup* GetFrom() const { return from_.GetLink(); }
  AIGroup* GetTo() const { return to_.GetLink(); }
  int GetAnswer() const { return answer_; }
  int GetCommandId() const { return commandId_; }
  bool IsSpoken() const { return spoken_; }

private:
  LLink<AISubgroup> from_;
  LLink<AIGroup> to_;
  int32_t answer_;
  int32_t commandId_;
  bool spoken_;
};

// A unit reports an answer (an AIAnswer value) to its subgroup; when transmitted, a local
// subgroup takes it (remote subgroups hear players through the session).
class RadioMessageUnitAnswer : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTUnitAnswer;
  RadioMessageUnitAnswer(AIUnit* from, AISubgroup* to, int answer);
  AIUnit* GetFrom() const { return from_.GetLink(); }
  AISubgroup* GetTo() const { return to_.GetLink(); }
  int GetAnswer() const { return answer_; }
  void Transmitted(int channelKind) override;
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;

private:
  LLink<AIUnit> from_;
  LLink<AISubgroup> to_;
  int32_t answer_;
};

// A unit reports another of its group killed ("UNIT KILLED"); when transmitted, a dead unit leaves
// its subgroup and one that is not (or is a remote player's) is marked down in its group.
class RadioMessageUnitKilled : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTUnitKilled;
  RadioMessageUnitKilled(AIBrain* from, AIBrain* who);
  int GetRadioMessageType() const override { return kType; }
  AIBrain* GetFrom() const { return from_.GetLink(); }
  AIBrain* GetSender() const override { return from_.GetLink(); }
  AIBrain* GetWho() const { return who_.GetLink(); }
  void Transmitted(int channelKind) override;
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;

private:
  LLink<AIBrain> from_;
  LLink<AIBrain> who_;
};

// The subgroup's leader orders a unit that strayed from its place back into the formation.
class RadioMessageReturnToFormation : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTReturnToFormation;
  RadioMessageReturnToFormation(AISubgroup* subgroup, AIUnit* speaker, AIUnit* receiver);
  AISubgroup* GetSubgroup() const { return subgroup_.GetLink(); }
  AIUnit* GetSpeaker() const { return speaker_.GetLink(); }
  AIUnit* GetReceiver() const { return receiver_.GetLink(); }
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;

private:
  LLink<AISubgroup> subgroup_;
  LLink<AIUnit> speaker_;
  LLink<AIUnit> receiver_;
};

// A unit hit by friendly fire tells the shooter's unit to cease fire: on the group's channel
// when both are of one group, else on the side's; the message has no effect of its own.
class RadioMessageCeaseFire : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTCeaseFire;
  RadioMessageCeaseFire(AIBrain* from, AIBrain* to, bool insideGroup)
      : from_(from), to_(to), insideGroup_(insideGroup) {}
  AIBrain* GetFrom() const { return from_.GetLink(); }
  AIBrain* GetTo() const { return to_.GetLink(); }
  bool IsInsideGroup() const { return insideGroup_; }
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;

private:
  LLink<AIBrain> from_;
  LLink<AIBrain> to_;
  bool insideGroup_;
};

// A unit that lost its group asks the group where it is.
class RadioMessageWhereAreYou : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTWhereAreYou;
  RadioMessageWhereAreYou(AIUnit* from, AIGroup* to);
  AIUnit* GetFrom() const { return from_.GetLink(); }
  AIGroup* GetTo() const { return to_.GetLink(); }
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;

private:
  LLink<AIUnit> from_;
  LLink<AIGroup> to_;
};

class TargetNormal;

// A group's target order ("TARGET"): when transmitted, every unit still of the group is
// assigned the target (none once the record is gone).
class RadioMessageTarget : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTTarget;
  RadioMessageTarget(AIGroup* from, const AutoArray<AIBrain*>& units, TargetNormal* target, int state, bool engage,
                     bool fire);
  int GetRadioMessageType() const override { return kType; }
  void Transmitted(int channelKind) override;
  TargetNormal* GetTarget() const;
  int GetState() const { return state_; }
  bool IsEngage() const { return engage_; }
  bool IsFire() const { return fire_; }
  // The units still addressed.
  AutoArray<AIBrain*> GetUnits() const;

private:
  LLink<AIGroup> from_;
  AutoArray<LLink<AIBrain>> units_;
  LLink<TargetNormal> target_;
  int32_t state_;
  bool engage_;
  bool fire_;
};

// A group's watch order: when transmitted, every unit still of the group watches the target
// (WATCH TGT), the position (WATCH POS) or around on its own (WATCH AUTO).
class RadioMessageWatch : public RadioMessage {
public:
  RadioMessageWatch(RadioMessageType type, AIGroup* from, const AutoArray<AIBrain*>& units, TargetNormal* target,
                    const Vector3& position);
  int GetRadioMessageType() const override { return type_; }
  void Transmitted(int channelKind) override;
  // The order carried out by the unit, at once.
  void ApplyTo(AIBrain& unit) const;
  TargetNormal* GetTarget() const;
  const Vector3& GetPosition() const { return position_; }

private:
  RadioMessageType type_;
  LLink<AIGroup> from_;
  AutoArray<LLink<AIBrain>> units_;
  LLink<TargetNormal> target_;
  Vector3 position_;
};

// A unit's report to its group: "REPORT TARGET" with the targets it spotted, "CONTACT" or
// "CLEAR" (no targets). The centre is told of reported targets when the report is queued.
class RadioMessageGroupReport : public RadioMessage {
public:
  RadioMessageGroupReport(RadioMessageType type, AIBrain* from, AIGroup* to) : type_(type), from_(from), to_(to) {}
  int GetRadioMessageType() const override { return type_; }
  AIBrain* GetFrom() const { return from_.GetLink(); }
  AIBrain* GetSender() const override { return from_.GetLink(); }
  AIGroup* GetTo() const { return to_.GetLink(); }
  void AddTarget(TargetNormal* target);
  int TargetCount() const { return targets_.Size(); }
  TargetNormal* GetTarget(int i) const;
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;

private:
  RadioMessageType type_;
  LLink<AIBrain> from_;
  LLink<AIGroup> to_;
  AutoArray<LLink<TargetNormal>> targets_;
};

// A unit's fire status to its group ("FIRE STATUS"): for an artillery mission, 0 rounds
// complete, 1 ammunition critical, 2 cannot execute.
class RadioMessageFireStatus : public RadioMessage {
public:
  static constexpr RadioMessageType kType = RMTFireStatus;
  RadioMessageFireStatus(AIBrain* from, AIGroup* to, bool artillery, int status)
      : from_(from), to_(to), artillery_(artillery), status_(status) {}
  int GetRadioMessageType() const override { return kType; }
  AIBrain* GetFrom() const { return from_.GetLink(); }
  AIBrain* GetSender() const override { return from_.GetLink(); }
  bool IsArtillery() const { return artillery_; }
  int GetStatus() const { return status_; }
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;

private:
  LLink<AIBrain> from_;
  LLink<AIGroup> to_;
  bool artillery_;
  int32_t status_;
};
