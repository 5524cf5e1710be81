// A turret as a network object of its own (192, 103, 203) and the weapons update of one position
// (39): the declared formats, the receipts on a copy (creation only from the vehicle's owner and
// at a path that exists, updates only from the turret's owner, the gunner change through the
// seat move), the error estimates, and the weapons update taken by the machine that keeps them.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/turrets/turret_messages.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace turret_network_test {

// The machine that receives: the objects it knows by network id, and the machine that sent.
class ReceivingMachine : public INetworkManager, public NetworkObjectFinder {
public:
  int GetClientState() const override { return 10; }
  Entity* FindNetworkObject(const NetworkId& id) const override { return FindObject(id); }
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  int SenderCreator() const override { return sender; }
  std::map<std::pair<int, int>, Entity*> known;
  int sender = 2;
};

struct TurretItemRow {
  const char* name;
  int type;
  int compression;
  int errorKind;
  float weight;
};

// The items after the shared ones (objectCreator, objectId, objectPosition, guaranteed).
void ExpectTurretItems(const NetworkMessageFormatBase& format, int first, const std::vector<TurretItemRow>& rows) {
  ASSERT_EQ(format.NItems(), first + static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); i++) {
    const int k = first + static_cast<int>(i);
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(format.GetItem(k).name.CStr(), rows[i].name);
    EXPECT_EQ(format.GetItem(k).spec.type, rows[i].type);
    EXPECT_EQ(format.GetItem(k).spec.compression, rows[i].compression);
    EXPECT_EQ(format.GetParams(k).errorKind, rows[i].errorKind);
    EXPECT_EQ(format.GetParams(k).errorCoefficient, rows[i].weight);
    EXPECT_GE(format.GetItem(k).offset, 0);
  }
}

class TurretNetworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTurretMessages();
    previous_ = SetNetworkManager(&machine_);
    type_ = new TransportType("tank");
    Ref<TurretType> main(new TurretType(true));
    main->turrets = {new TurretType(false)};
    type_->turretTypes = {main};
    type_->transportSoldier = 2;
    vehicle_ = new Transport(type_.GetRef());
    vehicle_->SetNetworkId(NetworkId{2, 1});
    vehicle_->SetLocal(false);
    Know(vehicle_.GetRef());
  }
  void TearDown() override { SetNetworkManager(previous_); }
  void Know(Entity* entity) {
    machine_.known[{entity->GetNetworkId().creator, entity->GetNetworkId().id}] = entity;
  }
  Ref<Person> Soldier(int id) {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    person->SetNetworkId(NetworkId{2, id});
    Know(person.GetRef());
    return person;
  }
  // A creation of the turret at the path, sent under the id (2, id) and read back from bytes.
  bool Create(std::vector<int> path, int id) {
    NetworkMessageCreateTurret create;
    create.objectCreator = 2;
    create.objectId = id;
    create.vehicle = NetworkIdField{2, 1};
    for (int i : path) create.path.Add(i);
    return Receive(create);
  }
  bool Receive(const NetworkMessage& message) {
    const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    if (!back) return false;
    if (back->GetNetworkMessageType() == NMTCreateTurret) return ReceiveTurretCreate(*back, machine_);
    if (back->GetNetworkMessageType() == NMTUpdateWeapons) return ReceiveWeaponsUpdate(*back, machine_);
    return ReceiveTurretUpdate(*back, machine_);
  }
  Turret& Main() { return *vehicle_->Turrets()[0]; }

  ReceivingMachine machine_;
  INetworkManager* previous_ = nullptr;
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
  test_support::RecordingFrameFunctions log_;
};

