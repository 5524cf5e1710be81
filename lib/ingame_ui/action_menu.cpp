// The action menu's rows and selection.

#include "ingame_ui/action_menu.hpp"

#include <algorithm>

void ActionMenu::SetEntries(std::vector<ActionMenuEntry> entries) {
  const std::string selected = SelectedRow() >= 0 ? entries_[static_cast<size_t>(selected_)].text : std::string();
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ActionMenuEntry& a, const ActionMenuEntry& b) { return a.priority > b.priority; });
  entries_ = std::move(entries);
  selected_ = 0;
  for (size_t i = 0; i < entries_.size(); i++) {
    if (!selected.empty() && entries_[i].text == selected) {
      selected_ = static_cast<int>(i);
      break;
    }
  }
  if (entries_.empty()) open_ = false;
}

void ActionMenu::Open() {
  if (entries_.empty()) return;
  if (!open_) selected_ = 0;
  open_ = true;
}

void ActionMenu::Previous() {
  if (!open_) {
    Open();
    return;
  }
  if (selected_ > 0) selected_--;
}

void ActionMenu::Next() {
  if (!open_) {
    Open();
    return;
  }
  if (selected_ + 1 < static_cast<int>(entries_.size())) selected_++;
}

const ActionMenuEntry* ActionMenu::Choose() {
  if (!open_) {
    Open();
    return nullptr;
  }
  open_ = false;
  return SelectedRow() >= 0 ? &entries_[static_cast<size_t>(selected_)] : nullptr;
}
