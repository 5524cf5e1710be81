#include "script_commands/game_data_config.hpp"

#include <string>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/strings/rstring.hpp"

GameData* CreateGameDataConfig(ParamArchive*) { return new GameDataConfig(); }

GameTypeType GTypeConfig{"CONFIG", CreateGameDataConfig, "Config entry", "Config", "Config file entry.", "General", 25};
constinit const GameType CONFIG(&GTypeConfig);

RStringCT GameDataConfig::GetText() const {
  std::string text;
  for (int i = 0; i < config_.path.Size(); i++) {
    if (i > 0) text += '/';
    text += config_.path[i].CStr();
  }
  return RStringCT(text.c_str());
}

bool GameDataConfig::IsEqualTo(const GameData* other) const {
  const GameDataConfig* data = dynamic_cast<const GameDataConfig*>(other);
  if (!data) return false;
  const ConfigEntryPath& o = data->GetConfig();
  if (o.path.Size() != config_.path.Size()) return false;
  for (int i = 0; i < config_.path.Size(); i++) {
    if (CompareNoCase(o.path[i].CStr(), config_.path[i].CStr()) != 0) return false;
  }
  return true;
}

ParamEntryPtr GetConfigEntryFromValue(const GameValue& value) {
  // By the data's class: a nil of type CONFIG holds no entry.
  const GameDataConfig* data = dynamic_cast<const GameDataConfig*>(value.GetData());
  return data ? data->GetConfig().entry : ParamEntryPtr();
}

LSError GameDataConfig::Serialize(ParamArchive& ar) {
  if (LSError e = GameData::Serialize(ar)) return e;
  if (ar.IsSaving()) return ar.SerializeStringArray("path", config_.path, 1);
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  if (LSError e = ar.SerializeStringArray("path", config_.path, 1)) return e;
  // Found again from the root of the main configuration, whatever file the path named: its
  // first name (the file's own) is skipped; a name no longer there leaves no entry.
  config_.entry = ParamEntryPtr();
  if (config_.path.Size() == 0) return LSOK;
  ParamEntryPtr entry(&MainConfig());
  for (int i = 1; i < config_.path.Size() && entry.NotNull(); i++) {
    entry = entry->IsClass() ? entry->FindEntry(config_.path[i].CStr()) : ParamEntryPtr();
  }
  config_.entry = entry;
  return LSOK;
}
