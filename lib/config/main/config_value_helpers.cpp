/*
 * Converts configuration entries and array items into colours, vectors, terrain file names and
 * check sums. The colour readers share one template that checks the item count and fetches numbers
 * through a callback, so entries and nested array items follow the same rules. It leaves its
 * output alone on a wrong count, and the public readers then fill in the default themselves. The
 * world and path lookups start from MainConfig(), so their answers depend on what that tree holds
 * at the time of the call.
 */
#include "config/main/config_value_helpers.hpp"

#include <cstring>
#include <memory>

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/search_path.hpp"

namespace {

constexpr uint32_t kWhitePacked = 0xFFFFFFFFu;
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Colour channels from 3 or 4 numbers; false (nothing written) for another count.
template <class ItemAt>
bool ColorFromItems(int count, ItemAt itemAt, Color& color) {
  // The count is tested before the first item is fetched, so itemAt is not called with an index
  // past the end.
  if (count != 3 && count != 4) return false;
  color = Color(itemAt(0), itemAt(1), itemAt(2), count == 4 ? itemAt(3) : 1.0f);
  return true;
}

bool ColorFromEntry(const ParamEntry& entry, Color& color) {
  return ColorFromItems(entry.GetSize(), [&entry](int i) { return entry[i].GetFloat(); }, color);
}

// ColorToByte rounds the way the packed form needs (x * 255 to nearest, ties to even) and
// clamps, also for values so large that the rounding trick of adding 1.5 * 2^23 would wrap.
PackedColor Pack(const Color& color) {
  return PackedColor(ColorToByte(color.r), ColorToByte(color.g), ColorToByte(color.b), ColorToByte(color.a));
}

}  // namespace

// For example {1, 0.5, 0} has no alpha, so it becomes 1; 0.5 * 255 = 127.5 goes to the even 128,
// and the result is 0xFFFF8000.
PackedColor GetPackedColor(const ParamEntry& entry) {
  Color color;
  if (!ColorFromEntry(entry, color)) return PackedColor(kWhitePacked);
  return Pack(color);
}

bool ReadPackedColor(const ParamEntry& entry, PackedColor& packed) {
  Color color;
  if (!ColorFromEntry(entry, color)) {
    packed = PackedColor(kWhitePacked);
    return false;
  }
  packed = Pack(color);
  return true;
}

bool ReadColor(const ParamEntry& entry, Color& color) {
  if (ColorFromEntry(entry, color)) return true;
  color = kWhite;
  return false;
}

bool ReadColor(const IParamArrayValue& item, Color& color) {
  if (ColorFromItems(item.GetItemCount(), [&item](int i) { return item[i].GetFloat(); }, color)) return true;
  color = kWhite;
  return false;
}

Color GetColor(const ParamEntryPtr& entry) {
  Color color = kWhite;
  // The answer can be ignored because ReadColor writes white itself on a wrong count.
  if (entry) ReadColor(*entry, color);
  return color;
}

bool ReadVector3(const ParamEntry& entry, Vector3& vector) {
  if (entry.GetSize() != 3) {
    vector = Vector3();
    return false;
  }
  vector = Vector3(entry[0].GetFloat(), entry[1].GetFloat(), entry[2].GetFloat());
  return true;
}

void AddToVectorX(Vector3& vector, float d) { vector.x += d; }
void AddToVectorY(Vector3& vector, float d) { vector.y += d; }
void AddToVectorZ(Vector3& vector, float d) { vector.z += d; }

RStringCT GetWorldName(const char* world) {
  ParamEntryPtr worlds = MainConfig().FindEntry("CfgWorlds");
  ParamEntryPtr entry;
  if (worlds && worlds->IsClass()) {
    entry = worlds->FindEntry(world ? world : "");
    // A plain value or array of that name counts as missing. The pointer is cleared so that such
    // an entry cannot pass the final null test when the fallback fails too.
    if (!entry || !entry->IsClass()) {
      entry = ParamEntryPtr();
      ParamEntryPtr initWorld = worlds->FindEntry("initWorld");
      if (initWorld && !initWorld->IsClass()) {
        const RStringCT initName = initWorld->GetValue();
        ParamEntryPtr fallback = worlds->FindEntry(initName.CStr());
        if (fallback && fallback->IsClass()) entry = fallback;
      }
    }
  }
  if (!entry) {
    LogMessage("No world found");
    return RStringCT();
  }
  ParamEntryPtr worldName = entry->FindEntry("worldName");
  // A class without a usable "worldName" still reaches the file search, with an empty name and no
  // log message.
  const RStringCT name = worldName && !worldName->IsClass() ? worldName->GetValue() : RStringCT();
  return FindFileInSearchPath(name, ".wrp");
}

ParamEntryPtr FindConfigPath(const char* path) {
  if (!path || !*path) return ParamEntryPtr();
  const char* slash = std::strchr(path, '/');
  if (!slash) return ParamEntryPtr();
  // The root is copied out because the text before the slash has no terminator of its own:
  // "cfg/CfgWorlds/A" gives a root of 3 characters and leaves "CfgWorlds/A" to resolve.
  const RStringCT root(path, static_cast<int>(slash - path));
  if (CompareNoCase(root.CStr(), "cfg") != 0) return ParamEntryPtr();
  return MainConfig().FindEntryPath(slash + 1);
}

uint32_t ConfigCheckSum(const char* path) {
  const std::unique_ptr<SumCalculator> calculator(GSumCalculatorFunctions->CreateSumCalculator());
  const ParamEntryPtr entry = FindConfigPath(path);
  if (entry)
    entry->CalculateCheckValue(*calculator);
  else
    MainConfig().CalculateCheckValue(*calculator);
  return calculator->GetResult();
}
