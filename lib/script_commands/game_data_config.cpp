#include "script_commands/game_data_config.hpp"

#include <string>

#include "core/strings/rstring.hpp"

namespace {
GameData* CreateGameDataConfig(ParamArchive*) { return new GameDataConfig(); }
}  // namespace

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
  if (other->GetType() != CONFIG) return false;
  const ConfigEntryPath& o = static_cast<const GameDataConfig*>(other)->GetConfig();
  if (o.path.Size() != config_.path.Size()) return false;
  for (int i = 0; i < config_.path.Size(); i++) {
    if (CompareNoCase(o.path[i].CStr(), config_.path[i].CStr()) != 0) return false;
  }
  return true;
}

ParamEntryPtr GetConfigEntryFromValue(const GameValue& value) {
  if (value.GetType() != CONFIG) return ParamEntryPtr();
  return static_cast<const GameDataConfig*>(value.GetData())->GetConfig().entry;
}
