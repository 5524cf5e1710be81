// Changing seats in and getting out of a vehicle kept by another machine (29, 27): the seat
// change and the get-out ask the owner instead of changing the seats here, the requests travel
// as bytes, and the owner makes the change only for a soldier sitting in its vehicle, a move-to
// action, a seat that exists and a sender that has someone aboard, and lets a soldier out only
// when his own machine asks. A unit ordered out of a vehicle kept elsewhere asks its owner to
// wait for him (28), which the owner does only when the unit's own machine asks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_position_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace transport_position_messages_test {

class SeatMachine : public INetworkManager, public NetworkObjectFinder {
public:
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  int SenderCreator() const override { return sender; }
  void SendObjectRequest(const NetworkMessage& message) override { sent.push_back(EncodeEntityMessage(message)); }
  std::vector<Ref<NetworkMessageAskForChangePosition>> Requests() const {
    std::vector<Ref<NetworkMessageAskForChangePosition>> out;
    for (const std::vector<uint8_t>& bytes : sent) {
      Ref<NetworkMessage> m = DecodeEntityMessage(bytes.data(), bytes.size());
      out.emplace_back(dynamic_cast<NetworkMessageAskForChangePosition*>(m.GetRef()));
    }
    return out;
  }
  std::map<std::pair<int, int>, Entity*> known;
  int sender = 3;
  std::vector<std::vector<uint8_t>> sent;
};

class ChangePositionMessages : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTransportPositionMessages();
    previous_ = SetNetworkManager(&machine_);
    type_ = new TransportType("tank");
    type_->turretTypes = {new TurretType(true), new TurretType(false, true)};
    type_->transportSoldier = 2;
    type_->driverCompartments = 1;
    type_->cargoCompartments.Add(1);
    for (const Ref<TurretType>& t : type_->turretTypes) t->gunnerCompartments = 1;
    tank_ = new Transport(type_.GetRef());
    Identify(*tank_, 2, 1);
    tank_->TurretsInOrder()[0]->SetNetworkId(NetworkId{2, 2});
    tank_->TurretsInOrder()[1]->SetNetworkId(NetworkId{2, 3});
    driver_ = Soldier(2, 10, false);
    gunner_ = Soldier(2, 11, false);
    player_ = Soldier(3, 20, true);
    tank_->GetInDriver(driver_.GetRef(), false);
    tank_->GetInGunner(gunner_.GetRef(), false);
    tank_->GetInCargo(player_.GetRef(), false, 0);
    tank_->SetEffectiveCommander(player_.GetRef());
  }
  void TearDown() override { SetNetworkManager(previous_); }
  void Identify(Entity& entity, int creator, int id) {
    entity.SetNetworkId(NetworkId{creator, id});
    machine_.known[{creator, id}] = &entity;
  }
  Ref<Person> Soldier(int creator, int id, bool player) {
    Ref<Person> person(new Person());
    AIBrain* brain = new AIBrain(person.GetRef());
    brain->SetPlayer(player);
    person->SetBrain(brain);
    Identify(*person, creator, id);
    return person;
  }
  // The vehicle and its turrets kept by machine 2 (here) or another.
  void KeptHere(bool here) {
    tank_->SetLocal(here);
    for (Turret* t : tank_->TurretsInOrder()) t->SetLocal(here);
  }
  bool Receive(NetworkMessageAskForChangePosition& m) {
    const std::vector<uint8_t> bytes = EncodeEntityMessage(m);
    Ref<NetworkMessage> read = DecodeEntityMessage(bytes.data(), bytes.size());
    return read && ReceiveChangePosition(*read, machine_);
  }

  SeatMachine machine_;
  INetworkManager* previous_ = nullptr;
  Ref<TransportType> type_;
  Ref<Transport> tank_;
  Ref<Person> driver_, gunner_, player_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(ChangePositionMessages, AChangeInAVehicleKeptElsewhereAsksItsOwnerWhoMakesIt) {
  // The player's machine: the tank is a copy.
  KeptHere(false);
  tank_->PerformAction(ActionIndex(ATMoveToTurret, tank_.GetRef(), 1), player_->GetBrain());
  EXPECT_EQ(tank_->GetCargo(0), player_.GetRef()) << "nothing changes on the copy";
  const auto requests = machine_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0]);
  EXPECT_EQ(requests[0]->type, ATMoveToTurret);
  EXPECT_EQ(requests[0]->soldier.id, 20);
  EXPECT_EQ(requests[0]->vehicle.id, 1);
  EXPECT_EQ(requests[0]->turret.id, 3);

  // The owner's machine gets it from machine 3, whose player sits in cargo.
  KeptHere(true);
  machine_.sender = 3;
  ASSERT_TRUE(ReceiveChangePosition(*requests[0], machine_));
  EXPECT_EQ(tank_->TurretsInOrder()[1]->GetGunner(), player_.GetRef());
  EXPECT_EQ(tank_->GetCargo(0), nullptr);

  // Between the driver's and cargo seats: the owner is asked and nothing changes here.
  KeptHere(false);
  machine_.sent.clear();
  tank_->PerformAction(ActionIndex(ATMoveToCargo, tank_.GetRef(), 1), driver_->GetBrain());
  const auto toCargo = machine_.Requests();
  ASSERT_EQ(toCargo.size(), 1u);
  EXPECT_EQ(toCargo[0]->type, ATMoveToCargo);
  EXPECT_EQ(toCargo[0]->cargoIndex, 1);
  EXPECT_EQ(tank_->GetDriver(), driver_.GetRef());
}

