#pragma once

// Script values.
//
// A GameValue is one counted reference to a polymorphic GameData of a registered script type.
// Three states matter to the evaluator:
//   empty    no data object: type ANY, text "<null>", every conversion answers its default
//            silently;
//   nil      a GameDataNil remembering the type it stands for (undefined variables read as
//            the shared NilValue of type ANY);
//   nothing  a GameDataNothing, the result of commands that give no value.
// Copying a handle shares the data; arrays are changed in place through GetArray, so every
// handle that shares an array sees the change. Assigning a bool, number, text or element list
// makes a new data object.
//
// Thread affinity: values belong to the main thread, and so do their reference counts
// (ScriptRefCount).

#include <cstddef>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "core/strings/rstring.hpp"
#include "script/types/game_type.hpp"
#include "script/values/script_ref_count.hpp"

class GameData;
class GameInstruction;
class GameValue;
class ParamArchive;

using GameArrayType = AutoArray<GameValue>;
using GameInstructionList = AutoArray<Ref<const GameInstruction>>;

// The debugger's view of a value.
class IDebugValue {
public:
  virtual ~IDebugValue() = default;
  virtual int DebugAddRef() = 0;
  virtual int DebugRelease() = 0;
  // The localised type name copied into buffer and cut so that its last byte is the NUL.
  virtual void GetTypeName(char* buffer, int size) const = 0;
  // GetText copied and cut the same way.
  virtual void GetValueText(char* buffer, int size) const = 0;
  virtual bool IsArray() const = 0;
  virtual int GetItemCount() const = 0;
  // The view of an element's data with a reference added (the caller releases it), or null.
  virtual IDebugValue* GetItem(int index) const = 0;
};

// Base of every script data kind. Conversions a kind does not support log their
// "Bad conversion: ..." line and answer the default.
class GameData : public ScriptRefCount, public IDebugValue {
public:
  GameData() = default;
  ~GameData() override = default;

  // Destroys the object when its last holder lets go. Data that dies while another data object
  // is being destroyed (the elements of a released array, the value a construct held) is
  // destroyed after it, one object at a time, so that releasing a value nested a million deep
  // never recurses.
  void OnUnused() const override;

  virtual GameType GetType() const = 0;
  virtual bool GetBool() const;
  virtual float GetScalar() const;
  virtual RStringCT GetString() const;
  // The element list to change in place; the base answers the shared EmptyArray.
  virtual GameArrayType& GetArray();
  // The element list for reading; the base answers a second shared empty array.
  virtual const GameArrayType& GetArrayConst() const;
  // A new equal data object, or null when the kind cannot be copied.
  virtual GameData* Clone() const { return nullptr; }
  virtual void SetReadOnly(bool readOnly) {}
  virtual bool IsReadOnly() const { return false; }
  virtual RStringCT GetText() const = 0;
  // Equality with a data object of the same type.
  virtual bool IsEqualTo(const GameData* other) const = 0;
  virtual const char* GetKindName() const { return "unknown"; }
  virtual bool IsNil() const { return false; }
  // The record of the value's type when it is a simple type and the value is not nil, else
  // null: what a command call needs to take the overload it chose before for the same types.
  virtual const GameTypeType* GetSimpleNonNilType() const { return IsNil() ? nullptr : GetType().GetSimpleType(); }
  // GetSimpleNonNilType, without a virtual call for the kinds that give their answer when made.
  const GameTypeType* SimpleNonNilType() const { return _simpleType ? _simpleType : GetSimpleNonNilType(); }
  // The simple type the data's constructor gave it (see _simpleType), or null.
  const GameTypeType* ConstructedSimpleType() const { return _simpleType; }
  // The compiled instructions of a code value; null for every other kind.
  virtual const GameInstructionList* GetCodeList() const { return nullptr; }
  // Whether a checking variable space may store the value (display kinds answer false).
  virtual bool CanSerialize() const { return true; }
  // The saved form (serialization/value_serialization.cpp): the base writes and checks "type";
  // kinds add their own members after it.
  virtual LSError Serialize(ParamArchive& ar);

