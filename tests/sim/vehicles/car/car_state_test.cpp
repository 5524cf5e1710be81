// The car's saved keys and its two update messages: what they carry, their errors, and the
// remote copy's brake.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/car/car_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Returns the car's archive as text, written in the format of the given version. The string is
// built from pcount() bytes, so its length doesn't depend on a terminator in the stream.
std::string Saved(Car& car, int version) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(car.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Loads archive text into an existing car. Serialize runs twice on the same car, once per pass,
// and an error in the first pass is returned at once without starting the second.
LSError Loaded(Car& car, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = car.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return car.Serialize(archive);
}

// Cars made with NewCar() share one type, so a change to type_ reaches both car_ and any second
// car in a test, while their own fields stay apart.
class CarState : public ::testing::Test {
protected:
  void SetUp() override {
    // Runs before each test, so the registration is repeated within one process. The tests that
    // encode and decode car messages count on it.
    RegisterCarMessages();
    type_ = new CarType("Car");
    car_ = NewCar();
  }
  Ref<Car> NewCar() { return Ref<Car>(new Car(type_.GetRef(), 0, 1)); }
  // The cast is unchecked: it relies on a Car's current state being a CarVisualState.
  CarVisualState& State(Car& car) { return static_cast<CarVisualState&>(car.CurrentState()); }
  Ref<CarType> type_;
  Ref<Car> car_;
};

TEST_F(CarState, TheTwelveKeysRoundTripAndAnOldFormatArchiveHoldsNone) {
  // Wanted and actual values differ for both thrust and steering, so a load that swapped the two
  // would fail the checks below.
  car_->thrustWanted = 0.5f;
  car_->thrust = 0.25f;
  car_->turnWanted = -0.75f;
  car_->turn = -0.5f;
  car_->turnSpeedWanted = 0.125f;
  car_->scudPos = Vector3(1, 2, 3);
  car_->scudSpeed = Vector3(0, 0.5f, 0);
  car_->reverseNeeded = true;
  car_->reverseTimeLeft = 1.5f;
  car_->forwardTimeLeft = 2.5f;
  State(*car_).scudState = 2.5f;
  // Unlike the other numbers here, 0.3 has no exact binary form, so the exact comparison after
  // loading also requires the text to keep enough digits.
  State(*car_).turnBySpeed = 0.3f;
  const std::string text = Saved(*car_, 1);
  Ref<Car> loaded = NewCar();
  ASSERT_EQ(Loaded(*loaded, text), LSOK);
  EXPECT_EQ(loaded->thrustWanted, 0.5f);
  EXPECT_EQ(loaded->thrust, 0.25f);
  EXPECT_EQ(loaded->turnWanted, -0.75f);
  EXPECT_EQ(loaded->turn, -0.5f);
  EXPECT_EQ(loaded->turnSpeedWanted, 0.125f);
  EXPECT_EQ(loaded->scudPos, Vector3(1, 2, 3));
  EXPECT_EQ(loaded->scudSpeed, Vector3(0, 0.5f, 0));
  EXPECT_TRUE(loaded->reverseNeeded);
  EXPECT_EQ(loaded->reverseTimeLeft, 1.5f);
  EXPECT_EQ(loaded->forwardTimeLeft, 2.5f);
  EXPECT_EQ(State(*loaded).scudState, 2.5f);
  EXPECT_EQ(State(*loaded).turnBySpeed, 0.3f);

  // Archives of the add-on format (0x10000 to 0x1FFFF) write none of the car's keys.
  const std::string old = Saved(*car_, 0x10001);
  // Finding each key in the current format first shows that it is spelled as the archive writes
  // it. Without that, a mistyped key would pass the absence check on the old format.
  for (const char* key : {"scudState", "thrustWanted", "turnBySpeed", "scudPos", "reverseNeeded", "forwardTimeLeft"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
    EXPECT_EQ(old.find(key), std::string::npos) << key;
  }
}

TEST_F(CarState, AHandWrittenArchiveLoadsAndMissingKeysTakeTheirDefaults) {
  // These two values are missing from the text below. Starting them away from zero shows that
  // loading assigns the default and doesn't just leave the field alone.
  car_->thrust = 0.9f;
  car_->reverseTimeLeft = 4.0f;
  // The transport's keys of a fresh car, then the car's by hand.
  const std::string text = Saved(*NewCar(), 1) +
                           "thrustWanted=0.75;\nturn=-0.25;\nscudState=3.5;\nscudPos[]={0.5,1.5,-2};\nreverseNeeded=1;\n";
  ASSERT_EQ(Loaded(*car_, text), LSOK);
  EXPECT_EQ(car_->thrustWanted, 0.75f);
  EXPECT_EQ(car_->turn, -0.25f);
  EXPECT_EQ(State(*car_).scudState, 3.5f);
  EXPECT_EQ(car_->scudPos, Vector3(0.5f, 1.5f, -2));
  EXPECT_TRUE(car_->reverseNeeded);
  EXPECT_EQ(car_->thrust, 0.0f);
  EXPECT_EQ(car_->reverseTimeLeft, 0.0f);
}

TEST_F(CarState, TheUpdatesTravelAsBytesWithTheCarsItems) {
  car_->plate = RStringCT("AB-12-CD");
  State(*car_).scudState = 1.5f;
  car_->pilotBrake = true;
  NetworkMessageUpdateCar update;
  // With true the car fills the message; with false, as further down, it takes its values from the
  // message. Both directions go through the same TransferMsg.
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(car_->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  ASSERT_FALSE(bytes.empty());
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  // The type is checked before the copy reads the message, because the receiving transfer treats
  // it as a car update.
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdateCar);
  Ref<Car> copy = NewCar();
  MessageTransferContext receive(back.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_STREQ(copy->plate.CStr(), "AB-12-CD");
  EXPECT_EQ(State(*copy).scudState, 1.5f);
  EXPECT_TRUE(copy->pilotBrake);
  EXPECT_EQ(EntityMessageClass(NMTUpdatePositionCar), NMCUpdatePosition);
  EXPECT_EQ(car_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateCar);
  EXPECT_EQ(car_->GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionCar);
}

TEST_F(CarState, AnUpdateFromAMachineThatDoesNotOwnTheCarIsIgnored) {
  // The client's own car, announced to the host: a general update naming it that comes back
  // from the host (which only holds a copy) changes nothing.
  InProcessMachine host(2, nullptr), client(3, nullptr);
  InProcessMachine::Connect(host, client);
  car_->plate = RStringCT("OWN-1");
  // The car is announced before its network id is read below, so that the update names a car this
  // client owns.
  client.CreateVehicle(car_.GetRef(), 0, RStringCT(""), -1);
  NetworkMessageUpdateCar update;
  update.objectCreator = car_->GetNetworkId().creator;
  update.objectId = car_->GetNetworkId().id;
  update.plateNumber = RStringCT("PEER-2");
  update.scudState = 2.0f;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  // Recording starts just before the bytes arrive, so the text looked for comes from this refusal
  // and not from connecting or creating the car.
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.AnyContains("Update of unknown object")) << "refused for another reason";
  EXPECT_STREQ(car_->plate.CStr(), "OWN-1");
  EXPECT_EQ(State(*car_).scudState, 0.0f);
}

TEST_F(CarState, AReceivedPositionThatTurnsTheCarLeavesAStabilisedTurretsWorldAim) {
  Ref<TurretType> gun(new TurretType(true));
  // The limits are wide enough for the 0.5 rad counter-turn, so clamping plays no part in the
  // result.
  gun->minTurn = -3.0f;
  gun->maxTurn = 3.0f;
  gun->minElev = -1.0f;
  gun->maxElev = 1.0f;
  Turret* turret = car_->AddTurret(gun.GetRef());
  turret->SetStabilized(true, M3Identity);
  auto* state = DynCast<TransportVisualState>(car_->GetVisualState());
  ASSERT_NE(state, nullptr);
  // One visual state entry for the one turret added above; the angles are read from entry 0 below.
  state->turrets.resize(1);
  // The owner's car faces 0.5 rad to the right of the copy's.
  Matrix3 turned;
  turned.SetRotationY(0.5f);
  car_->SetTransform(Matrix4P(turned, Vector3(0, 0, 0)));
  NetworkMessageUpdatePositionCar position;
  // One car plays both parts: it writes its turned pose into the message, is set back to face
  // along z, and then receives that message as the copy would.
  MessageTransferContext send(&position, NMCUpdatePosition, true);
  ASSERT_EQ(car_->TransferMsg(send), TMOK);
  car_->SetTransform(Matrix4P(M3Identity, Vector3(0, 0, 0)));
  MessageTransferContext receive(&position, NMCUpdatePosition, false);
  ASSERT_EQ(car_->TransferMsg(receive), TMOK);
  ASSERT_NEAR(car_->CurrentState().Orientation().Direction().x, turned.Direction().x, 1e-3f) << "the position arrived";
  // Still looking along the world's z axis, as before the car turned.
  float elevation = state->turrets[0].xRot, turn = state->turrets[0].yRot;
  // In the car's own frame the turret must have swung 0.5 rad against the car's turn. Only the
  // size is checked here; the conversion to world angles below settles the sign, since a swing the
  // wrong way would end near 1 rad and not at 0.
  EXPECT_NEAR(std::fabs(turn), 0.5f, 1e-3f);
  // Converts both angles in place, so the checks after it read world angles.
  Turret::AnglesToWorld(elevation, turn, car_->CurrentState().Orientation());
  EXPECT_NEAR(turn, 0.0f, 1e-3f);
  EXPECT_NEAR(elevation, 0.0f, 1e-3f);
}

// The changes to b add up from one check to the next: 0.5 of launcher state gives 5, a different
// plate adds 10 to make 15, and a different brake adds 100 to make 115.
TEST_F(CarState, MessageErrors) {
  NetworkMessageUpdateCar a, b;
  b.scudState = 0.5f;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 5.0f);
  b.plateNumber = RStringCT("OTHER");
  EXPECT_FLOAT_EQ(a.CalculateError(b), 15.0f);
  b.pilotBrake = true;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 115.0f);
  NetworkMessageUpdatePositionCar p, q;
  // Differences of 0.5, 0.25 and 0.25 sum to 1.0 and give 10. The negative thrust adds by its size
  // and doesn't cancel part of the others.
  q.rpmWanted = 0.5f;
  q.thrustWanted = -0.25f;
  q.turnWanted = 0.25f;
  EXPECT_FLOAT_EQ(p.CalculateError(q), 10.0f);
  // The car against the last message it sent: its launcher moved by 0.5 since.
  NetworkMessageUpdateCar sent;
  MessageTransferContext send(&sent, NMCUpdateGeneric, true);
  ASSERT_EQ(car_->TransferMsg(send), TMOK);
  // The car's own error may hold parts besides the launcher and the brake, so the checks compare
  // only the growth over this base.
  const float base = car_->CalculateError(NMCUpdateGeneric, sent, 0);
  State(*car_).scudState = 0.5f;
  EXPECT_FLOAT_EQ(car_->CalculateError(NMCUpdateGeneric, sent, 0) - base, 5.0f);
  // Toggled, not set, so that it differs from the sent message whatever the brake was: 5 for the
  // launcher plus 100 for the brake makes 105.
  car_->pilotBrake = !car_->pilotBrake;
  EXPECT_FLOAT_EQ(car_->CalculateError(NMCUpdateGeneric, sent, 0) - base, 105.0f);
}