TEST_F(ChangePositionMessages, TheOwnerRefusesWhatItShouldNotDo) {
  Ref<Person> stranger = Soldier(4, 30, true);
  const struct {
    const char* what;
    int soldier;  // network id of creator 2 or 3
    int type;
    int turret;
    int cargoIndex;
    int sender;
    bool here;
  } cases[] = {
      {"a sender with nobody aboard", 20, ATMoveToCargo, 0, 1, 4, true},
      {"no sender known", 20, ATMoveToCargo, 0, 1, 0, true},
      {"not a move-to action", 20, ATEngineOn, 0, -1, 3, true},
      {"an eject is no seat change", 20, ATEject, 0, -1, 3, true},
      {"a cargo seat past the seats", 20, ATMoveToCargo, 0, 2, 3, true},
      {"a negative cargo seat", 20, ATMoveToCargo, 0, -1, 3, true},
      {"a turret not of this vehicle", 20, ATMoveToTurret, 9, -1, 3, true},
      {"a turret without an id", 20, ATMoveToTurret, 0, -1, 3, true},
      {"a soldier who is not aboard", 30, ATMoveToCargo, 0, 1, 3, true},
      {"a vehicle kept elsewhere", 20, ATMoveToCargo, 0, 1, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeptHere(c.here);
    machine_.sender = c.sender;
    NetworkMessageAskForChangePosition m;
    m.soldier = NetworkIdField{c.soldier == 30 ? 4 : 3, c.soldier};
    m.vehicle = NetworkIdField{2, 1};
    m.type = c.type;
    if (c.turret) m.turret = NetworkIdField{2, c.turret};
    m.cargoIndex = c.cargoIndex;
    EXPECT_FALSE(Receive(m));
    EXPECT_EQ(tank_->GetCargo(0), player_.GetRef());
    EXPECT_EQ(tank_->GetCargo(1), nullptr);
    EXPECT_FALSE(tank_->ContainsPerson(stranger.GetRef()));
  }
  // The same request from the player's machine is made.
  KeptHere(true);
  machine_.sender = 3;
  NetworkMessageAskForChangePosition m;
  m.soldier = NetworkIdField{3, 20};
  m.vehicle = NetworkIdField{2, 1};
  m.type = ATMoveToCargo;
  m.cargoIndex = 1;
  EXPECT_TRUE(Receive(m));
  EXPECT_EQ(tank_->GetCargo(1), player_.GetRef());
}

TEST_F(ChangePositionMessages, AGetOutFromAVehicleKeptElsewhereAsksItsOwnerWhoLetsOnlyTheSoldiersMachineAsk) {
  KeptHere(false);
  EXPECT_FALSE(tank_->UnitGetOut(player_->GetBrain(), true));
  EXPECT_TRUE(tank_->ContainsPerson(player_.GetRef())) << "nothing changes on the copy";
  ASSERT_EQ(machine_.sent.size(), 1u);
  const std::vector<uint8_t> bytes = machine_.sent[0];
  Ref<NetworkMessage> read = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* request = dynamic_cast<NetworkMessageAskForGetOut*>(read.GetRef());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->soldier.id, 20);
  EXPECT_EQ(request->vehicle.id, 1);
  EXPECT_TRUE(request->eject);

  KeptHere(true);
  machine_.sender = 2;
  EXPECT_FALSE(ReceiveGetOut(*request, machine_)) << "the vehicle's machine does not speak for the player's soldier";
  EXPECT_TRUE(tank_->ContainsPerson(player_.GetRef()));
  machine_.sender = 3;
  NetworkMessageAskForGetOut unknown = *request;
  unknown.vehicle = NetworkIdField{2, 99};
  EXPECT_FALSE(ReceiveGetOut(unknown, machine_));
  KeptHere(false);
  EXPECT_FALSE(ReceiveGetOut(*request, machine_)) << "not kept here";
  KeptHere(true);
  EXPECT_TRUE(ReceiveGetOut(*request, machine_));
  EXPECT_FALSE(tank_->ContainsPerson(player_.GetRef()));
  EXPECT_FALSE(ReceiveGetOut(*request, machine_)) << "no longer aboard";
}

