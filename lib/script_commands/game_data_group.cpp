#include "script_commands/game_data_group.hpp"

#include <string>

GameTypeType GTypeGroup{"GROUP", nullptr, "@STR_EVAL_TYPEGROUP", "Group", "Group of units.", "Default", 17};
constinit const GameType GROUP(&GTypeGroup);

RStringCT GameDataGroup::GetText() const {
  const AIGroup* group = group_.GetLink();
  if (!group) return RStringCT("<NULL-group>");
  return RStringCT(("Group " + std::to_string(group->GetId())).c_str());
}

bool GameDataGroup::IsEqualTo(const GameData* other) const {
  const GameDataGroup* g = dynamic_cast<const GameDataGroup*>(other);
  return g != nullptr && g->GetGroup() == GetGroup();
}

GameValue CreateGameGroup(AIGroup* group) { return GameValue(new GameDataGroup(group)); }

AIGroup* GetGroupFromValue(const GameValue& value) {
  const GameDataGroup* data = dynamic_cast<const GameDataGroup*>(value.GetData());
  return data ? data->GetGroup() : nullptr;
}
