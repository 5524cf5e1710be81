// Two machines of one session in one process: an entity announced on one is created on the
// other from its creation message, updated when its error estimate passes the thresholds and
// smoothed toward the received states; attached children travel relative to their parents.

#include "session/in_process/in_process_network.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <string>
#include <vector>

#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_compression.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// A vehicle with an engine: its remote copies are smoothed rather than placed.
class Vehicle : public Entity {
public:
  explicit Vehicle(EntityType* type) : Entity(type) {}
  bool HasEngineState() const override { return true; }
};

// One machine's world: makes vehicles of its known types (a new type for another name), or
// entities without an engine, and keeps what it listed.
class MachineWorld : public ReplicationServices {
public:
  Entity* CreateNonAIVehicleWithID(const char* type, const char* shape) override {
    EntityType* known = nullptr;
    for (int i = 0; i < types.Size(); i++) {
      if (CompareNoCase(types[i]->GetName().CStr(), type) == 0) known = types[i];
    }
    Ref<EntityType> t(known ? known : new EntityType(type));
    return engines ? new Vehicle(t) : new Entity(t);
  }
  bool AddByListType(Entity* entity, int listType) override {
    listed.Add(Ref<Entity>(entity));
    lists.push_back(listType);
    return true;
  }
  void SetScriptVariable(const char* name, Entity* entity) override { variables.push_back(name); }
  int GetClientState() const override { return 10; }

  RefArray<EntityType> types;
  bool engines = true;
  RefArray<Entity> listed;
  std::vector<int> lists;
  std::vector<std::string> variables;
};

// The game clock the entities read.
class Clock : public EntityServices {
public:
  Clock() : previous_(SetEntityServices(this)) {}
  ~Clock() override { SetEntityServices(previous_); }
  int64_t SimulationTimeMs() const override { return now; }
  int64_t now = 0;

private:
  EntityServices* previous_;
};

class TwoMachines : public ::testing::Test {
protected:
  TwoMachines() : host(2, &hostWorld), client(3, &clientWorld) {
    InProcessMachine::Connect(host, client);
    host.SetThresholds(0.5f, 0.5f);
  }

  // A local vehicle of the host, announced and received by the client; its copy.
  Entity* Announce(Entity* e, const char* name = "") {
    host.CreateVehicle(e, 0, RStringCT(name), -1);
    client.ProcessIncoming();
    return client.FindObject(e->GetNetworkId());
  }
  // The host sends what passed the thresholds at the time; the client takes it in.
  void Frame(int64_t ms) {
    clock.now = ms;
    host.SendUpdates(ms);
    client.ProcessIncoming();
  }

  Clock clock;
  MachineWorld hostWorld, clientWorld;
  InProcessMachine host, client;
};

TEST_F(TwoMachines, AnAnnouncedEntityIsCreatedOnThePeer) {
  Ref<Entity> truck(new Vehicle(new EntityType("Truck")));
  Matrix3 turned;
  turned.SetRotationY(0.5f);
  truck->SetTransform(Matrix4P(turned, Vector3(10, 0, 20)));
  Entity* copy = Announce(truck, "truck1");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(truck->GetNetworkId(), (NetworkId{2, 1}));
  EXPECT_EQ(copy->GetNetworkId(), (NetworkId{2, 1}));
  EXPECT_FALSE(copy->IsLocal());
  EXPECT_STREQ(copy->GetEntityType()->GetName().CStr(), "Truck");
  EXPECT_EQ(copy->Position(), Vector3(10, 0, 20));
  EXPECT_NEAR(copy->Orientation().Direction().x, turned.Direction().x, 1e-6f);
  EXPECT_EQ(clientWorld.lists, std::vector<int>{0});
  EXPECT_EQ(clientWorld.variables, std::vector<std::string>{"truck1"});
  EXPECT_EQ(host.SentCount(NMTCreateVehicle), 1);
  // A second creation of the same object is refused.
  test_support::RecordingFrameFunctions log;
  NetworkMessageCreateVehicle again;
  again.objectCreator = 2;
  again.objectId = 1;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(again);
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.AnyContains("already exists"));
}

TEST_F(TwoMachines, UpdatesAreSentOnlyWhenTheirErrorPassesTheThreshold) {
  Ref<EntityType> type(new EntityType("Truck"));
  type->AddHitPoint("engine", 1.0f, 0);
  clientWorld.types.Add(type);
  Ref<Entity> truck(new Vehicle(type));
  truck->SetPrecisionLevel(0);
  Entity* copy = Announce(truck);
  ASSERT_NE(copy, nullptr);
  const int positions = host.SentCount(NMTUpdatePositionVehicle);
  truck->SetPosition(Vector3(0.3f, 0, 0));
  Frame(100);
  EXPECT_EQ(host.SentCount(NMTUpdatePositionVehicle), positions);
  truck->SetPosition(Vector3(0.6f, 0, 0));
  Frame(200);
  EXPECT_EQ(host.SentCount(NMTUpdatePositionVehicle), positions + 1);
  // Ages alone pass the threshold after 100 s of the position class.
  Frame(100300);
  EXPECT_EQ(host.SentCount(NMTUpdatePositionVehicle), positions + 2);

  const int damages = host.SentCount(NMTUpdateDamageVehicle);
  truck->SetHit(nullptr, 0, 0.2f, false);
  Frame(100400);
  EXPECT_EQ(host.SentCount(NMTUpdateDamageVehicle), damages + 1);
  EXPECT_EQ(copy->GetHitDamageRaw(0), 0.2f);
}

