// A dialog built from configuration text (mod and mission configurations are outside input):
// the text becomes the main configuration, and every class at its root is loaded as a dialog
// through LoadFromEntry and the control factory, drawn once through the recording engine and
// closed. Whatever the text, loading ends, every control listed is one the class named, and the
// dialog closes.
//
// Input: the configuration text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "ui/framework/display.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  static EngineRecording engine;
  GFrameFunctions = &silent;
  TheEngine = &engine;
  const std::string text(reinterpret_cast<const char*>(data), size);
  MainConfig().Clear();
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  MainConfig().ParseStream(in);
  for (int i = 0; i < MainConfig().GetEntryCount(); i++) {
    ParamEntryPtr cls = MainConfig().GetEntry(i);
    if (!cls || !cls->IsClass()) continue;
    Display dialog;
    dialog.LoadFromEntry(*cls);
    int listed = 0;
    for (const char* key : {"controls", "objects", "controlsBackground"}) {
      ParamEntryPtr list = cls->FindEntry(key);
      if (list) listed += list->IsClass() ? list->GetEntryCount() : list->IsArray() ? list->GetSize() : 0;
    }
    const int made = dialog.ControlCount(CLBackground) + dialog.ControlCount(CLObjects) + dialog.ControlCount(CLControls);
    if (made > listed) __builtin_trap();
    dialog.DrawHUD(1.0f);
    engine.ClearCalls();
    dialog.Exit(2);
    dialog.SimulateHUD();
  }
  MainConfig().Clear();
  return 0;
}
