// Loads arbitrary bytes as a string table in each of its three forms: the first byte picks CSV
// (0), XML (1) or the binarized "BLMX" form (2), the rest is the file. CSV and XML go through the
// byte-order-mark detection (UTF-8, UTF-16 in both byte orders) first, as files do. Every loaded
// item must be found again by its key. Messages are swallowed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  const int format = data[0] % 3;
  SetCurrentLanguage((data[0] & 0x80) ? "Czech" : "English");
  QIStrStream in(data + 1, static_cast<uint32_t>(size - 1));
  StringtableBank& bank = GStringtableBank();
  bank.AddStringtable("Fuzz", in, 0.0f, true, format);
  const Stringtable* table = bank.FindTable("Fuzz");
  if (!table) std::abort();
  table->items.ForEachF([&](const StringtableItem& item) {
    const Stringtable* found = nullptr;
    const StringtableItem* again = bank.Find(item.key.CStr(), &found);
    if (!again || found != table) std::abort();
  });
  bank.UnloadStringtable("Fuzz");
  return 0;
}
