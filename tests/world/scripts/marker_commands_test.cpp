// The marker commands on the sample island's object mission (whose markers are "m_a" and
// "m_b"): markers made, read, changed and removed by name without regard to case, the plain
// forms sending the whole marker to a session of the test's own and the Local forms nothing.

#include <string>
#include <vector>

#include "mission/arcade_enums.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

// What the commands send of markers ("create NAME" with the whole marker, "delete NAME").
class MarkerSession : public RecordingSession {
public:
  void MarkerCreate(int channel, AIBrain* sender, const AutoArray<AIBrain*>& units,
                    const ArcadeMarkerInfo& marker) override {
    sent.push_back("create " + std::string(marker.name.CStr()));
    last = marker;
    plain = channel == 0 && sender == nullptr && units.Size() == 0;
  }
  void MarkerDelete(const RStringCT& name) override { sent.push_back("delete " + std::string(name.CStr())); }
  std::vector<std::string> sent;
  ArcadeMarkerInfo last;
  bool plain = false;
};

class MarkerCommands : public ObjectCommandsTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ObjectCommandsTest::SetUp());
    SetNetworkManager(&markers_);
  }
  void TearDown() override {
    SetNetworkManager(&session_);
    ObjectCommandsTest::TearDown();
  }
  int MarkerCount() const { return GAIModuleTables().markers.Size(); }
  MarkerSession markers_;
};

// A new marker's defaults; a taken name (in any case) makes nothing and sends nothing; the plain
// form sends the marker made; a malformed array reports and returns nothing.
TEST_F(MarkerCommands, CreationGivesTheDefaultsAndRefusesATakenName) {
  const int before = MarkerCount();
  EXPECT_EQ(Run("createMarkerLocal [\"m1\", [100, 200]]"), "\"m1\"");
  EXPECT_EQ(Run("[markerShape \"m1\", markerColor \"m1\", markerBrush \"m1\", markerSize \"m1\", markerAlpha \"m1\", "
                "markerDir \"m1\", markerType \"m1\", markerText \"m1\", markerPos \"m1\"]"),
            "[\"ICON\",\"Default\",\"Solid\",[1,1],1,0,\"\",\"\",[100,200,0]]");
  EXPECT_EQ(Run("[getMarkerPos \"M1\", getMarkerSize \"M1\", getMarkerColor \"M1\", getMarkerType \"M1\"]"),
            "[[100,200,0],[1,1],\"Default\",\"\"]");
  EXPECT_TRUE(markers_.sent.empty());

  EXPECT_EQ(Run("createMarker [\"M1\", [5, 5]]"), "\"\"");
  EXPECT_EQ(Run("createMarker [\"m_a\", [5, 5]]"), "\"\"");
  EXPECT_TRUE(markers_.sent.empty());
  EXPECT_EQ(MarkerCount(), before + 1);

  EXPECT_EQ(Run("createMarker [\"camp\", [300, 400]]"), "\"camp\"");
  EXPECT_EQ(markers_.sent, std::vector<std::string>{"create camp"});
  EXPECT_TRUE(markers_.plain);
  EXPECT_EQ(markers_.last.position.x, 300.0f);

  EXPECT_EQ(Run("createMarker [\"x\"]"), "error 22");
  EXPECT_EQ(Run("createMarkerLocal [7, [1, 2]]"), "error 20");
  EXPECT_EQ(Run("createMarkerLocal [\"y\", \"here\"]"), "error 22");
  EXPECT_EQ(MarkerCount(), before + 2);
  EXPECT_EQ(markers_.sent.size(), 1u);
}

// Deleting by a name in another case; the plain form sends the name, and only when a marker
// went.
TEST_F(MarkerCommands, DeletionMatchesNamesWithoutCase) {
  Run("createMarkerLocal [\"m1\", [100, 200]]; createMarkerLocal [\"m2\", [100, 200]]");
  const int before = MarkerCount();
  Run("deleteMarker \"M1\"");
  EXPECT_EQ(MarkerCount(), before - 1);
  EXPECT_EQ(Run("markerShape \"m1\""), "\"\"");
  EXPECT_EQ(markers_.sent, std::vector<std::string>{"delete M1"});
  Run("deleteMarker \"M1\"; deleteMarkerLocal \"m2\"");
  EXPECT_EQ(MarkerCount(), before - 2);
  EXPECT_EQ(markers_.sent.size(), 1u);
}

