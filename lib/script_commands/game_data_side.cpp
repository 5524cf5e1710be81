/*
 * Keeps a side as a plain number and names it in two separate ways. The script text comes from the
 * configuration's table through GetSideName, while SideToText has its own fixed words, so a change
 * to the table does not reach it.
 */
#include "script_commands/game_data_side.hpp"

#include "config/archive/param_archive.hpp"

GameTypeType GTypeSide{"SIDE",
                       CreateGameDataSide,
                       "@STR_EVAL_TYPESIDE",
                       "Side",
                       "The name of the side (see <f>west</f>, <f>east</f>, <f>civilian</f> and <f>resistance</f>).",
                       "General",
                       41};
constinit const GameType SIDE(&GTypeSide);

GameData* CreateGameDataSide(ParamArchive*) { return new GameDataSide(SideUnknown); }

RStringCT GetSideName(int side) {
  // The table carries no count: an entry with an empty name ends it, and the walk relies on that
  // entry being there.
  for (const ValueNameEntry* n = GetSideNames(); !n->name.IsEmpty(); n++) {
    if (n->value == side) return RStringCT(n->name.CStr());
  }
  return RStringCT();
}

const char* SideToText(int side) {
  switch (side) {
    case SideEast: return "East";
    case SideWest: return "West";
    case SideGuerrila: return "Resistance";
    case SideCivilian: return "Civilian";
    default: return "Unknown";
  }
}

RStringCT GameDataSide::GetText() const { return GetSideName(side_); }

bool GameDataSide::IsEqualTo(const GameData* other) const {
  const GameDataSide* data = dynamic_cast<const GameDataSide*>(other);
  return data != nullptr && data->GetSide() == side_;
}

LSError GameDataSide::Serialize(ParamArchive& ar) {
  if (LSError e = GameData::Serialize(ar)) return e;
  // Goes through a local int, and side_ is written only after success, so a failed load keeps the
  // side it had.
  int side = side_;
  if (LSError e = ar.SerializeSideEnum("value", side, 1)) return e;
  side_ = side;
  return LSOK;
}

GameValue CreateSideValue(int side) { return GameValue(new GameDataSide(side)); }

int GetSideFromValue(const GameValue& value) {
  // By the data's class, not its type: a nil of type SIDE (a command's result for a nil
  // operand) holds no side.
  const GameDataSide* data = dynamic_cast<const GameDataSide*>(value.GetData());
  return data ? data->GetSide() : SideUnknown;
}
