/*
 * Checks a fireplace from several sides: the light it shows, the action it offers a unit, how
 * lighting it works between machines, and what a saved game keeps. The fixture holds one fireplace
 * without a type and puts a recorder in place of the global network manager for the length of a
 * test. Burning is set directly, by an action, by a received update or by loading, and is read
 * back through IsBurning, the light after a Simulate step, a message or the archive text. The
 * light test also swaps the global shot world and fills the main config, and undoes both in its
 * last lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/objects/fireplace.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

// Records the requests sent to the owner of a remote fireplace.
class InflameRequests : public INetworkManager {
public:
  // Only the wanted state is kept, so a test can tell how many requests were made and what they
  // asked, but not for which fireplace.
  void AskForInflameFire(Entity* fireplace, bool burning) override { asked.push_back(burning); }
  std::vector<bool> asked;
};

class FireplaceTest : public ::testing::Test {
protected:
  // The manager is global and requests_ dies with the fixture, so the previous one has to be kept
  // here and put back in TearDown, which runs before the members are destroyed.
  void SetUp() override { previous_ = SetNetworkManager(&requests_); }
  void TearDown() override { SetNetworkManager(previous_); }
  // A unit at the position looking along the direction.
  static Ref<EntityAIFull> UnitAt(const Vector3& position, const Vector3& direction) {
    Ref<EntityAIFull> unit(new EntityAIFull(nullptr));
    Matrix3 orientation;
    orientation.SetDirectionAndUp(direction, Vector3(0, 1, 0));
    unit->SetTransform(Matrix4P(orientation, position));
    return unit;
  }

  InflameRequests requests_;
  INetworkManager* previous_ = nullptr;
  // No test moves this fire or the units relative to it afterwards, so a unit at z = -4 counts as
  // 4 m away. It is local by default, which the ownership test relies on.
  Ref<Fireplace> fire_ = new Fireplace(nullptr);
};

// A unit in the middle of moves that keep it from the one action kind.
class BusyUnit : public EntityAIFull {
public:
  explicit BusyUnit(const char* busyWith) : EntityAIFull(nullptr), busyWith_(busyWith) {}
  // CompareNoCase returns 0 for equal names, so letter case does not matter. The pointer is stored
  // without a copy, so the name must outlive the unit; string literals do.
  bool IsActionBusy(const char* action, const EntityAI*) const override { return CompareNoCase(action, busyWith_) == 0; }

private:
  const char* busyWith_;
};

// The shots' generator of a test: its own seeded draws.
class SeededShotWorld : public ShotWorld {
public:
  // Random is const but hands out a generator that changes with each draw, which is why the member
  // is mutable.
  RandomGenerator& Random() const override { return random; }
  mutable RandomGenerator random;
};

// The type's "effects" light is dark while the fire is out and shines, flickering with
// "power" (0.6 to 1), while it burns.
TEST_F(FireplaceTest, TheFiresLightShinesOnlyWhileItBurnsAndFlickers) {
  MainConfig().Clear();
  // The brightness expression multiplies by "burning": 0 makes the light dark whatever "power" is,
  // and 1 leaves "power" itself, so the range checks further down measure the flicker directly.
  ASSERT_EQ(config_test::ParseText(MainConfig(), R"(
class CfgLights { class FireGlow { color[] = {1, 0.5, 0}; ambient[] = {0, 0, 0}; brightness = "power * burning"; }; };
class Camp { class effects { class Light { simulation = "light"; type = "FireGlow"; }; }; };
)"),
            0);
  ClearEffectTypeBanks();
  SeededShotWorld world;
  // A fixed seed makes the 50 readings the same on each run; without it the spread check at the
  // end of the loop would depend on chance.
  world.random.SetSeed(77);
  ShotWorld* previousWorld = SetShotWorld(&world);
  Ref<EntityAIType> type(new EntityAIType(MainConfig() >> "Camp"));
  Ref<Fireplace> fire = new Fireplace(type.GetRef());
  ASSERT_EQ(fire->GetEffects().LightCount(), 1);
  EXPECT_FALSE(fire->IsBurning());
  fire->Simulate(0.1f, 0);
  EXPECT_FALSE(fire->GetEffects().GetLight(0)->IsOn());
  fire->SetBurning(true);
  // Both start outside the expected 0.6 to 1, low above it and high below it, so the first reading
  // replaces them.
  float low = 2.0f, high = 0.0f;
  for (int i = 0; i < 50; i++) {
    fire->Simulate(0.1f, 0);
    ASSERT_TRUE(fire->GetEffects().GetLight(0)->IsOn());
    // A point light's range is 50 times its brightness, so brightness 0.6 gives a range of 30, and
    // 30 / 50 gives 0.6 back.
    const float brightness = fire->GetEffects().GetLight(0)->GetRange() / 50.0f;
    low = std::min(low, brightness);
    high = std::max(high, brightness);
  }
  EXPECT_GE(low, 0.6f - 1e-5f);
  EXPECT_LE(high, 1.0f + 1e-5f);
  // A steady light would pass both limits with a spread of 0; this check is the one that proves
  // the flicker.
  EXPECT_GT(high - low, 0.1f);
  fire->SetBurning(false);
  fire->Simulate(0.1f, 0);
  EXPECT_FALSE(fire->GetEffects().GetLight(0)->IsOn());
  // The order matters: the fire and its type go first, while the world and the config entry they
  // were made from still exist. The world is a local object, so the global pointer must leave it
  // before the scope ends.
  fire = nullptr;
  type = nullptr;
  SetShotWorld(previousWorld);
  ClearEffectTypeBanks();
  MainConfig().Clear();
}

// The strict check wants the unit within 5 m and the fire in front of it; the action offered
// follows the fire's state; a unit in a vehicle is offered nothing.
TEST_F(FireplaceTest, TheFireActionNeedsAUnitNearAndFacingTheFire) {
  struct Case {
    Vector3 at;
    Vector3 facing;
    bool strict;
    bool burning;
    FireAction expected;
  };
  const Vector3 north(0, 0, 1), south(0, 0, -1);
  // The units stand at negative z, so north looks towards the fire and south away from it. The
  // last row fails both strict conditions, 6 m away and turned around, and is still offered the
  // action because strict is false.
  const Case cases[] = {
      {Vector3(0, 0, -6), north, true, false, FireAction::kNone},
      {Vector3(0, 0, -4), north, true, false, FireAction::kInflame},
      {Vector3(0, 0, -4), north, true, true, FireAction::kPutDown},
      {Vector3(0, 0, -4), south, true, false, FireAction::kNone},
      {Vector3(0, 0, -6), south, false, false, FireAction::kInflame},
  };
  for (const Case& c : cases) {
    // The rows share one fire, so its state is set for each of them and nothing carries over from
    // the row before.
    fire_->SetBurning(c.burning);
    const Ref<EntityAIFull> unit = UnitAt(c.at, c.facing);
    EXPECT_EQ(fire_->ActionFor(unit.GetRef(), c.strict), c.expected) << c.at.z << " " << c.facing.z << " " << c.strict;
  }
  // At 4 m and facing the fire this unit would pass the strict check, so only the vehicle link can
  // explain the refusal. The fire itself serves as the vehicle, since the link just has to be set.
  const Ref<EntityAIFull> rider = UnitAt(Vector3(0, 0, -4), north);
  rider->SetInVehicleLink(fire_.GetRef());
  EXPECT_EQ(fire_->ActionFor(rider.GetRef(), true), FireAction::kNone);
  EXPECT_EQ(fire_->ActionFor(nullptr, false), FireAction::kNone);
  // A unit busy for either fire action is offered neither.
  for (const char* busyWith : {"FireInflame", "FirePutDown"}) {
    // The last row left the fire out, so inflaming is what would be offered; being busy with
    // "FirePutDown" must block it as well. The unit has no position set, hence the check that is
    // not strict.
    const Ref<BusyUnit> busy(new BusyUnit(busyWith));
    EXPECT_EQ(fire_->ActionFor(busy.GetRef(), false), FireAction::kNone) << busyWith;
  }
  EXPECT_STREQ(FireActionName(FireAction::kInflame), "FireInflame");
  EXPECT_STREQ(FireActionName(FireAction::kPutDown), "FirePutDown");
}

// The action menu offers the player the fire action and performing it lights the fire.
TEST_F(FireplaceTest, TheMenuOffersTheFireActionAndPerformingItLightsTheFire) {
  const Ref<EntityAIFull> soldier = UnitAt(Vector3(0, 0, -4), Vector3(0, 0, 1));
  Ref<AIBrain> unit(new AIBrain(soldier.GetRef()));
  UIActions actions;
  fire_->GetActions(actions, unit.GetRef(), true);
  ASSERT_EQ(actions.Size(), 1);
  ASSERT_EQ(actions[0].action->GetType(), ATFireInflame);
  fire_->PerformAction(*actions[0].action, unit.GetRef());
  EXPECT_TRUE(fire_->IsBurning());
  // The list still holds the first offer; emptied, its size of 1 counts the second one alone.
  actions.Clear();
  fire_->GetActions(actions, unit.GetRef(), true);
  ASSERT_EQ(actions.Size(), 1);
  EXPECT_EQ(actions[0].action->GetType(), ATFirePutDown);
}

// The owner lights its own fire at once; a client only asks the owner and shows the fire once
// the owner's update arrives.
TEST_F(FireplaceTest, AClientAsksTheOwnerAndWaitsForItsUpdate) {
  EXPECT_TRUE(fire_->PerformFireAction("FireInflame"));
  EXPECT_TRUE(fire_->IsBurning());
  EXPECT_TRUE(requests_.asked.empty());

  Ref<Fireplace> remote = new Fireplace(nullptr);
  remote->SetLocal(false);
  // True means the action name was recognised, not that the fire burns: the remote fire stays out
  // and one request is recorded. An unknown name such as "GetOut" returns false.
  EXPECT_TRUE(remote->PerformFireAction("FireInflame"));
  EXPECT_FALSE(remote->IsBurning());
  ASSERT_EQ(requests_.asked.size(), 1u);
  EXPECT_TRUE(requests_.asked[0]);
  EXPECT_FALSE(remote->PerformFireAction("GetOut"));

  RegisterFireplaceMessages();
  Ref<NetworkMessageUpdateFireplace> sent = new NetworkMessageUpdateFireplace();
  MessageTransferContext sending(sent.GetRef(), NMCUpdateGeneric, true);
  ASSERT_EQ(fire_->TransferMsg(sending), TMOK);
  EXPECT_TRUE(sent->burning);
  // The update goes through real bytes and back, so the encoding of the burning field is checked
  // along with the two TransferMsg directions, sending from the owner and receiving on the remote
  // copy.
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> received = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(received, nullptr);
  ASSERT_EQ(received->GetNetworkMessageType(), NMTUpdateFireplace);
  MessageTransferContext receiving(received.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(remote->TransferMsg(receiving), TMOK);
  EXPECT_TRUE(remote->IsBurning());
}

// A change of state adds 100 to the update's error, so it goes out promptly.
TEST_F(FireplaceTest, ToggledBurningRaisesTheUpdateErrorByOneHundred) {
  NetworkMessageUpdateFireplace lastSent;
  lastSent.burning = false;
  // The fire's error may have other parts, so it is measured once with equal states and only the
  // difference is compared with 100.
  const float same = fire_->CalculateError(NMCUpdateGeneric, lastSent, 0);
  fire_->SetBurning(true);
  EXPECT_FLOAT_EQ(fire_->CalculateError(NMCUpdateGeneric, lastSent, 0) - same, 100.0f);
  EXPECT_EQ(fire_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateFireplace);

  NetworkMessageUpdateFireplace now;
  now.burning = true;
  EXPECT_FLOAT_EQ(now.CalculateError(lastSent), 100.0f);
  lastSent.burning = true;
  EXPECT_FLOAT_EQ(now.CalculateError(lastSent), 0.0f);
}

// Lets the archive write the fire as a named class by passing Serialize on. It holds a reference,
// so the fire must outlive it.
class SavedFireplace : public SerializeClass {
public:
  explicit SavedFireplace(Fireplace& f) : fire(f) {}
  LSError Serialize(ParamArchive& ar) override { return fire.Serialize(ar); }
  Fireplace& fire;
};

TEST_F(FireplaceTest, ASavedGameKeepsWhetherTheFireBurns) {
  for (const bool burning : {true, false}) {
    fire_->SetBurning(burning);
    SavedFireplace saved(*fire_);
    ParamArchiveSave save(1);
    ASSERT_EQ(save.Serialize("Fire", saved, 1), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    const std::string text(out.str(), out.pcount());
    EXPECT_EQ(text.find("burning=1") != std::string::npos, burning) << text;

    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, text), 0);
    Ref<Fireplace> loaded = new Fireplace(nullptr);
    // Starts from the opposite state, so a load that left the field alone would fail. With burning
    // false, this also shows that loading puts out a fire that was lit.
    loaded->SetBurning(!burning);
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Fire"));
    ar.SetArVersion(1);
    ASSERT_EQ(loaded->Serialize(ar), LSOK);
    EXPECT_EQ(loaded->IsBurning(), burning);
  }
}

}  // namespace
