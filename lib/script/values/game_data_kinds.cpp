#include "script/values/game_data_kinds.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/diagnostics/app_frame_functions.hpp"

RStringCT FormatScriptNumber(float value) {
  // The C library gives the digits; the exponent is rewritten with at least three digits, as
  // the saved texts and messages of the system show it.
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
  char* e = std::strchr(buffer, 'e');
  if (!e) return RStringCT(buffer);
  char sign = e[1];
  const char* digits = e + 2;
  const int n = static_cast<int>(std::strlen(digits));
  if (n >= 3) return RStringCT(buffer);
  char out[64];
  const int mantissa = static_cast<int>(e - buffer);
  std::memcpy(out, buffer, mantissa);
  int k = mantissa;
  out[k++] = 'e';
  out[k++] = sign;
  for (int i = n; i < 3; i++) out[k++] = '0';
  std::memcpy(out + k, digits, n);
  out[k + n] = 0;
  return RStringCT(out);
}

RStringCT GameDataScalar::GetText() const { return FormatScriptNumber(_value); }

bool GameDataScalar::IsEqualTo(const GameData* other) const {
  // NaN compares unequal to everything, itself included.
  return _value == other->GetScalar();
}

RStringCT GameDataString::GetText() const { return RStringCT("\"", (_value + "\"").CStr()); }

bool GameDataString::IsEqualTo(const GameData* other) const {
  return std::strcmp(_value.CStr(), other->GetString().CStr()) == 0;
}

namespace {

// Arrays being printed or cloned at the moment, innermost last. Main thread only.
AutoArray<const GameDataArray*>& ArraysInProgress() {
  static AutoArray<const GameDataArray*>* const list = new AutoArray<const GameDataArray*>();
  return *list;
}

bool InProgress(const GameDataArray* array) {
  const AutoArray<const GameDataArray*>& list = ArraysInProgress();
  for (int i = 0; i < list.Size(); i++) {
    if (list[i] == array) return true;
  }
  return false;
}

void AppendArrayText(const GameDataArray* array, std::string& out) {
  AutoArray<const GameDataArray*>& progress = ArraysInProgress();
  progress.Add(array);
  out += '[';
  const GameArrayType& items = array->_value;
  for (int i = 0; i < items.Size(); i++) {
    if (i > 0) out += ',';
    if (out.size() > static_cast<size_t>(GameDataArray::kMaxTextLength)) {
      out += "...";
      break;
    }
    const GameData* data = items[i].GetData();
    const GameDataArray* inner = data && data->GetType() == ARRAY ? dynamic_cast<const GameDataArray*>(data) : nullptr;
    if (inner) {
      if (InProgress(inner) || progress.Size() >= GameDataArray::kMaxNesting) {
        out += "...";
      } else {
        AppendArrayText(inner, out);
      }
    } else {
      out += items[i].GetText().CStr();
    }
  }
  out += ']';
  progress.Delete(progress.Size() - 1);
}

GameDataArray* CloneArray(const GameDataArray* array, int& budget) {
  AutoArray<const GameDataArray*>& progress = ArraysInProgress();
  progress.Add(array);
  GameDataArray* copy = new GameDataArray();
  const GameArrayType& items = array->_value;
  copy->_value.Realloc(items.Size());
  for (int i = 0; i < items.Size(); i++) {
    GameValue item = items[i];
    const GameData* data = item.GetData();
    const GameDataArray* inner = data && data->GetType() == ARRAY ? dynamic_cast<const GameDataArray*>(data) : nullptr;
    if (inner) {
      // An array already on the way down (a cycle), one past the depth limit or past the copy
      // budget is shared instead of copied.
      if (!InProgress(inner) && progress.Size() < GameDataArray::kMaxNesting && budget > 0) {
        budget--;
        item = GameValue(CloneArray(inner, budget));
      }
    } else if (budget > 0) {
      budget--;
      item.Duplicate();
    }
    copy->_value.Add(item);
  }
  progress.Delete(progress.Size() - 1);
  return copy;
}

}  // namespace

