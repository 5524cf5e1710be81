#include "script/values/game_value.hpp"

#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

bool GameData::GetBool() const {
  LogMessage("Bad conversion: bool");
  return false;
}

float GameData::GetScalar() const {
  LogMessage("Bad conversion: scalar");
  return 0.0f;
}

RStringCT GameData::GetString() const {
  LogMessage("Bad conversion: string");
  return RStringCT();
}

GameArrayType& GameData::GetArray() {
  LogMessage("Bad conversion: array");
  return EmptyArray();
}

const GameArrayType& GameData::GetArrayConst() const {
  LogMessage("Bad conversion: array");
  return EmptyArrayConst();
}

namespace {
// The objects whose last holder let go during the outermost release on this thread, or null
// when no release is running.
thread_local std::vector<const GameData*>* tReleasing = nullptr;
}  // namespace

void GameData::OnUnused() const {
  if (tReleasing) {
    tReleasing->push_back(this);
    return;
  }
  ReleaseOutermost(this, [](const GameData* data) { delete data; });
}

bool GameData::ReleaseInProgress() { return tReleasing != nullptr; }

void GameData::ReleaseOutermost(const GameData* data, void (*release)(const GameData* data)) {
  std::vector<const GameData*> pending;
  tReleasing = &pending;
  release(data);
  while (!pending.empty()) {
    const GameData* next = pending.back();
    pending.pop_back();
    delete next;
  }
  tReleasing = nullptr;
}

void CopyDebugText(char* buffer, int size, const char* text) {
  if (!buffer || size <= 0) return;
  const size_t n = std::strlen(text ? text : "");
  const size_t take = n < static_cast<size_t>(size - 1) ? n : static_cast<size_t>(size - 1);
  if (take) std::memcpy(buffer, text, take);
  buffer[take] = 0;
}

void GameData::GetTypeName(char* buffer, int size) const {
  CopyDebugText(buffer, size, GGameState().GetTypeName(GetType()).CStr());
}

void GameData::GetValueText(char* buffer, int size) const { CopyDebugText(buffer, size, GetText().CStr()); }

GameArrayType& EmptyArray() {
  // Never destroyed: values released at exit may still answer it. Callers that change it by
  // mistake change only this shared scratch list, which is emptied on every call.
  static GameArrayType* const array = new GameArrayType();
  if (array->Size() != 0) array->Clear();
  return *array;
}

const GameArrayType& EmptyArrayConst() {
  static const GameArrayType* const array = new GameArrayType();
  return *array;
}

const GameValue& NilValue() {
  static const GameValue* const nil = new GameValue(new GameDataNil(ANY));
  return *nil;
}

const GameValue& SharedNothingValue() {
  static const GameValue* const nothing = new GameValue(new GameDataNothing());
  return *nothing;
}

namespace {
// A bool never changes once made, so every bool value shares one of two data objects, held
// for the life of the program (an assignment to a variable still stores a copy of its own).
// The two shared bools, each holding one reference for good (made on first use, so one
// static guard is tested per call).
struct SharedBools {
  SharedBools() : objects{new GameDataBool(false), new GameDataBool(true)} {
    objects[0]->AddRef();
    objects[1]->AddRef();
  }
  GameData* objects[2];
};

GameData* SharedBool(bool value) {
  static const SharedBools shared;
  return shared.objects[value ? 1 : 0];
}
}  // namespace

GameValue::GameValue(bool value) : data_(SharedBool(value)) {}
GameValue::GameValue(float value) : data_(new GameDataScalar(value)) {}
GameValue::GameValue(const RStringCT& value) : data_(new GameDataString(value)) {}
GameValue::GameValue(const char* value) : data_(new GameDataString(RStringCT(value))) {}
GameValue::GameValue(const GameArrayType& value) : data_(new GameDataArray(value)) {}

GameValue& GameValue::operator=(bool value) {
  data_ = SharedBool(value);
  return *this;
}
GameValue& GameValue::operator=(float value) {
  data_ = new GameDataScalar(value);
  return *this;
}
GameValue& GameValue::operator=(const RStringCT& value) {
  data_ = new GameDataString(value);
  return *this;
}
GameValue& GameValue::operator=(const char* value) {
  data_ = new GameDataString(RStringCT(value));
  return *this;
}
GameValue& GameValue::operator=(const GameArrayType& value) {
  data_ = new GameDataArray(value);
  return *this;
}


RStringCT GameValue::GetText() const { return data_ ? data_->GetText() : RStringCT("<null>"); }

RStringCT GameValue::GetDebugText() const {
  if (!data_) return RStringCT("<null>");
  RStringCT kind(data_->GetKindName(), " ");
  return kind + data_->GetText();
}

RStringCT GameValue::GetString() const { return data_ ? data_->GetString() : RStringCT(); }
GameArrayType& GameValue::GetArray() const { return data_ ? data_->GetArray() : EmptyArray(); }
const GameArrayType& GameValue::GetArrayConst() const {
  return data_ ? data_->GetArrayConst() : EmptyArrayConst();
}


bool GameValue::IsEqualTo(const GameValue& other) const {
  if (!data_ || !other.data_) return false;
  if (data_->IsNil() || other.data_->IsNil()) return false;
  if (!(data_->GetType() == other.data_->GetType())) return false;
  return data_->IsEqualTo(other.data_);
}

void GameValue::Duplicate() {
  if (!data_) return;
  if (GameData* copy = data_->Clone()) {
    data_ = copy;
    return;
  }
  LogMessage("Data not cloned: %s", GetDebugText().CStr());
  data_ = new GameDataNil(ANY);
}

void GameVariable::GetName(char* buffer, int size) const { CopyDebugText(buffer, size, _name.CStr()); }

IDebugValue* GameVariable::GetValue() const {
  GameData* data = _value.GetData();
  if (!data) return nullptr;
  data->AddRef();
  return data;
}
