// A fireplace over an in-process session: the owner's fire arrives on the client; a client's
// "FireInflame" only asks the owner, and its copy burns once the owner's update arrives; a
// request for a fireplace the receiving machine does not own changes nothing.

#include <gtest/gtest.h>

#include <memory>

#include "config/main/main_config.hpp"
#include "entity/network/replication_services.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/objects/fireplace.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class FireOwnerWorld : public ReplicationServices {};

class FireplaceMessages : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterEffectsEntityKinds();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgVehicles { class NetFire {"
                                                   " scope = 2; simulation = \"fire\"; model = \"\"; }; };"),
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

  FireOwnerWorld ownerWorld_;
  InProcessMachine owner_{2, &ownerWorld_};
  std::unique_ptr<InProcessMachine> client_;
  INetworkManager* previous_ = nullptr;
};

TEST_F(FireplaceMessages, AClientsRequestBurnsTheFireOnlyThroughItsOwner) {
  Ref<EntityType> type = VehicleTypes().New("NetFire");
  ASSERT_TRUE(type);
  type->AddShapeRef();
  Ref<Fireplace> fire(dynamic_cast<Fireplace*>(type->CreateEntity(0)));
  type->ReleaseShapeRef();
  ASSERT_TRUE(fire);
  owner_.CreateVehicle(fire, 0, RStringCT(), -1);
  client_->ProcessIncoming();
  auto* copy = dynamic_cast<Fireplace*>(client_->FindObject(fire->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  ASSERT_FALSE(copy->IsLocal());

  // The client asks; nothing burns on either machine before the owner reads the request.
  EXPECT_TRUE(copy->PerformFireAction("FireInflame"));
  EXPECT_EQ(client_->SentCount(NMTAskForInflameFire), 1);
  EXPECT_FALSE(copy->IsBurning());
  EXPECT_FALSE(fire->IsBurning());
  owner_.ProcessIncoming();
  EXPECT_TRUE(fire->IsBurning());
  EXPECT_FALSE(copy->IsBurning());

  // The owner's next update (the change alone passes the threshold) lights the copy.
  owner_.SendUpdates(1);
  client_->ProcessIncoming();
  EXPECT_TRUE(copy->IsBurning());

  // A request the client receives for the owner's fireplace is refused there: only the owner
  // decides, and the copy keeps the owner's state.
  SetNetworkManager(&owner_);
  owner_.AskForInflameFire(fire, false);
  client_->ProcessIncoming();
  EXPECT_TRUE(copy->IsBurning());
  EXPECT_TRUE(fire->IsBurning());
  EXPECT_TRUE(log_.AnyContains("refused: not owned here"));
}

}  // namespace
}  // namespace world_test
