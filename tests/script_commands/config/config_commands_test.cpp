// The configuration access commands over the main configuration as scripts meet it.

#include <string>

#include "../command_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"

namespace {

constexpr const char* kConfig = R"(
class CfgVehicles {
  class Thing { maxSpeed = 10; displayName = "thing"; threat[] = {0.5, "x", {1, {2}}}; };
  class Car : Thing { maxSpeed = 80; };
  class Tank : Car {};
};
class CfgEmpty {};
)";

class ConfigCommandsTest : public command_test::CommandTest {
protected:
  ConfigCommandsTest() : name_(MainConfig().GetName().CStr()) {
    const std::string text = kConfig;
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    MainConfig().SetName("bin\\config");
    EXPECT_EQ(MainConfig().ParseStream(in), 0);
  }
  ~ConfigCommandsTest() override {
    Eval("cmdKept = nil");
    MainConfig().Clear();
    MainConfig().SetName(name_.c_str());
  }
  std::string name_;
};

TEST_F(ConfigCommandsTest, PathStepsFollowTheConfigurationsSpelling) {
  const struct {
    const char* text;
    std::string result;
  } cases[] = {
      {"str configFile", "\"bin\\config\""},
      {"str (configFile >> \"cfgvehicles\" >> \"CAR\")", "\"bin\\config/CfgVehicles/Car\""},
      // "/" binds like "*": the chain needs no parentheses before a comparison.
      {"configFile / \"CfgVehicles\" / \"car\" == (configFile >> \"CFGVEHICLES\" >> \"Car\")", "true"},
      // ">>" binds as weakly as "==": without the parentheses the comparison comes first.
      {"configFile >> \"CfgVehicles\" == configFile >> \"CfgVehicles\"", "error 20"},
      {"getNumber (configFile >> \"CfgVehicles\" >> \"Car\" >> \"maxSpeed\")", "80"},
      // Found through the base class.
      {"getText (configFile >> \"CfgVehicles\" >> \"Tank\" >> \"displayName\")", "\"thing\""},
      {"configName (configFile >> \"CfgVehicles\" >> \"tank\")", "\"Tank\""},
      {"str inheritsFrom (configFile >> \"CfgVehicles\" >> \"Tank\")", "\"bin\\config/CfgVehicles/Car\""},
      {"isNull objNull && isNull grpNull", "true"},
      {"count (configFile >> \"CfgVehicles\")", "3"},
      {"count (configFile >> \"CfgVehicles\" >> \"Car\" >> \"maxSpeed\")", "0"},
      {"getArray (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"threat\")", "[0.5,\"x\",[1,[2]]]"},
      {"getArray (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"maxSpeed\")", "[]"},
      {"getText (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"maxSpeed\")", "\"\""},
      {"isNumber (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"maxSpeed\")", "true"},
      {"isText (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"displayName\")", "true"},
      {"isArray (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"threat\")", "true"},
      {"isClass (configFile >> \"CfgVehicles\" >> \"Thing\" >> \"threat\")", "false"},
      // Missing entries: null configs all the way down, zero results.
      {"str (configFile >> \"\")", "\"\""},
      {"isClass (configFile >> \"\")", "false"},
      {"count (configFile >> \"\")", "0"},
      {"str (configFile >> \"Nothing\" >> \"CfgVehicles\")", "\"\""},
      {"str inheritsFrom (configFile >> \"CfgVehicles\")", "\"\""},
      {"str inheritsFrom configFile", "\"\""},
      {"getNumber (configFile >> \"Nothing\")", "0"},
      // select rounds halves to even.
      {"configName ((configFile >> \"CfgVehicles\") select 0.5)", "\"Thing\""},
      {"configName ((configFile >> \"CfgVehicles\") select 1.5)", "\"Tank\""},
      {"str ((configFile >> \"CfgEmpty\" >> \"x\") select 0)", "\"\""},
      // The core's ARRAY overload of count declines a CONFIG; this one is reached.
      {"count [1, 2]", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

TEST_F(ConfigCommandsTest, SelectOutsideTheEntriesRaisesGen) {
  for (const char* text : {"(configFile >> \"CfgVehicles\") select -1", "(configFile >> \"CfgVehicles\") select 3"}) {
    EXPECT_EQ(Run(text), "error 1") << text;
  }
}

TEST_F(ConfigCommandsTest, AKeptValueHoldsItsEntry) {
  Eval("cmdKept = configFile >> \"CfgVehicles\" >> \"Car\"");
  EXPECT_EQ(Run("getNumber (cmdKept >> \"maxSpeed\")"), "80");
  EXPECT_EQ(Run("cmdKept == (configFile >> \"cfgVehicles\" >> \"car\")"), "true");
  EXPECT_EQ(Run("cmdKept != (configFile >> \"cfgVehicles\" >> \"tank\")"), "true");
}

}  // namespace