TEST_F(CarState, AReceivedForwardDemandReleasesTheRemoteCopysBrake) {
  struct Case {
    float rpm, thrust, speed;
    bool released;
  };
  // Each refused row changes one value of the first row. Together they put the engine limit
  // between 0.4 and 0.6 and the speed limit between 1 and 3 m/s. The last row shows that speed
  // counts by its size, while thrust must be positive.
  const Case cases[] = {
      {0.6f, 0.5f, 3.0f, true},    // forward demand, engine up, moving forward
      {0.6f, -0.5f, 3.0f, false},  // reverse demand
      {0.4f, 0.5f, 3.0f, false},   // engine idling
      {0.6f, 0.5f, 1.0f, false},   // barely moving
      {0.6f, 0.2f, -3.0f, true},   // backwards at speed with a forward demand
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thrust);
    Ref<Car> copy = NewCar();
    // Speed and brake are set before the message is received, because the release is decided
    // during that transfer.
    copy->SetSpeed(Vector3(0, 0, c.speed));
    copy->pilotBrake = true;
    NetworkMessageUpdatePositionCar message;
    message.rpmWanted = c.rpm;
    message.thrustWanted = c.thrust;
    message.turnWanted = 0.25f;
    MessageTransferContext receive(&message, NMCUpdatePosition, false);
    ASSERT_EQ(copy->TransferMsg(receive), TMOK);
    EXPECT_EQ(copy->pilotBrake, !c.released);
    // The demands are taken over in every case, also where the brake stays on.
    EXPECT_EQ(copy->thrustWanted, c.thrust);
    EXPECT_EQ(copy->turnWanted, 0.25f);
    EXPECT_EQ(copy->rpmWanted, c.rpm);
  }
}

}  // namespace

