// Marker targets over an in-process session: an infrared marker and a laser spot made on their
// owner arrive on the peer as copies of their classes; the owner's updates move the copies (the
// laser spot's armed-entity update, the infrared marker's with no damage update ever sent), and
// a remote copy of an infrared marker left unmoved past its life asks its owner, who deletes it.

#include <gtest/gtest.h>

#include <memory>

#include "config/main/main_config.hpp"
#include "entity/network/replication_services.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/shot_messages.hpp"
#include "sim/effects/triggers/marker_targets.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class MarkerOwnerWorld : public ReplicationServices {};

class MarkerMessages : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterEffectsEntityKinds();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
                                     " class NVG_TargetC : All { scope = 1; simulation = \"nvmarker\";"
                                     " class NVGMarker { blinking = 0; onlyInNvg = 0; }; };"
                                     " class LaserTargetC : All { scope = 1; simulation = \"lasertarget\"; }; };"),
              0);
    client_ = std::make_unique<InProcessMachine>(3, &GReplicationServices());
    InProcessMachine::Connect(owner_, *client_);
    previous_ = SetNetworkManager(client_.get());
  }
  void TearDown() override {
    SetNetworkManager(previous_);
    client_.reset();
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  template <class T>
  Ref<T> Make(const char* name) {
    Ref<EntityType> type = VehicleTypes().New(name);
    EXPECT_TRUE(type);
    if (!type) return Ref<T>();
    type->AddShapeRef();
    Ref<T> made(dynamic_cast<T*>(type->CreateEntity(0)));
    type->ReleaseShapeRef();
    return made;
  }

  MarkerOwnerWorld ownerWorld_;
  InProcessMachine owner_{2, &ownerWorld_};
  std::unique_ptr<InProcessMachine> client_;
  INetworkManager* previous_ = nullptr;
};

TEST_F(MarkerMessages, MarkersReachThePeerAndFollowTheirOwner) {
  Ref<NVMarkerTarget> infrared = Make<NVMarkerTarget>("NVG_TargetC");
  Ref<LaserTarget> laser = Make<LaserTarget>("LaserTargetC");
  ASSERT_TRUE(infrared);
  ASSERT_TRUE(laser);
  infrared->SetPosition(Vector3(10, 0, 10));
  laser->SetPosition(Vector3(20, 0, 20));
  owner_.CreateVehicle(infrared, 0, RStringCT(), -1);
  owner_.CreateVehicle(laser, 0, RStringCT(), -1);
  EXPECT_EQ(owner_.SentCount(NMTUpdateDamageVehicleAI), 1) << "the laser spot's alone";
  EXPECT_EQ(owner_.SentCount(NMTUpdateVehicleAI), 1);
  EXPECT_EQ(owner_.SentCount(NMTUpdateVehicleAIFull), 1);
  client_->ProcessIncoming();
  auto* infraredCopy = dynamic_cast<NVMarkerTarget*>(client_->FindObject(infrared->GetNetworkId()));
  auto* laserCopy = dynamic_cast<LaserTarget*>(client_->FindObject(laser->GetNetworkId()));
  ASSERT_NE(infraredCopy, nullptr);
  ASSERT_NE(laserCopy, nullptr);
  EXPECT_FALSE(infraredCopy->IsLocal());
  EXPECT_NEAR((laserCopy->Position() - Vector3(20, 0, 20)).Size(), 0.0f, 0.01f);

  // The designator moves the spot; the copy follows with the owner's updates.
  laser->Move(Vector3(60, 0, 20));
  infrared->Move(Vector3(10, 0, 50));
  owner_.SendUpdates(1000);
  client_->ProcessIncoming();
  EXPECT_NEAR((laserCopy->Position() - Vector3(60, 0, 20)).Size(), 0.0f, 0.01f);
  EXPECT_NEAR((infraredCopy->Position() - Vector3(10, 0, 50)).Size(), 0.0f, 0.01f);

  // A copy left unmoved past its life asks its owner, once, and the owner deletes the marker.
  // A request for what the receiving machine does not own changes nothing.
  now += NVMarkerTarget::kLifeWithoutMove + 1.0f;
  infraredCopy->Simulate(0.1f, 0);
  infraredCopy->Simulate(0.1f, 0);
  EXPECT_FALSE(infraredCopy->IsDeleted());
  EXPECT_EQ(client_->SentCount(NMTAskForDeleteVehicle), 1);
  EXPECT_FALSE(infrared->IsDeleted());
  owner_.ProcessIncoming();
  EXPECT_TRUE(infrared->IsDeleted());
  now -= NVMarkerTarget::kLifeWithoutMove + 1.0f;
  SetNetworkManager(&owner_);
  owner_.AskForDeleteVehicle(laser);
  client_->ProcessIncoming();
  EXPECT_FALSE(laserCopy->IsDeleted());
  EXPECT_FALSE(laser->IsDeleted());
  EXPECT_TRUE(log_.AnyContains("refused: not owned here"));
}

}  // namespace
}  // namespace world_test
