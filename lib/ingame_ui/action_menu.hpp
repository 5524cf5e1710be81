#pragma once

// The in-game action menu: the actions offered to the player, best first, one of them selected.
// The previous and next action keys open the menu and move its selection; the action key opens
// it, or, when it is open, starts the selected action and closes it. The menu only keeps the
// rows: the world fills it every interface step with what the player is offered and starts what
// the player chose, so a row names the action by the caller's own index.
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

  std::vector<ActionMenuEntry> entries_;
  int selected_ = 0;
  bool open_ = false;
};
