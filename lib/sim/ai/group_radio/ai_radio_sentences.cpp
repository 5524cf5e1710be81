/*
 * Chooses the sentence for a group's radio message and supplies what is needed to speak it. Each
 * MakeSentence resolves the message's links, returns false when a needed party is gone, and passes
 * a sentence name with its parameters to Speak. Speak wraps the speaker in a UnitSentenceContext,
 * which answers conditions from his rank and combat mode and finds his protocol through his voice.
 * The functions that map answers to names return null for silence, which Speak turns into false.
 */
#include "sim/ai/group_radio/ai_radio_sentences.hpp"

#include <cstdio>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/arcade_enums.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"

namespace {

// Condition indices of SentenceConditionName that a unit answers.
constexpr int kRank = 0;
// Index 1 has no constant here and gets 0 from the default of Condition.
constexpr int kSafe = 2;
constexpr int kCombat = 3;
constexpr int kStealth = 4;

// A text shown in the message without words of its own (a group's name).
class SentenceParamText : public SentenceParam {
public:
  explicit SentenceParamText(const char* text) : text_(text) {}
  void AddWords(RadioSentence&, const RadioPauses&, int) const override {}
  RStringCT GetText(int) const override { return text_; }

private:
  RStringCT text_;
};

// Parameters keep the order of the list, so callers must match the order their sentence expects.
// The pointers are dereferenced untested; check them before the call.
SentenceParams Units(std::initializer_list<const AIBrain*> units) {
  SentenceParams params;
  for (const AIBrain* unit : units) params.Add(Ref<SentenceParam>(new SentenceParamUnit(unit->GetId())));
  return params;
}

// Speaks the sentence `name` of the speaker's protocol with the parameters; the text is the
// variant's "text". Nothing is said without a name or a speaker.
bool Speak(RadioMessage& message, const AIBrain* speaker, const char* name, const SentenceParams& params,
           const RadioPauses& pauses, RadioSentence& words) {
  if (!speaker || !name) return false;
  // The context lives on the stack for this one call, so its address must not be kept beyond it.
  const UnitSentenceContext context(speaker);
  return message.SpeakSentence(&context, name, params, nullptr, pauses, words);
}

}  // namespace

// Rank is returned as a number, the modes as 1 or 0. In CMCombat, indices 2, 3 and 4 give 0, 1 and
// 0; a mode other than these three gives 0 for all of them.
float UnitSentenceContext::Condition(int index) const {
  if (!unit_) return 0.0f;
  switch (index) {
    case kRank:
      return static_cast<float>(unit_->GetRank());
    case kSafe:
      return unit_->GetCombatMode() == CMSafe ? 1.0f : 0.0f;
    case kCombat:
      return unit_->GetCombatMode() == CMCombat ? 1.0f : 0.0f;
    case kStealth:
      return unit_->GetCombatMode() == CMStealth ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

// Follows two names: the speaker's class inside CfgVoice, then the top-level class that its
// "protocol" value names. A missing step or an entry of the wrong kind gives a null entry.
ParamEntryPtr UnitSentenceContext::Protocol() const {
  if (!unit_ || unit_->GetSpeaker().IsEmpty()) return ParamEntryPtr();
  const ParamEntryPtr voices = MainConfig().FindEntry("CfgVoice");
  const ParamEntryPtr voice = voices.NotNull() && voices->IsClass() ? voices->FindEntry(unit_->GetSpeaker().CStr())
                                                                    : ParamEntryPtr();
  const ParamEntryPtr name = voice.NotNull() && voice->IsClass() ? voice->FindEntry("protocol") : ParamEntryPtr();
  if (name.IsNull() || name->IsClass() || name->IsArray()) return ParamEntryPtr();
  const ParamEntryPtr protocol = MainConfig().FindEntry(name->GetValue().CStr());
  return protocol.NotNull() && protocol->IsClass() ? protocol : ParamEntryPtr();
}

// Mode 1 is the only one with words; another mode is logged and adds nothing.
void SentenceParamUnit::AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const {
  if (mode != 1) {
    LogMessage("Mode");
    return;
  }
  SayNumber(id_, words, pauses.afterNumber, pauses);
}

RStringCT SentenceParamUnit::GetText(int) const {
  // Room enough for a 32-bit int: at most 11 characters with the sign, and the terminator.
  char text[16];
  std::snprintf(text, sizeof(text), "%d", id_);
  return RStringCT(text);
}

const char* UnitAnswerSentence(int answer) {
  switch (answer) {
    case AIHealthCritical: return "SentHealthCritical";
    case AIDammageCritical: return "SentDammageCritical";
    case AIFuelCritical: return "SentFuelCritical";
    case AIReportPosition: return "SentReportPosition";
    case AIAmmoCritical: return "SentAmmoCritical";
    case AIFuelLow: return "SentFuelLow";
    case AIAmmoLow: return "SentAmmoLow";
    case AIIsLeader: return "SentIsLeader";
    case AISubgroupDestinationUnreacheable: return "SentDestinationUnreacheable";
    // Listed so that it stays silent without reaching the default, which logs.
    case AIReportSemaphore: return nullptr;
    default:
      LogMessage("%s", "Answer");
      return nullptr;
  }
}

const char* SubgroupAnswerSentence(int answer, bool attackCommand) {
  switch (answer) {
    // A completed attack command is silent on purpose of this case and, unlike an unknown answer,
    // is not logged.
    case AICommandCompleted: return attackCommand ? nullptr : "SentCommandCompleted";
    case AICommandFailed: return "SentCommandFailed";
    case AISubgroupDestinationUnreacheable: return "SentDestinationUnreacheable";
    default:
      LogMessage("%s", "Answer");
      return nullptr;
  }
}

// Only one of the last two arguments counts: `ready` for a plain status, `status` for artillery. A
// value of 1 thus means "SentFireReady" in a plain report but "SentAmmoCritical" in an artillery
// one.
const char* FireStatusSentence(bool artillery, int status, bool ready) {
  if (!artillery) return ready ? "SentFireReady" : "SentFireNegative";
  switch (status) {
    case 0: return "SentARTYRoundsComplete";
    case 1: return "SentAmmoCritical";
    case 2: return "SentARTYCannotExecuteAdjustCoordinates";
    default: return "SentARTYCannotExecuteThatsOutsideOurFiringEnvelope";
  }
}

// ---- The messages' sentences

bool RadioMessageUnitKilled::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  AIBrain* from = GetFrom();
  AIBrain* who = GetWho();
  // The reporter must still be alive when his turn comes; the other unit is not tested, as his
  // death is the news.
  if (!from || !from->IsAlive() || !who) return false;
  return Speak(*this, from, "SentUnitKilled", Units({who, from}), pauses, words);
}

bool RadioMessageWhereAreYou::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  AIUnit* from = GetFrom();
  if (!from || !GetTo()) return false;
  return Speak(*this, from, "SentWhereAreYou", Units({from}), pauses, words);
}

