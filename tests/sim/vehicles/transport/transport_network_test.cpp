// The transport's general update (97): its items after the fully armed entity's, the crew applied
// on a replica seat by seat (a driver already aboard moves over as the seat action does), the
// vehicle's state, and the error estimate.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/tank/tank_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace transport_network_test {

// The replica machine: the persons it knows by network id.
class ReplicaManager : public INetworkManager {
public:
  int GetClientState() const override { return 10; }
  Entity* FindNetworkObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  std::map<std::pair<int, int>, Entity*> known;
};

Ref<Person> Soldier() {
  Ref<Person> person(new Person());
  person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

Ref<TransportType> CrewedType() {
  Ref<TransportType> type(new TransportType("tank"));
  type->turretTypes = {new TurretType(true)};
  type->transportSoldier = 3;
  return type;
}

class TransportNetworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTransportMessages();
    previous_ = SetNetworkManager(&replica_);
  }
  void TearDown() override { SetNetworkManager(previous_); }
  // A soldier on the owner's machine and his copy on the replica's, under one network id.
  std::pair<Ref<Person>, Ref<Person>> Pair(int id) {
    Ref<Person> owner = Soldier(), copy = Soldier();
    owner->SetNetworkId(NetworkId{2, id});
    copy->SetNetworkId(NetworkId{2, id});
    replica_.known[{2, id}] = copy.GetRef();
    return {owner, copy};
  }
  // The owner's update through the session's byte form.
  static Ref<NetworkMessageUpdateTransport> Sent(Transport& owner) {
    NetworkMessageUpdateTransport sent;
    MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
    EXPECT_EQ(owner.TransferMsg(sending), TMOK);
    const std::vector<uint8_t> bytes = EncodeMessage(sent, TransportUpdateFormat());
    Ref<NetworkMessageUpdateTransport> back(new NetworkMessageUpdateTransport());
    EXPECT_TRUE(DecodeMessage(bytes.data(), bytes.size(), TransportUpdateFormat(), *back));
    return back;
  }
  static void Receive(Transport& replica, NetworkMessageUpdateTransport& message) {
    MessageTransferContext receiving(&message, NMCUpdateGeneric, false);
    EXPECT_EQ(replica.TransferMsg(receiving), TMOK);
  }

  ReplicaManager replica_;
  INetworkManager* previous_ = nullptr;
};

TEST_F(TransportNetworkTest, AReplicaTakesTheOwnersCrewThroughTheSeatActionAndGetInOut) {
  Ref<TransportType> type = CrewedType();
  Ref<Transport> owner(new Transport(type.GetRef()));
  Ref<Transport> replica(new Transport(type.GetRef()));
  auto [gunner, gunnerCopy] = Pair(11);
  auto [rider, riderCopy] = Pair(12);
  auto [leaver, leaverCopy] = Pair(13);
  // Before: the replica still has the gunner in cargo seat 0 and another soldier in seat 2.
  replica->GetInCargo(gunnerCopy.GetRef(), false, 0);
  replica->SetCargoAssigned(0, gunnerCopy->PersonBrain());
  replica->GetInCargo(leaverCopy.GetRef(), false, 2);
  // The owner: the gunner moved to the driver's seat, a rider in seat 1, seat 2 empty and
  // locked, the vehicle locked, some fuel.
  owner->GetInDriver(gunner.GetRef(), false);
  owner->GetInCargo(rider.GetRef(), false, 1);
  owner->SetCargoLocked(2, true);
  owner->lock = Transport::kLocked;
  owner->respawnDelay = 5.0f;
  DynCast<TransportVisualState>(owner->GetVisualState())->fuel = 0.3f;

  Ref<NetworkMessageUpdateTransport> update = Sent(*owner);
  ASSERT_EQ(update->manCargo.Size(), 3);
  Receive(*replica, *update);
  EXPECT_EQ(replica->GetDriver(), gunnerCopy.GetRef());
  EXPECT_EQ(replica->FindCargoSeat(gunnerCopy.GetRef()), -1);
  EXPECT_EQ(replica->GetCargo(0), nullptr);
  EXPECT_EQ(replica->GetCargo(1), riderCopy.GetRef());
  EXPECT_EQ(replica->GetCargo(2), nullptr);
  EXPECT_FALSE(replica->ContainsPerson(leaverCopy.GetRef()));
  EXPECT_TRUE(replica->IsCargoLocked(2));
  EXPECT_FALSE(replica->IsCargoLocked(1));
  EXPECT_EQ(replica->GetDriverAssigned(), gunnerCopy->PersonBrain());
  // The seat action moved his assignment too: a get-out and get-in would leave the old one.
  EXPECT_EQ(replica->GetCargoAssigned(0), nullptr);
  EXPECT_EQ(replica->GetCargoAssigned(1), riderCopy->PersonBrain());
  EXPECT_EQ(replica->lock, Transport::kLocked);
  EXPECT_EQ(replica->respawnDelay, 5.0f);
  EXPECT_FLOAT_EQ(DynCast<TransportVisualState>(replica->GetVisualState())->fuel, 0.3f);

  // A shorter cargo list from the owner empties and unlocks the seats past it; a lock outside
  // the three states falls back to the default.
  update->manCargo.Resize(1);
  update->cargoLocked.Resize(0);
  update->lock = 7;
  Receive(*replica, *update);
  EXPECT_EQ(replica->GetCargo(1), nullptr);
  EXPECT_FALSE(replica->IsCargoLocked(2));
  EXPECT_EQ(replica->lock, Transport::kLockDefault);
}

