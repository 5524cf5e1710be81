/*
 * Checks the helpers that turn config entries into colours, vectors, world names, class pointers
 * and checksums. The readers get their entries from a small file parsed in SetUp, while the
 * lookups work on the one MainConfig object, which their fixture empties before and after each
 * test. Wrong input must give a fixed default, not leave the output as it was, so outputs are
 * filled with other values first. The checksum test builds its classes in code and compares with a
 * CRC over bytes put together by hand.
 */
#include "config/main/config_value_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"
#include "core/io/crc_calculator.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// --- Colour and vector readers -------------------------------------------------------------------

class ConfigValueReaders : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_,
                                     "rgba[] = {1, 0.5, 0, 1};\n"
                                     "rgb[] = {2, -1, 0};\n"
                                     "two[] = {0.5, 0.5};\n"
                                     "five[] = {0, 0, 0, 0, 0};\n"
                                     "ties[] = {0.0019607843, 0.0058823529, 1, 0.25};\n"
                                     "vec[] = {1.5, -2, 3};\n"
                                     "nested[] = {{0.25, 0.5, 0.75}, {1, 0}, {0, 0, 0, 0.5}};\n"
                                     "scalar = 3;\n"),
              0);
  }
  // Looks the name up and dereferences the result, so it must be a name from the text in SetUp.
  // The reference points into file_ and is good as long as the fixture lives.
  const ParamEntry& Entry(const char* name) { return *file_.FindEntry(name); }

  ParamFile file_;
  test_support::RecordingFrameFunctions log_;
};

// A packed colour holds alpha in the top byte, then red, green and blue, while the config lists
// alpha last: {1, 0.5, 0, 1} becomes FF, FF, 80, 00.
TEST_F(ConfigValueReaders, PackedColorRoundsTiesToEvenAndClamps) {
  // 0.5 * 255 = 127.5 rounds to the even 128.
  EXPECT_EQ(GetPackedColor(Entry("rgba")).Value(), 0xFFFF8000u);
  // Three items are opaque; 2 clamps to 255, -1 to 0.
  EXPECT_EQ(GetPackedColor(Entry("rgb")).Value(), 0xFFFF0000u);
  // 0.5 and 1.5 after scaling (ties) go to 0 and 2; 0.25 * 255 = 63.75 gives 64.
  const uint32_t ties = GetPackedColor(Entry("ties")).Value();
  EXPECT_EQ(ties >> 24, 64u);
  EXPECT_EQ((ties >> 16) & 0xFF, 0u);
  EXPECT_EQ((ties >> 8) & 0xFF, 2u);
  EXPECT_EQ(ties & 0xFF, 255u);
}

