#include "entity/proxy_types.hpp"

#include "entity/entity_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(ProxySubpart)
SIM_DEFINE_CLASS_TOKEN(ProxyCrew)
SIM_DEFINE_CLASS_TOKEN(ProxySubpartType)
SIM_DEFINE_CLASS_TOKEN(ProxyCrewType)
SIM_DEFINE_CLASS_TOKEN(ProxyWeaponType)

void RegisterEntityFrameworkKinds() {
  RegisterEntityTypeClass("EntityPlainType", [](const ParamEntryPtr& cls) -> EntityType* { return new EntityPlainType(cls); });
  RegisterEntityTypeClass("EntityPlainTypeNoProxy",
                          [](const ParamEntryPtr& cls) -> EntityType* { return new EntityPlainTypeNoProxy(cls); });
  RegisterEntityTypeClass("ProxySubpartType",
                          [](const ParamEntryPtr& cls) -> EntityType* { return new ProxySubpartType(cls); });
  RegisterEntityTypeClass("ProxyCrewType", [](const ParamEntryPtr& cls) -> EntityType* { return new ProxyCrewType(cls); });
  RegisterEntityTypeClass("ProxyWeaponType",
                          [](const ParamEntryPtr& cls) -> EntityType* { return new ProxyWeaponType(cls); });
}