namespace {

// A car type with the named hit points a car asks about.
class CarDamage : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new CarType("Car");
    for (const char* name : {"HitBody", "HitEngine", "HitFuel", "HitLFWheel", "HitLBWheel", "HitRFWheel", "HitRBWheel",
                             "HitLGlass", "HitRGlass"}) {
      const int i = type_->AddHitPoint("", 1.0f, -1);
      type_->HitPointAt(i).name = RStringCT(name);
    }
    car_ = new Car(type_.GetRef(), 0, 1);
  }
  // The name must be one of those given in SetUp, since the hit point is looked up by it.
  void Hit(const char* name, float value) { car_->SetHit(nullptr, type_->FindHitPointIndex(name), value, false); }
  Ref<CarType> type_;
  Ref<Car> car_;
};

TEST_F(CarDamage, WheelsEngineAndTheDamageTextures) {
  EXPECT_EQ(car_->HitZoneDamage(3), 0.0f);
  EXPECT_FALSE(car_->IsImmobile());
  // A wrecked left front wheel: half of the worse side, and the car cannot move.
  Hit("HitLFWheel", 1.0f);
  EXPECT_FLOAT_EQ(car_->HitZoneDamage(3), 0.5f);
  EXPECT_TRUE(car_->IsImmobile());
  EXPECT_FALSE(car_->IsAbleToMove());
  // The wheel stays wrecked; only the answer to whether the car is immobile changes, and with it
  // whether it can move.
  car_->SetAllowCrewInImmobile(true);
  EXPECT_FALSE(car_->IsImmobile());
  EXPECT_TRUE(car_->IsAbleToMove());
  EXPECT_EQ(car_->HitZoneDamage(7), 0.0f);

  struct Case {
    const char* hit;
    float damage;
    int stage;
  };
  // Body damage of 0.29 is still stage 0, 0.45 is stage 1 and 0.6 is stage 2. The last row shows
  // that a damaged window alone, with the body whole, is enough for stage 1.
  const Case cases[] = {{"HitBody", 0.29f, 0}, {"HitBody", 0.45f, 1}, {"HitBody", 0.6f, 2}, {"HitRGlass", 0.3f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    // A new car for each case, so damage from an earlier row can't raise the stage.
    Ref<Car> car(new Car(type_.GetRef(), 0, 1));
    car->SetHit(nullptr, type_->FindHitPointIndex(c.hit), c.damage, false);
    EXPECT_EQ(car->DamageTextureStage(), c.stage);
  }
}

}  // namespace