TEST_F(TwoMachines, TheCopySmoothsTowardTheReceivedStates) {
  Ref<Entity> truck(new Vehicle(new EntityType("Truck")));
  truck->SetPrecisionLevel(0);
  Entity* copy = Announce(truck);
  ASSERT_NE(copy, nullptr);
  // The copy stands where its creation placed it; a position update is kept as a correction
  // that the copy's steps close.
  truck->SetPosition(Vector3(5, 0, 0));
  truck->SetSpeed(Vector3(1, 0, 0));
  Frame(1000);
  ASSERT_NE(copy->GetRemoteCorrection(), nullptr);
  EXPECT_EQ(copy->Position(), Vector3());
  copy->SimulateStep(0.1f, 0);
  EXPECT_GT(copy->Position().x, 0.0f);
  EXPECT_LT(copy->Position().x, 5.0f);
  // A jump far past the limit moves the copy at once.
  truck->SetPosition(Vector3(500, 0, 0));
  Frame(2000);
  copy->SimulateStep(0.1f, 0);
  EXPECT_NEAR(copy->Position().x, 500.0f, 1.0f);
}

TEST_F(TwoMachines, AttachedChildrenAreSentRelativeToTheirParents) {
  // Entities without an engine state: their copies are placed at each received state.
  clientWorld.engines = false;
  Ref<Entity> truck(new Entity(new EntityType("Truck")));
  Ref<Entity> crate(new Entity(new EntityType("Crate")));
  truck->SetPosition(Vector3(100, 0, 0));
  crate->SetPosition(Vector3(100, 1, -2));
  Entity* truckCopy = Announce(truck);
  Entity* crateCopy = Announce(crate);
  ASSERT_NE(truckCopy, nullptr);
  ASSERT_NE(crateCopy, nullptr);
  // The crate is loaded onto the truck on both machines.
  crate->AttachTo(truck, Vector3(0, 1, -2));
  crate->UpdateAttachedPosition(0.0f);
  crateCopy->AttachTo(truckCopy);
  Frame(100);
  // The copy received the offset on the truck, not a world position, and follows its truck.
  EXPECT_EQ(crateCopy->GetAttachedOffset(), Vector3(0, 1, -2));
  EXPECT_EQ(crateCopy->GetRemoteCorrection(), nullptr);
  crateCopy->UpdateAttachedPosition(0.0f);
  EXPECT_EQ(crateCopy->Position(), Vector3(100, 1, -2));

  // The truck drives on: only the truck's state travels; the copy of the crate rides along.
  const int sent = host.SentCount(NMTUpdatePositionVehicle);
  truck->SetPosition(Vector3(150, 0, 0));
  crate->UpdateAttachedPosition(0.0f);
  Frame(200);
  EXPECT_EQ(host.SentCount(NMTUpdatePositionVehicle), sent + 1);
  EXPECT_EQ(truckCopy->Position(), Vector3(150, 0, 0));
  crateCopy->UpdateAttachedPosition(0.0f);
  EXPECT_EQ(crateCopy->Position(), Vector3(150, 1, -2));

  // The crate slides on the truck: its new offset travels.
  crate->AttachTo(truck, Vector3(1, 1, -2));
  crate->UpdateAttachedPosition(0.0f);
  Frame(300);
  EXPECT_EQ(host.SentCount(NMTUpdatePositionVehicle), sent + 2);
  EXPECT_EQ(crateCopy->GetAttachedOffset(), Vector3(1, 1, -2));
  crateCopy->UpdateAttachedPosition(0.0f);
  EXPECT_EQ(crateCopy->Position(), Vector3(151, 1, -2));
}

TEST(EntityMessageBytes, RoundTripAndRefuseDamagedInput) {
  NetworkMessageUpdateDamageVehicle damage;
  damage.objectCreator = 2;
  damage.objectId = 9;
  damage.dammage = 0.25f;
  damage.hit.Add(0.5f);
  damage.hit.Add(1.0f);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(damage);
  // type, time, creator, id, position, guaranteed, isDestroyed, dammage, hit count and hits
  ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 12 + 1 + 1 + 4 + 2 + 8);
  EXPECT_EQ(bytes[0], 225);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(back, nullptr);
  auto& d = static_cast<NetworkMessageUpdateDamageVehicle&>(*back);
  EXPECT_EQ(d.objectId, 9);
  EXPECT_EQ(d.dammage, 0.25f);
  ASSERT_EQ(d.hit.Size(), 2);
  EXPECT_EQ(d.hit[1], 1.0f);

  test_support::RecordingFrameFunctions log;
  for (size_t cut = 0; cut < bytes.size(); cut++) {
    EXPECT_EQ(DecodeEntityMessage(bytes.data(), cut), nullptr) << cut;
  }
  // A hit count larger than the bytes left.
  std::vector<uint8_t> lying = bytes;
  lying[lying.size() - 10] = 0xFF;
  lying[lying.size() - 9] = 0x03;
  EXPECT_EQ(DecodeEntityMessage(lying.data(), lying.size()), nullptr);
  const uint8_t unknown[8] = {99, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DecodeEntityMessage(unknown, sizeof(unknown)), nullptr);
}

