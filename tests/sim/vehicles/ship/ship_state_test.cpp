// The boat's saved keys and its two update messages: what they carry, the stop state by name,
// the add-on archives that hold none of them, and updates from a machine that does not own the
// boat.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/ship/ship_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Builds the string from pointer and count, so it does not rely on the stream's buffer being
// terminated. A failed check here marks the test as failed but still returns whatever text was
// written.
std::string SavedShip(ShipWithAI& ship, int version) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(ship.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Serialize runs twice over one archive, first with PassFirst and then with PassSecond. An error
// in the first pass returns at once and the second is not run. The error goes back to the caller,
// which decides whether the test can continue.
LSError LoadedShip(ShipWithAI& ship, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = ship.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return ship.Serialize(archive);
}

// GoogleTest makes a new fixture for each test, so a test may change type_ or ship_ freely, as the
// sound test does with maxSpeed.
class ShipState : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShipMessages();
    // The type has to exist before NewShip runs, because every boat is built from type_.
    type_ = new ShipType("Boat");
    ship_ = NewShip();
  }
  Ref<ShipWithAI> NewShip() { return Ref<ShipWithAI>(new ShipWithAI(type_.GetRef(), 0, 1)); }
  // Returns a reference into the boat, so assigning through it changes the boat itself. The cast
  // is unchecked and rests on the current state being a ShipVisualState.
  ShipVisualState& State(ShipWithAI& ship) { return static_cast<ShipVisualState&>(ship.CurrentState()); }
  Ref<ShipType> type_;
  Ref<ShipWithAI> ship_;
};

TEST_F(ShipState, TheKeysRoundTripWithTheStopStateByNameAndAnAddOnArchiveHoldsNone) {
  // These fractions are exact in binary, so the loaded values can be compared with plain equality.
  // Left and right differ, which would expose a swapped pair.
  ship_->pilotBrake = true;
  ship_->thrustLWanted = 0.5f;
  ship_->thrustRWanted = -0.25f;
  ship_->turnSpeedWanted = 0.125f;
  ship_->sink = 2.5f;
  ship_->stopPosition = Vector3(10, 0, 20);
  ship_->stopState = ShipWithAI::StopFindPath;
  State(*ship_).thrustL = 0.75f;
  State(*ship_).thrustR = -0.5f;
  const std::string text = SavedShip(*ship_, 1);
  EXPECT_NE(text.find("stopState=\"FIND PATH\""), std::string::npos) << text;
  Ref<ShipWithAI> loaded = NewShip();
  ASSERT_EQ(LoadedShip(*loaded, text), LSOK);
  EXPECT_TRUE(loaded->pilotBrake);
  EXPECT_EQ(loaded->thrustLWanted, 0.5f);
  EXPECT_EQ(loaded->thrustRWanted, -0.25f);
  EXPECT_EQ(loaded->turnSpeedWanted, 0.125f);
  EXPECT_EQ(loaded->sink, 2.5f);
  EXPECT_EQ(loaded->stopPosition, Vector3(10, 0, 20));
  EXPECT_EQ(loaded->stopState, ShipWithAI::StopFindPath);
  EXPECT_EQ(State(*loaded).thrustL, 0.75f);
  EXPECT_EQ(State(*loaded).thrustR, -0.5f);

  // Each key is first found in the version 1 text, so a misspelt key cannot pass as absent. The
  // search matches substrings: no "thrustR" in the other text rules out "thrustRWanted" as well.
  const std::string old = SavedShip(*ship_, 0x10001);
  for (const char* key : {"pilotBrake", "thrustLWanted", "thrustR", "sink", "turnSpeedWanted", "stopPosition", "stopState"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
    EXPECT_EQ(old.find(key), std::string::npos) << key;
  }
}

TEST_F(ShipState, MissingKeysTakeTheirDefaultsAndOutOfRangeValuesAreNotTaken) {
  ship_->sink = 4.0f;
  ship_->stopState = ShipWithAI::StopMove;
  // The transport's keys of a fresh boat, then the boat's by hand.
  const std::string text = SavedShip(*NewShip(), 1) + "thrustLWanted=7;\nsink=-3;\nstopState=\"MOVE\";\n";
  ASSERT_EQ(LoadedShip(*ship_, text), LSOK);
  // Out-of-range numbers are moved to the nearest limit and the load still succeeds: 7 becomes 1,
  // and -3 becomes 0 rather than leaving the 4 set above.
  EXPECT_EQ(ship_->thrustLWanted, 1.0f);
  EXPECT_EQ(ship_->sink, 0.0f);
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopMove);
  EXPECT_EQ(ship_->stopPosition, Vector3(0, 0, 0));
  // An unknown stop state starts the stop over.
  {
    test_support::RecordingFrameFunctions log;
    ASSERT_EQ(LoadedShip(*ship_, SavedShip(*NewShip(), 1) + "stopState=\"SAILING\";\n"), LSOK);
  }
  // The load before this one left StopMove, so StopNone shows that an unknown name resets the
  // state instead of leaving it alone.
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopNone);
}

