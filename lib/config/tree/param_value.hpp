#pragma once

// The leaves of the configuration tree: value entries (text, 32-bit integer, 32-bit float,
// expression), arrays and array items, with their conversions between numbers and texts.
//
// Texts beginning with "$STR" are localised when read (GetValue) through
// GLocalizeStringFunctions; expressions and non-numeric texts are evaluated by the evaluator
// of the file the value is attached to (SetFile). A value without a file cannot evaluate.
//
// Array items are shared by counted reference. One thread at a time.

#include <cstdint>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class Evaluator;

// Number forms shared by the conversions and the parsers.
// The whole text as a decimal integer (optional sign), else "0x"/"0X" and only hex digits,
// accumulated in 32 bits. The empty text is not a number.
bool ScanParamInt(const char* text, int& value);
// The whole text as a decimal floating-point number (no hexadecimal, "inf" or "nan" forms).
bool ScanParamFloatDecimal(const char* text, float& value);
// The decimal form, else the decibel form "db<number>" giving 10^(number * 0.05).
bool ScanParamFloat(const char* text, float& value);
// Nearest integer, ties to even; saturated at the 32-bit range, NaN gives 0.
int ParamFloatToInt(float value);

// Raw values: what value entries and array items hold.
class ParamRawValue {
public:
  explicit ParamRawValue(const char* text = nullptr) : value_(text) {}
  explicit ParamRawValue(const RStringPooled& text) : value_(text) {}
  RStringCT GetValue() const;
  RStringCT GetValueRaw() const { return value_.GetRString(); }
  float GetFloat() const;
  int GetInt() const;
  void SetValue(int value);
  void SetValue(float value);
  void SetValue(const char* value) { value_ = RStringPooled(value); }
  void SetFile(ParamFile* file) { file_ = file; }
  ParamFile* GetRawFile() const { return file_; }
  static constexpr bool kText = true, kFloat = false, kInt = false, kExpression = false;
  void SaveRaw(QOStream& out) const;
  void AddCheck(SumCalculator& calculator) const;
  const char* RawText() const { return value_.CStr(); }

private:
  RStringPooled value_;
  ParamFile* file_ = nullptr;
};

class ParamRawValueInt {
public:
  explicit ParamRawValueInt(int value = 0) : value_(value) {}
  RStringCT GetValue() const;
  RStringCT GetValueRaw() const { return GetValue(); }
  float GetFloat() const { return static_cast<float>(value_); }
  int GetInt() const { return value_; }
  void SetValue(int value) { value_ = value; }
  void SetValue(float value) { value_ = ParamFloatToInt(value); }
  void SetValue(const char* value);
  void SetFile(ParamFile* file) {}
  static constexpr bool kText = false, kFloat = false, kInt = true, kExpression = false;
  void SaveRaw(QOStream& out) const;
  void AddCheck(SumCalculator& calculator) const;
  int RawInt() const { return value_; }

private:
  int32_t value_;
};

class ParamRawValueFloat {
public:
  explicit ParamRawValueFloat(float value = 0.0f) : value_(value) {}
  RStringCT GetValue() const;
  RStringCT GetValueRaw() const { return GetValue(); }
  float GetFloat() const { return value_; }
  int GetInt() const { return ParamFloatToInt(value_); }
  void SetValue(int value) { value_ = static_cast<float>(value); }
  void SetValue(float value) { value_ = value; }
  void SetValue(const char* value);
  void SetFile(ParamFile* file) {}
  static constexpr bool kText = false, kFloat = true, kInt = false, kExpression = false;
  void SaveRaw(QOStream& out) const;
  void AddCheck(SumCalculator& calculator) const;
  float RawFloat() const { return value_; }

private:
  float value_;
};

