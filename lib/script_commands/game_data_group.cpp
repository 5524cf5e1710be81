/*
 * Gives scripts a value that names an AI group through a link, so a lookup can come back null and
 * callers must test it. GetGroupFromValue also takes objects, going from the object to its
 * commanding unit and on to that unit's group.
 */
#include "script_commands/game_data_group.hpp"

#include <string>

#include "entity/entity.hpp"
#include "script_commands/game_data_object.hpp"

GameTypeType GTypeGroup{"GROUP", CreateGameDataGroup, "@STR_EVAL_TYPEGROUP", "Group", "A group.", "General", 17};
constinit const GameType GROUP(&GTypeGroup);

GameData* CreateGameDataGroup(ParamArchive*) { return new GameDataGroup(); }

RStringCT GameDataGroup::GetText() const {
  const AIGroup* group = group_.GetLink();
  if (!group) return RStringCT("<NULL-group>");
  return RStringCT(("Group " + std::to_string(group->GetId())).c_str());
}

// Compares the groups behind the links, so two values whose groups are both gone are equal.
bool GameDataGroup::IsEqualTo(const GameData* other) const {
  const GameDataGroup* g = dynamic_cast<const GameDataGroup*>(other);
  return g != nullptr && g->GetGroup() == GetGroup();
}

LSError GameDataGroup::Serialize(ParamArchive& ar) {
  // The AI command structure has no saved group references yet: the type alone.
  return GameData::Serialize(ar);
}

GameValue CreateGameGroup(AIGroup* group) { return GameValue(new GameDataGroup(group)); }

AIGroup* GetGroupFromValue(const GameValue& value) {
  // A GROUP value is answered here even when its group is gone; only other values go on to the
  // object lookup.
  if (const GameDataGroup* data = dynamic_cast<const GameDataGroup*>(value.GetData())) return data->GetGroup();
  // An object: the group of the unit that commands it.
  const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(value));
  const AIBrain* unit = entity ? entity->CommanderUnit() : nullptr;
  return unit ? unit->GetGroup() : nullptr;
}
