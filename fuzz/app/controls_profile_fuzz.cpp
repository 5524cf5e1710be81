// Reads arbitrary configuration text as both the main configuration and the player's profile:
// default mapping, groups, curves, controller schemes, the profile's controls and the
// difficulty levels; then saves the controls, reads them back and evaluates every action
// against a device state with inputs down. Fatal errors are swallowed by a frame-functions
// object that returns.

#include <cstddef>
#include <cstdint>
#include <cmath>

#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

class PadPresent : public InputFunctions {
public:
  const char* ControlledObjectKind() const override { return "Aircraft"; }
  bool GameControllerPresent() const override { return true; }
  int GameControllerType() const override { return 1; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  static PadPresent pad;
  // One object for the whole run: it is large, and every load starts with a reset.
  static Input* input = new Input();
  GFrameFunctions = &silent;
  InputFunctions* const previous = GInputFunctions;
  GInputFunctions = &pad;
  ParamFile file;
  QIStrStream source(data, static_cast<uint32_t>(size));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cpp"), 1);
  file.SetName("fuzz.cpp");
  if (file.ParseStream(in) != 0) return 0;

  input->LoadKeyDefaults(file);
  input->LoadControls(file, file);
  ParamFile saved;
  input->SaveControls(saved);
  input->LoadControls(saved, file);
  input->customScheme = false;
  input->LoadControllerScheme(file);
  for (int k = 0; k < 256; k += 3) input->state.keys[k].value = 1, input->state.keys[k].pressed = true;
  for (float& v : input->state.controllerValues) v = 0.7f;
  input->state.mouseAxes[0] = 4;
  input->state.headAxes[5] = -1;
  for (int a = 0; a < kUserActionCount; ++a) {
    const float v = input->GetActionValue(a);
    if (std::isnan(v)) __builtin_trap();
    input->IsActionTriggered(a, false, true, true, 1, a % 2 == 0);
    input->IsActionActive(a);
    input->AreActionsInConflict(a, (a * 7) % kUserActionCount);
  }
  for (int i = 0; i < file.GetEntryCount(); ++i) {
    const ActionBinding* lists[2] = {};
    input->FindActionBindings(file.GetEntry(i)->GetKey(), lists);
  }
  input->GetActionAxis(0, 1);
  input->state = InputDeviceState();
  input->ClearUsedInputs();
  input->ClearConsumed();

  DifficultySettings difficulty;
  difficulty.LoadUser(file, file);
  for (int n = -1; n < 50; ++n) difficulty.IsEnabled(n);
  // Every level is found again by its name in the levels' name table.
  for (size_t i = 0; i < difficulty.levels.size(); ++i) {
    if (FindEnumValue(difficulty.GetLevelNames(), difficulty.levels[i].name.c_str()) != difficulty.FindLevel(difficulty.levels[i].name.c_str())) __builtin_trap();
  }
  ParamFile savedDifficulty;
  difficulty.SaveUser(savedDifficulty, 1, 1.0f);
  GInputFunctions = previous;
  return 0;
}
