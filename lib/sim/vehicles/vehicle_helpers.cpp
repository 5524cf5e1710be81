/*
 * Answers short questions for the vehicle code about the ground, canopy drag, the network link and
 * turrets. Nothing is kept between calls: each answer comes from the arguments and from what the
 * landscape, network manager or vehicle reports then. TurretGunFrame gets its matrix through
 * Transport::ProxyBoneTransform.
 */
#include "sim/vehicles/vehicle_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "terrain/landscape.hpp"

bool IsGroundSafeAround(const Landscape& landscape, const Vector3& p, float r) {
  const float s = landscape.GetInvObjectGrid();
  // The cells that may have their centre within r: those the square touches; each is then
  // taken only when its centre, (k + 0.5) / s, lies within r of p on that axis.
  const auto cell = [s](float v) { return static_cast<int>(std::floor(v * s)); };
  // With s = 0.02, p.x = 100 and r = 30, cells 1 and 2 have their centres at 75 and 125, 25 away,
  // and are taken. With r = 20 neither is; when no cell is taken the answer is true.
  const auto centreWithin = [s, r](int k, float v) { return std::fabs((static_cast<float>(k) + 0.5f) / s - v) <= r; };
  const int x0 = cell(p.x - r), x1 = cell(p.x + r);
  const int z0 = cell(p.z - r), z1 = cell(p.z + r);
  for (int z = z0; z <= z1; z++) {
    if (!centreWithin(z, p.z)) continue;
    for (int x = x0; x <= x1; x++) {
      if (!centreWithin(x, p.x)) continue;
      const uint16_t g = landscape.GetGeography(x, z);
      if ((g & 3) >= 2) return false;
      if ((g & 4) && !(g & 8)) return false;
    }
  }
  return true;
}

Vector3 ParachuteDragForce(const Vector3& v, float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  // Half open gives 0.5 x 0.625 x 0.95 + 0.05, about 0.35. Below, v x |v| keeps the sign of v, so
  // the result points along the motion, not against it.
  const float a = f * (0.75f * f + 0.25f) * 0.95f + 0.05f;
  return Vector3(a * (10.0f * v.x * std::fabs(v.x) + 30.0f * v.x), a * (30.0f * v.y * std::fabs(v.y) + 100.0f * v.y),
                 a * (10.0f * v.z * std::fabs(v.z) + 30.0f * v.z));
}

bool SessionLinkLost() {
  const INetworkManager* network = GetNetworkManager();
  if (!network) return false;
  bool lost = false, desync = false;
  RStringCT text;
  network->GetConnectionStatus(lost, desync, text);
  return lost;
}

bool FindTurretMount(const Transport& vehicle, const Turret* turret, TurretMount& out) {
  std::vector<int> path;
  if (!turret || !vehicle.FindTurretPath(turret, path) || path.empty()) return false;
  const auto* state = DynCast<const EntityVisualState>(vehicle.GetVisualState());
  // Written even when the call then fails; `mounting` changes only on success.
  out.state = state ? TurretStateByPath(*state, path.data(), static_cast<int>(path.size())) : nullptr;
  if (!out.state) return false;
  // The path less its last step names the parent: {0, 1} is mounted on {0}, {0} on the hull.
  const Turret* parent =
      path.size() > 1 ? vehicle.GetTurretByPath(path.data(), static_cast<int>(path.size()) - 1) : nullptr;
  out.mounting = parent ? parent->ChildMounting() : vehicle.Orientation();
  return true;
}

void Transport::ProxyBoneTransform(Matrix4P& out, const ObjectVisualState& state, const TurretType* turret) const {
  // Set first, so that the early return leaves the identity.
  out = M4Identity;
  const LODShape* shape = GetShape();
  const int level = shape ? shape->FindMemoryLevel() : -1;
  if (level < 0) return;
  AnimateBoneMatrix(out, state, level, turret ? turret->gunBone : -1);
}

Matrix4P TurretGunFrame(const Transport& vehicle, const ObjectVisualState& state, const TurretContext& context) {
  Matrix4P frame;
  vehicle.ProxyBoneTransform(frame, state, context.turretType);
  return frame;
}
