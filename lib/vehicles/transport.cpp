#include "vehicles/transport.hpp"

#include <algorithm>

#include "vehicles/vehicle_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(TransportType)
SIM_DEFINE_CLASS_TOKEN(Transport)

ObjectVisualState* TransportType::CreateVisualState() const { return new TransportVisualState(this); }

void Transport::AttenuateSound(const Entity* person, float& occlusion, float& obstruction, int mode) const {
  const bool inside = person == nullptr || IsInsideHull(person);
  const bool applies = inside ? (mode == 0 || mode == 2) : mode == 1;
  if (!applies || !transportType_) return;
  float occlude = transportType_->occludeSoundsWhenIn;
  float obstruct = transportType_->obstructSoundsWhenIn;
  if (mode == 2) {
    occlude = std::max(occlude, 0.5f);
    obstruct = std::max(obstruct, 0.8f);
  }
  occlusion *= occlude;
  obstruction *= obstruct;
}

Turret* Transport::GetTurretByPath(const int* path, int length) const {
  if (length <= 0) return nullptr;
  const std::vector<std::unique_ptr<Turret>>* list = &turrets_;
  Turret* turret = nullptr;
  for (int i = 0; i < length; i++) {
    if (path[i] < 0 || path[i] >= static_cast<int>(list->size())) return nullptr;
    turret = (*list)[static_cast<size_t>(path[i])].get();
    list = &turret->Turrets();
  }
  return turret;
}

namespace {

Turret* FindPrimaryGunner(const std::vector<std::unique_ptr<Turret>>& turrets) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (t->GetType() && t->GetType()->primaryGunner) return t.get();
    if (Turret* child = FindPrimaryGunner(t->Turrets())) return child;
  }
  return nullptr;
}

}  // namespace

bool Transport::GetPrimaryGunnerTurret(TurretContext& context) const {
  if (Turret* turret = FindPrimaryGunner(turrets_)) {
    context = turret->Context();
    return true;
  }
  // The driver's seat; the driver comes with the crew.
  return EntityAIFull::GetPrimaryGunnerTurret(context);
}
