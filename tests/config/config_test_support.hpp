#pragma once

// Stand-ins for the services above the configuration library (evaluator, localiser) and a
// helper that parses a text as a configuration file, for the config tests.

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/tree/service_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace config_test {

// Evaluates plain numbers and the names it was given with SetVariable; EvaluateString
// answers "eval(<text>)"; Execute records its texts.
class StubEvaluator : public Evaluator {
public:
  float EvaluateFloatChecked(const char* text) override { return EvaluateFloat(text); }
  float EvaluateFloat(const char* text) override {
    const std::string t(text);
    auto it = variables.find(t);
    if (it != variables.end()) return it->second;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    return (end && *end == 0) ? v : -1.0f;
  }
  RStringCT EvaluateString(const char* text) override { return RStringCT(("eval(" + std::string(text) + ")").c_str()); }
  void Execute(const char* text) override { executed.emplace_back(text); }
  void SetVariable(const char* name, float value, bool readOnly, bool forceLocal) override {
    variables[name] = value;
  }
  std::map<std::string, float> variables;
  std::vector<std::string> executed;
};

class StubEvaluatorFunctions : public EvaluatorFunctions {
public:
  StubEvaluatorFunctions() : previous_(SetEvaluatorFunctions(this)) {}
  ~StubEvaluatorFunctions() override { SetEvaluatorFunctions(previous_); }
  Evaluator* CreateEvaluator(void*, void*, bool) override { return new StubEvaluator(); }

private:
  EvaluatorFunctions* previous_;
};

// Localises a key K as "<K>".
class StubLocalizer : public LocalizeStringFunctions {
public:
  StubLocalizer() : previous_(SetLocalizeStringFunctions(this)) {}
  ~StubLocalizer() override { SetLocalizeStringFunctions(previous_); }
  RStringCT Localize(const char* key) override { return RStringCT(("<" + std::string(key) + ">").c_str()); }

private:
  LocalizeStringFunctions* previous_;
};

// Parses `text` into `file` (named "test.cpp") through a preprocessed stream.
inline int ParseText(ParamFile& file, const std::string& text) {
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("test.cpp"), 1);
  file.SetName("test.cpp");
  return file.ParseStream(in);
}

inline std::string SaveText(const ParamClass& cls) {
  QOStrStream out;
  cls.Save(out, 0, "\r\n");
  return std::string(out.str(), out.pcount());
}

inline StubEvaluator* EvaluatorOf(const ParamFile& file) { return static_cast<StubEvaluator*>(file.GetEvaluator()); }

}  // namespace config_test