class ParamRawValueExpression {
public:
  explicit ParamRawValueExpression(const char* text = nullptr) : value_(text) {}
  explicit ParamRawValueExpression(const RStringPooled& text) : value_(text) {}
  RStringCT GetValue() const;
  RStringCT GetValueRaw() const { return value_.GetRString(); }
  float GetFloat() const;
  int GetInt() const { return ParamFloatToInt(GetFloat()); }
  void SetValue(int value);
  void SetValue(float value);
  void SetValue(const char* value) { value_ = RStringPooled(value); }
  void SetFile(ParamFile* file) { file_ = file; }
  ParamFile* GetRawFile() const { return file_; }
  static constexpr bool kText = true, kFloat = false, kInt = false, kExpression = true;
  void SaveRaw(QOStream& out) const;
  void AddCheck(SumCalculator& calculator) const;
  const char* RawText() const { return value_.CStr(); }

private:
  RStringPooled value_;
  ParamFile* file_ = nullptr;
};

// One item of an array: a value or a nested list.
class IParamArrayValue : public RefCount {
public:
  virtual RStringCT GetValue() const = 0;
  virtual RStringCT GetValueRaw() const = 0;
  virtual float GetFloat() const = 0;
  virtual int GetInt() const = 0;
  bool GetBool() const { return GetInt() != 0; }
  virtual void SetValue(int value) = 0;
  virtual void SetValue(float value) = 0;
  virtual void SetValue(const char* value) = 0;
  virtual void SetFile(ParamFile* file) = 0;
  virtual bool IsTextValue() const = 0;
  virtual bool IsFloatValue() const = 0;
  virtual bool IsIntValue() const = 0;
  virtual bool IsArrayValue() const = 0;
  virtual bool IsExpression() const = 0;
  virtual size_t GetSizeOf() const = 0;
  virtual void Save(QOStream& out, int indent, const char* eol) const = 0;
  // Nested lists only: the item (the shared empty text item out of range) and the count.
  virtual const IParamArrayValue* GetItem(int index) const { return nullptr; }
  virtual int GetItemCount() const;
  virtual void CalculateCheckValue(SumCalculator& calculator) const = 0;
  virtual void AddValue(const char* value);
  virtual void AddValue(int value);
  virtual void AddValue(float value);
  virtual IParamArrayValue* AddArrayValue();

  const IParamArrayValue& operator[](int index) const;
  // The item's GetValue as a string copy.
  static RStringCT GetRString(const IParamArrayValue& item) { return item.GetValue(); }
};

template <class T>
class ParamArrayValueSpec : public IParamArrayValue, public T {
  SIM_PARAM_POOLED(ParamArrayValueSpec, "ParamArrayValueSpec")

public:
  template <class V>
  explicit ParamArrayValueSpec(V value) : T(value) {}
  // Texts interned already.
  explicit ParamArrayValueSpec(const RStringPooled& value) : T(value) {}
  RStringCT GetValue() const override { return T::GetValue(); }
  RStringCT GetValueRaw() const override { return T::GetValueRaw(); }
  float GetFloat() const override { return T::GetFloat(); }
  int GetInt() const override { return T::GetInt(); }
  void SetValue(int value) override { T::SetValue(value); }
  void SetValue(float value) override { T::SetValue(value); }
  void SetValue(const char* value) override { T::SetValue(value); }
  void SetFile(ParamFile* file) override { T::SetFile(file); }
  bool IsTextValue() const override { return T::kText; }
  bool IsFloatValue() const override { return T::kFloat; }
  bool IsIntValue() const override { return T::kInt; }
  bool IsArrayValue() const override { return false; }
  bool IsExpression() const override { return T::kExpression; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  void Save(QOStream& out, int indent, const char* eol) const override { T::SaveRaw(out); }
  void CalculateCheckValue(SumCalculator& calculator) const override { T::AddCheck(calculator); }
};

// An ordered list of items.
class ParamRawArray {
public:
  ParamRawArray() = default;
  ParamRawArray(const ParamRawArray&) = default;
  ParamRawArray& operator=(const ParamRawArray&) = default;
  ~ParamRawArray() { ReleaseItems(); }

