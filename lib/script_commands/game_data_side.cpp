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
  return other->GetType() == SIDE && static_cast<const GameDataSide*>(other)->GetSide() == side_;
}

LSError GameDataSide::Serialize(ParamArchive& ar) {
  if (LSError e = GameData::Serialize(ar)) return e;
  int side = side_;
  if (LSError e = ar.SerializeSideEnum("value", side, 1)) return e;
  side_ = side;
  return LSOK;
}

GameValue CreateSideValue(int side) { return GameValue(new GameDataSide(side)); }

int GetSideFromValue(const GameValue& value) {
  if (value.GetType() != SIDE) return SideUnknown;
  return static_cast<const GameDataSide*>(value.GetData())->GetSide();
}
