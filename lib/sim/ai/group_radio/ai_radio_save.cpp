// The saved form of the group's orders and settings on the radio, and the factory that makes
// them again when a saved channel is read.

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "config/strings/enum_names.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/group_radio/ai_radio_factory.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"

namespace {

// Orders and formations are saved too, but are not in this list: each caller tests RMTCommand and
// RMTFormation beside it.
bool IsSavedKind(int type) {
  return type == RMTBehaviour || type == RMTOpenFire || type == RMTLooseFormation || type == RMTSuppress ||
         type == RMTReportStatus || type == RMTUnderFire || type == RMTNotifyCommand;
}

// Ties the saved name of a message to its type and back. All three methods accept the same set of
// types, so a kind added to one must be added to all, or its name could be written and then not be
// read.
class AIRadioMessageFactory : public RadioMessageFactory {
public:
  const char* TypeName(int type) const override {
    if (type != RMTCommand && type != RMTFormation && !IsSavedKind(type)) return nullptr;
    // The pointer returned below belongs to the name found in the enum table; the caller does not
    // own it.
    const RStringPooled& name = FindEnumName(GetEnumNames(RadioMessageType{}), type);
    return name.IsEmpty() ? nullptr : name.CStr();
  }
  int TypeOfName(const char* name) const override {
    const int type = FindEnumValue(GetEnumNames(RadioMessageType{}), name);
    return type == RMTCommand || type == RMTFormation || IsSavedKind(type) ? type : -1;
  }
  Ref<RadioMessage> Create(int type) const override {
    // Without this test CreateRadioMessage would answer other group types with a placeholder that
    // has no state.
    if (type != RMTCommand && type != RMTFormation && !IsSavedKind(type)) return Ref<RadioMessage>();
    return CreateRadioMessage(type);
  }
};

}  // namespace

// The factory is static, so the registered pointer stays valid after the call. Calling again while
// it is installed changes nothing.
void InstallAIRadioMessageFactory() {
  static AIRadioMessageFactory factory;
  if (GetRadioMessageFactory() != &factory) SetRadioMessageFactory(&factory);
}

RadioMessageCommand::RadioMessageCommand() : command_(new Command()) {}

// Fields are handled in a fixed sequence and the first error ends the work, leaving the later ones
// untouched.
LSError RadioMessageCommand::SerializeContent(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("From", from_, 1)) return e;
  if (LSError e = ar.SerializeLinkArray("Units", units_, 1)) return e;
  if (LSError e = ar.Serialize("toMain", toMain_, 1)) return e;
  if (LSError e = ar.Serialize("leaderOutside", leaderOutside_, 1)) return e;
  if (LSError e = ar.SerializeOwned("Command", command_, 1, [] { return Ref<Command>(new Command()); })) return e;
  // A saved order always carries its command.
  if (ar.IsLoading() && !command_) command_ = new Command();
  return LSOK;
}

// The setting's type is not written here; on loading it comes from the constructor argument given
// by CreateRadioMessage.
LSError RadioMessageUnitSetting::SerializeContent(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("From", from_, 1)) return e;
  if (LSError e = ar.SerializeLinkArray("Units", units_, 1)) return e;
  return ar.Serialize("value", value_, 1);
}

LSError RadioMessageFormation::SerializeContent(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("From", from_, 1)) return e;
  if (LSError e = ar.SerializeAILink("Subgroup", subgroup_, 1)) return e;
  return ar.Serialize("formation", formation_, 1);
}
