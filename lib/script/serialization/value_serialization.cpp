/*
 * Moves script values between memory and an archive, using one Serialize routine per kind for both
 * directions. Loading takes two passes: the first creates each data object from its saved type and
 * fills it, and later passes run over the objects that already exist. GameValue::Serialize and
 * SerializeDataRef are the places that create data, and both count nesting through a shared
 * counter. Arrays, typed references and variables are built on top of them. Errors travel up as
 * LSError, and the tests of the form "if (LSError r = ...)" rely on LSOK being zero.
 */
#include "script/serialization/value_serialization.hpp"

#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

// Values being saved or loaded inside each other at the moment. Main thread only.
int gValueNesting = 0;

class NestingGuard {
public:
  // Counts the value itself before TooDeep is asked, so the outermost value is level 1: with a
  // limit of 64, level 64 passes and level 65 is refused. The destructor takes the level back on
  // every return path, including the refusal.
  NestingGuard() { gValueNesting++; }
  ~NestingGuard() { gValueNesting--; }
  bool TooDeep() const { return gValueNesting > kMaxValueNesting; }
};

// Runs `body` with the archive switched to the first pass, so that plain values are read
// whatever the current pass (the base part of data reads its type in both passes).
template <class F>
LSError ReadingValues(ParamArchive& ar, F body) {
  if (ar.IsSaving()) return body();
  const int pass = ar.GetPass();
  // The pass must be put back after the body, because the callers go on with members that depend
  // on the real pass.
  ar.SetPass(ParamArchive::PassFirst);
  const LSError result = body();
  ar.SetPass(pass);
  return result;
}

void ItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// Opens `name` for a transfer; false (with nothing to do) when loading finds no such class.
bool OpenForTransfer(ParamArchive& ar, const char* name, ParamArchive& child) {
  return ar.OpenSubclass(name, child);
}

}  // namespace

// --- types ---

LSError GameType::Serialize(ParamArchive& ar) {
  if (ar.IsSaving()) {
    AutoArray<RStringCT> names;
    for (int i = 0; i < GetMemberCount(); i++) names.Add(RStringCT(GetMember(i)->name));
    return ar.SerializeStringArray("type", names, 0);
  }
  if (!ar.HasEntry("type")) return ar.OnError(ParamArchive::NoEntryError(), "type");
  AutoArray<RStringCT> names;
  const LSError result = ReadingValues(ar, [&] { return ar.SerializeStringArray("type", names, 0); });
  if (result != LSOK) return result;
  GameType loaded;
  for (const RStringCT& name : names) {
    // An empty name stands for ANY: it replaces whatever was gathered so far, and the names after
    // it are not looked at.
    if (name.IsEmpty()) {
      loaded = ANY;
      break;
    }
    if (const GameTypeType* record = GGameState().FindType(name.CStr())) {
      loaded |= GameType(record);
    } else {
      // An unknown name is only logged and left out. If no name is known the type stays empty, and
      // CreateDataFromArchive then gives null unless the data is nil.
      LogMessage("Unknown variable type %s", name.CStr());
    }
  }
  *this = loaded;
  return LSOK;
}

// --- data ---

GameData* CreateDataFromArchive(ParamArchive& ar) {
  bool nil = false;
  if (ar.HasEntry("nil") && ar.Serialize("nil", nil, 0) != LSOK) return nullptr;
  if (!ar.HasEntry("type")) return nullptr;
  GameType type;
  if (type.Serialize(ar) != LSOK) return nullptr;
  // Tested before the empty type, so a nil whose type names are all unknown still loads as a nil.
  if (nil) return new GameDataNil(type);
  if (type.IsEmpty()) return nullptr;
  return GGameState().CreateGameData(type, &ar);
}

// Loading does not change the object's type. It reads the saved one and compares, which catches a
// class that no longer belongs to the object being filled; derived kinds call this before reading
// their own members.
LSError GameData::Serialize(ParamArchive& ar) {
  GameType type = GetType();
  if (ar.IsSaving()) return type.Serialize(ar);
  GameType loaded;
  const LSError result = loaded.Serialize(ar);
  if (result != LSOK) return result;
  if (loaded == type) return LSOK;
  ar.OnError(LSStructure, "type");
  GameState& state = GGameState();
  LogMessage("%s: Value type not matching: %s != %s", ParamArchive::GetErrorContext().CStr(),
             state.GetTypeName(loaded).CStr(), state.GetTypeName(type).CStr());
  return LSStructure;
}

LSError GameDataScalar::Serialize(ParamArchive& ar) {
  if (LSError r = GameData::Serialize(ar)) return r;
  return ar.Serialize("value", _value, 0);
}

LSError GameDataBool::Serialize(ParamArchive& ar) {
  if (LSError r = GameData::Serialize(ar)) return r;
  return ar.Serialize("value", _value, 0);
}