bool RadioMessageGroupReport::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  AIBrain* from = GetFrom();
  if (!from || !GetTo()) return false;
  // The report of detected enemies chooses its own sentence from the targets it carries.
  const char* name = type_ == RMTContact ? "SentContact" : type_ == RMTClear ? "SentClear" : nullptr;
  return Speak(*this, from, name, Units({from}), pauses, words);
}

bool RadioMessageFireStatus::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  AIBrain* from = GetFrom();
  if (!from) return false;
  // A plain fire status carries its readiness in the status (non-zero: ready).
  return Speak(*this, from, FireStatusSentence(artillery_, status_, status_ != 0), SentenceParams(), pauses, words);
}

bool RadioMessageUnitAnswer::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  AIUnit* from = GetFrom();
  // The subgroup is not named in the sentence, but without it there is nobody to report to.
  if (!from || !from->IsAlive() || !GetTo()) return false;
  return Speak(*this, from, UnitAnswerSentence(answer_), Units({from}), pauses, words);
}

bool RadioMessageCeaseFire::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  AIBrain* from = GetFrom();
  AIBrain* to = GetTo();
  // The group is required even inside one group, where its name is not used.
  if (!from || !from->IsAlive() || !to || !to->GetGroup()) return false;
  SentenceParams params;
  // Across groups the group's name comes first, shown in the text but not spoken, and the unit's
  // number second; inside the group the number is the only parameter.
  if (!insideGroup_) params.Add(Ref<SentenceParam>(new SentenceParamText(to->GetGroup()->GetName().c_str())));
  params.Add(Ref<SentenceParam>(new SentenceParamUnit(to->GetId())));
  return Speak(*this, from, insideGroup_ ? "SentCeaseFireInsideGroup" : "SentCeaseFire", params, pauses, words);
}

bool RadioMessageReturnToFormation::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  AISubgroup* subgroup = GetSubgroup();
  // The leader is looked up when the sentence is made, so a change of leader while the order waits
  // changes the voice; the stored speaker serves only when there is no leader.
  AIBrain* sender = subgroup && subgroup->GetLeader() ? subgroup->GetLeader() : GetSpeaker();
  AIUnit* to = GetReceiver();
  if (!sender || !to) return false;
  return Speak(*this, sender, "SentReturnToFormation", Units({to, sender}), pauses, words);
}