// Every setter pair: the plain form sends the whole marker once, the Local form nothing, both
// read back the same; refused changes (a shape no table has, a size not of two numbers) keep the
// marker and send nothing.
TEST_F(MarkerCommands, SettersChangeTheMarkerAndOnlyThePlainFormsSend) {
  Run("createMarkerLocal [\"m1\", [100, 200]]");
  const struct {
    const char* set;  // "%" stands for the form's name suffix ("" or "Local")
    const char* value;
    const char* get;
    const char* expected;
  } cases[] = {
      {"setMarkerPos%", "[300, 400]", "markerPos", "[300,400,0]"},
      {"setMarkerType%", "\"Flag\"", "markerType", "\"Flag\""},
      {"setMarkerSize%", "[100, 50]", "markerSize", "[100,50]"},
      {"setMarkerColor%", "\"ColorRed\"", "markerColor", "\"ColorRed\""},
      {"setMarkerText%", "\"Camp\"", "markerText", "\"Camp\""},
      {"setMarkerShape%", "\"rectangle\"", "markerShape", "\"RECTANGLE\""},
      {"setMarkerBrush%", "\"Grid\"", "markerBrush", "\"Grid\""},
      {"setMarkerDir%", "370", "markerDir", "370"},
      {"setMarkerAlpha%", "1.5", "markerAlpha", "1"},
      {"setMarkerAlpha%", "-3", "markerAlpha", "0"},
      {"setMarkerAlpha%", "0.25", "markerAlpha", "0.25"},
  };
  for (const char* suffix : {"Local", ""}) {
    Run("deleteMarkerLocal \"m1\"; createMarkerLocal [\"m1\", [100, 200]]");
    for (const auto& c : cases) {
      std::string command = c.set;
      command.replace(command.find('%'), 1, suffix);
      const std::string text = "\"M1\" " + command + " " + c.value;
      markers_.sent.clear();
      EXPECT_EQ(Run(text), "<null>") << text;
      EXPECT_EQ(Run(std::string(c.get) + " \"m1\""), c.expected) << text;
      const std::vector<std::string> expected =
          *suffix ? std::vector<std::string>{} : std::vector<std::string>{"create m1"};
      EXPECT_EQ(markers_.sent, expected) << text;
    }
  }
  markers_.sent.clear();
  EXPECT_EQ(Run("\"m1\" setMarkerShape \"BLOB\"; markerShape \"m1\""), "\"RECTANGLE\"");
  EXPECT_EQ(Run("\"m1\" setMarkerSize [100]"), "error 1");
  EXPECT_EQ(Run("\"m1\" setMarkerSize [1, \"2\"]"), "error 1");
  EXPECT_EQ(Run("markerSize \"m1\""), "[100,50]");
  EXPECT_TRUE(markers_.sent.empty());
}

// A name no marker has: the getters' defaults, setters do nothing and send nothing.
TEST_F(MarkerCommands, AnUnknownNameReadsAsTheDefaults) {
  EXPECT_EQ(Run("[markerAlpha \"none\", markerDir \"none\", markerSize \"none\", markerPos \"none\", "
                "markerShape \"none\", markerColor \"none\"]"),
            "[1,0,[0,0],[0,0,0],\"\",\"\"]");
  Run("\"none\" setMarkerAlpha 0.5; \"none\" setMarkerText \"x\"; deleteMarker \"none\"");
  EXPECT_TRUE(markers_.sent.empty());
  // The mission's own markers are found like any other.
  EXPECT_EQ(Run("markerPos \"M_B\""), "[1700,2300,0]");
}

}  // namespace
}  // namespace object_commands_test