  int GetItemCountRaw() const { return items_.Size(); }
  // The item, or the shared empty text item when out of range.
  const IParamArrayValue* GetItemRaw(int index) const;
  IParamArrayValue* GetItemMutable(int index) { return index >= 0 && index < items_.Size() ? items_[index].GetRef() : nullptr; }
  void AppendItem(IParamArrayValue* item) { items_.Add(Ref<IParamArrayValue>(item)); }
  void AppendText(const char* value);
  void AppendInt(int value) { AppendItem(new ParamArrayValueSpec<ParamRawValueInt>(value)); }
  void AppendFloat(float value) { AppendItem(new ParamArrayValueSpec<ParamRawValueFloat>(value)); }
  IParamArrayValue* AppendArray();
  // Pads with empty texts up to `index`, then converts the item there (or appends).
  template <class V>
  void SetItem(int index, V value);
  void DeleteItem(int index) {
    if (index >= 0 && index < items_.Size()) items_.Delete(index);
  }
  void ClearItems() { ReleaseItems(); }
  void CompactItems() { items_.Realloc(items_.Size()); }
  void ReserveItems(int n) {
    if (n > items_.MaxSize()) items_.Realloc(n);
  }
  void SetFileItems(ParamFile* file);
  void CheckItems(SumCalculator& calculator) const;
  double ItemsMemory() const;
  // The list as text: one line when every item is a non-empty decimal number, else one item
  // per line at indent + 1.
  void SaveList(QOStream& out, int indent, const char* eol) const;

protected:
  AutoArray<Ref<IParamArrayValue>, MemAllocParamTable> items_;

private:
  // Releases every item and empties the list (its block goes too).
  void ReleaseItems();
};

class ParamArrayValueArray : public IParamArrayValue, public ParamRawArray {
  SIM_PARAM_POOLED(ParamArrayValueArray, "ParamArrayValueArray")

public:
  RStringCT GetValue() const override { return RStringCT(); }
  RStringCT GetValueRaw() const override { return RStringCT(); }
  float GetFloat() const override { return 0.0f; }
  int GetInt() const override { return 0; }
  void SetValue(int value) override {}
  void SetValue(float value) override {}
  void SetValue(const char* value) override {}
  void SetFile(ParamFile* file) override { SetFileItems(file); }
  bool IsTextValue() const override { return false; }
  bool IsFloatValue() const override { return false; }
  bool IsIntValue() const override { return false; }
  bool IsArrayValue() const override { return true; }
  bool IsExpression() const override { return false; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  void Save(QOStream& out, int indent, const char* eol) const override { SaveList(out, indent, eol); }
  const IParamArrayValue* GetItem(int index) const override { return GetItemRaw(index); }
  int GetItemCount() const override { return GetItemCountRaw(); }
  void CalculateCheckValue(SumCalculator& calculator) const override { CheckItems(calculator); }
  void AddValue(const char* value) override { AppendText(value); }
  void AddValue(int value) override { AppendInt(value); }
  void AddValue(float value) override { AppendFloat(value); }
  IParamArrayValue* AddArrayValue() override { return AppendArray(); }
};

// A value entry: a name and one raw value.
template <class T>
class ParamValueSpec : public ParamEntry, public T {
  SIM_PARAM_POOLED(ParamValueSpec, "ParamValueSpec")

public:
  template <class V>
  ParamValueSpec(const char* name, V value) : ParamEntry(name), T(value) {}
  template <class V>
  ParamValueSpec(const RStringPooled& name, V value) : ParamEntry(name), T(value) {}