LSError GameDataString::Serialize(ParamArchive& ar) {
  if (LSError r = GameData::Serialize(ar)) return r;
  return ar.Serialize("value", _value, 0);
}

// An empty array leaves no "value" class behind; on loading, the missing class gives an empty
// array and no error.
LSError GameDataArray::Serialize(ParamArchive& ar) {
  if (LSError r = GameData::Serialize(ar)) return r;
  return SerializeValueArray(ar, "value", _value, 0);
}

LSError GameDataNil::Serialize(ParamArchive& ar) {
  // Loading: the creator already read both members.
  if (!ar.IsSaving()) return LSOK;
  bool nil = true;
  if (LSError r = ar.Serialize("nil", nil, 0)) return r;
  return _type.Serialize(ar);
}

LSError GameDataWhile::Serialize(ParamArchive& ar) { return SerializeDataRef(ar, "code", _code, 0); }

LSError GameDataWith::Serialize(ParamArchive& ar) { return SerializeDataRef(ar, "namespace", _namespace, 0); }

LSError GameDataCode::Serialize(ParamArchive& ar) {
  if (LSError r = GameData::Serialize(ar)) return r;
  if (LSError r = ar.Serialize("value", _string, 0)) return r;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    // Recompiled at once in the namespace current while loading; a text that no longer
    // compiles leaves empty code, without an error report.
    GameState& state = GGameState();
    SourceDoc doc;
    doc._content = _string;
    // The variable space lives on this stack frame, so EndContext has to run before the block
    // ends. The previous error reporting is put back as well, whether or not the text compiled.
    GameVarSpace vars(state.GetLocalVariables(), false);
    state.BeginContext(&vars, false);
    const bool reports = state.SetReportErrors(false);
    SourceDocPos pos(doc);
    _compiled = state.CompileMultiple(doc, pos, _code, false, state.GetGlobalNamespace());
    if (!_compiled) _code.Clear();
    state.SetReportErrors(reports);
    state.EndContext();
  }
  return LSOK;
}

// Loading only checks the type here. The name was needed earlier, to create the object, which is
// why CreateDataFromArchive hands its archive to CreateGameData.
LSError GameDataNamespace::Serialize(ParamArchive& ar) {
  if (LSError r = GameData::Serialize(ar)) return r;
  if (!ar.IsSaving()) return LSOK;
  return ar.Serialize("name", _name, 0);
}

// --- values ---

LSError GameValue::Serialize(ParamArchive& ar) {
  NestingGuard guard;
  if (guard.TooDeep()) {
    ar.OnError(LSStructure, "data");
    LogMessage("%s: Values nested deeper than %d", ParamArchive::GetErrorContext().CStr(), kMaxValueNesting);
    return LSStructure;
  }
  ParamArchive child;
  if (ar.IsSaving()) {
    // An empty value is saved as nothing, which loads as empty again.
    Ref<GameData> data = data_ ? data_ : Ref<GameData>(new GameDataNothing());
    if (!ar.OpenSubclass("data", child)) return ar.OnError(ParamArchive::NoEntryError(), "data");
    const LSError result = data->Serialize(child);
    ar.CloseSubclass(child);
    return result;
  }
  if (!ar.OpenSubclass("data", child)) {
    if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
    return ar.OnError(ParamArchive::NoEntryError(), "data");
  }
  LSError result = LSOK;
  if (ar.GetPass() == ParamArchive::PassFirst) {
    // An uncreatable type gives null data here, which is not an error: the value simply becomes
    // empty and loading goes on.
    Ref<GameData> data(CreateDataFromArchive(child));
    if (data) result = data->Serialize(child);
    // Turns the placeholder written for an empty value back into no data at all. A nil is kept
    // even when its type is NOTHING.
    if (result == LSOK && data && !data->IsNil() && data->GetType() == NOTHING) data.Free();
    data_ = result == LSOK ? data : Ref<GameData>();
  } else if (data_) {
    result = data_->Serialize(child);
  }
  ar.CloseSubclass(child);
  return result;
}

// The class must exist when saving and in the first pass, so a member that may be absent needs a
// HasEntry test first, as in SerializeTypedRef.
LSError SerializeValue(ParamArchive& ar, const char* name, GameValue& value) {
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
    return ar.OnError(ParamArchive::NoEntryError(), name);
  }
  const LSError result = value.Serialize(child);
  ar.CloseSubclass(child);
  return result;
}