// Transcribed from the turret messages' tables and the weapons update's items.
TEST_F(TurretNetworkTest, TheDeclaredItemsAreTheWireContract) {
  NetworkMessageFormatBase shared;
  NetworkObject::DeclareFormat(NMCCreate, shared);
  const int base = shared.NItems();
  ExpectTurretItems(TurretCreateFormat(), base, {{"vehicle", 17, 0, 0, 0.0f}, {"path", 10, 1, 0, 0.0f}});
  ExpectTurretItems(TurretUpdateFormat(), base,
                    {{"gunner", 17, 0, 1, 10000.0f},
                     {"locked", 0, 0, 1, 100.0f},
                     {"crewHiddenWanted", 3, 4, 1, 10.0f},
                     {"weapons", 14, 0, 2, 1.0f}});
  EXPECT_EQ(TurretUpdateFormat().GetItem(base + 3).spec.defaultInt, NMTUpdateEntityAIWeapons);
  ExpectTurretItems(TurretPositionFormat(), base,
                    {{"gunStabilized", 0, 0, 1, 100.0f}, {"yRotWanted", 3, 9, 2, 10.0f}, {"xRotWanted", 3, 9, 2, 10.0f}});
  EXPECT_TRUE(TurretPositionFormat().GetItem(base).spec.defaultBool);
  ExpectTurretItems(WeaponsUpdateFormat(), 0,
                    {{"vehicle", 17, 0, 0, 0.0f},
                     {"turret", 17, 0, 0, 0.0f},
                     {"gunner", 17, 0, 0, 0.0f},
                     {"weapons", 14, 0, 0, 0.0f}});
  const Turret turret(nullptr);
  EXPECT_EQ(turret.GetNetworkMessageType(NMCCreate), NMTCreateTurret);
  EXPECT_EQ(turret.GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateTurret);
  EXPECT_EQ(turret.GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionTurret);
  EXPECT_EQ(turret.GetNetworkMessageType(NMCUpdateDamage), -1);
}

// The byte form written out by hand from the codec's layout: type, time, the shared items
// (creator, id, position, guaranteed), then the class's items.
TEST_F(TurretNetworkTest, HandWrittenBytesDecodeToTheirItems) {
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const int32_t head[] = {NMTUpdatePositionTurret, 0, 2, 10};
  const float origin[] = {0.0f, 0.0f, 0.0f};
  const uint8_t guaranteed = 1, stabilized = 0;
  const float angles[] = {0.5f, -0.25f};
  put(head, sizeof(head));
  put(origin, sizeof(origin));
  put(&guaranteed, 1);
  put(&stabilized, 1);
  put(angles, sizeof(angles));
  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* position = dynamic_cast<NetworkMessageUpdatePositionTurret*>(decoded.GetRef());
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->objectId, 10);
  EXPECT_FALSE(position->gunStabilized);
  EXPECT_FLOAT_EQ(position->yRotWanted, 0.5f);
  EXPECT_FLOAT_EQ(position->xRotWanted, -0.25f);
  // One byte short is no message.
  EXPECT_EQ(DecodeEntityMessage(bytes.data(), bytes.size() - 1).GetRef(), nullptr);
  // The fuzz seeds follow the same layout: the weapons update of a turret (39) decodes too.
  const int32_t weaponsHead[] = {NMTUpdateWeapons, 0, 2, 1, 2, 2, 2, 11};
  bytes.clear();
  put(weaponsHead, sizeof(weaponsHead));
  const uint8_t notInitial = 0;
  const int32_t current = -1;
  const uint16_t none = 0;
  const float aimed = 0.75f;
  const int32_t noBackpack[] = {0, 0};
  put(&notInitial, 1);
  put(&current, 4);
  put(&none, 2);
  put(&none, 2);
  put(&none, 2);
  put(&aimed, 4);
  put(&notInitial, 1);
  put(noBackpack, sizeof(noBackpack));
  decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* weapons = dynamic_cast<NetworkMessageUpdateWeapons*>(decoded.GetRef());
  ASSERT_NE(weapons, nullptr);
  EXPECT_EQ(weapons->turret, (NetworkIdField{2, 2}));
  EXPECT_EQ(weapons->gunner, (NetworkIdField{2, 11}));
  auto* nested = dynamic_cast<NetworkMessageUpdateEntityAIWeapons*>(weapons->weapons.GetRef());
  ASSERT_NE(nested, nullptr);
  EXPECT_FLOAT_EQ(nested->targetAimed, 0.75f);
}