// The bytes of a wait-for-get-out request: the type and time as two 32-bit integers, then the
// vehicle's and the unit's network ids, each as creator and id, little-endian.
std::vector<uint8_t> WaitForGetOutBytes(int vehicleCreator, int vehicleId, int unitCreator, int unitId) {
  std::vector<uint8_t> bytes;
  for (int word : {28, 0, vehicleCreator, vehicleId, unitCreator, unitId}) {
    const auto w = static_cast<uint32_t>(word);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
  }
  return bytes;
}

TEST_F(ChangePositionMessages, AWaitForGetOutReadsFromItsBytesAndIsSentOnlyWithIds) {
  const std::vector<uint8_t> bytes = WaitForGetOutBytes(2, 1, 3, 20);
  Ref<NetworkMessage> read = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* request = dynamic_cast<NetworkMessageAskWaitForGetOut*>(read.GetRef());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->vehicle.creator, 2);
  EXPECT_EQ(request->vehicle.id, 1);
  EXPECT_EQ(request->unit.creator, 3);
  EXPECT_EQ(request->unit.id, 20);
  EXPECT_EQ(EncodeEntityMessage(*request), bytes);
  // A message cut short is no request.
  for (size_t size : {bytes.size() - 1, size_t{16}, size_t{8}}) {
    EXPECT_FALSE(DecodeEntityMessage(bytes.data(), size)) << size;
  }
  // Both items default to the null id.
  const NetworkMessageFormatBase& format = WaitForGetOutMessageFormat();
  ASSERT_EQ(format.NItems(), 2);
  EXPECT_STREQ(format.GetItem(0).name.CStr(), "vehicle");
  EXPECT_STREQ(format.GetItem(1).name.CStr(), "unit");

  // Nothing is sent for a vehicle or a soldier without an id, nor for a unit without a soldier.
  Ref<Transport> unnamed(new Transport(type_.GetRef()));
  AskWaitForGetOut(unnamed.GetRef(), player_->GetBrain());
  Ref<Person> nobody(new Person());
  AIBrain* nobodysUnit = new AIBrain(nobody.GetRef());
  nobody->SetBrain(nobodysUnit);
  AskWaitForGetOut(tank_.GetRef(), nobodysUnit);
  AskWaitForGetOut(tank_.GetRef(), nullptr);
  EXPECT_TRUE(machine_.sent.empty());
}

