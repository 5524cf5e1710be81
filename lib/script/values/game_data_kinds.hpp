#pragma once

// The data kinds of the script core: scalar, bool, string, array, nothing, nil and the
// construct kinds that carry the state of if, while, with, for, switch and try between the
// commands that build them. Namespaces are in evaluator/game_var_space.hpp, code values in
// values/game_data_code.hpp.

#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"

class GameVarSpace;

class GameDataScalar final : public GameData {
  SIM_SCRIPT_POOLED(GameDataScalar, "GameDataScalar")
public:
  explicit GameDataScalar(float value = 0.0f) : _value(value) { _simpleType = &GTypeScalar; }
  // Holds no other data, so it never has to wait for a release in progress.
  void OnUnused() const override { delete this; }
  GameType GetType() const override { return SCALAR; }
  const GameTypeType* GetSimpleNonNilType() const override { return &GTypeScalar; }
  float GetScalar() const override { return _value; }
  GameData* Clone() const override { return new GameDataScalar(_value); }
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "float"; }
  LSError Serialize(ParamArchive& ar) override;

  float _value;
};

class GameDataBool : public GameData {
  SIM_SCRIPT_POOLED(GameDataBool, "GameDataBool")
public:
  explicit GameDataBool(bool value = false) : _value(value) { _simpleType = &GTypeBool; }
  void OnUnused() const override { delete this; }
  GameType GetType() const override { return BOOL; }
  const GameTypeType* GetSimpleNonNilType() const override { return &GTypeBool; }
  bool GetBool() const override { return _value; }
  GameData* Clone() const override { return new GameDataBool(_value); }
  RStringCT GetText() const override { return RStringCT(_value ? "true" : "false"); }
  bool IsEqualTo(const GameData* other) const override { return _value == other->GetBool(); }
  const char* GetKindName() const override { return "bool"; }
  LSError Serialize(ParamArchive& ar) override;

  bool _value;
};

class GameDataString : public GameData {
  SIM_SCRIPT_POOLED(GameDataString, "GameDataString")
public:
  GameDataString() { _simpleType = &GTypeString; }
  explicit GameDataString(const RStringCT& value) : _value(value) { _simpleType = &GTypeString; }
  GameType GetType() const override { return STRING; }
  const GameTypeType* GetSimpleNonNilType() const override { return &GTypeString; }
  RStringCT GetString() const override { return _value; }
  GameData* Clone() const override { return new GameDataString(_value); }
  // The text between double quotes; quotes inside are not escaped.
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "string"; }
  LSError Serialize(ParamArchive& ar) override;

  RStringCT _value;
};

// Arrays. The text form and the deep clone guard against arrays that contain themselves at any
// depth: an array already being printed prints as "...", and one already being cloned is
// shared instead of copied. Both also stop at a nesting depth of kMaxNesting, and the text form
// is cut at kMaxTextLength characters, so shared sub-arrays cannot blow the text up.
class GameDataArray : public GameData {
  SIM_SCRIPT_POOLED(GameDataArray, "GameDataArray")
public:
  static constexpr int kMaxNesting = 256;
  static constexpr int kMaxTextLength = 1 << 20;
  // Element copies one deep clone makes before it shares the rest.
  static constexpr int kMaxCloneElements = 1 << 20;

  GameDataArray() { _simpleType = &GTypeArray; }
  explicit GameDataArray(const GameArrayType& value) : _value(value) { _simpleType = &GTypeArray; }
  GameDataArray(const GameDataArray&) = delete;
  GameDataArray& operator=(const GameDataArray&) = delete;
  // The array of an array literal's instruction (GameInstructionArray), which keeps it in
  // *slot: when its last holder lets it go, it releases its elements as its deletion would,
  // in the same order and at the same moment, and then waits without elements or holders for
  // the instruction's next run instead of being deleted. Once the instruction is gone (it
  // clears _literalSlot), or when it dies within the release of other data (which defers its
  // deletion, and then clears *slot), it goes as any array.
  explicit GameDataArray(GameDataArray** slot) : _literalSlot(slot) { _simpleType = &GTypeArray; }
  void OnUnused() const override;
  GameType GetType() const override { return ARRAY; }
  const GameTypeType* GetSimpleNonNilType() const override { return &GTypeArray; }
  GameArrayType& GetArray() override { return _value; }
  const GameArrayType& GetArrayConst() const override { return _value; }
  GameData* Clone() const override;
  void SetReadOnly(bool readOnly) override { _readOnly = readOnly; }
  bool IsReadOnly() const override { return _readOnly; }
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override { return false; }
  const char* GetKindName() const override { return "array"; }
  LSError Serialize(ParamArchive& ar) override;
  bool IsArray() const override { return true; }
  int GetItemCount() const override { return _value.Size(); }
  IDebugValue* GetItem(int index) const override;

  // True when `array` is this array or is reachable through its elements (identity).
  bool Contains(const GameDataArray* array) const;

  GameArrayType _value;
  bool _readOnly = false;
  GameDataArray** _literalSlot = nullptr;
};

