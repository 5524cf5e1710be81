/*
 * Copies and compares CODE values; a clone takes over the instruction list and compiled flag, so
 * nothing is recompiled.
 */
#include "script/values/game_data_code.hpp"

#include <cstring>

GameData* GameDataCode::Clone() const {
  GameDataCode* copy = new GameDataCode();
  copy->_string = _string;
  copy->_code = _code;
  copy->_compiled = _compiled;
  return copy;
}

bool GameDataCode::IsEqualTo(const GameData* other) const {
  return std::strcmp(_string.CStr(), other->GetString().CStr()) == 0;
}
