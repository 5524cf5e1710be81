// Turns arbitrary text into help pages: as a description in the help markup (unclosed and
// nested elements, entities, stray bytes) and as a link followed by the scripting-help display.
// Neither may crash, and a page always keeps its fixed frame.
//
// Seed corpus: fuzz/script/corpus/help_markup_fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/docs/description_parser.hpp"
#include "script/docs/help_pages.hpp"
#include "script/evaluator/game_state.hpp"
#include "ui/display_scripting_help.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string text(reinterpret_cast<const char*>(data), size);

  ParseDescription(text.c_str());
  GameTypeType type{"FUZZ", nullptr, "fuzz", text.c_str(), text.c_str(), text.c_str(), 1000};
  const RStringCT page = TypePage(type);
  const char* html = page.CStr();
  if (std::strncmp(html, "<html><body><h1>", 16) != 0) std::abort();
  if (page.GetLength() < 14 || std::strcmp(html + page.GetLength() - 14, "</body></html>") != 0) std::abort();

  DisplayScriptingHelp help;
  help.HandleLink(text.c_str());
  return 0;
}
