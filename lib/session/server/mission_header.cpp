/*
 * Builds what the server tells about a mission from its description and template, and picks slots
 * from the result. FillHeaderFromDescription copies description entries into the header and seeds
 * the parameter values. BuildRolesFromTemplate turns units into roles and asks the seat lookup for
 * the turrets of the playable ones; ConfigVehicleSeats has the lookup's signature and answers from
 * the main configuration. ChooseRoleFor works on the finished role list and returns an index into
 * it, so an index is good only while that list stays the same. The checksum and the name test
 * stand alone.
 */
#include "session/server/mission_header.hpp"

#include <cctype>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "config/strings/localized_format.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/crc_calculator.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "session/server_utilities.hpp"
#include "session/session_message_contents.hpp"

namespace {

// The loop stops at the first terminator, and the last comparison holds only if both strings ended
// there: BASE does not match BASEMENT. The casts matter because tolower must not be given a
// negative char.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// Asked before a value is read, so that a missing entry, a class or an array leads to the caller's
// default.
bool IsValueEntry(const ParamEntryPtr& e) { return e.NotNull() && !e->IsClass() && !e->IsArray(); }

NetworkLocalizedString ClientString(const RStringCT& text, const char* context) {
  const ClientText client = MakeClientText(text.CStr() ? text.CStr() : "", context);
  NetworkLocalizedString out;
  out.text = client.text;
  out.kind = client.localized ? LocalizedString::kKey : LocalizedString::kLiteral;
  return out;
}

// One mission parameter: its title, values, their texts and the default.
struct Parameter {
  NetworkLocalizedString title;
  AutoArray<float> values;
  AutoArray<NetworkLocalizedString> texts;
  float defaultValue = 0.0f;
};

// Serves the numbered parameters and the "Params" classes alike, as the caller gives the entry
// names. Values and texts are added in pairs and so have equal lengths, which AppendFlattened
// relies on.
Parameter ReadParameter(const ParamEntry& from, const char* titleKey, const char* valuesKey, const char* textsKey,
                        const char* defaultKey) {
  Parameter p;
  const ParamEntryPtr title = from.FindEntry(titleKey);
  p.title = ClientString(IsValueEntry(title) ? title->GetValue() : RStringCT(), "Mission parameters");
  const ParamEntryPtr values = from.FindEntry(valuesKey);
  if (values.NotNull() && values->IsArray()) {
    const int n = values->GetSize();
    const ParamEntryPtr texts = from.FindEntry(textsKey);
    // Texts count only when there is one for each value. With three values and two texts, the
    // values' own text is shown for all three.
    const bool ownTexts = texts.NotNull() && texts->IsArray() && texts->GetSize() == n;
    for (int i = 0; i < n; i++) {
      p.values.Add((*values)[i].GetFloat());
      p.texts.Add(ClientString(ownTexts ? (*texts)[i].GetValue() : (*values)[i].GetValue(), "Mission parameters"));
    }
  }
  const ParamEntryPtr def = from.FindEntry(defaultKey);
  p.defaultValue = IsValueEntry(def) ? static_cast<float>(def->GetInt()) : 0.0f;
  return p;
}

// Values and texts of the parameters lie end to end, and the sizes tell where each parameter
// stops: parameters of 2 and 3 values give sizes 2 and 3, and the second one's values start at
// index 2. A parameter without values still adds a title, a size of 0 and a default, which keeps
// those three arrays in step.
void AppendFlattened(const Parameter& p, NetworkMessageMissionHeader& header) {
  header.titleParamArray.Add(p.title);
  header.sizesParamArray.Add(0.0f);
  for (int i = 0; i < p.values.Size(); i++) {
    header.valuesParamArray.Add(p.values[i]);
    header.textsParamArray.Add(p.texts[i]);
    header.sizesParamArray[header.sizesParamArray.Size() - 1] += 1.0f;
  }
  header.defaultParamArray.Add(p.defaultValue);
}

// The mark for "not set" is the largest float, about 3.4028e38, just above this limit.
bool IsSet(float value) { return value < 3.4e38f; }

// The kinds of seats a playability kind asks for, in their order: 'C' commander seats, 'D' the
// plain role, 'G' gunner seats; 'P' the plain role only when no commander seat was added.
const char* SeatOrder(int kind) {
  switch (kind) {
    case APPlayerCommander: return "CP";
    case APPlayerDriver: return "D";
    case APPlayerGunner: return "G";
    case APPlayableC: return "C";
    case APPlayableD: return "D";
    case APPlayableG: return "G";
    case APPlayableCD: return "CD";
    case APPlayableCG: return "CG";
    case APPlayableDG: return "DG";
    case APPlayableCDG: return "CDG";
    // An empty order makes AddUnitRoles return without adding a role.
    default: return "";
  }
}

// The commander turret: the largest "commanding" value, strictly greater wins, from 0.
int FindMaxCommander(const std::vector<VehicleSeat>& seats) {
  // Stays -1 when no seat has a value above 0. For the values 1, 2, 2 the result is index 1, the
  // earlier of the equal seats.
  int best = -1;
  float value = 0.0f;
  for (size_t i = 0; i < seats.size(); i++) {
    if (seats[i].commanding > value) {
      value = seats[i].commanding;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// One unit can become several roles that share side, group and unit and differ in their turret
// path. Take a leader's vehicle of kind "CDG" with an armed turret {0} of commanding 1 and an
// unarmed turret {0, 0} of commanding 2, both with gunners: it gives the role {0, 0} as leader,
// then the plain role with an empty path, then {0}.
void AddUnitRoles(const ArcadeUnitInfo& unit, int side, int group, int unitIndex, int baseFlags,
                  const VehicleSeatLookup& lookup, std::vector<NetworkPlayerRole>& roles) {
  const char* order = SeatOrder(unit.player);
  if (!*order) return;
  NetworkPlayerRole role;
  role.side = side;
  role.group = group;
  role.unit = unitIndex;
  role.vehicle = unit.vehicle.CStr() ? unit.vehicle.CStr() : "";
  role.description = unit.description.CStr() ? unit.description.CStr() : "";
  role.unitName = unit.text.CStr() ? unit.text.CStr() : "";
  role.name = role.description.empty() ? role.unitName : role.description;
  role.flags = baseFlags;
  role.player = kNoRolePlayer;
  // The host's slot is occupied from the start; ChooseRoleFor finds it by this flag.
  if (unit.forceInServer) {
    role.flags |= kRoleFlagHost;
    role.player = kHostPlayerId;
  }
  std::vector<VehicleSeat> seats;
  const bool vehicle = lookup && lookup(role.vehicle, seats);
  // A lookup that fails may have filled part of the list. Without seats only 'D' and 'P' can add a
  // role, so a soldier gets at most the plain one.
  if (!vehicle) seats.clear();
  const int commander = FindMaxCommander(seats);
  int commanderSeats = 0;
  auto append = [&](const std::vector<int>& path, bool leader) {
    NetworkPlayerRole r = role;
    r.turret = path;
    r.leader = leader;
    // Read before the push, so it equals the role's position in the list.
    r.index = static_cast<int>(roles.size());
    roles.push_back(r);
  };
  for (const char* step = order; *step; ++step) {
    if (*step == 'C' || *step == 'G') {
      const bool gunner = *step == 'G';
      for (size_t i = 0; i < seats.size(); i++) {
        const VehicleSeat& seat = seats[i];
        if (!seat.hasGunner) continue;
        // An armed turret marked as primary observer counts as a commander seat, and so does an
        // unarmed turret.
        const bool isGunnerSeat = seat.armed && !seat.primaryObserver;
        if (isGunnerSeat != gunner) continue;
        append(seat.path, static_cast<int>(i) == commander && unit.leader);
        if (!gunner) commanderSeats++;
      }
    } else if (*step == 'D' || (*step == 'P' && commanderSeats == 0)) {
      // The plain role can lead only when no seat has a commanding value above 0.
      append(std::vector<int>(), commander >= 0 ? false : unit.leader);
    }
  }
}

// Lists a turret before the turrets mounted on it. The path holds the index at each level, so the
// first child of the second turret is {1, 0}. The one path vector is shared by the whole
// recursion, and the pop after each push restores it for the next sibling.
void WalkConfigTurrets(const ParamEntry& owner, std::vector<int>& path, std::vector<VehicleSeat>& seats, int depth) {
  // Bounds the recursion whatever the configuration holds: depths 0 to 8, nine levels, are read.
  if (depth > 8) return;
  const ParamEntryPtr turrets = owner.FindEntry("Turrets");
  if (turrets.IsNull() || !turrets->IsClass()) return;
  int index = 0;
  for (int i = 0; i < turrets->GetEntryCount(); i++) {
    const ParamEntryPtr turret = turrets->GetEntry(i);
    if (turret.IsNull() || !turret->IsClass()) continue;
    // Only classes are counted, so a plain value between them does not shift the numbers of later
    // turrets.
    path.push_back(index++);
    VehicleSeat seat;
    seat.path = path;
    const ParamEntryPtr gunner = turret->FindEntry("hasGunner");
    seat.hasGunner = !IsValueEntry(gunner) || gunner->GetBool();
    const ParamEntryPtr weapons = turret->FindEntry("weapons");
    seat.armed = weapons.NotNull() && weapons->IsArray() && weapons->GetSize() > 0;
    const ParamEntryPtr observer = turret->FindEntry("primaryObserver");
    seat.primaryObserver = IsValueEntry(observer) && observer->GetBool();
    const ParamEntryPtr commanding = turret->FindEntry("commanding");
    // A turret that says nothing gets 1, which beats the starting 0 in FindMaxCommander, so it can
    // be the commander's.
    seat.commanding = IsValueEntry(commanding) ? commanding->GetFloat() : 1.0f;
    seats.push_back(seat);
    WalkConfigTurrets(*turret, path, seats, depth + 1);
    path.pop_back();
  }
}

}  // namespace

bool ConfigVehicleSeats(const std::string& type, std::vector<VehicleSeat>& seats) {
  seats.clear();
  const ParamEntryPtr vehicles = MainConfig().FindEntry("CfgVehicles");
  if (vehicles.IsNull() || !vehicles->IsClass()) return false;
  const ParamEntryPtr cls = vehicles->FindEntry(type.c_str());
  if (cls.IsNull() || !cls->IsClass()) return false;
  // A soldier has no turrets and no driver's seat of a vehicle.
  const ParamEntryPtr man = cls->FindEntry("isMan");
  if (IsValueEntry(man) && man->GetBool()) return false;
  std::vector<int> path;
  WalkConfigTurrets(*cls, path, seats, 0);
  // A vehicle without turrets also gives true, with an empty list.
  return true;
}

int RespawnModeOf(const ParamEntry& entry) {
  // The position of a name is its RespawnMode value, so this order must follow the enum: "base"
  // gives 3.
  static const char* const kNames[] = {"NONE", "BIRD", "INSTANT", "BASE", "GROUP", "SIDE"};
  const RStringCT text = entry.GetValue();
  for (int i = 0; i < 6; i++) {
    if (text.CStr() && EqualNoCase(text.CStr(), kNames[i])) return i;
  }
  // Text that is none of the names is read as a number; 7 is out of range and gives 0.
  const int value = entry.GetInt();
  return value < 0 || value > 5 ? 0 : value;
}

void FillHeaderFromDescription(const ParamEntry* description, NetworkMessageMissionHeader& header,
                               MissionParameters& parameters) {
  // With no description each lookup gives a null entry, so the fallbacks below apply without
  // further tests.
  auto find = [&](const char* name) { return description ? description->FindEntry(name) : ParamEntryPtr(); };
  auto flag = [&](const char* name, bool fallback) {
    const ParamEntryPtr e = find(name);
    return IsValueEntry(e) ? e->GetBool() : fallback;
  };
  header.gameType = RStringCT();
  const ParamEntryPtr cls = find("Header");
  if (cls.NotNull() && cls->IsClass()) {
    const ParamEntryPtr type = cls->FindEntry("gameType");
    if (IsValueEntry(type)) header.gameType = type->GetValue();
  }
  header.disabledAI = flag("disabledAI", false);
  // Defaults come first because the delays and the team switch are read only beside a "respawn"
  // value; a "respawnDelay" on its own changes nothing.
  header.respawn = kRespawnBird;
  header.respawnDelay = 0.0f;
  header.respawnVehicleDelay = -1.0f;
  header.teamSwitchEnabled = false;
  if (const ParamEntryPtr respawn = find("respawn"); IsValueEntry(respawn)) {
    header.respawn = RespawnModeOf(*respawn);
    if (const ParamEntryPtr d = find("respawnDelay"); IsValueEntry(d)) header.respawnDelay = d->GetFloat();
    if (const ParamEntryPtr d = find("respawnVehicleDelay"); IsValueEntry(d)) header.respawnVehicleDelay = d->GetFloat();
    if (header.respawn == kRespawnSide) header.teamSwitchEnabled = flag("enableTeamSwitch", true);
  }
  header.aiKills = flag("aiKills", false);

  static const ParamFile kEmpty;
  // ReadParameter needs a real entry, so an empty file takes the place of a null description.
  const ParamEntry& from = description ? *description : static_cast<const ParamEntry&>(kEmpty);
  const Parameter p1 = ReadParameter(from, "titleParam1", "valuesParam1", "textsParam1", "defValueParam1");
  const Parameter p2 = ReadParameter(from, "titleParam2", "valuesParam2", "textsParam2", "defValueParam2");
  header.titleParam1 = p1.title;
  header.valuesParam1 = p1.values;
  header.textsParam1 = p1.texts;
  header.defValueParam1 = p1.defaultValue;
  header.titleParam2 = p2.title;
  header.valuesParam2 = p2.values;
  header.textsParam2 = p2.texts;
  header.defValueParam2 = p2.defaultValue;

  // Values already chosen survive another fill; the defaults go only into a set that is still
  // untouched.
  if (parameters.paramsArray.empty() && !IsSet(parameters.param1)) {
    parameters.param1 = p1.defaultValue;
    parameters.param2 = p2.defaultValue;
  }
  // Must be taken before the pushes below: they fill the list, and the "Params" loop still has to
  // know that it began empty.
  const bool fresh = parameters.paramsArray.empty();
  header.sizesParamArray.Clear();
  header.textsParamArray.Clear();
  header.valuesParamArray.Clear();
  header.titleParamArray.Clear();
  header.defaultParamArray.Clear();
  // The numbered parameters take positions 0 and 1 even when the description lacks them, so the
  // first "Params" class is at position 2.
  AppendFlattened(p1, header);
  AppendFlattened(p2, header);
  if (fresh) {
    parameters.paramsArray.push_back(parameters.param1);
    parameters.paramsArray.push_back(parameters.param2);
  }
  const ParamEntryPtr params = find("Params");
  if (params.NotNull() && params->IsClass()) {
    for (int i = 0; i < params->GetEntryCount(); i++) {
      const ParamEntryPtr c = params->GetEntry(i);
      if (c.IsNull() || !c->IsClass()) continue;
      const Parameter p = ReadParameter(*c, "title", "values", "texts", "default");
      AppendFlattened(p, header);
      if (fresh) parameters.paramsArray.push_back(p.defaultValue);
    }
  }
}

void BuildRolesFromTemplate(const ArcadeTemplate& mission, bool disabledAI, const VehicleSeatLookup& seats,
                            std::vector<NetworkPlayerRole>& roles) {
  roles.clear();
  const int baseFlags = disabledAI ? 0 : kRoleFlagAI;
  int groupOfSide[4] = {0, 0, 0, 0};
  for (int g = 0; g < mission.groups.Size(); g++) {
    const ArcadeGroupInfo& group = mission.groups[g];
    if (group.side < 0 || group.side > 3) continue;
    // Groups of sides 1, 0, 1 get the numbers 0, 0, 1. A group without playable units uses up a
    // number too.
    const int groupIndex = groupOfSide[group.side]++;
    for (int u = 0; u < group.units.Size(); u++) {
      // The unit index also counts units that are not playable, so it stays the position in the
      // template's group.
      AddUnitRoles(group.units[u], group.side, groupIndex, u, baseFlags, seats, roles);
    }
  }
  for (int u = 0; u < mission.emptyVehicles.Size(); u++) {
    AddUnitRoles(mission.emptyVehicles[u], 9, -1, u, baseFlags, seats, roles);
  }
}

int ChooseRoleFor(const std::vector<NetworkPlayerRole>& roles,
                  const std::vector<std::pair<std::string, int>>& savedPlayerNames, const std::string& name,
                  int player, std::vector<int>* unrecognized) {
  // A host without a flagged slot goes on to the steps for other players.
  if (player == kHostPlayerId) {
    for (size_t i = 0; i < roles.size(); i++) {
      if (roles[i].flags & kRoleFlagHost) return static_cast<int>(i);
    }
  }
  if (!name.empty()) {
    for (const auto& [saved, index] : savedPlayerNames) {
      if (saved != name) continue;
      if (index >= 0 && index < static_cast<int>(roles.size())) {
        const NetworkPlayerRole& r = roles[static_cast<size_t>(index)];
        if (r.Free() && r.lifeState != 1 && !(r.flags & kRoleFlagHost)) return index;
      }
      // Only the first entry saved under the name counts. If its slot cannot be used, the choice
      // falls to the side counts below.
      break;
    }
  }
  int taken[4] = {0, 0, 0, 0};
  int firstFree[4] = {-1, -1, -1, -1};
  for (size_t i = 0; i < roles.size(); i++) {
    // Side 9, the vehicles without a group, shares the count of side 3.
    int side = roles[i].side == 9 ? 3 : roles[i].side;
    if (side < 0 || side > 3) {
      if (unrecognized) unrecognized->push_back(static_cast<int>(i));
      continue;
    }
    if (!roles[i].Free() || roles[i].lifeState == 1) taken[side]++;
    else if (firstFree[side] < 0) firstFree[side] = static_cast<int>(i);
  }
  int best = -1;
  // The order settles ties, as only a strictly smaller count replaces the best side. With 2, 1 and
  // 1 slots taken on sides 0, 1 and 2, and a free slot on each, side 1 wins.
  for (int side : {1, 0, 2, 3}) {
    if (firstFree[side] < 0) continue;
    if (best < 0 || taken[side] < taken[best]) best = side;
  }
  return best < 0 ? -1 : firstFree[best];
}

uint32_t MissionBankCrc(const uint8_t* data, size_t size) {
  static const CRCCalculator crc;
  // Fed in blocks: a bank may be larger than an int counts.
  uint32_t reg = 0xFFFFFFFFu;
  while (size > 0) {
    const int n = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    reg = crc.Continue(reg, data, n);
    data += n;
    size -= static_cast<size_t>(n);
  }
  return ~reg;
}

bool IsMissionTemplateName(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    // The cast keeps bytes from 128 up from looking negative, so UTF-8 names pass and codes 0 to
    // 31 fail.
    if (static_cast<unsigned char>(c) < 32) return false;
  }
  // The last dot divides the name: "a.b.c" has the world "c", while ".c" and "a." are refused.
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}
