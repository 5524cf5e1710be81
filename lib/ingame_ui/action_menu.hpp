#pragma once

// The in-game action menu: the actions offered to the player, best first, one of them selected.
// The previous and next action keys open the menu and move its selection; the action key opens
// it, or, when it is open, starts the selected action and closes it. The menu only keeps the
// rows: the world fills it every interface step with what the player is offered and starts what
// the player chose, so a row names the action by the caller's own index.
//
// The open list has an age, the interface time since it opened or a key last moved it: it is
// shown whole for 10 s, fades out over the next 2 s and then closes (the player who runs on
// does not keep it in his view). Once its age is past 10 s the action key only opens it again,
// as on a closed menu.
//
// Main thread only.

#include <string>
#include <vector>

struct ActionMenuEntry {
  std::string text;
  float priority = 0.0f;
  // The caller's index of the action.
  int index = -1;
};

class ActionMenu {
public:
  // The list is shown whole up to this age and gone at the end of its fade (seconds).
  static constexpr float kShownAge = 10.0f;
  static constexpr float kFadedAge = 12.0f;

  // The interface time (seconds) the keys and the fade go by; an open list whose opacity has
  // fallen to 0.01 or below closes.
  void SetTime(float now);
  // The open list's opacity: 1 up to kShownAge, then falling linearly to 0 at kFadedAge.
  float GetAlpha() const;
  bool IsOpen() const { return open_; }
  void Close() { open_ = false; }
  // Replaces the rows, sorted by priority, the highest first (equal priorities keep their
  // order). The selection stays on the row of the same text while it is offered, otherwise it
  // goes to the best row; without rows the menu closes.
  void SetEntries(std::vector<ActionMenuEntry> entries);
  // Open, a step up (previous) or down (next) without wrapping; closed, the menu opens on the
  // best row. Without rows nothing happens.
  void Previous();
  void Next();
  // The action key: the row to start when the menu is open (the menu closes), otherwise null
  // (the menu opens when it has rows).
  const ActionMenuEntry* Choose();

  const std::vector<ActionMenuEntry>& Entries() const { return entries_; }
  // The selected row's position, -1 without rows.
  int SelectedRow() const { return entries_.empty() ? -1 : selected_; }

private:
  void Open();

  // Whether a key may move the open list (its age is at most kShownAge).
  bool IsActive() const { return open_ && now_ - timer_ <= kShownAge; }

  std::vector<ActionMenuEntry> entries_;
  int selected_ = 0;
  bool open_ = false;
  float now_ = 0.0f;
  float timer_ = 0.0f;
};