class GameDataNothing : public GameData {
  SIM_SCRIPT_POOLED(GameDataNothing, "GameDataNothing")
public:
  GameType GetType() const override { return NOTHING; }
  GameData* Clone() const override { return new GameDataNothing(); }
  RStringCT GetText() const override { return RStringCT("nothing"); }
  bool IsEqualTo(const GameData* other) const override { return false; }
  const char* GetKindName() const override { return "nothing"; }
};

// Nil: remembers the type it stands for; every conversion answers its default silently.
class GameDataNil : public GameData {
  SIM_SCRIPT_POOLED(GameDataNil, "GameDataNil")
public:
  explicit GameDataNil(const GameType& type = ANY) : _type(type) {}
  GameType GetType() const override { return _type; }
  bool GetBool() const override { return false; }
  float GetScalar() const override { return 0.0f; }
  RStringCT GetString() const override { return RStringCT(); }
  GameArrayType& GetArray() override { return EmptyArray(); }
  const GameArrayType& GetArrayConst() const override { return EmptyArrayConst(); }
  GameData* Clone() const override { return new GameDataNil(_type); }
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override { return false; }
  const char* GetKindName() const override { return "void"; }
  LSError Serialize(ParamArchive& ar) override;
  bool IsNil() const override { return true; }

  GameType _type;
};

class GameDataIf : public GameDataBool {
  SIM_SCRIPT_POOLED(GameDataIf, "GameDataIf")
public:
  explicit GameDataIf(bool value = false) : GameDataBool(value) { _simpleType = &GTypeIf; }
  GameType GetType() const override { return IF; }
  const GameTypeType* GetSimpleNonNilType() const override { return &GTypeIf; }
  GameData* Clone() const override { return new GameDataIf(_value); }
  const char* GetKindName() const override { return "if"; }
};

class GameDataWhile : public GameData {
  SIM_SCRIPT_POOLED(GameDataWhile, "GameDataWhile")
public:
  GameDataWhile() { _simpleType = &GTypeWhile; }
  explicit GameDataWhile(GameData* held) : _code(held) { _simpleType = &GTypeWhile; }
  GameType GetType() const override { return WHILE; }
  RStringCT GetString() const override { return _code ? _code->GetString() : RStringCT(); }
  GameData* Clone() const override { return new GameDataWhile(_code); }
  RStringCT GetText() const override { return _code ? _code->GetText() : RStringCT(); }
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "while"; }
  LSError Serialize(ParamArchive& ar) override;

  // The condition code, or null.
  Ref<GameData> _code;
};

class GameDataWith : public GameData {
  SIM_SCRIPT_POOLED(GameDataWith, "GameDataWith")
public:
  GameDataWith() = default;
  explicit GameDataWith(GameData* ns) : _namespace(ns) {}
  GameType GetType() const override { return WITH; }
  RStringCT GetString() const override { return RStringCT("namespace"); }
  GameData* Clone() const override { return new GameDataWith(_namespace); }
  RStringCT GetText() const override { return RStringCT("namespace"); }
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "with"; }
  LSError Serialize(ParamArchive& ar) override;

  Ref<GameData> _namespace;
};

class GameDataForClass : public GameData {
  SIM_SCRIPT_POOLED(GameDataForClass, "GameDataForClass")
public:
  GameType GetType() const override { return FOR; }
  GameData* Clone() const override { return new GameDataForClass(*this); }
  RStringCT GetText() const override { return RStringCT("ForType <invisible>"); }
  bool IsEqualTo(const GameData* other) const override { return false; }
  const char* GetKindName() const override { return "ForType"; }

  RStringCT _varName;
  float _from = 0.0f;
  float _to = 0.0f;
  float _step = 1.0f;
  // The array form of "for" keeps its init, step and condition code here, in that order.
  GameValue _init;
  GameValue _stepCode;
  GameValue _condition;
};

class GameDataSwitch : public GameData {
  SIM_SCRIPT_POOLED(GameDataSwitch, "GameDataSwitch")
public:
  GameType GetType() const override { return SWITCH; }
  GameData* Clone() const override { return new GameDataSwitch(*this); }
  RStringCT GetText() const override { return _switchValue.GetText(); }
  bool IsEqualTo(const GameData* other) const override { return false; }
  const char* GetKindName() const override { return "Switch <invisible>"; }

  // 0 no case matched yet, 1 a case matched and its code is awaited, 2 the code is stored.
  int _state = 0;
  GameValue _switchValue;
  GameValue _caseCode;
  GameValue _defaultCode;
};

class GameDataException : public GameData {
  SIM_SCRIPT_POOLED(GameDataException, "GameDataException")
public:
  GameType GetType() const override { return EXCEPTION; }
  GameData* Clone() const override { return new GameDataException(*this); }
  RStringCT GetText() const override { return RStringCT("ExceptionType <invisible>"); }
  bool IsEqualTo(const GameData* other) const override { return false; }
  const char* GetKindName() const override { return "GameExceptionHelpType"; }

  // Not counted: the space of the frame that ran "try".
  GameVarSpace* _vars = nullptr;
  GameValue _value;
  int _code = 0;
  GameValue _tryCode;
};

// "%g" of a float the way the script text forms show it: six significant digits, exponent
// form outside that range, the exponent with at least three digits (1.23457e+006).
RStringCT FormatScriptNumber(float value);
