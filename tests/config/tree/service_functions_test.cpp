#include "config/tree/service_functions.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "config/files/param_file.hpp"
#include "config/strings/stringtable.hpp"
#include "core/io/qo_stream.hpp"
#include "support/temp_dir.hpp"

TEST(CRCSumCalculator, MatchesKnownSumInAnyNumberOfPieces) {
  std::unique_ptr<SumCalculator> calc(CRCSumCalculatorFunctions().CreateSumCalculator());
  calc->Reset();
  calc->Add("abc", 3);
  EXPECT_EQ(calc->GetResult(), 0x648CBB73u);
  // GetResult does not disturb the running value.
  EXPECT_EQ(calc->GetResult(), 0x648CBB73u);
  calc->Reset();
  calc->Add("a", 1);
  calc->Add("bc", 2);
  EXPECT_EQ(calc->GetResult(), 0x648CBB73u);
}

TEST(SumCalculator, BaseAnswersZero) {
  std::unique_ptr<SumCalculator> calc(SumCalculatorFunctions().CreateSumCalculator());
  calc->Add("abc", 3);
  EXPECT_EQ(calc->GetResult(), 0u);
}

TEST(LocalizeStringFunctions, LocalizesOnlyTextsStartingWithAt) {
  struct Upper : LocalizeStringFunctions {
    RStringCT Localize(const char* key) override { return RStringCT("L:", key); }
  } upper;
  EXPECT_STREQ(upper.LocalizeText("@STR_A").CStr(), "L:STR_A");
  EXPECT_STREQ(upper.LocalizeText("plain").CStr(), "plain");
  LocalizeStringFunctions base;
  EXPECT_STREQ(base.Localize("STR_A").CStr(), "STR_A");
  EXPECT_STREQ(base.LocalizeText("@STR_A").CStr(), "STR_A");
}

TEST(Evaluator, DefaultsAreNeutral) {
  std::unique_ptr<Evaluator> e(EvaluatorFunctions().CreateEvaluator(nullptr, nullptr, true));
  EXPECT_EQ(e->EvaluateFloat("1+2"), 0.0f);
  EXPECT_EQ(e->EvaluateFloatChecked("1+2"), 0.0f);
  EXPECT_STREQ(e->EvaluateString("a+b").CStr(), "a+b");
}

TEST(PreprocessorFunctions, OpenFileCopiesWholeFileOrAnswersFalse) {
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("a.txt", "x = 1;\n#define A\n").string();
  PreprocessorFunctions base;
  QOStrStream out;
  ASSERT_TRUE(base.OpenFile(out, path.c_str()));
  EXPECT_EQ(std::string(out.str(), out.pcount()), "x = 1;\n#define A\n");
  QOStrStream none;
  EXPECT_FALSE(base.OpenFile(none, (dir.Str() + "/missing.txt").c_str()));
  EXPECT_EQ(none.pcount(), 0u);
}

TEST(ServiceFunctions, SettingNullRestoresBase) {
  LocalizeStringFunctions mine;
  LocalizeStringFunctions* base = SetLocalizeStringFunctions(&mine);
  EXPECT_EQ(GLocalizeStringFunctions, &mine);
  SetLocalizeStringFunctions(nullptr);
  EXPECT_EQ(GLocalizeStringFunctions, base);
}

// The services as the library installs them, with nothing set by hand: a text configuration
// read by name is preprocessed, and its "$STR" values come from the loaded string tables.
TEST(ServiceFunctions, ShippedServicesPreprocessAndLocaliseATextConfiguration) {
  test_support::TempDir dir;
  const std::string language = CurrentLanguage().CStr();
  SetCurrentLanguage("English");
  const std::string table =
      dir.WriteFile("wiring.csv", "LANGUAGE,English\nSTR_WIRING_TITLE,Night Watch\n").string();
  ASSERT_TRUE(LoadStringtable("WiringTest", table.c_str(), 0, false));
  dir.WriteFile("units.h", "#define UNIT_COUNT 4\n");
  const std::string path = dir.WriteFile("mission.cpp",
                                         "#include \"units.h\"\n"
                                         "#define TITLE \"$STR_WIRING_TITLE\"\n"
                                         "count = UNIT_COUNT;\n"
                                         "title = TITLE;\n"
                                         "key = \"STR_WIRING_TITLE\";\n").string();
  ParamFile file;
  const int result = file.Parse(path.c_str());
  // "$STR" values are localised when read.
  const std::string title = result == 0 ? (file >> "title")->GetValue().CStr() : "";
  UnloadStringtable("WiringTest");
  SetCurrentLanguage(language.c_str());

  ASSERT_EQ(result, 0);
  EXPECT_EQ((file >> "count")->GetInt(), 4);
  EXPECT_EQ(title, "Night Watch");
  EXPECT_STREQ((file >> "title")->GetValueRaw().CStr(), "$STR_WIRING_TITLE");
  EXPECT_STREQ((file >> "key")->GetValue().CStr(), "STR_WIRING_TITLE");  // not a "$STR" value
}
