// An entity's keys in the saved game: their order, the defaults left unwritten, the links and
// attachments restored in the second pass, and the keys a network-version archive leaves out.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/entity.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_activity.hpp"
#include "entity/network/replication_services.hpp"

namespace {

// Entities are written as named classes of one text archive, loaded back into newly made entities,
// and compared key by key or member by member. SaveEntities yields the text, which a test may
// search or edit; LoadEntities parses it and runs each listed entity through both loading passes.
// Links in the text are bare object ids, so a test that restores them keeps a LookupServices alive
// and fills its map before loading. While it lives it stands in for the global replication and
// damage services, and its destruction puts the former ones back.
class LookupServices;

// Saved links find their objects through the damage services, which ask the lookup below.
class LinkServices : public DamageServices {
public:
  // SetDamageServices hands back the services it replaces, and the destructor reinstalls them.
  // Instances must therefore end in the reverse order of their creation, or a dead one would be
  // put back in place.
  explicit LinkServices(const LookupServices& lookup) : lookup_(lookup), previous_(SetDamageServices(this)) {}
  ~LinkServices() override { SetDamageServices(previous_); }
  SoftLink<Object> ObjectLink(ObjectId id) const override;

private:
  const LookupServices& lookup_;
  DamageServices* previous_;
};

// The world's lookup of entities by object id, for the second pass.
class LookupServices : public ReplicationServices {
public:
  // links_ is declared last, so it is built once the maps exist. It is given *this while the
  // constructor still runs, which is fine because it just stores the reference. On the way out the
  // replication services are restored first, then links_ restores the damage services.
  LookupServices() : previous_(SetReplicationServices(this)), links_(*this) {}
  ~LookupServices() override { SetReplicationServices(previous_); }
  // An unknown id gives null, not an error. The map holds raw pointers, so the test's own Ref must
  // keep each object alive for as long as the lookup can be asked.
  Object* FindObject(ObjectId id) const override {
    auto it = objects.find(id.Value());
    return it == objects.end() ? nullptr : it->second;
  }
  // With no area set the name is not compared at all, and null comes back. Otherwise the names are
  // compared without regard to case.
  IAmbLifeArea* FindAmbientArea(const char* name) const override {
    return area && CompareNoCase(area->GetName().CStr(), name) == 0 ? area : nullptr;
  }
  // The sum shows how often loading reports. Three entities read in two passes each should give
  // 600000; a report in both passes would give 1200000.
  void AdvanceLoadingProgress(float units) override { progress += units; }
  std::map<int, Object*> objects;
  IAmbLifeArea* area = nullptr;
  float progress = 0.0f;

private:
  ReplicationServices* previous_;
  LinkServices links_;
};

// Defined down here because the call to FindObject needs the complete LookupServices. An id that
// is not in the map becomes a link made from null.
SoftLink<Object> LinkServices::ObjectLink(ObjectId id) const { return SoftLink<Object>(lookup_.FindObject(id)); }

// An ambient-life area known by its name only.
class NamedArea : public IAmbLifeArea {
public:
  explicit NamedArea(const char* name) : name_(name) {}
  void Fill(const Object*) override {}
  void OnEntityRemoved(const Entity*) override {}
  bool IsInside(const Entity*, const Object*) const override { return true; }
  float RemovalWeight(const Entity*, const Object*) const override { return 0.0f; }
  void Simulate(const Object*, float) override {}
  const RStringCT& GetName() const override { return name_; }
  LSError SerializeName(ParamArchive& ar) override { return ar.Serialize("name", name_, 1); }

private:
  RStringCT name_;
};

// An activity that counts down its steps; "passes" counts the keys it read, pass by pass.
class CountdownActivity : public EntityActivity {
public:
  explicit CountdownActivity(int steps = 0) : steps(steps) {}
  // The count drops before the test: with 3 steps the calls return true, true, false. With 0 steps
  // the first call already returns false.
  bool Simulate(Entity&, float, int) override { return --steps > 0; }
  const char* GetClassName() const override { return "Countdown"; }
  LSError Serialize(ParamArchive& ar) override {
    // Saving calls this as well, so the count equals the number of loading passes just for an
    // object that was created by the load and not saved since.
    passes++;
    return ar.Serialize("steps", steps, 1);
  }
  int steps;
  int passes = 0;
};

// An activity whose class no factory makes when the game is loaded again.
class LostActivity : public CountdownActivity {
public:
  // The class name is the sole difference from the base: "steps" is still written, so the loss on
  // loading comes from the name and not from missing keys.
  const char* GetClassName() const override { return "Lost"; }
};

// Adapter that lets an entity be written under a class name of the test's choice. It keeps a
// reference, so the entity must outlive it.
struct Saved : SerializeClass {
  explicit Saved(Entity& e) : entity(e) {}
  LSError Serialize(ParamArchive& ar) override { return entity.Serialize(ar); }
  Entity& entity;
};

// The entities as classes of one archive, as configuration text.
std::string SaveEntities(std::initializer_list<std::pair<const char*, Entity*>> entities, int version = 1) {
  // The version decides which keys an entity writes. Tests use 1 unless they ask for another, and
  // LoadEntities reads with 1 too.
  ParamArchiveSave save(version);
  for (const auto& [name, entity] : entities) {
    Saved saved(*entity);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(save.Serialize(name, saved, 1), LSOK) << name;
  }
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  // The length comes from pcount(), so the text does not depend on a terminating zero in the
  // stream's buffer.
  return std::string(out.str(), out.pcount());
}

// Loads the classes into the entities, every entity in pass 1 and then every one in pass 2.
void LoadEntities(const std::string& text, std::initializer_list<std::pair<const char*, Entity*>> entities) {
  ParamFile file;
  // A failed ASSERT leaves this helper and not the calling test, which goes on with entities that
  // are not fully loaded.
  ASSERT_EQ(config_test::ParseText(file, text), 0) << text;
  // The pass is the outer loop so that links meet entities whose plain keys have been read.
  // Looping by entity first would attach a child listed ahead of its parent to a parent still in
  // its initial state.
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    for (const auto& [name, entity] : entities) {
      // Each entity and pass gets its own archive, opened inside the named class. Nothing but the
      // entity itself carries over from pass 1 to pass 2.
      ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> name));
      ar.SetArVersion(1);
      ar.SetPass(pass);
      ASSERT_EQ(entity->Serialize(ar), LSOK) << name << " pass " << pass;
    }
  }
}

