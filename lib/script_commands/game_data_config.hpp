#pragma once

// The script type CONFIG: a value that names an entry of a configuration file by the entry and
// its path of names from the file's root (the file's own name first). The value holds the entry,
// which keeps its class loaded.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"

extern GameTypeType GTypeConfig;
extern const GameType CONFIG;

struct ConfigEntryPath {
  ParamEntryPtr entry;
  AutoArray<RStringCT> path;
};

class GameDataConfig : public GameData {
  SIM_SCRIPT_POOLED(GameDataConfig, "GameDataConfig")

public:
  GameDataConfig() = default;
  explicit GameDataConfig(const ConfigEntryPath& config) : config_(config) {}
  GameType GetType() const override { return CONFIG; }
  GameData* Clone() const override { return new GameDataConfig(config_); }
  // The path's names joined by "/" (empty for an empty path).
  RStringCT GetText() const override;
  // The same path, names compared without case; the entries are not compared.
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "config"; }
  // "path": the path's names; loading finds the entry again in the main configuration.
  LSError Serialize(ParamArchive& ar) override;

  const ConfigEntryPath& GetConfig() const { return config_; }

private:
  ConfigEntryPath config_;
};

GameData* CreateGameDataConfig(ParamArchive* archive);
// The entry of a CONFIG value; null for other values.
ParamEntryPtr GetConfigEntryFromValue(const GameValue& value);