  // IDebugValue
  int DebugAddRef() override { return AddRef(); }
  int DebugRelease() override { return Release(); }
  void GetTypeName(char* buffer, int size) const override;
  void GetValueText(char* buffer, int size) const override;
  bool IsArray() const override { return false; }
  int GetItemCount() const override { return 0; }
  IDebugValue* GetItem(int index) const override { return nullptr; }

protected:
  // The answer of GetSimpleNonNilType of a kind whose answer never changes (scalar, bool,
  // text, array, if), set by its constructor; null: the virtual call answers.
  const GameTypeType* _simpleType = nullptr;
  // Whether an OnUnused is running (data that dies now waits for it).
  static bool ReleaseInProgress();
  // What OnUnused does with data when no release is running, with `release` in place of the
  // deletion: the data that dies meanwhile is destroyed after it, one object at a time.
  static void ReleaseOutermost(const GameData* data, void (*release)(const GameData* data));
};

class GameValue {
public:
  // Arrays of values may be made by zero-filling their slots.
  static constexpr bool kArrayZeroFill = true;

  GameValue() = default;
  GameValue(GameData* data) : data_(data) {}
  GameValue(bool value);
  GameValue(float value);
  GameValue(const RStringCT& value);
  GameValue(const char* value);
  GameValue(const GameArrayType& value);
  GameValue(const GameValue& src) = default;
  GameValue(GameValue&& src) noexcept = default;
  GameValue& operator=(const GameValue& src) = default;
  GameValue& operator=(GameValue&& src) noexcept = default;
  // Numbers that are not float are taken as float (avoids the bool overload).
  GameValue(int value) : GameValue(static_cast<float>(value)) {}
  GameValue(double value) : GameValue(static_cast<float>(value)) {}

  GameValue& operator=(bool value);
  GameValue& operator=(float value);
  GameValue& operator=(const RStringCT& value);
  GameValue& operator=(const char* value);
  GameValue& operator=(const GameArrayType& value);

  GameType GetType() const { return data_ ? data_->GetType() : ANY; }
  RStringCT GetText() const;
  // "<null>", or the kind name, one space and the text.
  RStringCT GetDebugText() const;
  RStringCT GetString() const;
  float GetScalar() const { return data_ ? data_->GetScalar() : 0.0f; }
  bool GetBool() const { return data_ ? data_->GetBool() : false; }
  // The data's element list, changed in place; the shared EmptyArray when empty.
  GameArrayType& GetArray() const;
  const GameArrayType& GetArrayConst() const;

  bool IsEqualTo(const GameValue& other) const;
  // Replaces the data by its clone; a kind that cannot be copied becomes nil of type ANY after
  // "Data not cloned: %s".
  void Duplicate();
  bool IsNil() const { return !data_ || data_->IsNil(); }
  bool IsEmpty() const { return data_.IsNull(); }

  GameData* GetData() const { return data_.GetRef(); }
  const Ref<GameData>& GetDataRef() const { return data_; }
  // The value as the sub-class "data" of the archive's current class.
  LSError Serialize(ParamArchive& ar);

private:
  Ref<GameData> data_;
};

// The shared empty arrays that unsupported array conversions answer.
GameArrayType& EmptyArray();
const GameArrayType& EmptyArrayConst();
// The shared nil value of type ANY that undefined variables read as.
const GameValue& NilValue();
// A shared nothing value (a nothing holds no state, so one object serves every copy).
const GameValue& SharedNothingValue();

// The debugger's view of a variable.
class IDebugVariable {
public:
  virtual ~IDebugVariable() = default;
  virtual void GetName(char* buffer, int size) const = 0;
  // The view of the value's data with a reference added, or null for an empty value.
  virtual IDebugValue* GetValue() const = 0;
};

// One named variable of a variable space or namespace. The name is lower case.
class GameVariable : public IDebugVariable {
public:
  GameVariable() = default;
  GameVariable(const RStringCT& name, const GameValue& value, bool readOnly = false)
      : _name(name), _value(value), _readOnly(readOnly) {}

  const char* GetKey() const { return _name.CStr(); }
  void GetName(char* buffer, int size) const override;
  IDebugValue* GetValue() const override;
  // "name", the value's members, "readOnly".
  LSError Serialize(ParamArchive& ar);

  RStringCT _name;
  GameValue _value;
  bool _readOnly = false;
};

// Copies text into buffer (size bytes), cut so that the last byte is the terminating NUL.
void CopyDebugText(char* buffer, int size, const char* text);