TEST_F(TransportNetworkTest, TheErrorWeighsTheCrewAndTheStateAndTheDefaultsAreTheFormats) {
  NetworkMessageUpdateTransport a, b;
  a.weapons = new NetworkMessageUpdateEntityAIWeapons();
  b.weapons = new NetworkMessageUpdateEntityAIWeapons();
  // A new message carries the format's defaults.
  EXPECT_TRUE(a.allowCrewInImmobile);
  EXPECT_EQ(a.respawnSide, 4);
  EXPECT_EQ(a.lock, 1);
  EXPECT_EQ(a.respawnDelay, -1.0f);
  EXPECT_EQ(a.CalculateError(b), 0.0f);
  // A cargo list grown from 2 to 3 with one changed entry: two differences.
  a.manCargo.Add(NetworkIdField{2, 1});
  a.manCargo.Add(NetworkIdField{2, 2});
  b.manCargo = a.manCargo;
  b.manCargo[1] = NetworkIdField{2, 9};
  b.manCargo.Add(NetworkIdField{2, 3});
  EXPECT_FLOAT_EQ(a.CalculateError(b), 10000.0f);
  b.manCargo = a.manCargo;
  const struct {
    const char* what;
    void (*change)(NetworkMessageUpdateTransport&);
    float error;
  } cases[] = {
      {"driver", [](NetworkMessageUpdateTransport& m) { m.driver = NetworkIdField{2, 5}; }, 10000.0f},
      {"cargo lock", [](NetworkMessageUpdateTransport& m) { m.cargoLocked.Add(true); }, 50.0f},
      {"lock", [](NetworkMessageUpdateTransport& m) { m.lock = 2; }, 100.0f},
      {"engine", [](NetworkMessageUpdateTransport& m) { m.engineOff = true; }, 100.0f},
      {"hatch", [](NetworkMessageUpdateTransport& m) { m.driverHiddenWanted = 1.0f; }, 10.0f},
      {"fuel", [](NetworkMessageUpdateTransport& m) { m.fuel = 20.0f; }, 2.0f},
      {"crew in immobile", [](NetworkMessageUpdateTransport& m) { m.allowCrewInImmobile = false; }, 100.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkMessageUpdateTransport changed = b;
    c.change(changed);
    EXPECT_FLOAT_EQ(a.CalculateError(changed), c.error);
  }

  // The vehicle against the last message it sent: nothing after sending, the crew change after.
  Ref<TransportType> type = CrewedType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  auto [rider, riderCopy] = Pair(21);
  NetworkMessageUpdateTransport last;
  MessageTransferContext sending(&last, NMCUpdateGeneric, true);
  ASSERT_EQ(tank->TransferMsg(sending), TMOK);
  EXPECT_EQ(tank->CalculateError(NMCUpdateGeneric, last, 0), 0.0f);
  tank->GetInCargo(rider.GetRef(), false, 0);
  EXPECT_FLOAT_EQ(tank->CalculateError(NMCUpdateGeneric, last, 0), 5000.0f);
}

TEST_F(TransportNetworkTest, TheKindsUpdatesCarryTheTransportItems) {
  RegisterTankMessages();
  const NetworkMessageFormatBase* tank = EntityMessageFormat(NMTUpdateTank);
  ASSERT_NE(tank, nullptr);
  for (const char* name : {"pilotLight", "weapons", "driver", "manCargo", "allowCrewInImmobile"}) {
    const int i = tank->Find(name);
    ASSERT_GE(i, 0) << name;
    EXPECT_GE(tank->GetItem(i).offset, 0) << name;
  }
  EXPECT_EQ(TransportUpdateFormat().NItems(), VehicleAIFullUpdateFormat().NItems() + 19);
}

}  // namespace transport_network_test