// A dynamic sound source's creation, written by hand: the entity's creation items, then the
// sound's name.
TEST(EntityMessageBytes, DynamicSoundSourceCreationCarriesTheSoundsName) {
  std::vector<uint8_t> bytes;
  auto i32 = [&](int32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  auto f32 = [&](float v) {
    int32_t b;
    std::memcpy(&b, &v, 4);
    i32(b);
  };
  auto str = [&](const char* t) {
    const size_t n = std::strlen(t);
    bytes.push_back(static_cast<uint8_t>(n));
    bytes.push_back(static_cast<uint8_t>(n >> 8));
    bytes.insert(bytes.end(), t, t + n);
  };
  i32(186);
  i32(0);                                      // type, time
  i32(2);
  i32(7);                                      // creator, id
  for (float v : {10.0f, 0.0f, 10.0f}) f32(v);  // object position
  bytes.push_back(0);                          // guaranteed
  i32(6);                                      // list
  str("#dynamicsound");
  str("");                                     // type, shape
  for (float v : {10.0f, 0.0f, 10.0f}) f32(v);  // position
  for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) f32(v);
  str("");                                     // name
  i32(-1);                                     // idVehicle
  i32(0);
  i32(0);                                      // hierParent
  str("Birds");
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTCreateDynSoundSource);
  const auto& create = static_cast<const NetworkMessageCreateDynSoundSource&>(*back);
  EXPECT_STREQ(create.type.CStr(), "#dynamicsound");
  EXPECT_STREQ(create.soundName.CStr(), "Birds");
  EXPECT_EQ(create.objectId, 7);
  EXPECT_EQ(EncodeEntityMessage(create), bytes);
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(DecodeEntityMessage(bytes.data(), bytes.size() - 1), nullptr);
}


// The sender's buffer is reused: its old bytes are replaced by exactly the message's, and a
// message of a type without a format empties it.
TEST(EntityMessageBytes, EncodingIntoTheCallersBufferReplacesItsBytes) {
  NetworkMessageUpdateDamageVehicle damage;
  damage.objectId = 9;
  damage.hit.Add(0.5f);
  const std::vector<uint8_t> alone = EncodeEntityMessage(damage);
  std::vector<uint8_t> buffer(600, 0xAB);
  ASSERT_TRUE(EncodeEntityMessage(damage, buffer));
  EXPECT_EQ(buffer, alone);
  const uint8_t* room = buffer.data();
  damage.hit.Add(1.0f);
  ASSERT_TRUE(EncodeEntityMessage(damage, buffer));
  EXPECT_EQ(buffer, EncodeEntityMessage(damage));
  EXPECT_EQ(buffer.data(), room);
  NetworkMessage unknown;
  EXPECT_FALSE(EncodeEntityMessage(unknown, buffer));
  EXPECT_TRUE(buffer.empty());
}

// The runs of one-byte floats give the bytes and values of the single-value forms, at the
// limits, the rounding edges and for values that are no number.
TEST(EntityMessageBytes, FloatRunsCompressAsSingleFloatsDo) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 3.14159265f, -3.14159265f, 4.0f, -4.0f, 1e30f, -1e30f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), 0.4999999f / 127.0f, 1e-8f, -1e-8f};
  for (int k = -2600; k <= 2600; k++) values.push_back(static_cast<float>(k) * 0.00123f);
  for (int compression : {NCTFloat0To1, NCTFloat0To2, NCTFloatM1To1, NCTFloatAngle}) {
    float low = 0.0f, high = 0.0f;
    ASSERT_TRUE(CompressedFloatRange(compression, low, high));
    // Every start, so that the vector blocks and the tail both see every value.
    for (size_t start = 0; start < 4; start++) {
      std::vector<uint8_t> run(values.size() - start);
      CompressFloatBytes(values.data() + start, run.size(), low, high, run.data());
      for (size_t i = 0; i < run.size(); i++) {
        ASSERT_EQ(run[i], CompressFloatByte(values[start + i], low, high)) << compression << " " << values[start + i];
      }
    }
    std::vector<uint8_t> bytes(255);
    for (int b = 0; b < 255; b++) bytes[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
    std::vector<float> expanded(bytes.size());
    ExpandFloatBytes(bytes.data(), bytes.size(), low, high, expanded.data());
    for (int b = 0; b < 255; b++) {
      ASSERT_EQ(expanded[static_cast<size_t>(b)], ExpandFloatByte(static_cast<uint8_t>(b), low, high)) << b;
    }
  }
}

}  // namespace