TEST_F(ShipState, TheUpdatesTravelAsBytesWithTheBoatsItems) {
  ship_->thrustLWanted = 0.5f;
  ship_->thrustRWanted = -0.5f;
  ship_->stopPosition = Vector3(100, 2, 300);
  ship_->stopState = ShipWithAI::StopMove;
  ship_->sink = 1.5f;
  NetworkMessageUpdateShip update;
  // The last argument sets the direction: true fills the message from the boat, false applies the
  // message to the boat.
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(ship_->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdateShip);
  // A fresh boat receives the message, so the values checked below must have come through the
  // bytes.
  Ref<ShipWithAI> copy = NewShip();
  MessageTransferContext receive(back.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  // The thrusts are allowed to be off by 0.01 after the trip, while the stop position and sink
  // must arrive exactly.
  EXPECT_NEAR(copy->thrustLWanted, 0.5f, 0.01f);
  EXPECT_NEAR(copy->thrustRWanted, -0.5f, 0.01f);
  EXPECT_EQ(copy->stopPosition, Vector3(100, 2, 300));
  EXPECT_EQ(copy->stopState, ShipWithAI::StopMove);
  EXPECT_EQ(copy->sink, 1.5f);

  ship_->SetPosition(Vector3(5, 1, 7));
  NetworkMessageUpdatePositionShip position;
  MessageTransferContext sendPosition(&position, NMCUpdatePosition, true);
  ASSERT_EQ(ship_->TransferMsg(sendPosition), TMOK);
  const std::vector<uint8_t> positionBytes = EncodeEntityMessage(position);
  // Reusing back drops its hold on the first message, so the receive context must not be used
  // after this.
  back = DecodeEntityMessage(positionBytes.data(), positionBytes.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdatePositionShip);
  EXPECT_EQ(EntityMessageClass(NMTUpdatePositionShip), NMCUpdatePosition);
  EXPECT_EQ(ship_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateShip);
  EXPECT_EQ(ship_->GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionShip);
}

TEST_F(ShipState, AReceivedUpdateKeepsItsValuesInRangeAndTheErrorCountsTheSinking) {
  NetworkMessageUpdateShip update;
  // NaN needs its own case, since every ordered comparison with it is false and a simple range
  // test can let it through. Here it must end as 0, while 3 is cut to 1 and 80 to 50. The infinite
  // position and the state 17 have no nearest valid value, so the boat keeps what it had.
  update.thrustLWanted = NAN;
  update.thrustRWanted = 3.0f;
  update.stopPosition = Vector3(INFINITY, 0, 0);
  update.stopState = 17;
  update.sink = 80.0f;
  ship_->stopPosition = Vector3(1, 2, 3);
  ship_->stopState = ShipWithAI::StopStop;
  MessageTransferContext receive(&update, NMCUpdateGeneric, false);
  ASSERT_EQ(ship_->TransferMsg(receive), TMOK);
  EXPECT_EQ(ship_->thrustLWanted, 0.0f);
  EXPECT_EQ(ship_->thrustRWanted, 1.0f);
  EXPECT_EQ(ship_->stopPosition, Vector3(1, 2, 3));
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopStop);
  EXPECT_EQ(ship_->sink, 50.0f);

  // The two messages differ only in sink, so 0.5 giving 5 means an error of 10 per unit of
  // sinking.
  NetworkMessageUpdateShip a, b;
  b.sink = 0.5f;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 5.0f);
  NetworkMessageUpdateShip sent;
  MessageTransferContext send(&sent, NMCUpdateGeneric, true);
  ASSERT_EQ(ship_->TransferMsg(send), TMOK);
  // Taking the error before the change lets the subtraction cancel whatever else contributes. Sink
  // then goes from 50 to 49.75, and 0.25 times 10 is 2.5.
  const float base = ship_->CalculateError(NMCUpdateGeneric, sent, 0);
  ship_->sink -= 0.25f;
  EXPECT_FLOAT_EQ(ship_->CalculateError(NMCUpdateGeneric, sent, 0) - base, 2.5f);
}

TEST_F(ShipState, AnUpdateFromAMachineThatDoesNotOwnTheBoatIsIgnored) {
  InProcessMachine host(2, nullptr), client(3, nullptr);
  InProcessMachine::Connect(host, client);
  ship_->sink = 0.0f;
  client.CreateVehicle(ship_.GetRef(), 0, RStringCT(""), -1);
  NetworkMessageUpdateShip update;
  // The update carries the boat's real id, read after CreateVehicle, so it is not refused merely
  // for a wrong address.
  update.objectCreator = ship_->GetNetworkId().creator;
  update.objectId = ship_->GetNetworkId().id;
  update.sink = 20.0f;
  update.thrustLWanted = 1.0f;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  // A false result alone would not tell which check refused the bytes, so the logged text is
  // tested too.
  EXPECT_TRUE(log.AnyContains("Update of unknown object")) << "refused for another reason";
  EXPECT_EQ(ship_->sink, 0.0f);
  EXPECT_EQ(ship_->thrustLWanted, 0.0f);
}

TEST_F(ShipState, SoundsAndDamageZones) {
  float f = 0, v = 0;
  ship_->EngineSoundParams(f, v);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(v, 0.0f);
  type_->maxSpeed = 36.0f;
  ship_->SetSpeed(Vector3(0, 0, 5));
  ship_->WaterSoundParams(f, v);
  // The halves fit a speed ratio: 36 km/h is 10 m/s, and the boat moves at 5. That gives 0.65 +
  // 0.35 = 1.0 here and 0.05 + 0.5 = 0.55 for the volume.
  EXPECT_FLOAT_EQ(f, 1.3f * 0.5f + 0.7f * 0.5f);
  EXPECT_FLOAT_EQ(v, 0.1f * 0.5f + 0.5f);
  EXPECT_EQ(ship_->HitZoneDamage(0), 0.0f);
  EXPECT_EQ(ship_->HitZoneDamage(1), 0.0f);
}

}  // namespace
