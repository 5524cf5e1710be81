// Reads arbitrary bytes as a saved game's text and loads the entities of its classes "E0" to
// "E3" from it, as a saved game is loaded: every entity in the first pass (values), then every
// one in the second (links, hit points padded to the type, activities kept), once as the saved
// game's archive and once with the network version. The entities are each other's only
// objects: a saved object id names one of them or none. Whatever the text (missing keys,
// hostile item counts, links to nothing or to a plain object, arrays of any length), the load
// ends with a result, and an entity read through the second pass holds one hit value per hit
// point of its type.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_activity.hpp"
#include "entity/network/replication_services.hpp"
#include "fuzz/support/config_text.hpp"

namespace {

constexpr int kEntities = 4;
constexpr int kHitPoints = 3;
constexpr int kAnimationPairs = 2;

Ref<Entity> gEntities[kEntities];
Ref<Object> gPlain;

// Object ids 1 to 4 are the entities, 5 a plain object, anything else nothing.
Object* FindFuzzObject(int id) {
  if (id >= 1 && id <= kEntities) return gEntities[id - 1].GetRef();
  if (id == kEntities + 1) return gPlain.GetRef();
  return nullptr;
}

class FuzzReplication : public ReplicationServices {
public:
  Object* FindObject(ObjectId id) const override { return FindFuzzObject(id.Value()); }
};

class FuzzDamage : public DamageServices {
public:
  SoftLink<Object> ObjectLink(ObjectId id) const override { return SoftLink<Object>(FindFuzzObject(id.Value())); }
};

// An activity that reads one value.
class FuzzActivity : public EntityActivity {
public:
  bool Simulate(Entity&, float, int) override { return false; }
  const char* GetClassName() const override { return "Wait"; }
  LSError Serialize(ParamArchive& ar) override { return ar.SerializeIntDef("steps", steps_, 1, 0); }

private:
  int steps_ = 0;
};

struct Loaded : SerializeClass {
  explicit Loaded(Entity& e) : entity(e) {}
  LSError Serialize(ParamArchive& ar) override { return entity.Serialize(ar); }
  Entity& entity;
};

void Install() {
  static const bool installed = [] {
    static FuzzReplication replication;
    static FuzzDamage damage;
    SetReplicationServices(&replication);
    SetDamageServices(&damage);
    RegisterEntityActivity("Wait", []() -> EntityActivity* { return new FuzzActivity(); });
    return true;
  }();
  (void)installed;
}

void Load(const uint8_t* data, size_t size, int version) {
  Ref<EntityType> type(new EntityType("FuzzTruck"));
  for (int i = 0; i < kHitPoints; i++) type->AddHitPoint("part", 1.0f, 0);
  for (Ref<Entity>& e : gEntities) {
    e = new Entity(type.GetRef());
    e->CurrentState().SourceValues().Resize(kAnimationPairs);
  }
  gPlain = new Object();
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  if (load.LoadStream(in, false)) {
    if (version >= 0) load.SetArVersion(version);
    bool reached[kEntities] = {};
    for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      load.SetPass(pass);
      for (int i = 0; i < kEntities; i++) {
        const char name[] = {'E', static_cast<char>('0' + i), 0};
        Loaded loaded(*gEntities[i]);
        const bool ok = load.Serialize(name, loaded, 1) == LSOK;
        if (pass == ParamArchive::PassSecond) reached[i] = ok;
      }
    }
    for (int i = 0; i < kEntities; i++) {
      if (reached[i] && gEntities[i]->HitDamages().Size() != kHitPoints) std::abort();
    }
  }
  // Attachments and containers link the entities to one another: undone before release.
  for (Ref<Entity>& e : gEntities) e->Detach();
  for (Ref<Entity>& e : gEntities) e.Free();
  gPlain.Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  Install();
  Load(data, size, -1);
  Load(data, size, 0x10005);
  return 0;
}
