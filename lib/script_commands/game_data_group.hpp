#pragma once

// The script type GROUP: a value that names an AI group. It holds a link to the group, which
// reads null once the group is gone. Saved as its type alone until groups can be found again
// from a saved reference: a loaded GROUP value names no group.
//
// Main thread only.

#include "core/containers/llink.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"
#include "sim/ai/group/ai_group.hpp"

extern GameTypeType GTypeGroup;
extern const GameType GROUP;

class GameDataGroup : public GameData {
  SIM_SCRIPT_POOLED(GameDataGroup, "GameDataGroup")

public:
  explicit GameDataGroup(AIGroup* group = nullptr) : group_(group) {}
  GameType GetType() const override { return GROUP; }
  GameData* Clone() const override { return new GameDataGroup(group_.GetLink()); }
  // "<NULL-group>" for a gone group, else "Group " and the group's id.
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "group"; }
  LSError Serialize(ParamArchive& ar) override;

  AIGroup* GetGroup() const { return group_.GetLink(); }

private:
  LLink<AIGroup> group_;
};

// A GROUP value of the group (null gives the null group).
GameValue CreateGameGroup(AIGroup* group);
GameData* CreateGameDataGroup(ParamArchive* archive);
// The group of a GROUP value; of an OBJECT value the group of the unit that commands the
// object; null for a gone group, an object without such a unit and values of other types.
AIGroup* GetGroupFromValue(const GameValue& value);