// Gives the first place of the key. A missing key is reported but does not stop the test: npos
// comes back, the largest size_t, so the next key in an order check fails too.
size_t At(const std::string& text, const char* key) {
  const size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << key << " in\n" << text;
  return at;
}

// Each call makes a new type, even for a name used before. Tests whose entities must agree share
// one Ref; the padding test relies on two types of one name with different hit point counts.
Ref<EntityType> TypeWithHits(const char* name, int hits) {
  Ref<EntityType> type(new EntityType(name));
  for (int i = 0; i < hits; i++) type->AddHitPoint("part", 1.0f, 0);
  return type;
}

TEST(EntityArchive, WritesItsKeysInOrderAndLeavesDefaultsOut) {
  Ref<Entity> e(new Entity(TypeWithHits("Truck", 2)));
  // The object id is one above the number given here, so 6 is written as "oid=7".
  e->SetEntityIds(6);
  e->SetPosition(Vector3(1, 2, 3));
  e->SetHit(nullptr, 1, 0.25f, false);
  e->CurrentState().SourceValues().Resize(2);
  // One pair with values and one at zero: the first must write its keys, the second none.
  e->CurrentState().SourceValues()[0] = AnimationSourceValue{0.5f, 0.75f};
  e->CurrentState().SourceValues()[1] = AnimationSourceValue{0.0f, 0.0f};
  const std::string text = SaveEntities({{"Entity", e.GetRef()}});

  // The searched texts must match the written form exactly: "phaseWanted =" has a space before the
  // equals sign. Thanks to the equals sign "phase=0.5" cannot match inside "phaseWanted".
  const char* ordered[] = {"Transform[]", "oid=7", "hit[]", "type=\"Truck\"", "shape=",
                           "targetSide=", "invisible=0", "animationStates", "phase=0.5",
                           "phaseWanted =0.75", "editorSimulationDisabled=0"};
  size_t last = 0;
  for (const char* key : ordered) {
    const size_t at = At(text, key);
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // At their defaults: no name, no motion, no parent, no attachment; a pair at zero has no keys.
  for (const char* key : {"varName", "speed", "angMomentum", "hierParent", "attachedTo", "attachedOffset",
                          "attachedTrans", "attachedMemPointIndex", "attachedObjects"}) {
    EXPECT_EQ(text.find(key), std::string::npos) << key << " in\n" << text;
  }
  // The semicolon matters: "phase=0" alone would also be found in the first pair's "phase=0.5".
  EXPECT_EQ(text.find("phase=0;"), std::string::npos);
}

TEST(EntityArchive, RestoresLinksAndAttachmentsInTheSecondPass) {
  LookupServices lookup;
  Ref<EntityType> type = TypeWithHits("Truck", 2);
  Ref<Entity> parent(new Entity(type)), child(new Entity(type)), other(new Entity(type));
  // Ids 1, 2 and 3 become object ids 2, 3 and 4, the keys of the lookup map below.
  parent->SetEntityIds(1);
  child->SetEntityIds(2);
  other->SetEntityIds(3);
  parent->SetPosition(Vector3(10, 0, 20));
  parent->SetSpeed(Vector3(3, 0, 4));
  child->AttachTo(parent, Vector3(0, 1.5f, -2), 4);
  Matrix3 turned;
  turned.SetRotationY(0.5f);
  child->SetAttachOrientation(turned);
  // The container is a different entity from the parent, so a link restored into the wrong member
  // would show.
  child->SetContainer(other);
  child->SetVarName(RStringCT("cargo1"));
  child->SetEditorSimulationDisabled(true);
  child->SetHit(nullptr, 0, 0.5f, false);
  const std::string text =
      SaveEntities({{"Parent", parent.GetRef()}, {"Child", child.GetRef()}, {"Other", other.GetRef()}});

  Ref<Entity> p2(new Entity(type)), c2(new Entity(type)), o2(new Entity(type));
  // The new entities are entered under the saved ids before loading. The originals are still alive
  // but not in the map, so a link that reaches a new entity was resolved by its id and not carried
  // over.
  lookup.objects = {{2, p2.GetRef()}, {3, c2.GetRef()}, {4, o2.GetRef()}};
  LoadEntities(text, {{"Parent", p2.GetRef()}, {"Child", c2.GetRef()}, {"Other", o2.GetRef()}});

  // Each entity read moves the load's progress once.
  EXPECT_EQ(lookup.progress, 3 * 200000.0f);
  EXPECT_EQ(c2->GetObjectId().Value(), 3);
  EXPECT_EQ(c2->GetObjectNumber(), 2);
  EXPECT_EQ(p2->Position(), Vector3(10, 0, 20));
  EXPECT_EQ(p2->Speed(), Vector3(3, 0, 4));
  EXPECT_EQ(c2->GetAttachedTo(), p2.GetRef());
  // The attachment must hold in both directions and be listed once; a second entry would mean the
  // parent's list was filled twice. ASSERT also guards the index used next.
  ASSERT_EQ(p2->GetAttachedObjects().Size(), 1);
  EXPECT_EQ(p2->GetAttachedObjects()[0].GetLink(), c2.GetRef());
  EXPECT_EQ(c2->GetAttachedOffset(), Vector3(0, 1.5f, -2));
  EXPECT_EQ(c2->GetAttachedMemPointIndex(), 4);
  EXPECT_EQ(c2->GetAttachOrientation(), turned);
  EXPECT_EQ(c2->GetContainer(), o2.GetRef());
  EXPECT_STREQ(c2->GetVarName().CStr(), "cargo1");
  EXPECT_TRUE(c2->IsEditorSimulationDisabled());
  EXPECT_EQ(c2->GetHitDamageRaw(0), 0.5f);
  EXPECT_FALSE(o2->IsAttached());
  // The frozen entity stays frozen after the load: no step policy runs it; the others run.
  for (Entity* e : {c2.GetRef(), o2.GetRef()}) {
    e->StepAll(1.0f, 0);
    e->StepPeriod(1.0f, 0);
  }
  // Both entities took the same steps. The moved time of the other one shows that the calls do
  // advance time, so the 0 here comes from the restored flag.
  EXPECT_EQ(c2->GetSimulationTime(), 0.0f);
  EXPECT_NE(o2->GetSimulationTime(), 0.0f);
}

TEST(EntityArchive, TheSecondPassPadsHitPointsToTheTypeAndDropsLinksToNoEntity) {
  LookupServices lookup;
  Ref<Entity> e(new Entity(TypeWithHits("Truck", 1)));
  Ref<Entity> parent(new Entity(TypeWithHits("Truck", 1)));
  // Saved as id 9. The parent itself is not written, so the text holds just the child's link to
  // it.
  parent->SetEntityIds(8);
  e->AttachTo(parent);
  e->SetHit(nullptr, 0, 0.75f, false);
  const std::string text = SaveEntities({{"Entity", e.GetRef()}});
  // The type grew two hit points since; the saved parent's id now names a plain object.
  Ref<Entity> loaded(new Entity(TypeWithHits("Truck", 3)));
  Ref<Object> notAnEntity(new Object());
  lookup.objects = {{9, notAnEntity.GetRef()}};
  LoadEntities(text, {{"Entity", loaded.GetRef()}});
  // One saved value against three hit points gives 0.75, 0, 0: the saved value keeps its index and
  // the added points start undamaged.
  ASSERT_EQ(loaded->HitDamages().Size(), 3);
  EXPECT_EQ(loaded->HitDamages()[0], 0.75f);
  EXPECT_EQ(loaded->HitDamages()[1], 0.0f);
  EXPECT_EQ(loaded->HitDamages()[2], 0.0f);
  EXPECT_EQ(loaded->GetHitEffect(2), nullptr);
  EXPECT_FALSE(loaded->IsAttached());
}

TEST(EntityArchive, ANetworkVersionArchiveLeavesOutTheSavedGameKeys) {
  Ref<Entity> e(new Entity(TypeWithHits("Truck", 1)));
  e->SetEntityIds(3);
  e->SetPosition(Vector3(4, 5, 6));
  // A speed other than zero, because an entity at rest leaves the key out under version 1 as well
  // and its absence would prove nothing.
  e->SetSpeed(Vector3(1, 0, 0));
  const std::string text = SaveEntities({{"Entity", e.GetRef()}}, 0x10005);
  for (const char* key : {"Transform", "speed", "targetSide", "invisible"}) {
    EXPECT_EQ(text.find(key), std::string::npos) << key << " in\n" << text;
  }
  At(text, "hit[]");
  At(text, "editorSimulationDisabled");
}

TEST(EntityArchive, AMissingKeyWithoutDefaultFailsTheLoadThere) {
  Ref<Entity> e(new Entity(TypeWithHits("Truck", 1)));
  std::string text = SaveEntities({{"Entity", e.GetRef()}});
  // The key is cut together with its semicolon, so the text still parses and the failure comes
  // from the entity's load.
  const size_t at = At(text, "invisible=0;");
  text.erase(at, std::string("invisible=0;").size());
  // The text was saved with this flag at 0. Reading that far would clear it, so finding it still
  // set shows that loading stopped at the earlier "invisible".
  e->SetEditorSimulationDisabled(true);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Entity"));
  ar.SetArVersion(1);
  EXPECT_NE(e->Serialize(ar), LSOK);
  // The keys after the failing one were not read.
  EXPECT_TRUE(e->IsEditorSimulationDisabled());
}

TEST(EntityArchive, AnimationPhasesKeepTheirWantedPhaseThroughTheSavedText) {
  Ref<EntityType> type = TypeWithHits("Truck", 0);
  Ref<Entity> e(new Entity(type));
  e->CurrentState().SourceValues().Resize(2);
  // Phase and wanted phase differ in both pairs, so swapped or copied values would show. The
  // numbers are exact in binary, which lets the checks compare without a tolerance.
  e->CurrentState().SourceValues()[0] = AnimationSourceValue{0.5f, 0.75f};
  e->CurrentState().SourceValues()[1] = AnimationSourceValue{0.25f, 1.0f};
  const std::string text = SaveEntities({{"Entity", e.GetRef()}});
  At(text, "phaseWanted =0.75");

  Ref<Entity> loaded(new Entity(type));
  loaded->CurrentState().SourceValues().Resize(2);
  LoadEntities(text, {{"Entity", loaded.GetRef()}});
  const AutoArray<AnimationSourceValue>& pairs = loaded->CurrentState().SourceValues();
  ASSERT_EQ(pairs.Size(), 2);
  EXPECT_EQ(pairs[0].phase, 0.5f);
  EXPECT_EQ(pairs[0].phaseWanted, 0.75f);
  EXPECT_EQ(pairs[1].phase, 0.25f);
  EXPECT_EQ(pairs[1].phaseWanted, 1.0f);
}

TEST(EntityArchive, ActivitiesComeBackInTheirOrderWithoutThoseNoFactoryMakes) {
  // The factory makes activities with 0 steps, so the 3 and 5 found later can come from the
  // archive alone. "Lost" is deliberately not registered.
  RegisterEntityActivity("Countdown", []() -> EntityActivity* { return new CountdownActivity(); });
  Ref<EntityType> type = TypeWithHits("Truck", 0);
  Ref<Entity> e(new Entity(type));
  e->AddActivity(new CountdownActivity(3));
  // Placed between the other two, so the test sees the gap closed and the order kept: 3, Lost, 5
  // loads as 3, 5.
  e->AddActivity(new LostActivity());
  e->AddActivity(new CountdownActivity(5));
  const std::string text = SaveEntities({{"Entity", e.GetRef()}});
  // The lost activity is in the text, so it is the load that drops it and not the save.
  At(text, "className=\"Lost\"");

  Ref<Entity> loaded(new Entity(type));
  LoadEntities(text, {{"Entity", loaded.GetRef()}});
  ASSERT_EQ(loaded->Activities().Size(), 2);
  const auto* first = static_cast<const CountdownActivity*>(loaded->Activities()[0].GetRef());
  const auto* second = static_cast<const CountdownActivity*>(loaded->Activities()[1].GetRef());
  EXPECT_EQ(first->steps, 3);
  EXPECT_EQ(second->steps, 5);
  // Made in pass 1, each reads its keys in both passes.
  EXPECT_EQ(first->passes, 2);
  // An entity without activities writes none.
  Ref<Entity> idle(new Entity(type));
  EXPECT_EQ(SaveEntities({{"Entity", idle.GetRef()}}).find("activities"), std::string::npos);
}

TEST(EntityArchive, TheAmbientControllerIsFoundByItsNameInTheSecondPass) {
  LookupServices lookup;
  Ref<NamedArea> area(new NamedArea("Seagulls"));
  Ref<EntityType> type = TypeWithHits("Gull", 0);
  Ref<Entity> e(new Entity(type));
  e->SetAmbientArea(area.GetRef());
  const std::string text = SaveEntities({{"Entity", e.GetRef()}});
  At(text, "name=\"Seagulls\"");

  // Set after saving, since writing needs just the area the entity holds; the lookup matters when
  // the name is read back.
  lookup.area = area.GetRef();
  Ref<Entity> loaded(new Entity(type));
  LoadEntities(text, {{"Entity", loaded.GetRef()}});
  EXPECT_EQ(loaded->GetAmbientArea(), area.GetRef());
  // An area the world no longer has loads as none.
  lookup.area = nullptr;
  Ref<Entity> orphan(new Entity(type));
  // LoadEntities expects LSOK in both passes, so an unknown area must not fail the load.
  LoadEntities(text, {{"Entity", orphan.GetRef()}});
  EXPECT_EQ(orphan->GetAmbientArea(), nullptr);
}

TEST(EntityArchive, AnAnimatorKeepsItsBuildingAsTheLinkActiveAfterTheEntityKeys) {
  LookupServices lookup;
  Ref<EntityType> type = TypeWithHits("House", 0);
  Ref<Entity> house(new Entity(type));
  house->SetEntityIds(4);
  Ref<EntityAnimator> animator(new EntityAnimator(type, house));
  // The helpers take the animator as a plain Entity*, so its building link has to travel through
  // the same Serialize call as the entity keys.
  const std::string text = SaveEntities({{"Animator", animator.GetRef()}});
  EXPECT_GT(At(text, "class active"), At(text, "editorSimulationDisabled")) << text;
  EXPECT_NE(text.find("oid=5"), std::string::npos) << text;

  // Built without a building, so the house found at the end comes from the link resolved through
  // id 5.
  Ref<EntityAnimator> loaded(new EntityAnimator(type, nullptr));
  lookup.objects = {{5, house.GetRef()}};
  LoadEntities(text, {{"Animator", loaded.GetRef()}});
  EXPECT_EQ(loaded->GetBuilding(), house.GetRef());
}

}  // namespace
