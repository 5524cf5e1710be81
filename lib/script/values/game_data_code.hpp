#pragma once

// The CODE value: a piece of script text (without the enclosing braces) with its compiled
// instruction list. Code values built from a "{...}" block are compiled once, with the text
// around them; a code value built from a text compiles it at construction. Two code values are
// equal when their texts are byte for byte equal.

#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"
#include "script/vm/game_instruction.hpp"

class GameDataNamespace;

class GameDataCode : public GameData {
  SIM_SCRIPT_POOLED(GameDataCode, "GameDataCode")
public:
  GameDataCode() { _simpleType = &GTypeCode; }
  // Compiles text as a statement list in ns (the current global namespace when null): in a new
  // context whose local space is a child of the current one. A compile error is reported, the
  // code stays empty and the value is marked not compiled.
  GameDataCode(GameState& state, const RStringCT& text, GameDataNamespace* ns);

  GameType GetType() const override { return CODE; }
  RStringCT GetString() const override { return _string; }
  GameData* Clone() const override;
  RStringCT GetText() const override { return RStringCT("{", (_string + "}").CStr()); }
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "code"; }
  const GameInstructionList* GetCodeList() const override { return &_code; }
  // Loading recompiles the text in the current global namespace.
  LSError Serialize(ParamArchive& ar) override;

  bool IsCompiled() const { return _compiled; }
  const GameInstructionList& GetCode() const { return _code; }

  RStringCT _string;
  GameInstructionList _code;
  bool _compiled = false;
};