TEST_F(ChangePositionMessages, AUnitOrderedOutOfAVehicleKeptElsewhereAsksItsOwnerToWaitForHim) {
  // The player's machine: the get-out order's services ask the tank's owner.
  CommandVehicleServices* before = SetCommandVehicleServices(nullptr);
  InstallTransportCommandServices();
  KeptHere(false);
  GCommandVehicleServices().AskWaitForGetOut(*tank_, *player_->GetBrain());
  SetCommandVehicleServices(before);
  ASSERT_EQ(machine_.sent.size(), 1u);
  EXPECT_EQ(machine_.sent[0], WaitForGetOutBytes(2, 1, 3, 20));

  // The owner's machine, from machine 3: the unit is listed once and the driver stops for him.
  KeptHere(true);
  machine_.sender = 3;
  driver_->GetBrain()->SetPlanningState(AIBrain::kPlanOK);
  Ref<NetworkMessage> read = DecodeEntityMessage(machine_.sent[0].data(), machine_.sent[0].size());
  ASSERT_TRUE(read);
  ASSERT_TRUE(ReceiveWaitForGetOut(*read, machine_));
  EXPECT_TRUE(tank_->IsGettingOut(player_->GetBrain()));
  EXPECT_EQ(tank_->GettingOutCount(), 1);
  EXPECT_EQ(driver_->GetBrain()->GetPlanningState(), AIBrain::kPlanStopping);
  // Asked again while the driver has stopped: he stays stopped, the unit is listed once.
  driver_->GetBrain()->SetPlanningState(AIBrain::kPlanStopped);
  ASSERT_TRUE(ReceiveWaitForGetOut(*read, machine_));
  EXPECT_EQ(tank_->GettingOutCount(), 1);
  EXPECT_EQ(driver_->GetBrain()->GetPlanningState(), AIBrain::kPlanStopped);
  EXPECT_TRUE(tank_->ContainsPerson(player_.GetRef())) << "he gets out as the vehicle lets him, not at once";
}

TEST_F(ChangePositionMessages, TheOwnerWaitsOnlyForAUnitAboardWhenHisMachineAsks) {
  Ref<Person> stranger = Soldier(4, 30, true);
  Ref<Person> mindless(new Person());
  Identify(*mindless, 3, 21);
  tank_->GetInCargo(mindless.GetRef(), false, 1);
  const struct {
    const char* what;
    int vehicleCreator, vehicleId, unitCreator, unitId;
    int sender;
    bool here;
  } cases[] = {
      {"the vehicle's own machine speaks for another's soldier", 2, 1, 3, 20, 2, true},
      {"a machine with nobody named", 2, 1, 3, 20, 4, true},
      {"no sender known", 2, 1, 3, 20, 0, true},
      {"an unknown vehicle", 2, 99, 3, 20, 3, true},
      {"an unknown unit", 2, 1, 3, 99, 3, true},
      {"the unit names the vehicle", 2, 1, 2, 1, 2, true},
      {"the vehicle names a soldier", 3, 20, 3, 20, 3, true},
      {"a soldier who is not aboard", 2, 1, 4, 30, 4, true},
      {"a soldier without a unit", 2, 1, 3, 21, 3, true},
      {"a vehicle kept elsewhere", 2, 1, 3, 20, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeptHere(c.here);
    machine_.sender = c.sender;
    driver_->GetBrain()->SetPlanningState(AIBrain::kPlanOK);
    const std::vector<uint8_t> bytes = WaitForGetOutBytes(c.vehicleCreator, c.vehicleId, c.unitCreator, c.unitId);
    Ref<NetworkMessage> read = DecodeEntityMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    EXPECT_FALSE(ReceiveWaitForGetOut(*read, machine_));
    EXPECT_EQ(tank_->GettingOutCount(), 0);
    EXPECT_EQ(driver_->GetBrain()->GetPlanningState(), AIBrain::kPlanOK);
  }
  // Another kind of request is not taken for this one.
  NetworkMessageAskForGetOut getOut;
  getOut.soldier = NetworkIdField{3, 20};
  getOut.vehicle = NetworkIdField{2, 1};
  machine_.sender = 3;
  KeptHere(true);
  EXPECT_FALSE(ReceiveWaitForGetOut(getOut, machine_));
  EXPECT_EQ(tank_->GettingOutCount(), 0);
}

TEST(ChangePositionMessageFormat, TheTypeDefaultsToTheDriversSeatAndTheCargoSeatToAny) {
  const NetworkMessageFormatBase& format = ChangePositionMessageFormat();
  std::map<std::string, int> defaults;
  for (int i = 0; i < format.NItems(); i++) defaults[format.GetItem(i).name.CStr()] = format.GetItem(i).spec.defaultInt;
  EXPECT_EQ(defaults.size(), 5u);
  EXPECT_EQ(defaults["type"], 37);
  EXPECT_EQ(defaults["type"], static_cast<int>(ATMoveToDriver));
  EXPECT_EQ(defaults["cargoIndex"], -1);
}

}  // namespace transport_position_messages_test