LSError SerializeDataRef(ParamArchive& ar, const char* name, Ref<GameData>& ref, int minVersion) {
  if (ar.GetArVersion() < minVersion) return LSOK;
  // Held data is reached here without passing through GameValue::Serialize, so this path has to
  // count its own level, or chains of such references would escape the limit.
  NestingGuard guard;
  if (guard.TooDeep()) {
    ar.OnError(LSStructure, name);
    LogMessage("%s: Values nested deeper than %d", ParamArchive::GetErrorContext().CStr(), kMaxValueNesting);
    return LSStructure;
  }
  ParamArchive child;
  if (ar.IsSaving() || ar.GetPass() != ParamArchive::PassFirst) {
    if (!ref) return LSOK;
    if (!OpenForTransfer(ar, name, child)) {
      return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), name) : LSOK;
    }
    const LSError result = ref->Serialize(child);
    ar.CloseSubclass(child);
    return result;
  }
  // Dropped first, so a missing class, an unknown type or a failed read all leave the reference
  // null instead of keeping old data.
  ref.Free();
  if (!OpenForTransfer(ar, name, child)) return LSOK;
  Ref<GameData> data(CreateDataFromArchive(child));
  LSError result = LSOK;
  if (data) result = data->Serialize(child);
  ar.CloseSubclass(child);
  if (result == LSOK) ref = data;
  return result;
}

LSError SerializeValueArray(ParamArchive& ar, const char* name, GameArrayType& array, int minVersion) {
  if (ar.GetArVersion() < minVersion) return LSOK;
  ParamArchive child;
  if (ar.IsSaving()) {
    if (array.Size() == 0) return LSOK;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = array.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; result == LSOK && i < items; i++) {
      char itemName[32];
      ItemName(itemName, i);
      result = SerializeValue(child, itemName, array[i]);
    }
    ar.CloseSubclass(child);
    return result;
  }
  if (ar.GetPass() == ParamArchive::PassFirst) {
    array.Clear();
    if (!ar.OpenSubclass(name, child)) return LSOK;
    int items = 0;
    LSError result = child.Serialize("items", items, 0);
    // The count comes from the save: elements are added one by one as their classes are found,
    // so a count that lies costs nothing.
    for (int i = 0; result == LSOK && i < items; i++) {
      char itemName[32];
      ItemName(itemName, i);
      GameValue item;
      result = SerializeValue(child, itemName, item);
      if (result == LSOK) array.Add(item);
    }
    ar.CloseSubclass(child);
    if (result != LSOK) array.Clear();
    return result;
  }
  if (array.Size() == 0 || !ar.OpenSubclass(name, child)) return LSOK;
  LSError result = LSOK;
  // Goes by the elements in memory, not by the saved count. The first pass added element i from
  // class "Item" i, so the indices still match.
  for (int i = 0; result == LSOK && i < array.Size(); i++) {
    char itemName[32];
    ItemName(itemName, i);
    result = SerializeValue(child, itemName, array[i]);
  }
  ar.CloseSubclass(child);
  return result;
}

LSError SerializeTypedRef(ParamArchive& ar, const char* name, Ref<GameData>& ref, const GameType& type) {
  if (ar.IsSaving()) {
    if (!ref) return LSOK;
    GameValue value(ref.GetRef());
    return SerializeValue(ar, name, value);
  }
  if (!ar.HasEntry(name)) {
    if (ar.GetPass() == ParamArchive::PassFirst) ref.Free();
    return LSOK;
  }
  // Starts from the current reference so that a later pass works on the object already loaded; in
  // the first pass the value replaces it with new data.
  GameValue value(ref.GetRef());
  const LSError result = SerializeValue(ar, name, value);
  if (result != LSOK) return result;
  GameData* data = value.GetData();
  // Another type is dropped without an error. The local value keeps the data alive until the
  // reference has taken its own count.
  ref = data && data->GetType() == type ? data : nullptr;
  return LSOK;
}

// --- variables ---

LSError GameVariable::Serialize(ParamArchive& ar) {
  if (LSError r = ar.Serialize("name", _name, 0)) return r;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) {
    RStringCT read;
    // Reads the name again in the second pass to make sure the class still belongs to this
    // variable before its value is touched. Case is ignored, so "Foo" matches "foo".
    const LSError r = ReadingValues(ar, [&] { return ar.Serialize("name", read, 0); });
    if (r != LSOK) return r;
    if (CompareNoCase(read.CStr(), _name.CStr()) != 0) {
      ar.OnError(LSStructure, "name");
      LogMessage("Variable name changed: %s!=%s in %s", _name.CStr(), read.CStr(),
                 ParamArchive::GetErrorContext().CStr());
      return LSStructure;
    }
  }
  if (LSError r = _value.Serialize(ar)) {
    LogMessage("Error loading/saving variable %s", _name.CStr());
    return r;
  }
  return ar.Serialize("readOnly", _readOnly, 0);
}

LSError GameVarSpace::Serialize(ParamArchive& ar) { return ar.SerializeVariableMap("Variables", ChangeVariables(), 0); }
