/*
 * Turns a script's `callExtension` into a native call. The operator hands both texts to
 * CallExtension, which checks the name, looks it up in a process-wide cache and, on a miss, walks
 * the mod folders with TryLoad until a library loads. The walk knows nothing about loading: the
 * name and the resulting handle travel in a LoadSearch behind the untyped context pointer. The
 * name check has to come first, because TryLoad puts the name into the path unaltered.
 */
#include "script/extensions/extension_library.hpp"

#include <cstring>
#include <string>

#include "core/containers/map_string_to_class.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/mod_list.hpp"
#include "platform/os/dynlib.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

struct ExtensionInfo {
  // The map takes its key from here; with the no-case traits "Pipes" and "pipes" share one entry.
  const char* GetKey() const { return name.CStr(); }

  RStringCT name;
  platform::LibraryHandle module = nullptr;
  ExtensionEntryFunction entry = nullptr;
};

using ExtensionCache = MapStringToClass<ExtensionInfo, AutoArray<ExtensionInfo>, MapClassTraitsNoCase<ExtensionInfo>>;

// Libraries are never unloaded, so neither is their cache.
ExtensionCache& Extensions() {
  static ExtensionCache* const cache = new ExtensionCache();
  return *cache;
}

struct LoadSearch {
  const char* name;
  platform::LibraryHandle module = nullptr;
};

// A null folder stands for the current folder and becomes ".", so "pipes" gives ".\pipes.so".
// Answering true ends the folder walk and leaves the handle in the search record.
bool TryLoad(const char* folder, void* context) {
  LoadSearch& search = *static_cast<LoadSearch*>(context);
  std::string path = folder ? folder : ".";
  path += "\\";
  path += search.name;
  path += ".so";
  search.module = platform::LoadLibrary(path.c_str());
  return search.module != nullptr;
}

GameValue& OperatorCallExtension(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = CallExtension(left.GetString().CStr(), right.GetString().CStr());
  return result;
}

}  // namespace

bool IsValidExtensionName(const char* name) {
  const char* text = name ? name : "";
  const size_t length = std::strlen(text);
  // A null name was turned into "" and fails on length; 255 characters pass and 256 do not. The
  // ".." test looks anywhere in the text, so "a..b" is refused too.
  bool valid = length > 0 && length <= static_cast<size_t>(kMaxExtensionName) &&
               std::strpbrk(text, "\\/:") == nullptr && std::strstr(text, "..") == nullptr;
  if (!valid) {
    // The name is cut in the line so that a huge one cannot flood the report.
    LogMessage("Invalid extension name (only a plain file name is allowed): '%.*s'", kMaxExtensionName, text);
  }
  return valid;
}

bool ForEachModFolder(ModFolderFunction function, void* context) {
  // Mods whose folder was not found have no path and nothing to search.
  for (const ModInfo& mod : ModList()) {
    if (!mod.path.empty() && function(mod.path.c_str(), context)) return true;
  }
  return function(nullptr, context);
}

RStringCT CallExtension(const char* name, const char* function) {
  if (!IsValidExtensionName(name)) return RStringCT();
  ExtensionCache& cache = Extensions();
  ExtensionEntryFunction entry = nullptr;
  const ExtensionInfo& cached = cache.Find(name);
  if (ExtensionCache::NotNull(cached)) {
    entry = cached.entry;
  } else {
    LoadSearch search{name};
    if (!ForEachModFolder(TryLoad, &search)) return RStringCT();
    entry = reinterpret_cast<ExtensionEntryFunction>(platform::FindSymbol(search.module, kExtensionEntryName));
    // A library without the entry point stays loaded (as it was found) but is not remembered.
    if (!entry) return RStringCT();
    ExtensionInfo info;
    info.name = name;
    info.module = search.module;
    info.entry = entry;
    cache.Add(info);
  }

  char output[kExtensionOutputSize];
  output[0] = 0;
  // The last byte is a sentinel: a text of 4095 characters puts its NUL at index 4095 and leaves
  // it 0, while one character more changes it. The zero first byte makes an extension that writes
  // nothing answer the empty text.
  output[kExtensionOutputSize - 1] = 0;
  entry(output, kExtensionOutputSize, function ? function : "");
  if (output[kExtensionOutputSize - 1] != 0) {
    ErrorMessage("Buffer overrun detected when using extension %s", name);
    return RStringCT();
  }
  return RStringCT(output);
}

void RegisterExtensionCommands(GameState& state) {
  state.NewOperator(OperatorCommandRecord(STRING, "callExtension", 4, OperatorCallExtension, STRING, STRING,
                                          "extension", "functionWithArguments", "Execute an extension function",
                                          "result = \"pipes\" callExtension \"openPipe(pipe)\"", "", "", "",
                                          "Default"));
}