TEST_F(ConfigValueReaders, WrongItemCountGivesDefaults) {
  for (const char* name : {"two", "five"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetPackedColor(Entry(name)).Value(), 0xFFFFFFFFu);
    // A value that is neither the default nor zero, so the check below shows that a failed read
    // writes white.
    PackedColor packed(0x12345678u);
    EXPECT_FALSE(ReadPackedColor(Entry(name), packed));
    EXPECT_EQ(packed.Value(), 0xFFFFFFFFu);
    Color color(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(ReadColor(Entry(name), color));
    EXPECT_EQ(color, Color(1, 1, 1, 1));
    EXPECT_EQ(GetColor(file_.FindEntry(name)), Color(1, 1, 1, 1));
  }
  Vector3 v(7, 8, 9);
  // Here the count is too high: rgba has four items and a vector takes exactly three. The array
  // two is too short, and both give zeros.
  EXPECT_FALSE(ReadVector3(Entry("rgba"), v));
  EXPECT_EQ(v, Vector3(0, 0, 0));
  v = Vector3(7, 8, 9);
  EXPECT_FALSE(ReadVector3(Entry("two"), v));
  EXPECT_EQ(v, Vector3(0, 0, 0));
  // A null pointer and a plain value (reported as not an array) give white as well.
  EXPECT_EQ(GetColor(ParamEntryPtr()), Color(1, 1, 1, 1));
  EXPECT_EQ(GetColor(file_.FindEntry("scalar")), Color(1, 1, 1, 1));
}

TEST_F(ConfigValueReaders, ReadsColoursAndVectors) {
  PackedColor packed;
  EXPECT_TRUE(ReadPackedColor(Entry("rgb"), packed));
  EXPECT_EQ(packed.Value(), 0xFFFF0000u);
  Color color;
  EXPECT_TRUE(ReadColor(Entry("rgba"), color));
  EXPECT_EQ(color, Color(1, 0.5f, 0, 1));
  // The float form is not clamped.
  EXPECT_TRUE(ReadColor(Entry("rgb"), color));
  EXPECT_EQ(color, Color(2, -1, 0, 1));
  EXPECT_EQ(GetColor(file_.FindEntry("rgba")), Color(1, 0.5f, 0, 1));
  Vector3 v;
  EXPECT_TRUE(ReadVector3(Entry("vec"), v));
  EXPECT_EQ(v, Vector3(1.5f, -2, 3));
}

TEST_F(ConfigValueReaders, ReadsColoursFromNestedItems) {
  // The items of nested are array values inside one entry, not entries themselves, and the same
  // counts hold for them: three items get alpha 1, four bring their own, two give white and false.
  const ParamEntry& nested = Entry("nested");
  Color color;
  EXPECT_TRUE(ReadColor(nested[0], color));
  EXPECT_EQ(color, Color(0.25f, 0.5f, 0.75f, 1));
  EXPECT_FALSE(ReadColor(nested[1], color));
  EXPECT_EQ(color, Color(1, 1, 1, 1));
  EXPECT_TRUE(ReadColor(nested[2], color));
  EXPECT_EQ(color, Color(0, 0, 0, 0.5f));
}

TEST(VectorComponentAdders, AddToOneComponent) {
  // The order must match the component index, since adders[i] is checked against expected[i].
  // Comparing whole vectors also shows that the other two components keep their values.
  const VectorComponentAdder adders[3] = {AddToVectorX, AddToVectorY, AddToVectorZ};
  for (int i = 0; i < 3; i++) {
    Vector3 v(1, 2, 3);
    adders[i](v, 0.5f);
    Vector3 expected(1, 2, 3);
    expected[i] += 0.5f;
    EXPECT_EQ(v, expected) << "component " << i;
  }
}

// --- Main configuration lookups ------------------------------------------------------------------

// Fills the main configuration from text and empties it afterwards.
class MainConfigLookups : public ::testing::Test {
protected:
  // The main configuration is shared by the whole program, so classes left by an earlier test
  // would otherwise count as duplicates here.
  void SetUp() override { MainConfig().Clear(); }
  void TearDown() override { MainConfig().Clear(); }
  void Load(const std::string& text) { ASSERT_EQ(config_test::ParseText(MainConfig(), text), 0); }

  test_support::RecordingFrameFunctions log_;
};

TEST_F(MainConfigLookups, WorldNameOfANamedWorld) {
  // The world is found without regard to case, and the path comes back in lower case without its
  // leading backslash. Desert has no extension and gets ".wrp"; Forest has one and keeps it.
  Load("class CfgWorlds { initWorld = \"Desert\";\n"
       "  class Desert { worldName = \"\\data\\Desert\"; };\n"
       "  class Forest { worldName = \"\\data\\Forest.WRP\"; };\n"
       "};\n");
  // Through the search path: a leading backslash is not searched, only normalised.
  EXPECT_STREQ(GetWorldName("forest").CStr(), "data\\forest.wrp");
  EXPECT_STREQ(GetWorldName("Desert").CStr(), "data\\desert.wrp");
  EXPECT_TRUE(log_.Logs().empty());
}

TEST_F(MainConfigLookups, WorldNameFallsBackToInitWorld) {
  Load("class CfgWorlds { initWorld = \"Desert\";\n"
       "  class Desert { worldName = \"\\data\\desert.wrp\"; };\n"
       "};\n");
  // No class Atlantis exists, so initWorld names the world to use. This is the normal way out and
  // must not log that no world was found.
  EXPECT_STREQ(GetWorldName("Atlantis").CStr(), "data\\desert.wrp");
  EXPECT_FALSE(log_.AnyContains("No world found"));
}

TEST_F(MainConfigLookups, NoWorldLogsAndGivesEmpty) {
  // The three ways to end without a world: initWorld names a missing class, initWorld itself is
  // missing, and there is no CfgWorlds at all.
  for (const char* text : {"class CfgWorlds { initWorld = \"Gone\"; class Desert { worldName = \"d\"; }; };\n",
                           "class CfgWorlds { class Desert { worldName = \"d\"; }; };\n", "other = 1;\n"}) {
    SCOPED_TRACE(text);
    // The texts share one configuration within this test, so the second CfgWorlds would be refused
    // as a duplicate of the first.
    MainConfig().Clear();
    log_.Clear();
    Load(text);
    EXPECT_TRUE(GetWorldName("Atlantis").IsEmpty());
    EXPECT_TRUE(log_.AnyContains("No world found"));
  }
}

TEST_F(MainConfigLookups, FindConfigPathRules) {
  Load("class CfgVehicles { class Car { class Wheels {}; speed = 10; }; };\n");
  ParamClass* vehicles = MainConfig().FindEntry("CfgVehicles")->GetClassInterface();
  ParamClass* car = vehicles->FindEntry("Car")->GetClassInterface();
  ASSERT_NE(car, nullptr);

  EXPECT_TRUE(FindConfigPath(nullptr).IsNull());
  EXPECT_TRUE(FindConfigPath("").IsNull());
  EXPECT_TRUE(FindConfigPath("cfg").IsNull());            // no slash
  EXPECT_TRUE(FindConfigPath("CfgVehicles").IsNull());    // no slash
  // The first part must be the whole word cfg, in either case; a longer word that starts with it
  // does not count.
  EXPECT_TRUE(FindConfigPath("cfgx/CfgVehicles").IsNull());
  EXPECT_TRUE(FindConfigPath("/CfgVehicles").IsNull());

  EXPECT_EQ(FindConfigPath("cfg/CfgVehicles").GetPointer(), vehicles);
  EXPECT_EQ(FindConfigPath("CFG/cfgvehicles/car").GetPointer(), car);
  // The deepest class reached: values and missing names end the walk.
  EXPECT_EQ(FindConfigPath("cfg/CfgVehicles/Car/speed").GetPointer(), car);
  EXPECT_EQ(FindConfigPath("cfg/CfgVehicles/Missing/Wheels").GetPointer(), vehicles);
  EXPECT_EQ(FindConfigPath("cfg/Missing").GetPointer(), &MainConfig());
  EXPECT_EQ(FindConfigPath("cfg/").GetPointer(), &MainConfig());
}

// Little-endian bytes of a 32-bit value, as integers and floats add themselves.
std::string Bytes32(uint32_t v) {
  std::string s(4, '\0');
  // Shifting takes the low byte first whatever the byte order of the machine: 7 becomes 07 00 00
  // 00.
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
std::string FloatBytes(float f) {
  uint32_t bits = 0;
  // Copies the bits of the float without converting the number: 0.5 is 0x3F000000, giving the
  // bytes 00 00 00 3F.
  std::memcpy(&bits, &f, 4);
  return Bytes32(bits);
}
uint32_t Crc(const std::string& bytes) { return CRCCalculator().CRC(bytes.data(), static_cast<int>(bytes.size())); }

TEST_F(MainConfigLookups, CheckSumOfASealedClassIsTheCrcOfItsContent) {
  ParamFile& cfg = MainConfig();
  ParamClass* base = cfg.AddClass("BaseThing");
  ParamClass* open = cfg.AddClass("CfgOpen");
  // Lies in the unsealed class, so its 5 must not show up in the expected bytes.
  open->Add("ignored", 5);
  ParamClass* sealed = open->AddClass("Sealed");
  sealed->Add("count", 7);
  sealed->Add("text", "ab");
  sealed->Add("scale", 0.5f);
  ParamEntryPtr list = sealed->AddArray("list");
  list->AddValue(2);
  list->AddValue("q");
  sealed->SetBase(base);
  sealed->SetAccessMode(PAReadOnlyVerified);

  // Values add themselves in the order they were added, array items included, then come the name
  // of the class and that of its base. Texts add their characters without an end mark, and the
  // names of the members are not part of the sum.
  const std::string content = Bytes32(7) + "ab" + FloatBytes(0.5f) + Bytes32(2) + "q" + "Sealed" + "BaseThing";
  EXPECT_EQ(ConfigCheckSum("cfg/CfgOpen/Sealed"), Crc(content));
  // A class that is not sealed adds only what its sealed sub-classes add.
  EXPECT_EQ(ConfigCheckSum("cfg/CfgOpen"), Crc(content));
  // Paths that do not resolve sum the whole configuration; nothing is sealed outside CfgOpen.
  EXPECT_EQ(ConfigCheckSum("nocfg"), Crc(content));
  EXPECT_EQ(ConfigCheckSum("cfg/Missing"), Crc(content));
  // Nothing sealed: the CRC of no bytes.
  EXPECT_EQ(ConfigCheckSum("cfg/BaseThing"), Crc(""));
  EXPECT_EQ(Crc(""), 0u);
}

TEST(MainConfig, IsOneObject) { EXPECT_EQ(&MainConfig(), &MainConfig()); }

}  // namespace