TEST_F(TurretNetworkTest, ACreationNamesAnExistingTurretOfTheOwnersVehicle) {
  // Paths that lead nowhere, and a creation from a machine that does not own the vehicle.
  EXPECT_FALSE(Create({1}, 10));
  EXPECT_FALSE(Create({0, 1}, 10));
  EXPECT_FALSE(Create({-1}, 10));
  machine_.sender = 3;
  EXPECT_FALSE(Create({0}, 10));
  EXPECT_TRUE(Main().GetNetworkId().IsNull());
  // A local vehicle's turrets are this machine's own.
  machine_.sender = 2;
  vehicle_->SetLocal(true);
  EXPECT_FALSE(Create({0}, 10));
  vehicle_->SetLocal(false);

  ASSERT_TRUE(Create({0, 0}, 11));
  const Turret& child = *Main().Turrets()[0];
  EXPECT_EQ(child.GetNetworkId(), (NetworkId{2, 11}));
  EXPECT_FALSE(child.IsLocal());
  EXPECT_TRUE(Main().IsLocal());
  EXPECT_EQ(FindNetworkTurret(NetworkId{2, 11}, machine_), &child);
  EXPECT_EQ(FindNetworkTurret(NetworkId{2, 12}, machine_), nullptr);
}

TEST_F(TurretNetworkTest, AnUpdateMovesTheGunnerThroughTheSeatsAndOnlyFromTheOwner) {
  ASSERT_TRUE(Create({0}, 10));
  Ref<Person> driver = Soldier(20);
  Ref<Person> gunner = Soldier(21);
  vehicle_->GetInDriver(driver.GetRef(), false);
  vehicle_->GetInTurret(&Main(), gunner.GetRef(), false);

  // The current gunner named: the crew stays; the lock, the hatch and the angles are taken.
  NetworkMessageUpdateTurret update;
  update.objectCreator = 2;
  update.objectId = 10;
  update.gunner = NetworkIdField{2, 21};
  update.locked = true;
  update.crewHiddenWanted = 1.0f;
  update.weapons = new NetworkMessageUpdateEntityAIWeapons();
  ASSERT_TRUE(Receive(update));
  EXPECT_EQ(Main().GetGunner(), gunner.GetRef());
  EXPECT_EQ(vehicle_->GetDriver(), driver.GetRef());
  EXPECT_TRUE(Main().locked);
  EXPECT_FLOAT_EQ(Main().crewHiddenWanted, 1.0f);

  // The driver named: he moves over to the turret as the seat move does, swapping with the
  // gunner (the vehicle's own update then seats its driver).
  update.gunner = NetworkIdField{2, 20};
  ASSERT_TRUE(Receive(update));
  EXPECT_EQ(Main().GetGunner(), driver.GetRef());
  EXPECT_EQ(vehicle_->GetDriver(), gunner.GetRef());
  // Someone from outside gets in; the gunner he replaces leaves the vehicle.
  Ref<Person> outsider = Soldier(22);
  update.gunner = NetworkIdField{2, 22};
  ASSERT_TRUE(Receive(update));
  EXPECT_EQ(Main().GetGunner(), outsider.GetRef());
  EXPECT_FALSE(vehicle_->ContainsPerson(driver.GetRef()));
  EXPECT_EQ(Main().GetAssignedGunner(), outsider->PersonBrain());
  update.gunner = NetworkIdField{2, 20};
  ASSERT_TRUE(Receive(update));

  NetworkMessageUpdatePositionTurret position;
  position.objectCreator = 2;
  position.objectId = 10;
  position.gunStabilized = false;
  position.yRotWanted = 0.5f;
  position.xRotWanted = -0.25f;
  ASSERT_TRUE(Receive(position));
  EXPECT_FLOAT_EQ(Main().yRotWanted, 0.5f);
  EXPECT_FLOAT_EQ(Main().xRotWanted, -0.25f);
  EXPECT_FALSE(Main().IsStabilized());

  // Another machine's update, and one for a turret nobody created, change nothing.
  machine_.sender = 3;
  update.gunner = NetworkIdField();
  update.locked = false;
  EXPECT_FALSE(Receive(update));
  position.yRotWanted = 2.0f;
  EXPECT_FALSE(Receive(position));
  machine_.sender = 2;
  update.objectId = 99;
  EXPECT_FALSE(Receive(update));
  EXPECT_EQ(Main().GetGunner(), driver.GetRef());
  EXPECT_TRUE(Main().locked);
  EXPECT_FLOAT_EQ(Main().yRotWanted, 0.5f);

  // A vehicle on its way out keeps its turret as it is.
  update.objectId = 10;
  vehicle_->SetDelete();
  ASSERT_TRUE(Receive(update));
  EXPECT_EQ(Main().GetGunner(), driver.GetRef());
  EXPECT_TRUE(Main().locked);
}

