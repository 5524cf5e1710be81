// Crew orders for a vehicle or a gunner kept by another machine: the order travels as bytes and
// the machine that keeps the one it is for queues it on its own intercom; a sender with nobody
// aboard, an unknown vehicle and a machine that does not keep the vehicle change nothing.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_command_network.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/commands/crew_radio_records.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace crew_command_network_test {

// One object plays whichever machine a test needs: sent records pile up as bytes, and ids are
// looked up in a map that the fixture fills. Which machine it is at a given moment comes from the
// entities' local flags and from sender, not from this class.
class CrewMachine : public INetworkManager, public NetworkObjectFinder {
public:
  // The key is the pair of creator and id, so {2, 1} and {3, 1} would be two objects. An id not in
  // the map gives null, as on a machine that does not know the entity.
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  int SenderCreator() const override { return sender; }
  // Encoding at once keeps just what the byte form carries; a field the format lost would be
  // missing when TakeSent reads the record back.
  void SendMsg(const NetworkMessage& message) override { sent.push_back(EncodeEntityMessage(message)); }
  std::map<std::pair<int, int>, Entity*> known;
  int sender = 3;
  std::vector<std::vector<uint8_t>> sent;
};

// Machine 2 made the tank, its driver and gunner; the commander is machine 3's.
class CrewOrdersBetweenMachines : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterCrewOrderMessages();
    previous_ = SetNetworkManager(&machine_);
    type_->turretTypes = {new TurretType(true), new TurretType(false, true)};
    type_->turretTypes[1]->commanding = 2.0f;
    tank_ = new Transport(type_.GetRef());
    Identify(*tank_, 2, 1);
    driver_ = Soldier(2, 10);
    gunner_ = Soldier(2, 11);
    commander_ = Soldier(3, 12);
    tank_->GetInDriver(driver_.GetRef(), false);
    tank_->GetInGunner(gunner_.GetRef(), false);
    tank_->GetInCommander(commander_.GetRef(), false);
    // Having the commander lead, and not the gunner, matters: a gunner who is his own commander is
    // given no magazine order.
    tank_->SetEffectiveCommander(commander_.GetRef());
    // Slot 0 is the cannon and slot 1 the machine gun, both with 10 rounds. currentWeapon starts
    // at 0, so an order for slot 1 leaves a visible change.
    for (const char* name : {"cannon", "mg"}) {
      MagazineSlot slot;
      slot.weapon = new WeaponType(name);
      slot.weaponMode = new WeaponModeType(name);
      slot.magazine = new Magazine(new MagazineType(name, 10));
      slot.magazine->SetAmmo(10);
      Weapons().weapons.push_back(slot.weapon);
      Weapons().magazineSlots.push_back(slot);
    }
    Weapons().currentWeapon = 0;
  }
  // The installed manager is a member of the fixture, so the global pointer has to be put back
  // before the fixture is destroyed.
  void TearDown() override { SetNetworkManager(previous_); }
  // Both halves are needed: the id goes into outgoing records, and the map entry turns it back
  // into the entity on receipt. The map holds plain pointers, so the caller must keep the entity
  // alive.
  void Identify(Entity& entity, int creator, int id) {
    entity.SetNetworkId(NetworkId{creator, id});
    machine_.known[{creator, id}] = &entity;
  }
  Ref<Person> Soldier(int creator, int id) {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    Identify(*person, creator, id);
    return person;
  }
  WeaponsState& Weapons() { return tank_->Turrets()[0]->GetWeapons(); }
  RadioChannel& Radio() { return *tank_->GetRadio(); }
  std::string Queue() {
    std::string out;
    for (int i = 0; i < Radio().QueuedMessageCount(); i++) {
      auto* m = dynamic_cast<RadioMessageVehicle*>(Radio().GetQueuedMessage(i));
      if (!out.empty()) out += ' ';
      out += std::to_string(m ? m->GetType() : 0);
    }
    return out;
  }
  // The one record sent so far, read back from its bytes.
  Ref<NetworkMessage> TakeSent() {
    EXPECT_EQ(machine_.sent.size(), 1u);
    if (machine_.sent.size() != 1) return nullptr;
    // The bytes are copied first because clear destroys the stored vector; clearing lets the next
    // call count from zero.
    const std::vector<uint8_t> bytes = machine_.sent[0];
    machine_.sent.clear();
    return DecodeEntityMessage(bytes.data(), bytes.size());
  }

  CrewMachine machine_;
  INetworkManager* previous_ = nullptr;
  Ref<TransportType> type_{new TransportType("tank")};
  Ref<Transport> tank_;
  Ref<Person> driver_, gunner_, commander_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(CrewOrdersBetweenMachines, ALoadOrderOnACopyIsGivenByTheVehiclesOwner) {
  // The commander's machine: the tank is a copy; his choice of the machine gun is sent.
  tank_->SetLocal(false);
  TurretContext seat;
  ASSERT_TRUE(tank_->FindTurret(gunner_.GetRef(), seat));
  tank_->LoadWeapon(commander_->GetBrain(), seat, 1);
  EXPECT_EQ(Queue(), "") << "nothing on the copy's intercom";
  Ref<NetworkMessage> record = TakeSent();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->GetNetworkMessageType(), NMTMsgVLoad);
  EXPECT_EQ(static_cast<NetworkMessageVMessage&>(*record).weapon, 1);

  // The owner's machine takes it from the commander's and speaks it on its intercom.
  tank_->SetLocal(true);
  ASSERT_TRUE(ReceiveCrewOrder(*record, machine_));
  EXPECT_EQ(Queue(), std::to_string(kMsgVLoad));
  // Thirty-two steps of one second bound the wait: if the channel never ran empty, the loop would
  // still end and the checks after it would decide.
  for (int i = 0; i < 32 && !Radio().IsEmpty(); i++) Radio().Simulate(1.0f, false);
  EXPECT_EQ(Weapons().currentWeapon, 1);
  EXPECT_TRUE(machine_.sent.empty()) << "the owner sends nothing back";
}

