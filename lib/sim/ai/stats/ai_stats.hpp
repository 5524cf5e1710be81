#pragma once

// The statistics of the mission and of the campaign: the events of the debriefing (losses of
// the player's group and the player's kills), the multiplayer score table (one row per player,
// and per AI role when AI kills count) and the campaign-long totals. One global `AIStats` owns
// both parts; it is saved as "Stats" with the mission-wide AI tables.
//
// Main thread only.

#include <cstdint>
#include <ctime>
#include <functional>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "sim/ai/ai_enums.hpp"

class Engine;
class EntityAIType;
class Object;
class Texture;

// What a killed entity's type counts as on a score row and in the events.
struct StatsKilledType {
  // False for a death (no killed type).
  bool present = false;
  // A kind of "Static": counts nowhere.
  bool isStatic = false;
  // A kind of "Man": counts as infantry.
  bool man = false;
  // A person type that is not a man: ignored.
  bool nonManPerson = false;
  // The vehicle kind ("type"): 1 armour, 2 aircraft, anything else soft.
  int vehicleKind = 0;
  // The type's cost, side and display name (the events' texts).
  float cost = 0.0f;
  int typicalSide = 4;
  RStringCT name;
  RStringCT displayName;
};
StatsKilledType StatsKilledTypeOf(const EntityAIType* type);

struct AIStatsEvent {
  AIStatsEventType type = SETUser;
  float time = 0.0f;
  Vector3 position{0.0f, 0.0f, 0.0f};
  RStringCT message;
  RStringCT killedType = RStringCT("AllVehicles");
  RStringCT killerType = RStringCT("AllVehicles");
  RStringCT killedName;
  RStringCT killerName;
  bool killedPlayer = false;
  bool killerPlayer = false;

  LSError Serialize(ParamArchive& ar);
};

constexpr int32_t NMTAIStatsMPRowCreate = 148;
constexpr int32_t NMTAIStatsMPRowUpdate = 149;

// One row of the multiplayer score table. Player id 1 means an AI role.
class AIStatsMPRow : public RefCount, public SerializeClass {
public:
  AIStatsMPRow() = default;

  int dpid = 1;
  int role = 0;
  RStringCT name;
  int side = 4;
  int killsInfantry = 0;
  int killsSoft = 0;
  int killsArmor = 0;
  int killsAir = 0;
  int killsPlayers = 0;
  int customScore = 0;
  int liveStats = 0;
  int killed = 0;
  int total = 0;
  int place = 0;

  bool IsLocal() const { return local_; }
  void SetLocal(bool local) { local_ = local; }
  const NetworkId& GetNetworkId() const { return networkId_; }
  void SetNetworkId(const NetworkId& id) { networkId_ = id; }

  // Total = infantry + 2 soft + 3 armour + 5 aircraft + custom score, held to the int range
  // (counters come from saves and peers).
  void UpdateTotal();
  // Adds to a counter without leaving the int range.
  static void AddClamped(int& counter, int64_t amount);
  // "Statistics for %s".
  RStringCT DebugName() const;
  // The update error against the counters last sent: |difference| times each counter's weight.
  float UpdateError(const AIStatsMPRow& last) const;

  LSError Serialize(ParamArchive& ar) override;

private:
  NetworkId networkId_;
  bool local_ = true;
};