namespace {

TEST_F(CarState, TheDiagnosticLineShowsBrakeDemandAndTheManoeuvre) {
  car_->pilotBrake = true;
  car_->thrustWanted = 0.5f;
  car_->turnWanted = -0.25f;
  car_->reverseTimeLeft = 1.5f;
  car_->forwardTimeLeft = 0.0f;
  // The letter after the slope is B with the brake on and E with it off. Then come thrust wanted,
  // turn wanted in brackets, and the reverse and forward times left. An empty name still leaves
  // the leading space.
  EXPECT_EQ(car_->DiagnosticText("Car"), "Car Slope 0 % B 0.50,(-0.25) RF 1.5,0.0");
  car_->pilotBrake = false;
  EXPECT_EQ(car_->DiagnosticText(""), " Slope 0 % E 0.50,(-0.25) RF 1.5,0.0");
}

}  // namespace

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"

namespace {

TEST_F(CarState, TheDriverKeepsOffTheRoadsInCombatAndStealthAndWhenAwareAsTheTypeHolds) {
  EXPECT_FALSE(car_->IsInCombat()) << "no driver";
  Ref<Person> driver(new Person());
  AIBrain* brain = new AIBrain(driver.GetRef());
  driver->SetBrain(brain);
  driver->SetInVehicle(1);
  driver->SetInVehicleLink(car_.GetRef());
  car_->SetDriver(driver.GetRef());
  // Careless and safe are tried with the type's hold flag set and combat and stealth with it
  // clear, so the flag is shown not to sway them. Only aware appears with both values, and there
  // the flag decides.
  const struct {
    int mode;
    bool hold, offRoad;
  } cases[] = {
      {AIBrain::kCombatCareless, true, false}, {AIBrain::kCombatSafe, true, false},
      {AIBrain::kCombatAware, false, false},   {AIBrain::kCombatAware, true, true},
      {AIBrain::kCombatCombat, false, true},   {AIBrain::kCombatStealth, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    type_->holdOffroadFormation = c.hold;
    brain->SetCombatMode(c.mode);
    EXPECT_EQ(car_->IsInCombat(), c.offRoad);
  }
}

}  // namespace

#include "entity/placement/landscape_surface.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Ground at 5 m, with a road of the road net or a roadway deck above it when asked.
class PlacementGround : public LandscapeSurface {
public:
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return 5.0f;
  }
  // The higher of ground and deck. The default deck lies far below the ground, so without one this
  // gives the ground's 5 m.
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override {
    return std::max(SurfaceY(p.x, p.z, dX, dZ), deck);
  }
  int RoadStateAt(const Vector3&, float) const override { return road; }
  float deck = -1e10f;
  int road = 0;
};

