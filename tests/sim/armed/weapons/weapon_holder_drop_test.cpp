// A single weapon or magazine laid on the ground goes into a holder of its own at a free place
// near the wanted one: nothing with a type within a metre (or its radius) on the ground; the
// search walks out a 32nd of the land grid at a time and gives up when no place is free. A
// holder that took its item is made in the session, except by a network client.

#include <gtest/gtest.h>

#include <vector>

#include "core/math/matrix4p.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapon_holder_drop.hpp"
#include "terrain/landscape.hpp"

namespace {

// A flat ground with the given objects on it, making holders on request.
class Ground : public DamageServices {
public:
  Ground() : previous_(SetDamageServices(this)) {
    holderType_ = new EntityAIType(EntityAI::kWeaponHolderClass);
    holderType_->_forceSupply = true;
    holderType_->_transportMaxWeapons = 10;
    holderType_->_transportMaxMagazines = 10;
    blockerType_ = new EntityAIType("box");
  }
  ~Ground() override { SetDamageServices(previous_); }
  float LandGrid() const override { return 48.0f; }  // the search steps 1.5 m, the fine test 0.5 m
  void ObjectsInRange(const Vector3& position, float radius, AutoArray<Object*>& out) const override {
    for (const Ref<EntityAIFull>& o : objects) {
      if ((o->Position() - position).SquareSize() <= radius * radius) out.Add(o.GetRef());
    }
  }
  Entity* CreateVehicleWithID(const char* typeName) override {
    made.emplace_back(new EntityAIFull(holderType_.GetRef()));
    return made.back().GetRef();
  }
  void AddVehicle(Entity* entity) override { added.push_back(entity); }
  void Block(float x, float z, bool typed = true) {
    objects.emplace_back(new EntityAIFull(typed ? blockerType_.GetRef() : nullptr));
    objects.back()->SetKind(KindEntity);
    objects.back()->SetPosition(Vector3(x, 0.0f, z));
  }
  std::vector<Ref<EntityAIFull>> objects, made;
  std::vector<Entity*> added;

private:
  DamageServices* previous_;
  Ref<EntityAIType> holderType_, blockerType_;
};

// A session in a client state, this machine its server or not, recording the entities it is
// asked to create.
class RecordingSession : public INetworkManager {
public:
  RecordingSession() : previous_(SetNetworkManager(this)) {}
  ~RecordingSession() override { SetNetworkManager(previous_); }
  int GetClientState() const override { return clientState; }
  bool IsServer() const override { return server; }
  void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) override {
    created.push_back(entity);
    kinds.push_back(listKind);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(id, -1);
  }
  int clientState = 0;
  bool server = false;
  std::vector<Entity*> created;
  std::vector<int> kinds;

private:
  INetworkManager* previous_;
};

Matrix4P At(float x, float z) {
  Matrix4P t;
  t.SetIdentity();
  t.SetPosition(Vector3(x, 0.0f, z));
  return t;
}

}  // namespace

TEST(WeaponHolderDrop, APlaceIsTakenByATypedObjectWithinAMetreOnTheGround) {
  Ground ground;
  ground.Block(0.0f, 0.0f);
  ground.Block(10.0f, 0.0f, false);  // untyped: no obstacle
  EXPECT_FALSE(WeaponHolder::IsPlaceFree(Vector3(0.9f, 5.0f, 0.0f)));  // height does not count
  EXPECT_TRUE(WeaponHolder::IsPlaceFree(Vector3(1.1f, 0.0f, 0.0f)));
  EXPECT_TRUE(WeaponHolder::IsPlaceFree(Vector3(10.0f, 0.0f, 0.0f)));
  // Nearby: the point or one of the eight around it, half a metre apart.
  EXPECT_TRUE(WeaponHolder::FindPlaceNearby(Vector3(0.9f, 0.0f, 0.0f)));
  EXPECT_FALSE(WeaponHolder::FindPlaceNearby(Vector3(0.2f, 0.0f, 0.0f)));
}

// The landscape's own objects take places too: a typed one of the point's cell or of a
// neighbouring cell; an untyped one or one of another kind does not.
TEST(WeaponHolderDrop, ALandscapeObjectInThePointsCellOrANeighbourTakesThePlace) {
  Ground ground;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  Landscape* const previous = TheLandscape;
  TheLandscape = &land;
  Ref<EntityType> wallType(new EntityType("wall"));
  auto place = [&](float x, float z, ObjectKind kind, bool typed) {
    Ref<Entity> o(new Entity(typed ? wallType.GetRef() : nullptr));
    o->SetKind(kind);
    o->SetPosition(Vector3(x, 0.0f, z));
    land.AddObject(o.GetRef());
    return o;
  };
  const Ref<Entity> placed[] = {place(401.0f, 449.5f, KindPrimary, true),   // cell (8, 8), by the edge of (8, 9)
                                place(300.0f, 300.0f, KindPrimary, false),  // untyped
                                place(200.0f, 200.0f, KindTemporary, true)};
  EXPECT_FALSE(WeaponHolder::IsPlaceFree(Vector3(401.5f, 0.0f, 449.0f)));  // the same cell
  EXPECT_FALSE(WeaponHolder::IsPlaceFree(Vector3(401.0f, 0.0f, 450.3f)));  // the cell beside it
  EXPECT_TRUE(WeaponHolder::IsPlaceFree(Vector3(401.0f, 0.0f, 451.0f)));   // 1.5 m away
  EXPECT_TRUE(WeaponHolder::IsPlaceFree(Vector3(300.0f, 0.0f, 300.0f)));
  EXPECT_TRUE(WeaponHolder::IsPlaceFree(Vector3(200.0f, 0.0f, 200.0f)));
  for (const Ref<Entity>& o : placed) land.RemoveObject(o.GetRef());
  TheLandscape = previous;
}