TEST_F(CrewOrdersBetweenMachines, OrdersFromOutsidersOrForVehiclesNotKeptHereAreRefused) {
  // Sender 3 has the commander aboard and sender 2 the driver and gunner; nobody in the tank was
  // made by 5 or 0. Id 99 is not in the map, so the vehicle lookup gives null.
  const struct {
    const char* what;
    int sender;
    bool keptHere;
    int vehicleId;
    bool taken;
  } cases[] = {
      {"the commander's machine", 3, true, 1, true},
      {"the vehicle's maker", 2, true, 1, true},
      {"a machine with nobody aboard", 5, true, 1, false},
      {"an unknown sender", 0, true, 1, false},
      {"a vehicle kept elsewhere", 3, false, 1, false},
      {"an unknown vehicle", 3, true, 99, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The current order and the waiting ones are dropped separately, so an order taken in one row
    // cannot show up in the next row's queue.
    Radio().CancelCurrent();
    while (Radio().QueuedMessageCount() > 0) Radio().RemoveQueued(Radio().GetQueuedMessage(0));
    NetworkMessageVMessage record(NMTMsgVSimpleCommand);
    record.vehicle = NetworkIdField{2, c.vehicleId};
    record.receiver = NetworkIdField{2, 10};
    record.cmd = SCForward;
    const std::vector<uint8_t> bytes = EncodeEntityMessage(record);
    Ref<NetworkMessage> read = DecodeEntityMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    machine_.sender = c.sender;
    tank_->SetLocal(c.keptHere);
    EXPECT_EQ(ReceiveCrewOrder(*read, machine_), c.taken);
    EXPECT_EQ(Queue(), c.taken ? std::to_string(kMsgVSimpleCommand) : "");
  }
}

TEST_F(CrewOrdersBetweenMachines, AMagazineOrderGoesToTheGunnersMachine) {
  // The tank's machine keeps the vehicle but not the gunner.
  gunner_->SetLocal(false);
  // The order names magazine 40 of creator 2, which the test never puts in the seat; it is sent,
  // and later queued, all the same.
  tank_->LoadMagazine(2, 40, "cannon", "cannon");
  EXPECT_EQ(Queue(), "");
  Ref<NetworkMessage> record = TakeSent();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->GetNetworkMessageType(), NMTMsgVLoadMagazine);
  // The tank is still local and sender 3 has the commander aboard, so the gunner's flag alone
  // turns the order down.
  EXPECT_FALSE(ReceiveCrewOrder(*record, machine_)) << "not where the gunner is kept";

  // The gunner's machine queues it.
  gunner_->SetLocal(true);
  machine_.sender = 2;
  ASSERT_TRUE(ReceiveCrewOrder(*record, machine_));
  EXPECT_EQ(Queue(), std::to_string(kMsgVLoadMagazine));
  auto* order = dynamic_cast<RadioMessageVLoadMagazine*>(Radio().GetQueuedMessage(0));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->magazineId, 40);
  EXPECT_EQ(order->weapon, "cannon");
}

}  // namespace crew_command_network_test
