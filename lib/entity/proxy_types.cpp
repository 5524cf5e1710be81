/*
 * Loads the settings that proxy types add to the base entity type and registers the framework's
 * type classes by name. Each Load runs the base load first and then reads its own key or asks the
 * engine. The registered functions only construct a type from its config class; Load is a separate
 * step.
 */
#include "entity/proxy_types.hpp"

#include <climits>
#include <iterator>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_kinds.hpp"
#include "render_base/engine.hpp"

SIM_DEFINE_CLASS_TOKEN(ProxySubpart)
SIM_DEFINE_CLASS_TOKEN(ProxyCrew)
SIM_DEFINE_CLASS_TOKEN(ProxySubpartType)
SIM_DEFINE_CLASS_TOKEN(ProxyCrewType)
SIM_DEFINE_CLASS_TOKEN(ProxyWeaponType)

namespace {

// The index in this table is the returned container number, so the order must match
// InventoryContainerType: "goggles" gives 4.
constexpr const char* kInventoryNames[] = {"PrimaryWeapon", "SecondaryWeapon", "RightHand",
                                           "LeftHand",      "Goggles",         "Backpack"};

}  // namespace

int InventoryContainerByName(const char* name) {
  for (int i = 0; i < static_cast<int>(std::size(kInventoryNames)); i++) {
    if (CompareNoCase(kInventoryNames[i], name ? name : "") == 0) return i;
  }
  return INT_MIN;
}

void ProxySubpartType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  // Without an engine, or with fewer bones per draw than the minimum, the animated mode is not
  // touched here.
  if (TheEngine && TheEngine->MaxBonesPerSkinnedDraw() >= kMinSkinnedBones) SetAnimatedMode(2);
}

void ProxyCrewType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  crewPosition_ = (cls >> "crewPosition")->GetInt();
}

void ProxyWeaponType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  // The key is looked up only in a real class entry. If it is absent, the value from construction
  // stays, which is -1 for types made through the registry.
  const ParamEntryPtr entry = cls.NotNull() && cls->IsClass() ? cls->FindEntry("inventoryType") : ParamEntryPtr();
  if (entry.IsNull()) return;
  const RStringCT name = entry->GetValue();
  inventoryType_ = InventoryContainerByName(name.CStr());
  // INT_MIN stays stored after the message, so an unknown name can be told apart from an absent
  // key.
  if (inventoryType_ == INT_MIN) LogMessage("Inventory container proxy type '%s' is unknown.", name.CStr());
}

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
