// The radio menu's rows and keys.

#include "ingame_ui/radio_menu.hpp"

#include <algorithm>
#include <utility>

namespace {
constexpr const char* kChannelNames[RadioMenu::kChannelCount] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo",
                                                                  "Foxtrot", "Golf", "Hotel", "India", "Juliet"};

bool IsChannel(int activation) {
  return activation >= RadioMenu::kFirstActivation && activation < RadioMenu::kFirstActivation + RadioMenu::kChannelCount;
}
}  // namespace

int RadioMenu::KeyOf(int activation) {
  return IsChannel(activation) ? kFirstNumberKey + activation - kFirstActivation : -1;
}

const char* RadioMenu::ChannelName(int activation) {
  return IsChannel(activation) ? kChannelNames[activation - kFirstActivation] : "";
}

void RadioMenu::SetItems(std::vector<RadioMenuItem> items) {
  std::erase_if(items, [](const RadioMenuItem& item) { return !IsChannel(item.activation); });
  std::stable_sort(items.begin(), items.end(),
                   [](const RadioMenuItem& a, const RadioMenuItem& b) { return a.activation < b.activation; });
  items.erase(std::unique(items.begin(), items.end(),
                          [](const RadioMenuItem& a, const RadioMenuItem& b) { return a.activation == b.activation; }),
              items.end());
  items_ = std::move(items);
  if (items_.empty()) open_ = false;
}

int RadioMenu::PressKey(int scanCode) {
  if (!open_) {
    if (scanCode == kOpenKey && !items_.empty()) open_ = true;
    return 0;
  }
  if (scanCode == kBackKey) {
    open_ = false;
    return 0;
  }
  for (const RadioMenuItem& item : items_) {
    if (KeyOf(item.activation) != scanCode) continue;
    open_ = false;
    return item.activation;
  }
  return 0;
}
