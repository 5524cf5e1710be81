#pragma once

// A multiplayer role as the mission start sees it; the session on the server hands its roles
// to the world in this form before the world builds the mission.

#include <vector>

// A multiplayer role as the session assigned it: the template item it plays (side, index of
// the group among the side's groups or -1 for an empty vehicle, index of the item in its list),
// the turret whose gunner it is (child indices; empty: the item's driver, a soldier himself),
// the player holding it (kNoPlayer: none) and whether AI takes it while no player does.
struct MissionPlayerRole {
  static constexpr int kNoPlayer = 1;
  static constexpr int kAIFlag = 2;
  int side = 0;
  int group = -1;
  int unit = -1;
  std::vector<int> turret;
  int player = kNoPlayer;
  int flags = 0;
  // The role's player is this machine's: the mission start makes its unit the player's.
  bool local = false;

  bool Plays(int itemSide, int groupIndex, int unitIndex) const {
    return side == itemSide && group == groupIndex && unit == unitIndex;
  }
  // Neither a player nor AI takes the role: its seat stays empty.
  bool LeftEmpty() const { return player == kNoPlayer && (flags & kAIFlag) == 0; }
};
