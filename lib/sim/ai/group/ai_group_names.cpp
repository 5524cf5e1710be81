// The group's name from the global format and the group's id.

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/group_names.hpp"

namespace {
// A missing entry, or one that is not a class, gives a null pointer.
ParamEntryPtr WorldsClass() {
  const ParamEntryPtr worlds = MainConfig().FindEntry("CfgWorlds");
  return worlds.NotNull() && worlds->IsClass() ? worlds : ParamEntryPtr();
}
}  // namespace

void AIGroup::AssignNameFromId() {
  const GroupNameFormat& format = GGroupNameFormat();
  std::vector<std::string> parts;
  // An id the format cannot turn into parts leaves the present name, format and parts as they are.
  if (!format.PartsFromId(GetId(), parts)) return;
  nameFormat_ = format.Format();
  nameParts_ = std::move(parts);
  name_ = FormatGroupName(nameFormat_, nameParts_, WorldsClass());
}

// Keeps names distinct within the centre by swapping: if this group, named A, takes the name B,
// the group that was B becomes A.
void AIGroup::SetNameParts(const std::string& format, const std::vector<std::string>& parts) {
  const std::string previous = name_;
  const std::string previousFormat = nameFormat_;
  const std::vector<std::string> previousParts = nameParts_;
  nameFormat_ = format;
  nameParts_ = parts;
  UpdateName();
  AICenter* center = GetCenter();
  // An unchanged name needs no swap, and without a centre there are no other groups to compare
  // with.
  if (!center || name_ == previous) return;
  for (int i = 0; i < center->GroupCount(); i++) {
    AIGroup* other = center->GetGroup(i);
    if (!other || other == this || other->name_ != name_) continue;
    // The other group takes this group's previous name (and the parts that make it).
    other->name_ = previous;
    other->nameFormat_ = previousFormat;
    other->nameParts_ = previousParts;
    // Only the first group with the same name is renamed.
    break;
  }
}

void AIGroup::UpdateName() { name_ = FormatGroupName(nameFormat_, nameParts_, WorldsClass()); }
