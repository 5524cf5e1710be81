// Configuration access: CONFIG values start at a file's root (configFile, missionConfigFile,
// campaignConfigFile), walk down by name (>> and /) or index (select), go to a class's base
// (inheritsFrom), test what they reached and read its number, text or array. Nothing here
// changes the configuration; a missing entry is not an error, every step from it stays null.

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "mission/mission_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_config.hpp"
#include "script_commands/tables/command_rows.hpp"

namespace {

// Deeper nested config arrays than this are cut (their items stay empty values).
constexpr int kMaxConfigArrayDepth = 64;

// Gives null for a value that holds no config data. The pointer leads into the value's own data,
// so it must not be used after that value is gone.
const ConfigEntryPath* ConfigOf(const GameValue& value) {
  const GameDataConfig* data = dynamic_cast<const GameDataConfig*>(value.GetData());
  return data ? &data->GetConfig() : nullptr;
}

// Joins two cases into one null: a value that is no config, and a config without an entry. The
// readers below rely on this and test only the entry.
ParamEntry* EntryOf(const GameValue& value) {
  const ConfigEntryPath* config = ConfigOf(value);
  return config ? config->entry.GetPointer() : nullptr;
}

GameValue ConfigValue(const ConfigEntryPath& config) { return GameValue(new GameDataConfig(config)); }
// Still a CONFIG value, only without an entry, so a chain such as a >> "x" >> "y" can go on after
// a missing step and isClass can test its end.
GameValue NullConfig() { return GameValue(new GameDataConfig()); }

// Starts the path with the file's own name; each later step adds one more name behind it.
GameValue RootOf(ParamFile& file) {
  ConfigEntryPath config;
  config.entry = ParamEntryPtr(&file);
  config.path.Add(RStringCT(file.GetName().CStr()));
  return ConfigValue(config);
}

// The file is asked for on each call, so no root is kept here between calls.
GameValue& ConfigFile(GameValue& result, GameState&) { return result = RootOf(MainConfig()); }
GameValue& MissionConfigFile(GameValue& result, GameState&) { return result = RootOf(MissionDescription()); }
GameValue& CampaignConfigFile(GameValue& result, GameState&) { return result = RootOf(CampaignDescription()); }

// The path extended by the entry's own name, as the configuration spells it.
GameValue Child(const ConfigEntryPath& parent, const ParamEntryPtr& entry) {
  ConfigEntryPath config;
  config.entry = entry;
  // Works on a copy, so the parent value keeps its own path. A parent path of root and CfgVehicles
  // with the entry Car gives root, CfgVehicles, Car.
  config.path = parent.path;
  config.path.Add(RStringCT(entry->GetName().CStr()));
  return ConfigValue(config);
}

// Handles both >> and /, which differ only in spelling.
GameValue& SubEntry(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const ConfigEntryPath* config = ConfigOf(left);
  const RStringCT name = right.GetString();
  // The tests run from left to right, and each protects the next: no entry is asked for its kind
  // before it is known to exist. An empty name is refused without a search.
  if (!config || config->entry.IsNull() || !config->entry->IsClass() || name.GetLength() == 0) {
    return result = NullConfig();
  }
  const ParamEntryPtr found = config->entry->FindEntry(name.CStr());
  // A name that is not found gives the null config and sets no error, so scripts can probe for
  // optional entries.
  return result = found.IsNull() ? NullConfig() : Child(*config, found);
}

// Stricter than the walk by name: an index outside the class sets a script error. A left operand
// that is null or no class still gives just the null config.
GameValue& SelectEntry(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const ConfigEntryPath* config = ConfigOf(left);
  if (!config || config->entry.IsNull() || !config->entry->IsClass()) return result = NullConfig();
  // Halves go to the even neighbour, as the floating-point unit rounds.
  const float index = std::nearbyint(right.GetScalar());
  const int count = config->entry->GetEntryCount();
  // Written as a negation so that NaN is refused as well. The comparison is made in float, before
  // the cast, so a huge number never reaches the conversion to int. With 3 entries, 2.5 rounds to
  // 2 and is accepted, while 2.6 rounds to 3 and is an error.
  if (!(index >= 0.0f) || index >= static_cast<float>(count)) {
    state.SetError(EvalGen);
    return result = NullConfig();
  }
  const ParamEntryPtr entry = config->entry->GetEntry(static_cast<int>(index));
  return result = entry.IsNull() ? NullConfig() : Child(*config, entry);
}

// Follows inheritance, not nesting: the result is the class that the argument derives from, which
// may lie elsewhere in the tree. The argument's path is therefore of no use for it, and a new one
// is built.
GameValue& InheritsFrom(GameValue& result, GameState&, const GameValue& arg) {
  ParamEntry* entry = EntryOf(arg);
  // Entries that are no class have no base and end as the null config, like a class without one.
  ParamClass* base = entry && entry->IsClass() ? entry->GetBase() : nullptr;
  if (!base) return result = NullConfig();
  ConfigEntryPath config;
  config.entry = ParamEntryPtr(base);
  // From the base up its parents to the root, each name in front.
  AutoArray<RStringCT> reversed;
  // GetParent leads to the enclosing class, so the names come out innermost first: Car,
  // CfgVehicles, root.
  for (const ParamClass* c = base; c; c = c->GetParent()) reversed.Add(RStringCT(c->GetName().CStr()));
  // Turns the order round to root, CfgVehicles, Car, the same outermost-first order that RootOf
  // and Child produce.
  for (int i = reversed.Size() - 1; i >= 0; i--) config.path.Add(reversed[i]);
  return result = ConfigValue(config);
}

GameValue& ConfigName(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  // A null config gives the empty string, not an error.
  return result = entry ? RStringCT(entry->GetName().CStr()) : RStringCT();
}

GameValue& CountEntries(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  // Takes the same count that select checks against, so the indexes 0 to count - 1 are accepted
  // there. Anything but a class counts as 0, and a loop over it does nothing.
  return result = static_cast<float>(entry && entry->IsClass() ? entry->GetEntryCount() : 0);
}

GameValue& IsClass(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  // The null test makes a missing entry answer false, which is how a script finds out whether a
  // class exists.
  return result = entry != nullptr && entry->IsClass();
}

GameValue& IsArray(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  return result = entry != nullptr && entry->IsArray();
}

GameValue& IsNumber(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  // Integers and floats are separate kinds in the configuration but one SCALAR type in scripts, so
  // either counts.
  return result = entry != nullptr && (entry->IsFloatValue() || entry->IsIntValue());
}

GameValue& IsText(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  return result = entry != nullptr && entry->IsTextValue();
}

GameValue& GetNumber(GameValue& result, GameState&, const GameValue& arg) {
  // The value's entry pointer keeps the owning class locked while it is read.
  const ParamEntry* entry = EntryOf(arg);
  // The kind of the entry is not tested here, unlike in getText and getArray; only a missing entry
  // is answered with 0 directly. A result of 0 alone does not tell a missing entry from a stored
  // zero; isNumber does.
  return result = entry ? entry->GetFloat() : 0.0f;
}

GameValue& GetText(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  // Only text entries are read. A number gives the empty string and is not turned into text.
  return result = entry && entry->IsTextValue() ? entry->GetValue() : RStringCT();
}

// Declared ahead because this function and ArrayItems call each other for nested arrays.
GameValue ArrayItemValue(const IParamArrayValue& item, int depth);

GameArrayType ArrayItems(const IParamArrayValue& list, int depth) {
  GameArrayType items;
  const int count = list.GetItemCount();
  // Sized first and filled by index, so an item that is null leaves an empty value in its place
  // and the later items keep their positions.
  items.Resize(count);
  for (int i = 0; i < count; i++) {
    const IParamArrayValue* item = list.GetItem(i);
    if (item) items[i] = ArrayItemValue(*item, depth + 1);
  }
  return items;
}

// The depth is the nesting level of this item, with 1 for the direct items of an entry. In {1, {2,
// 3}} the 1 and the inner array have depth 1, the 2 and the 3 depth 2.
GameValue ArrayItemValue(const IParamArrayValue& item, int depth) {
  if (item.IsTextValue()) return GameValue(item.GetValue());
  if (item.IsFloatValue() || item.IsIntValue()) return GameValue(item.GetFloat());
  // Bounds the recursion. An array at depth 63 is still opened and its items get depth 64; an
  // array among those becomes an empty value.
  if (item.IsArrayValue() && depth < kMaxConfigArrayDepth) return GameValue(ArrayItems(item, depth));
  return GameValue();
}

// Builds a new script array on each call, so a script that changes the result leaves the
// configuration alone. Anything but an array gives an empty array.
GameValue& GetArray(GameValue& result, GameState&, const GameValue& arg) {
  const ParamEntry* entry = EntryOf(arg);
  GameArrayType items;
  if (entry && entry->IsArray()) {
    const int count = entry->GetSize();
    items.Resize(count);
    // The entry's direct items come as references, so no null test is needed here as it is for
    // nested lists.
    for (int i = 0; i < count; i++) items[i] = ArrayItemValue((*entry)[i], 1);
  }
  return result = items;
}

const NularRow kConfigNulars[] = {
    {&CONFIG, "configFile", ConfigFile, "Return root of config entries hierarchy.",
     "getNumber (configFile >> \"CfgVehicles\" >> \"Car\" >> \"maxSpeed\")"},
    {&CONFIG, "missionConfigFile", MissionConfigFile,
     "Return root of mission description.ext entries hierarchy.", ""},
    {&CONFIG, "campaignConfigFile", CampaignConfigFile,
     "Return root of campaign description.ext entries hierarchy.", ""},
};

// Trailing columns may be left out, as the rows without an example show. Each handler must fit the
// operand type in its row, since it reads its argument as a config.
const FunctionRow kConfigFunctions[] = {
    {&STRING, "configName", ConfigName, &CONFIG, "config", "Returns the name of the config entry.",
     "configName (configFile >> \"CfgVehicles\")", "\"CfgVehicles\""},
    {&CONFIG, "inheritsFrom", InheritsFrom, &CONFIG, "config", "Returns the base class of the given config class.",
     "inheritsFrom (configFile >> \"CfgVehicles\" >> \"Car\")"},
    {&SCALAR, "count", CountEntries, &CONFIG, "config", "Returns the number of sub-entries of a config class.",
     "count (configFile >> \"CfgVehicles\")"},
    {&BOOL, "isClass", IsClass, &CONFIG, "config", "Checks whether the config entry is a class.",
     "isClass (configFile >> \"CfgVehicles\")", "true"},
    {&BOOL, "isArray", IsArray, &CONFIG, "config", "Checks whether the config entry is an array."},
    {&BOOL, "isNumber", IsNumber, &CONFIG, "config", "Checks whether the config entry is a number."},
    {&BOOL, "isText", IsText, &CONFIG, "config", "Checks whether the config entry is a text."},
    {&ARRAY, "getArray", GetArray, &CONFIG, "config", "Extracts an array from the config entry.",
     "getArray (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"threat\")"},
    {&SCALAR, "getNumber", GetNumber, &CONFIG, "config", "Extracts a number from the config entry.",
     "getNumber (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"maxSpeed\")"},
    {&STRING, "getText", GetText, &CONFIG, "config", "Extracts a text from the config entry.",
     "getText (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"displayName\")"},
};

// select has priority 4 against 3 for >> and /, which is why its example puts the walk by name in
// brackets.
const OperatorRow kConfigOperators[] = {
    {&CONFIG, ">>", 3, SubEntry, &CONFIG, &STRING, "config", "name",
     "Returns the sub-entry of a config class with the given name.", "configFile >> \"CfgVehicles\""},
    {&CONFIG, "/", 3, SubEntry, &CONFIG, &STRING, "config", "name",
     "Returns the sub-entry of a config class with the given name.", "configFile / \"CfgVehicles\""},
    {&CONFIG, "select", 4, SelectEntry, &CONFIG, &SCALAR, "config", "index",
     "Returns the sub-entry of a config class with the given index.", "(configFile >> \"CfgVehicles\") select 0"},
};

}  // namespace

// The tables have static storage, so they outlive this call. Each table must be paired with its
// own row count.
CommandRows ConfigCommandRows() {
  return {kConfigNulars, RowCount(kConfigNulars), kConfigFunctions, RowCount(kConfigFunctions), kConfigOperators, RowCount(kConfigOperators)};
}