TEST(CarPlacement, OnARoadOrADeckTheWheelsSitOnItElsewhereTheCarRisesOntoItsSprings) {
  // A body whose lowest point is 1 m below its origin; dampers of 0.1 m at a force of 3 rest
  // at -(1 - 1/3) x 0.1.
  Ref<LODShape> shape = landscape_test::ModelOf(
      "placedcar.t3d", {{landscape_test::BoxGeometry({{{-1, -1, -2}, {1, 1, 2}}}), Resolution::kGeometry}});
  AutoArray<float> masses;
  for (int i = 0; i < shape->GeometryLevel()->NVertices(); i++) masses.Add(100.0f);
  shape->SetMassPoints(masses);
  shape->CalculateMass();
  Ref<CarType> type(new CarType("PlacedCar"));
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(shape.GetRef());
  type->dampers.SetParams(0.1f, 3.0f, 1.0f);
  Ref<Car> car(new Car(type.GetRef(), 0, 0));
  // With neither road nor deck, the given 6.2 m is kept and raised by the spring rest of 0.0667 m.
  // On a road the body's lowest point sits on the ground, 5 + 1 = 6 m. The deck at 7.5 m gives 7.5
  // + 1 = 8.5 m although the road state is 0.
  const struct {
    int road;
    float deck, y;
  } cases[] = {{0, -1e10f, 6.2f + 0.1f * 2.0f / 3.0f}, {1, -1e10f, 6.0f}, {0, 7.5f, 8.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    PlacementGround ground;
    ground.road = c.road;
    ground.deck = c.deck;
    Matrix4P at(M3Identity, Vector3(10, 6.2f, 10));
    EXPECT_TRUE(car->PlaceOnSurface(ground, at));
    EXPECT_NEAR(at.Position().y, c.y, 1e-4f);
    EXPECT_FLOAT_EQ(at.Position().x, 10.0f);
  }
}

}  // namespace

#include <vector>

#include "core/math/random_generator.hpp"

namespace {

// A new car steps at 30 Hz and thinks at 15 Hz, each clock started at its own random share of
// its period (the last two draws of its making), is drawn 1/15 s behind and starts at rest.
TEST_F(CarState, ANewCarStartsAtRestOn30HzStepsFromRandomClockPhases) {
  // The generator is shared by the whole program, so its seed is saved here and put back after the
  // car is made.
  const uint32_t seed = GRandGen.GetSeed();
  GRandGen.SetSeed(77);
  const Ref<Car> car = NewCar();
  // The first draw after the making marks where the constructor's own draws end, however many
  // there were.
  const float next = GRandGen.RandomValue();
  GRandGen.SetSeed(seed);
  // The same stream again: the draws up to the one after the making.
  RandomGenerator stream(77);
  std::vector<float> draws;
  // Replays the stream until that marker turns up. The limit of 20 draws ends the loop if it never
  // does, and the check on the last draw below then fails.
  for (int i = 0; i < 20 && (draws.empty() || draws.back() != next); i++) draws.push_back(stream.RandomValue());
  // The indices below reach back three places and are unsigned, so a shorter list would wrap round
  // and read out of range.
  ASSERT_GE(draws.size(), 3u);
  ASSERT_EQ(draws.back(), next);
  // The last entry is the marker, the one before it the thinking clock's draw, and the third from
  // the end the step clock's. A draw of 0.6 would start the step clock at -0.6 / 30 = -0.02 s.
  EXPECT_FLOAT_EQ(car->GetSimulationTime(), -draws[draws.size() - 3] / 30.0f);
  EXPECT_FLOAT_EQ(car->GetAITime(), -draws[draws.size() - 2] / 15.0f);
  EXPECT_FLOAT_EQ(car->GetSimulationStep(), 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(car->GetAIPeriod(), 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(car->GetInterpolationSpanA(), 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(car->GetInterpolationSpanB(), 1.0f / 15.0f);
  EXPECT_TRUE(car->IsStopped());
  EXPECT_EQ(car->rpmWanted, 0.0f);
}

}  // namespace