// What the statistics ask of the world and the network game; the default is a single-player
// game without a world (no player, no roles). The world and the network layer install theirs.
struct AIStatsWorld {
  // A multiplayer game, and whether its mission counts AI kills (`aiKills`).
  std::function<bool()> multiplayer = [] { return false; };
  std::function<bool()> aiKills = [] { return false; };
  // This machine hosts the game (AI rows change only there).
  std::function<bool()> host = [] { return true; };
  // This machine's player id.
  std::function<int()> playerId = [] { return 1; };
  // The world's player person (null without one).
  std::function<const Object*()> player = [] { return nullptr; };
  // The mission's time of day (a fraction of the day).
  std::function<float()> timeOfDay = [] { return 0.0f; };
  // A position in map grid notation.
  std::function<RStringCT(const Vector3&)> grid = [](const Vector3&) { return RStringCT(); };
  // The row key of a person: its name, side, player id and role index (-1 for none); false for
  // an entity that is not a person with a unit.
  struct Person {
    RStringCT name;
    int side = 4;
    int dpid = 1;
    int role = -1;
    bool man = true;
    bool player = false;
  };
  std::function<bool(const Object*, Person&)> person = [](const Object*, Person&) { return false; };
  // The player role whose player id equals `dpid` (false without one): its side and index.
  std::function<bool(int dpid, int& side, int& role)> playerRole = [](int, int&, int&) { return false; };
  // The killer's centre regards the killed's side as an enemy; the person credited with what
  // an entity does (GetKillerPerson).
  std::function<bool(const Object* killer, const Object* killed)> enemyOf = [](const Object*, const Object*) {
    return true;
  };
  std::function<const Object*(const Object*)> killerPerson = [](const Object* entity) { return entity; };
  // Whether the player's group holds the killed, and the killed's rank name.
  std::function<bool(const Object*)> inPlayerGroup = [](const Object*) { return false; };
  std::function<RStringCT(const Object*)> rankName = [](const Object*) { return RStringCT(); };
  std::function<StatsKilledType(const Object*)> typeOf = [](const Object*) { return StatsKilledType(); };
  std::function<bool(const Object*)> renegade = [](const Object*) { return false; };
};
// Installs the world's answers; the previous ones come back.
AIStatsWorld SetAIStatsWorld(AIStatsWorld world);
const AIStatsWorld& GAIStatsWorld();

// The style of the score table from CfgInGameUI >> "MPTable".
struct MPTableStyle {
  bool loaded = false;
  float size = 0.0f;
  PackedColor color, colorSelected, colorTitleBg, colorWest, colorEast, colorCiv, colorRes;
  int shadow = 0;
  RStringCT font;
  float width[8] = {};
  bool doubleLine[8] = {};
  RStringCT picture[8];
  // The pictures' textures (null for none); loaded with the columns.
  Ref<RefCount> pictureTexture[8];
  PackedColor colorBg[8];
  float tableWidth = 0.0f;
};

class AIStatsMission : public SerializeClass {
public:
  AIStatsMission() = default;

  const AutoArray<AIStatsEvent>& Events() const { return events_; }
  const RefArray<AIStatsMPRow>& Rows() const { return rows_; }
  RefArray<AIStatsMPRow>& Rows() { return rows_; }
  int GetLives() const { return lives_; }
  void SetLives(int lives) { lives_ = lives; }
  Time GetStart() const { return start_; }

  void AddEvent(AIStatsEventType type, const Vector3& position, const RStringCT& message, const Object* killed,
                const Object* killer);
  // The row index; -1 for none.
  int FindRow(const RStringCT& name, int side, int dpid, int role) const;
  // The row's index after sorting; -1 when no row is made (AI kills not counted and not forced,
  // or a person that is not a man).
  int AddRow(const RStringCT& name, int side, int dpid, int role, bool force, bool man = true);
  void SetRowPlayer(const RStringCT& name, int side, int dpid, int role, bool force);
  // A kill (or, without a killed type, a death) for the row.
  void AddKill(const RStringCT& name, int side, int dpid, int role, const StatsKilledType& killed, bool killedPlayer,
               bool enemy);
  void AddScore(const RStringCT& name, int side, int dpid, int role, int amount);
  void AddLiveStats(const RStringCT& name, int side, int dpid, int role, int amount);
  void SortTable();
  // The sum of the totals of the side's rows.
  int SideScore(int side) const;

  // Received row messages: a creation applies the fields and removes the rows it replaces.
  void ApplyRowCreate(const Ref<AIStatsMPRow>& row);
  void RemoveRow(const AIStatsMPRow* row);