RStringCT GameDataArray::GetText() const {
  std::string out;
  AppendArrayText(this, out);
  return RStringCT(out.c_str());
}

void GameDataArray::OnUnused() const {
  if (!_literalSlot) {
    GameData::OnUnused();
    return;
  }
  if (ReleaseInProgress()) {
    *_literalSlot = nullptr;
    GameData::OnUnused();
    return;
  }
  GameDataArray* self = const_cast<GameDataArray*>(this);
  // When every element is held elsewhere too (a literal of variables and shared values), nothing
  // dies as the array is emptied: it waits for its next run at once.
  bool elementsShared = true;
  for (const GameValue& element : _value) {
    const GameData* data = element.GetData();
    if (data && data->RefCounter() <= 1) {
      elementsShared = false;
      break;
    }
  }
  if (elementsShared) {
    self->_value.Resize(0);
    self->_readOnly = false;
    return;
  }
  ReleaseOutermost(this, [](const GameData* data) {
    GameDataArray* self = const_cast<GameDataArray*>(static_cast<const GameDataArray*>(data));
    self->_value.Resize(0);
    self->_readOnly = false;
  });
}

GameData* GameDataArray::Clone() const {
  int budget = kMaxCloneElements;
  return CloneArray(this, budget);
}

IDebugValue* GameDataArray::GetItem(int index) const {
  if (index < 0 || index >= _value.Size()) return nullptr;
  GameData* data = _value[index].GetData();
  if (!data) return nullptr;
  data->AddRef();
  return data;
}

bool GameDataArray::Contains(const GameDataArray* array) const {
  // Iterative search over the arrays reachable from this one. Each array is visited once: the
  // set of arrays seen lives for this one search, so cycles and shared sub-arrays end and the
  // search takes time in proportion to the arrays and elements it reaches, however deep.
  if (array == this) return true;
  AutoArray<const GameDataArray*> pending;
  std::unordered_set<const GameDataArray*> seen;
  pending.Add(this);
  seen.insert(this);
  while (pending.Size() > 0) {
    const GameDataArray* current = pending[pending.Size() - 1];
    pending.Delete(pending.Size() - 1);
    for (const GameValue& item : current->_value) {
      const GameData* data = item.GetData();
      if (!data || !(data->GetType() == ARRAY)) continue;
      const GameDataArray* inner = dynamic_cast<const GameDataArray*>(data);
      if (!inner) continue;
      if (inner == array) return true;
      if (seen.insert(inner).second) pending.Add(inner);
    }
  }
  return false;
}

RStringCT GameDataNil::GetText() const {
  if (_type == ANY) return RStringCT("any");
  std::string out;
  for (int i = 0; i < _type.GetMemberCount(); i++) {
    const GameTypeType* m = _type.GetMember(i);
    if (i > 0) out += ' ';
    if (m == &GTypeScalar) {
      out += "scalar";
    } else if (m == &GTypeBool) {
      out += "bool";
    } else if (m == &GTypeArray) {
      out += "array";
    } else if (m == &GTypeString) {
      out += "string";
    } else if (m == &GTypeNothing) {
      out += "nothing";
    } else {
      char hex[32];
      std::snprintf(hex, sizeof(hex), "0x%x", static_cast<unsigned>(m->order));
      out += hex;
    }
  }
  return RStringCT(out.c_str());
}

namespace {
bool HeldEqual(const GameData* a, const GameData* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (!(a->GetType() == b->GetType())) return false;
  return a->IsEqualTo(b);
}
}  // namespace

bool GameDataWhile::IsEqualTo(const GameData* other) const {
  const GameDataWhile* o = dynamic_cast<const GameDataWhile*>(other);
  return o && HeldEqual(_code, o->_code);
}

bool GameDataWith::IsEqualTo(const GameData* other) const {
  const GameDataWith* o = dynamic_cast<const GameDataWith*>(other);
  return o && HeldEqual(_namespace, o->_namespace);
}