TEST_F(TurretNetworkTest, TheErrorsWeighGunnerLockHatchWeaponsAndAim) {
  NetworkMessageUpdatePositionTurret a, b;
  EXPECT_TRUE(a.gunStabilized);
  b.gunStabilized = false;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 100.0f);
  b.gunStabilized = true;
  b.yRotWanted = 0.5f;
  b.xRotWanted = -0.25f;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 7.5f);

  NetworkMessageUpdateTurret u, v;
  EXPECT_EQ(u.CalculateError(v), 0.0f);
  v.gunner = NetworkIdField{2, 5};
  v.locked = true;
  v.crewHiddenWanted = 0.5f;
  EXPECT_FLOAT_EQ(u.CalculateError(v), 10110.0f);
  // Weapons on one side only weigh 100 and are reported.
  u.weapons = new NetworkMessageUpdateEntityAIWeapons();
  EXPECT_FLOAT_EQ(u.WeaponsError(NetworkMessageUpdateTurret()), 100.0f);
  EXPECT_TRUE(log_.AnyContains("Reference only at one message"));

  // The turret against the last update it sent: nothing at first, 10000 for a new gunner.
  Turret& turret = Main();
  NetworkMessageUpdateTurret last;
  MessageTransferContext sending(&last, NMCUpdateGeneric, true);
  ASSERT_EQ(turret.TransferMsg(sending), TMOK);
  EXPECT_EQ(turret.CalculateError(NMCUpdateGeneric, last), 0.0f);
  Ref<Person> gunner = Soldier(30);
  vehicle_->GetInTurret(&turret, gunner.GetRef(), false);
  turret.crewHiddenWanted = last.crewHiddenWanted;
  EXPECT_FLOAT_EQ(turret.CalculateError(NMCUpdateGeneric, last), 10000.0f);
  NetworkMessageUpdatePositionTurret lastPosition;
  MessageTransferContext sendingPosition(&lastPosition, NMCUpdatePosition, true);
  ASSERT_EQ(turret.TransferMsg(sendingPosition), TMOK);
  turret.SetStabilized(!turret.IsStabilized(), M3Identity);
  turret.yRotWanted = lastPosition.yRotWanted;
  turret.xRotWanted = lastPosition.xRotWanted;
  EXPECT_FLOAT_EQ(turret.CalculateError(NMCUpdatePosition, lastPosition), 100.0f);
}

TEST_F(TurretNetworkTest, AWeaponsUpdateIsTakenByTheKeeperOrFromTheOwner) {
  ASSERT_TRUE(Create({0}, 10));
  NetworkMessageUpdateWeapons update;
  update.vehicle = NetworkIdField{2, 1};
  update.turret = NetworkIdField{2, 10};
  auto* weapons = new NetworkMessageUpdateEntityAIWeapons();
  weapons->currentWeapon = -1;
  weapons->targetAimed = 0.75f;
  update.weapons = weapons;
  ASSERT_TRUE(Receive(update));
  EXPECT_FLOAT_EQ(Main().GetWeapons().targetAimed, 0.75f);
  // Without a turret the vehicle's own weapons take it.
  update.turret = NetworkIdField();
  weapons->targetAimed = 0.5f;
  ASSERT_TRUE(Receive(update));
  EXPECT_FLOAT_EQ(vehicle_->GetWeapons().targetAimed, 0.5f);

  // A third machine may not change the copy of another's vehicle; a local vehicle takes it from
  // anyone (the owner keeps the weapons); unknown vehicles and turrets are refused.
  machine_.sender = 3;
  weapons->targetAimed = 0.25f;
  EXPECT_FALSE(Receive(update));
  EXPECT_FLOAT_EQ(vehicle_->GetWeapons().targetAimed, 0.5f);
  vehicle_->SetLocal(true);
  ASSERT_TRUE(Receive(update));
  EXPECT_FLOAT_EQ(vehicle_->GetWeapons().targetAimed, 0.25f);
  update.turret = NetworkIdField{2, 77};
  EXPECT_FALSE(Receive(update));
  update.vehicle = NetworkIdField{2, 78};
  update.turret = NetworkIdField();
  EXPECT_FALSE(Receive(update));
}

}  // namespace turret_network_test