  bool IsTextValue() const override { return T::kText; }
  bool IsFloatValue() const override { return T::kFloat; }
  bool IsIntValue() const override { return T::kInt; }
  bool IsExpression() const override { return T::kExpression; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  ParamEntry* CloneValue() const override;
  RStringCT GetValue() const override { return T::GetValue(); }
  float GetFloat() const override { return T::GetFloat(); }
  int GetInt() const override { return T::GetInt(); }
  bool GetBool() const override { return T::GetInt() != 0; }
  RStringCT GetValueRaw() const override { return T::GetValueRaw(); }
  void SetValue(int value) override { T::SetValue(value); }
  void SetValue(float value) override { T::SetValue(value); }
  void SetValue(const char* value) override { T::SetValue(value); }
  using ParamEntry::SetValue;
  void SetFile(ParamFile* file) override { T::SetFile(file); }
  void Save(QOStream& out, int indent, const char* eol) const override;
  void CalculateCheckValue(SumCalculator& calculator) const override { T::AddCheck(calculator); }
};

using ParamValueText = ParamValueSpec<ParamRawValue>;
using ParamValueInt = ParamValueSpec<ParamRawValueInt>;
using ParamValueFloat = ParamValueSpec<ParamRawValueFloat>;
using ParamValueExpression = ParamValueSpec<ParamRawValueExpression>;

// An array entry: a name, an item list and an access level.
class ParamArray : public ParamEntry, public ParamRawArray {
  SIM_PARAM_POOLED(ParamArray, "ParamArray")

public:
  explicit ParamArray(const char* name) : ParamEntry(name) {}
  explicit ParamArray(const RStringPooled& name) : ParamEntry(name) {}

  bool IsArray() const override { return true; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  double GetMemoryUsed() const override { return ItemsMemory(); }
  void SetAccessMode(int level) override { access_ = level; }
  void SetAccessModeRecursive(int level) override { access_ = level; }
  int GetAccessMode() const override { return access_; }
  void SetValue(int index, int value) override { SetItem(index, static_cast<float>(value)); }
  void SetValue(int index, float value) override { SetItem(index, value); }
  void SetValue(int index, const char* value) override { SetItem(index, value); }
  using ParamEntry::SetValue;
  void SetFile(ParamFile* file) override { SetFileItems(file); }
  void Clear() override { ClearItems(); }
  void AddValue(const char* value) override;
  void AddValue(int value) override;
  void AddValue(float value) override;
  IParamArrayValue* AddArrayValue() override;
  const IParamArrayValue& operator[](int index) const override;
  int GetSize() const override { return GetItemCountRaw(); }
  void DeleteValue(int index) override { DeleteItem(index); }
  void Save(QOStream& out, int indent, const char* eol) const override;
  void Compact() override { CompactItems(); }
  void ReserveArray(int n) override { ReserveItems(n); }
  void CalculateCheckValue(SumCalculator& calculator) const override { CheckItems(calculator); }

private:
  // False (with the report) when the level refuses additions.
  bool CanAdd() const;
  int32_t access_ = PAUnset;
};

// The shared empty text items (created on first use, alive to the exit).
const IParamArrayValue& ParamEmptyArrayItem();
const IParamArrayValue& ParamEmptyNotArrayItem();

// The evaluator of a file, or null.
Evaluator* ParamFileEvaluator(ParamFile* file);

template <class T>
ParamEntry* ParamValueSpec<T>::CloneValue() const {
  if constexpr (T::kText) {
    return new ParamValueSpec<T>(GetName().CStr(), T::RawText());
  } else if constexpr (T::kInt) {
    return new ParamValueSpec<T>(GetName().CStr(), T::RawInt());
  } else {
    return new ParamValueSpec<T>(GetName().CStr(), T::RawFloat());
  }
}

template <class V>
void ParamRawArray::SetItem(int index, V value) {
  if (index < 0) return;
  while (items_.Size() < index) AppendText(nullptr);
  if (index < items_.Size()) {
    items_[index]->SetValue(value);
    return;
  }
  if constexpr (std::is_same_v<V, int>) {
    AppendInt(value);
  } else if constexpr (std::is_same_v<V, float>) {
    AppendFloat(value);
  } else {
    AppendText(value);
  }
}
