// Carried flags: the flag entity an armed entity shows on the flag proxy of its model follows
// its carrier every step; proxies fold upright by the entity's fold factor.

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/proxy_list.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

void EntityAI::FoldProxyTransform(Matrix4P& transform) const {
  const float x = GetProxyFoldFactor();
  if (x <= 0.0f) return;
  if (x >= 1.0f) {
    transform.SetOrientation(M3Identity);
    return;
  }
  Matrix3 m = transform.Orientation() * (1.0f - x) + M3Identity * x;
  Matrix3 upright;
  upright.SetDirectionAndUp(m.Direction().Normalized(), m.Up().Normalized());
  transform.SetOrientation(upright);
}

bool IsFlagObject(const Object* object) {
  return object && std::strcmp(object->GetClassToken().name, "Flag") == 0;
}

namespace {

// The first proxy of the model that shows a flag: its level's record, searched level by level.
const ProxyObjectTyped* FindFlagProxy(const EntityType* type, const LODShape* shape) {
  if (!type || !shape) return nullptr;
  for (int level = 0; level < shape->NLevels(); level++) {
    for (int i = 0; i < type->ProxyCount(level); i++) {
      const ProxyObjectTyped* record = type->GetProxy(level, i);
      if (record && IsFlagObject(record->object.GetRef())) return record;
    }
  }
  return nullptr;
}

}  // namespace

void EntityAI::UpdateFlag(float deltaT, int precision) {
  // 1. No flag carried: the flag entity goes.
  if (!GetFlagTexture()) {
    flag_ = nullptr;
    flagWarned_ = false;
    return;
  }
  // 2.
  const ProxyObjectTyped* proxy = FindFlagProxy(GetEntityType(), GetShape());
  if (!proxy) return;
  // 3.
  Matrix4P transform = GetRenderTransform() * proxy->object->Transform();
  FoldProxyTransform(transform);
  // 4.
  Vector3 speed(0.0f, 0.0f, 0.0f);
  if (flag_.IsNull()) {
    EntityType* flagType = proxy->object->GetEntityType();
    const RStringCT shapeName = NormalizeShapeName(RStringCT(proxy->name.CStr()));
    Ref<Entity> created(flagType ? CreateNonAIVehicle(flagType, shapeName.CStr()) : nullptr);
    if (created.NotNull() && IsFlagObject(created.GetRef())) {
      flag_ = created;
    } else if (!flagWarned_) {
      // Once per carrier and flag: the carrier keeps asking every step until it drops the flag.
      WarningMessage("No flag - %s,%s,%s", created.NotNull() ? created->GetDebugName().CStr() : "", shapeName.CStr(),
                     flagType ? flagType->GetName().CStr() : "");
      LogMessage("%s", "No flag");
      flagWarned_ = true;
    }
  } else if (deltaT > 0.0f) {
    speed = (transform.Position() - flag_->Position()) * (1.0f / deltaT);
  }
  // 5.
  if (flag_.NotNull()) {
    flag_->SetTransform(transform);
    flag_->SetSpeed(speed);
    flag_->Simulate(deltaT, precision);
  }
  // The attached entities were stepped by the entity's own step (Entity::Simulate), which the
  // carrier ran before this: stepping them here again would step them twice.
}

void EntityAI::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                        const Matrix4P& parentTransform, int level, int context,
                                        const DrawParameters& dp) {
  const EntityType* type = GetEntityType();
  if (flag_.NotNull() && flag_->GetShape() && ShowsFlag() && type) {
    ObjectDrawServices& services = GObjectDrawServices();
    for (int i = 0; i < type->ProxyCount(level); i++) {
      Object* proxy = type->ProxyObject(level, i);
      if (!IsFlagObject(proxy)) continue;
      Matrix4P transform = GetProxyTransform(level, i, proxy->Transform(), parentTransform);
      FoldProxyTransform(transform);
      const float distance2 = (transform.Position() - services.CameraPosition()).SquareSize();
      const int flagLevel = services.ProxyLevel(flag_->GetShape(), distance2, flag_->Scale());
      // 127: no level of the flag's model fits the distance.
      if (flagLevel >= 0 && flagLevel != 127) {
        flag_->SetTexture(GetFlagTexture());
        services.QueueProxy(flag_.GetRef(), transform, flagLevel, this);
      }
      break;
    }
  }
  Entity::PrepareProxiesForDrawing(parent, shape, parentShape, parentTransform, level, context, dp);
}
