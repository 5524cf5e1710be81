// Reads arbitrary bytes as the registry's store file (from a temporary folder made once per
// process). A store that opens must hold only keys and values that can be asked for again, and
// after one change (which rewrites the file) a second object reading the same folder must see
// the same keys and values.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/temp_folder.hpp"
#include "platform/os/diagnostics.hpp"
#include "platform/os/registry.hpp"

namespace {
void Silent(const std::string&) {}

const std::string& Folder() { return fuzz_support::ProcessTempFolder().Path(); }

// Every key below `key` with its values, in enumeration order, as one text.
void Dump(const platform::Registry& registry, const std::string& key, std::string& out, int depth) {
  if (depth > 64) return;
  for (const platform::RegistryValue& value : registry.EnumValues(key)) {
    out += key + "|" + value.name + "=";
    if (value.type == platform::RegistryValueType::String) {
      std::string text;
      if (!registry.GetString(key, value.name, &text) || text != value.text) std::abort();
      out += "s:" + text;
    } else {
      uint32_t number = 0;
      if (!registry.GetDword(key, value.name, &number) || number != value.dword) std::abort();
      out += "d:" + std::to_string(number);
    }
    out += '\n';
  }
  for (const std::string& sub : registry.EnumSubkeys(key)) {
    const std::string path = key.empty() ? sub : key + "\\" + sub;
    if (!registry.KeyExists(path)) std::abort();
    out += path + "\n";
    Dump(registry, path, out, depth + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto previous = platform::SetDiagnosticSink(&Silent);
  (void)previous;
  const std::string& folder = Folder();
  const std::string path = folder + "/" + platform::Registry::kStoreFileName;
  std::remove((path + ".bad").c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  platform::Registry registry;
  if (!registry.Open(folder)) return 0;
  std::string before;
  Dump(registry, "", before, 0);
  // One change rewrites the whole file: a second reader must see what the first one holds.
  if (!registry.SetDword("Fuzz\\Check", "n", 7)) std::abort();
  std::string changed;
  Dump(registry, "", changed, 0);
  platform::Registry again;
  if (!again.Open(folder)) std::abort();
  std::string reread;
  Dump(again, "", reread, 0);
  if (reread != changed) std::abort();
  uint32_t n = 0;
  if (!again.GetDword("fuzz\\check", "N", &n) || n != 7) std::abort();
  return 0;
}