  // Empties events and rows, lives -1, start now; the table style is read again at the next draw.
  void Clear();
  void SetStartDate() { startDate_ = static_cast<int64_t>(std::time(nullptr)); }
  void SetStartDate(int64_t seconds) { startDate_ = seconds; }
  int64_t GetStartDate() const { return startDate_; }
  // [year, month, day, hour, minute, second] of the start date in local time in a multiplayer
  // game; six zeros otherwise.
  void MissionStart(bool multiplayer, int out[6]) const;

  // The style of the score table (LoadMPTableStyle at start-up; the columns at the first draw).
  MPTableStyle& Style() { return style_; }
  void LoadMPTableStyle();
  void LoadMPTableColumns();
  // Draws the score table (and, with more than one side present, the sides' sums) on the
  // engine's 2-D layer; the colours' alpha is multiplied by `alpha`. The columns are read at
  // the first draw after start-up or Clear.
  void DrawMPTable(Engine& engine, float alpha);

  LSError Serialize(ParamArchive& ar) override;

private:
  AutoArray<AIStatsEvent> events_;
  RefArray<AIStatsMPRow> rows_;
  int lives_ = -1;
  Time start_;
  int64_t startDate_ = 0;
  MPTableStyle style_;
};

class AIStatsCampaign : public SerializeClass {
public:
  struct PlayerInfo {
    int index = -1;
    float experience = 0.0f;
    int rank = 0;
    // The unit's experience and rank when it exists (AddMission reads them).
    bool hasUnit = false;
    float unitExperience = 0.0f;
    int unitRank = 0;
    bool used = false;
  };
  // What a finished mission's description gives the campaign's score.
  struct MissionScores {
    bool defined = false;
    float minScore = 0.0f, avgScore = 0.0f, maxScore = 0.0f;
    bool inCampaign = false;
    bool loser = false;
    // The `stats` class name and its `coef` for the difficulty (hasCoef false when the class is
    // missing), the `statsBonus` (when present) and the campaign's name for the reports.
    RStringCT stats;
    bool hasCoef = false;
    float coef = 0.0f;
    bool hasBonus = false;
    float bonus = 0.0f;
    RStringCT campaign;
  };

  PlayerInfo playerInfo;
  AutoArray<RStringCT> awards;
  AutoArray<RStringCT> penalties;
  float casualties = 0.0f;
  float inCombat = 0.0f;
  int kills[12] = {};
  float score = 0.0f;
  float lastScore = 0.0f;
  float liveScore = 0.0f;
  int date = 0;

  void Clear();
  // The grade of a mission delta against the description's scores (-3 to 4).
  static int Grade(float delta, float minScore, float avgScore, float maxScore);
  void AddMission(const AIStatsMission& mission, const MissionScores& scores);

  LSError Serialize(ParamArchive& ar) override;
  // The campaign progress record's form: "casualities" and "inCombat" without default, "Kills"
  // only from version 3.
  LSError SerializeProgress(ParamArchive& ar);

private:
  LSError SerializeCommon(ParamArchive& ar, bool progress);
};

class AIStats : public SerializeClass {
public:
  AIStatsMission mission;
  AIStatsCampaign campaign;

  // Called for every destroyed person or vehicle, locally and when the kill comes over the
  // network.
  void OnKilled(const Object* killed, const Object* killer);
  void Clear() {
    campaign.Clear();
    mission.Clear();
  }
  void SetStartDate() { mission.SetStartDate(); }
  LSError Serialize(ParamArchive& ar) override;
};

// The module-wide statistics.
AIStats& GStats();

// Reads the score table's colours and shadow from the main configuration (once, at start-up).
void LoadMPTableStyle();

// The person credited with what an entity does: the entity when it is a person; for a crewed
// vehicle the first of commander, gunner and driver that a player controls, else the first
// that exists; null otherwise.
const Object* GetKillerPerson(const Object* entity);

// The time text of the events: "% 2d:%02d" of a time of day (fraction of the day).
RStringCT StatsTimeText(float timeOfDay);
