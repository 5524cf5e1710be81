#include "app/diagnostics/script_lookup.hpp"

#include <string>

#include "app/addon_loading.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "script/sequential/script_file_functions.hpp"

namespace {

class ShellScriptFileFunctions final : public ScriptFileFunctions {
public:
  RStringCT FindScript(const RStringCT& name) override { return ::FindScript(NormalizeScriptName(name.CStr())); }
};

}  // namespace

RStringCT NormalizeScriptName(const char* name) {
  const std::string text = name ? name : "";
  // An absolute path or a network path: left as it is, so the lookup refuses it by its own
  // rule and reports the name as it was given.
  if (text.empty() || text[0] == '/' || (text.size() > 1 && (text[0] == '\\' || text[0] == '/') &&
                                         (text[1] == '\\' || text[1] == '/')))
    return RStringCT(text.c_str());
  std::string out;
  size_t at = 0;
  if (text[0] == '\\') {
    out = "\\";
    at = 1;
  }
  while (at <= text.size()) {
    size_t end = text.find_first_of("\\/", at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '\\') out += '\\';
      out += part;
    }
    at = end + 1;
  }
  return RStringCT(out.c_str());
}

void InstallScriptLookup() {
  static ShellScriptFileFunctions* const functions = new ShellScriptFileFunctions();  // lives until the process ends
  SetGlobalScriptsFolder(RStringCT(GetScriptsPath().c_str()));
  SetScriptFileFunctions(functions);
}
