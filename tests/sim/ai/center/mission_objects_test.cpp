// The rules mission start applies to template items alike on every machine: plates, the start
// among markers, the placement scatter, start damage, gunner ranks and the VehiclesMap bound.

#include <gtest/gtest.h>

#include <string>

#include "core/math/random_generator.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_objects.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

TEST(MissionObjects, PlateFormatsWalkDigitsAndLettersFromTheLowEnd) {
  // Expected texts from an independent model of the walk (Python, integer division).
  struct Case {
    const char* format;
    const char* letters;
    int64_t n;
    const char* plate;
  };
  const Case cases[] = {
      {"##-$$", "AB", 123456, "65-AB"},
      {"$#$#", "XYZ", 987654, "X8Z3"},
      // No letters: the letter marks stay empty, n is not divided.
      {"#-$#", "", 42, "2-4"},
      {"%%$", "QRSTU", 16777215, "%%Q"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPlateNumber(c.format, c.letters, c.n), c.plate) << c.format;
  // A format longer than a plate holds is cut at 255 characters.
  EXPECT_EQ(FormatPlateNumber(std::string(400, 'x').c_str(), "AB", 1).size(), 255u);
}

TEST(MissionObjects, PlateNumbersDependOnSeedAndIdOnlyWithWrapAround) {
  const std::string a = MissionPlateNumber("######", "AB", 2604, 5);
  EXPECT_EQ(a, MissionPlateNumber("######", "AB", 2604, 5));
  // The seed is seed * 871 + id * 4586 in 32 bits: these two pairs give the same seed.
  // 4586 * 871 = 3994406: seed + 4586 with id - 871 is the same sum.
  EXPECT_EQ(MissionPlateNumber("######", "AB", 2604 + 4586, 5 - 871), a);
  // A seed that overflows 32 bits wraps instead of failing.
  const std::string big = MissionPlateNumber("######", "AB", 2147483647, 2147483647);
  EXPECT_EQ(big.size(), 6u);
  // n is below 2^24 + 1, so eight digit marks always end in zeros.
  EXPECT_EQ(MissionPlateNumber("########", "", 1, 1).substr(7), "0");
}

TEST(MissionObjects, StartIndexIsTheNearestIntegerOfTheDrawOverMarkersAndPosition) {
  // Two markers and the position: 0.9 x 3 - 0.5 = 2.2, index 2, the item's own position.
  EXPECT_EQ(PickStartIndex(0.9f, 2), 2);
  EXPECT_EQ(PickStartIndex(0.0f, 2), 0);
  EXPECT_EQ(PickStartIndex(0.5f, 2), 1);
  // A draw of 1 stays within the choices; no markers: the position.
  EXPECT_EQ(PickStartIndex(1.0f, 2), 2);
  EXPECT_EQ(PickStartIndex(0.7f, 0), 0);
}

TEST(MissionObjects, StartDamageKeepsThreePercentHealthAndGunnerRanksAreClamped) {
  EXPECT_FLOAT_EQ(StartDamage(0.0f), 0.97f);
  EXPECT_FLOAT_EQ(StartDamage(-1.0f), 0.97f);
  EXPECT_FLOAT_EQ(StartDamage(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(StartDamage(0.5f), 0.5f);
  // Rank 5 with commanding 2.4: 7, clamped to 6.
  EXPECT_EQ(GunnerRank(5, 2.4f), 6);
  EXPECT_EQ(GunnerRank(2, 1.6f), 4);
  EXPECT_EQ(GunnerRank(0, -3.0f), 0);
}

TEST(MissionObjects, VehiclesMapIdsOutsideTheBoundAreRefusedWithOneLine) {
  test_support::RecordingFrameFunctions frame;
  EXPECT_TRUE(AcceptVehiclesMapId(0));
  EXPECT_TRUE(AcceptVehiclesMapId(kMaxVehiclesMapEntries - 1));
  EXPECT_EQ(static_cast<int>(frame.Logs().size()), 0);
  EXPECT_FALSE(AcceptVehiclesMapId(kMaxVehiclesMapEntries));
  EXPECT_FALSE(AcceptVehiclesMapId(2147483647));
  EXPECT_FALSE(AcceptVehiclesMapId(-1));
  EXPECT_EQ(static_cast<int>(frame.Logs().size()), 3);
}

TEST(MissionObjects, PlacementScattersInsideTheCircleAvoidingImpassableSquares) {
  const uint32_t saved = GRandGen.GetSeed();
  const Vector3 centre(1000.0f, 7.0f, 500.0f);
  // 0.1 m or less never scatters (and draws nothing).
  GRandGen.SetSeed(17);
  EXPECT_EQ(PlaceRandomly(centre, 0.1f, PlacementCost()).x, centre.x);
  EXPECT_EQ(GRandGen.GetSeed(), 17u);
  // Squares west of x = 1000 (index 20 at 50 m) are impassable: every point lands east.
  PlacementCost cost;
  cost.squareSize = 50.0f;
  cost.cost = [](int x, int) { return x < 20 ? 1e11f : 1.0f; };
  for (int i = 0; i < 20; i++) {
    const Vector3 p = PlaceRandomly(centre, 40.0f, cost);
    const float dx = p.x - centre.x, dz = p.z - centre.z;
    EXPECT_LE(dx * dx + dz * dz, 40.0f * 40.0f);
    EXPECT_GE(p.x, 1025.0f) << i;  // its own and the west neighbour square passable
  }
  // Everything impassable: the centre.
  cost.cost = [](int, int) { return 1e11f; };
  EXPECT_EQ(PlaceRandomly(centre, 40.0f, cost).z, centre.z);
  GRandGen.SetSeed(saved);
}

// Mission start without a world: the WEST centre, and one landscape object (id 42) at a known
// point.
class GuardServices : public MissionStartServices {
public:
  explicit GuardServices(AICenter& west) : west_(west) {}
  AICenter* CenterOf(int side) const override { return side == TWest ? &west_ : nullptr; }
  bool StaticObjectPosition(int objectId, Vector3& at) const override {
    if (objectId != 42) return false;
    at = Vector3(700.0f, 3.0f, 800.0f);
    return true;
  }

private:
  AICenter& west_;
};

// A WEST G sensor guards the landscape object it is attached to; one attached to an object that
// is not there, its own point. Neither is a trigger.
TEST(MissionObjects, GuardedBySensorsGuardTheirStaticObjectElseTheirOwnPoint) {
  Ref<AICenter> west(new AICenter(TWest, AICMArcade));
  GuardServices services(*west);
  MissionStartServices* previous = SetMissionStartServices(&services);
  ArcadeTemplate mission;
  for (int object : {42, 43}) {
    ArcadeSensorInfo sensor;
    sensor.type = ASTWestGuarded;
    sensor.idObject = object;
    sensor.position = Vector3(10.0f * static_cast<float>(object), 0.0f, 5.0f);
    mission.triggers.Add(sensor);
  }
  MissionInitList made;
  CreateEmptyObjects(mission, made, AICMArcade);
  SetMissionStartServices(previous);
  const AutoArray<GuardingPointRecord>& points = west->GetGuardingPoints();
  ASSERT_EQ(points.Size(), 2);
  EXPECT_FLOAT_EQ(points[0].position.x, 700.0f);
  EXPECT_FLOAT_EQ(points[0].position.z, 800.0f);
  EXPECT_FLOAT_EQ(points[1].position.x, 430.0f);
  EXPECT_EQ(GAIModuleTables().sensorsMap.Size(), 0);
  EXPECT_TRUE(made.empty());
  GAIModuleTables().Clear();
}

}  // namespace
