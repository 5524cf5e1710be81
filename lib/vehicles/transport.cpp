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
