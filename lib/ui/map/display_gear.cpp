#include "ui/map/display_gear.hpp"

void DisplayGear::Close(int code) {
  if (GetExitCode() >= 0) return;
  Exit(code);
  if (std::function<void()> hook = std::move(closingHook_)) hook();
}

void DisplayGear::OnEquipmentChanged(const Entity* entity) {
  if (!entity || GetExitCode() >= 0) return;
  if (entity == GetPerson() || entity == GetContainer()) equipmentReads_++;
}

bool DisplayGear::OnKeyDown(int key) {
  if (key == kKeyEscape) Close(kAnswerCancel);
  return true;
}
