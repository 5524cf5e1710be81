// The group's notices and reports: NOTIFY, STATUS, FIRE STATUS and UNDER FIRE, their queueing
// on the group's channel, what STATUS does when heard, and their saved forms.

#include "sim/ai/group_radio/ai_group_radio_reports.hpp"

#include "config/archive/param_archive.hpp"
#include "core/math/time_values.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_unit.hpp"

namespace {

// Null entries are skipped, so the stored list can be shorter than the one given. Links are kept
// instead of pointers because a unit may be gone before the message gets its turn on the channel.
AutoArray<LLink<AIUnit>> UnitLinks(const AutoArray<AIUnit*>& units) {
  AutoArray<LLink<AIUnit>> links;
  for (int i = 0; i < units.Size(); i++) {
    if (units[i]) links.Add(LLink<AIUnit>(units[i]));
  }
  return links;
}

// Resolves the links at the moment of the call and drops those whose unit no longer exists, so
// positions here need not match those in the stored list. A dead unit that still exists is
// returned; callers test IsAlive themselves.
AutoArray<AIUnit*> LiveUnits(const AutoArray<LLink<AIUnit>>& links) {
  AutoArray<AIUnit*> units;
  for (int i = 0; i < links.Size(); i++) {
    if (AIUnit* unit = links[i].GetLink()) units.Add(unit);
  }
  return units;
}

// In seconds, on the clock of `now`: a status request heard at 100 sets the report time of a dead
// unit to 105.
constexpr float kDeadReportDelay = 5.0f;

}  // namespace

// The notice owns a copy of the command, so it does not depend on the caller's object while it
// waits in the queue.
RadioMessageNotifyCommand::RadioMessageNotifyCommand(AIBrain* from, AIGroup* to, const Command& command,
                                                     const AutoArray<AIUnit*>& units)
    : from_(from), to_(to), command_(new Command(command)), units_(UnitLinks(units)) {}
// Even an empty notice needs a command, since GetCommand dereferences the pointer without a test.
RadioMessageNotifyCommand::RadioMessageNotifyCommand() : command_(new Command()) {}
RadioMessageNotifyCommand::~RadioMessageNotifyCommand() = default;

AutoArray<AIUnit*> RadioMessageNotifyCommand::GetUnits() const { return LiveUnits(units_); }

LSError RadioMessageNotifyCommand::SerializeContent(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("From", from_, 1)) return e;
  if (LSError e = ar.SerializeAILink("To", to_, 1)) return e;
  if (LSError e = ar.SerializeOwned("Command", command_, 1, [] { return Ref<Command>(new Command()); })) return e;
  // Loading may leave the pointer null; an empty command restores what GetCommand relies on.
  if (ar.IsLoading() && !command_) command_ = new Command();
  return ar.SerializeLinkArray("List", units_, 1);
}

RadioMessageReportStatus::RadioMessageReportStatus(AIGroup* from, const AutoArray<AIUnit*>& units)
    : from_(from), units_(UnitLinks(units)) {}

AutoArray<AIUnit*> RadioMessageReportStatus::GetUnits() const { return LiveUnits(units_); }

void RadioMessageReportStatus::Transmitted(int) {
  AIGroup* group = from_.GetLink();
  if (!group) return;
  const AutoArray<AIUnit*> units = GetUnits();
  for (int i = 0; i < units.Size(); i++) {
    AIUnit* unit = units[i];
    // Membership is judged when the message is heard: a unit that changed group while it was
    // queued is passed over.
    if (unit->GetGroup() != group) continue;
    if (unit->IsAlive()) {
      unit->CheckReportStates();
    } else {
      group->SetReportTime(unit, now + kDeadReportDelay);
    }
  }
}

LSError RadioMessageReportStatus::SerializeContent(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("From", from_, 1)) return e;
  return ar.SerializeLinkArray("To", units_, 1);
}

LSError RadioMessageUnderFire::SerializeContent(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("From", from_, 1)) return e;
  return ar.SerializeAILink("To", to_, 1);
}

void AIGroup::NotifyCommand(const Command& command, const AutoArray<AIUnit*>& units) {
  if (units.Size() == 0) return;
  radio_.QueueMessage(new RadioMessageNotifyCommand(GetLeader(), this, command, units));
}

void AIGroup::ReportStatus(const AutoArray<AIUnit*>& units) {
  if (units.Size() == 0) return;
  radio_.QueueMessage(new RadioMessageReportStatus(this, units));
}

// Only the newest fire status of a reporter stays queued: his pending ones, artillery reports
// included, are cancelled first. The walk runs from the end so that a removal does not shift the
// entries still to be visited.
void AIGroup::ReportFireStatus(AIBrain* reporter, bool ready) {
  for (int i = radio_.QueuedMessageCount() - 1; i >= 0; i--) {
    auto* pending = dynamic_cast<RadioMessageFireStatus*>(radio_.GetQueuedMessage(i));
    if (pending && pending->GetFrom() == reporter) radio_.CancelMessage(pending);
  }
  radio_.QueueMessage(new RadioMessageFireStatus(reporter, this, false, ready ? 1 : 0));
}

void AIGroup::ReportGrenadeThrown(AIBrain* unit) {
  radio_.QueueMessage(new RadioMessageUnitWarning(RMTThrowingGrenade, unit, this));
}

void AIGroup::ReportSmokeThrown(AIBrain* unit) {
  radio_.QueueMessage(new RadioMessageUnitWarning(RMTThrowingSmoke, unit, this));
}

// The count and the last unit are updated at once, without waiting for the transmission, which
// changes nothing itself.
void AIGroup::ReportUnderFire(AIBrain* unit) {
  underFireReports_++;
  lastUnderFire_ = unit;
  radio_.QueueMessage(new RadioMessageUnderFire(unit, this));
}