TEST(WeaponHolderDrop, TheWeaponLiesInANewHolderAtTheNearestFreePlace) {
  Ground ground;
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  // Free at once: the holder lies at the wanted place.
  ASSERT_TRUE(WeaponHolder::DropWeapon(At(20.0f, 20.0f), rifle.GetRef()));
  ASSERT_EQ(ground.made.size(), 1u);
  EXPECT_NEAR(ground.made[0]->Position().x, 20.0f, 1e-4f);
  EXPECT_NEAR(ground.made[0]->Position().z, 20.0f, 1e-4f);
  ASSERT_EQ(ground.made[0]->GetWeaponCargo().size(), 1u);
  ASSERT_EQ(ground.added.size(), 1u);
  EXPECT_EQ(ground.added[0], ground.made[0].GetRef());
  // A box at the wanted place: the holder goes at least a metre from it, within the first ring.
  ground.Block(0.0f, 0.0f);
  Ref<Magazine> magazine(new Magazine(new MagazineType("ball")));
  ASSERT_TRUE(WeaponHolder::DropMagazine(magazine.GetRef(), At(0.0f, 0.0f)));
  ASSERT_EQ(ground.made.size(), 2u);
  const Vector3 p = ground.made[1]->Position();
  const float d = std::sqrt(p.x * p.x + p.z * p.z);
  EXPECT_GE(d, 1.0f);
  EXPECT_LE(d, 1.5f * 1.4143f + 0.5f * 1.4143f + 1e-3f);
  EXPECT_EQ(ground.made[1]->GetMagazineCargo().size(), 1u);
  EXPECT_EQ(ground.added.size(), 2u);
}

TEST(WeaponHolderDrop, WithNoFreePlaceNothingIsMadeAndTheDropFails) {
  Ground ground;
  // Boxes a metre apart over the whole search area (eight rings of 1.5 m and a margin).
  for (int x = -14; x <= 14; x++) {
    for (int z = -14; z <= 14; z++) ground.Block(static_cast<float>(x), static_cast<float>(z));
  }
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  EXPECT_FALSE(WeaponHolder::DropWeapon(At(0.0f, 0.0f), rifle.GetRef()));
  EXPECT_TRUE(ground.made.empty());
  EXPECT_TRUE(ground.added.empty());
}

// The new holder joins the session's slowly simulated entities (list kind 6) on a machine without
// a session and on the server; a network client makes none, nor does a drop that failed.
TEST(WeaponHolderDrop, TheHolderIsMadeInTheSessionExceptByANetworkClient) {
  const struct {
    int clientState;
    bool server, created;
  } kCases[] = {{0, false, true}, {10, true, true}, {10, false, false}, {2, false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "client state " << c.clientState << " server " << c.server);
    Ground ground;
    RecordingSession session;
    session.clientState = c.clientState;
    session.server = c.server;
    Ref<WeaponType> rifle(new WeaponType("rifle"));
    Ref<Magazine> magazine(new Magazine(new MagazineType("ball")));
    ASSERT_TRUE(WeaponHolder::DropWeapon(At(20.0f, 20.0f), rifle.GetRef()));
    ASSERT_TRUE(WeaponHolder::DropMagazine(magazine.GetRef(), At(-20.0f, 20.0f)));
    ASSERT_EQ(ground.made.size(), 2u);
    if (c.created) {
      EXPECT_EQ(session.created, (std::vector<Entity*>{ground.made[0].GetRef(), ground.made[1].GetRef()}));
      EXPECT_EQ(session.kinds, (std::vector<int>{6, 6}));
    } else {
      EXPECT_TRUE(session.created.empty());
    }
    // With no free place nothing is made, nor announced.
    session.created.clear();
    for (int x = -14; x <= 14; x++) {
      for (int z = -14; z <= 14; z++) ground.Block(static_cast<float>(x), static_cast<float>(z));
    }
    EXPECT_FALSE(WeaponHolder::DropWeapon(At(0.0f, 0.0f), rifle.GetRef()));
    EXPECT_TRUE(session.created.empty());
  }
}
