// The action menu's rows and selection.

#include "ingame_ui/action_menu.hpp"

#include <algorithm>

void ActionMenu::SetEntries(std::vector<ActionMenuEntry> entries) {
  // Taken before the rows are replaced, because the old position means nothing in the new list. If
  // several new rows share the text, the first is selected.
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

void ActionMenu::SetTime(float now) {
  now_ = now;
  // GetAlpha reads now_, so the time must be stored first.
  if (open_ && GetAlpha() <= 0.01f) open_ = false;
}

float ActionMenu::GetAlpha() const {
  const float age = now_ - timer_;
  if (age <= kShownAge) return 1.0f;
  // At age 11 this gives (12 - 11) / 2 = 0.5.
  return std::clamp((kFadedAge - age) / (kFadedAge - kShownAge), 0.0f, 1.0f);
}

void ActionMenu::Open() {
  if (entries_.empty()) return;
  // A fading list counts as inactive, so it returns at full opacity with its first row selected.
  if (!IsActive()) selected_ = 0;
  open_ = true;
  timer_ = now_;
}

void ActionMenu::Previous() {
  if (!IsActive()) {
    Open();
    return;
  }
  if (selected_ > 0) selected_--;
  timer_ = now_;
}

void ActionMenu::Next() {
  if (!IsActive()) {
    Open();
    return;
  }
  if (selected_ + 1 < static_cast<int>(entries_.size())) selected_++;
  timer_ = now_;
}

const ActionMenuEntry* ActionMenu::Choose() {
  if (!IsActive()) {
    Open();
    return nullptr;
  }
  open_ = false;
  // The pointer leads into entries_; use it before SetEntries replaces the rows.
  return SelectedRow() >= 0 ? &entries_[static_cast<size_t>(selected_)] : nullptr;
}
