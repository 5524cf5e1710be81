// The entities of the saved world: every entity list holds the array "Vehicles" of its
// entities, OutVehicles is an array of its own. Each element is the entity's class, which
// names its type and model ("type", "shape"): pass 1 creates the entity of that type and lets
// it read its keys, then lists it; pass 2 finds each listed entity again by its saved object
// id and lets it restore its links.

#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "entity/entity.hpp"
#include "entity/names/entity_names.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "world/save/saved_object_count.hpp"
#include "world/world.hpp"

namespace {

void ItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// The landscape's own objects that the lists simulate are saved with the landscape.
bool Saved(const Entity* e) { return e && !e->IsDeleted() && !e->IsLandscapeObject() && e->NeedsSaving(); }

// A bag a soldier carries is saved whole with his weapons (which put it back into OutVehicles
// on loading); saved in a list too (OutVehicles, or the list it has not left yet), a load would
// make it twice under one id.
bool SavedByCarrier(const Entity* e) {
  const auto* carrier = dynamic_cast<const EntityAIFull*>(e->GetContainer());
  return carrier && carrier->GetWeapons().backpack.GetRef() == e && Saved(carrier);
}

// Writes the entities as the array class `name` (without those `skip` names); nothing for none.
template <class List, class Skip>
LSError SaveEntities(ParamArchive& ar, const char* name, const List& list, int count, Skip skip) {
  auto saved = [&](const Entity* e) { return Saved(e) && !skip(e); };
  int items = 0;
  for (int i = 0; i < count; i++) items += saved(list[i]) ? 1 : 0;
  if (items == 0) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
  LSError result = child.Serialize("items", items, 0);
  int index = 0;
  for (int i = 0; i < count && result == LSOK; i++) {
    Entity* e = list[i];
    if (!saved(e)) continue;
    char itemName[32];
    ItemName(itemName, index++);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) {
      result = child.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    result = e->Serialize(sub);
    child.CloseSubclass(sub);
  }
  ar.CloseSubclass(child);
  return result;
}

// A saved string read whatever the pass.
RStringCT ReadString(ParamArchive& ar, const char* key) {
  const int pass = ar.GetPass();
  ar.SetPass(ParamArchive::PassFirst);
  RStringCT value;
  if (ar.Serialize(key, value, 1) != LSOK) ParamArchive::ClearErrorContext();
  ar.SetPass(pass);
  return value;
}

// The model a save may name: a bank-relative name, or none for the type's own.
RStringCT SafeShape(const RStringCT& shape) {
  RStringCT name;
  if (SafeBankRelativeName(shape.CStr(), name)) return name;
  LogMessage("Saved model name %s refused; the type's own model is used", shape.CStr());
  return RStringCT();
}

// A new entity of the saved type, or null (reported).
Ref<Entity> CreateSavedEntity(ParamArchive& sub) {
  const RStringCT type = ReadString(sub, EntityKeyType.CStr());
  const RStringCT shape = SafeShape(ReadString(sub, EntityKeyShape.CStr()));
  EntityType* entityType = VehicleTypes().New(type.CStr(), shape.IsEmpty() ? nullptr : shape.CStr());
  // A shot (a laid mine, say) is made by the shot factory from its ammunition type, which is
  // no type an entity is created from directly.
  Ref<Entity> entity;
  if (DynCast<AmmoType>(entityType)) {
    const Ref<Object> shot(CreateObjectOfType(entityType, 0));
    entity = dynamic_cast<Entity*>(shot.GetRef());
  } else if (entityType) {
    entity = CreateEntityOfType(entityType, 0);
  }
  if (!entity) LogMessage("Saved entity of type %s cannot be created", type.CStr());
  return entity;
}

// The object id an element was saved with (-1 when it has none).
int SavedObjectId(ParamArchive& sub) {
  const int pass = sub.GetPass();
  sub.SetPass(ParamArchive::PassFirst);
  int oid = -1;
  if (sub.Serialize(EntityKeyOid.CStr(), oid, 1) != LSOK) ParamArchive::ClearErrorContext();
  sub.SetPass(pass);
  return oid;
}

// Walks the elements of the array class `name`. Pass 1 hands each new entity to `add` (not
// called while a load is only checked); pass 2 lets the entity `find` returns for the saved
// id restore its links.
template <class Add, class Find>
LSError LoadEntities(ParamArchive& ar, const char* name, bool check, Add add, Find find) {
  // A checked load lists nothing, so its second pass has nothing to restore.
  if (!ar.HasEntry(name) || (check && ar.GetPass() != ParamArchive::PassFirst)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  const int items = saved_world::LoadedArrayCount(child, name);
  LSError result = items < 0 ? LSStructure : LSOK;
  const bool firstPass = ar.GetPass() == ParamArchive::PassFirst;
  for (int i = 0; i < items && result == LSOK; i++) {
    char itemName[32];
    ItemName(itemName, i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) {
      result = child.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    if (firstPass) {
      // An entity whose type is gone is left out; the others still load.
      if (Ref<Entity> e = CreateSavedEntity(sub)) {
        result = e->Serialize(sub);
        if (result == LSOK && !check) add(e.GetRef());
      }
    } else if (Entity* e = find(ObjectId(SavedObjectId(sub)))) {
      result = e->Serialize(sub);
    }
    child.CloseSubclass(sub);
  }
  ar.CloseSubclass(child);
  return result;
}

}  // namespace

LSError World::SerializeEntityList(ParamArchive& ar, const char* name, EntityList& list) {
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    if (ar.IsLoading()) return LSOK;
    return ar.OnError(ParamArchive::NoEntryError(), name);
  }
  LSError result = LSOK;
  if (ar.IsSaving()) {
    result = SaveEntities(child, "Vehicles", list, list.Size(), SavedByCarrier);
  } else {
    result = LoadEntities(
        child, "Vehicles", loadCheck_ != 0, [&](Entity* e) { list.Add(e); },
        [&](ObjectId id) { return id.Value() < 0 ? nullptr : list.FindById(id); });
  }
  ar.CloseSubclass(child);
  return result;
}

LSError World::SerializeOutVehicles(ParamArchive& ar) {
  if (ar.IsSaving()) return SaveEntities(ar, "OutVehicles", outVehicles_, outVehicles_.Size(), SavedByCarrier);
  return LoadEntities(
      ar, "OutVehicles", loadCheck_ != 0, [&](Entity* e) { AddOutVehicle(e); },
      [&](ObjectId id) -> Entity* {
        for (int i = 0; i < outVehicles_.Size(); i++) {
          if (outVehicles_[i] && outVehicles_[i]->GetObjectId() == id) return outVehicles_[i];
        }
        return nullptr;
      });
}
