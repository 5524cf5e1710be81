/*
 * Builds location types from the main configuration on first request and keeps them in one bank
 * shared by all callers. FindLocationType searches the bank and, on a miss, constructs a type with
 * defaults, lets Load overwrite what the configuration provides, and stores it.
 */
#include "world/locations/location_type.hpp"

#include <cmath>

#include "config/main/main_config.hpp"
#include "config/strings/enum_names.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/containers/ref_array.hpp"

const ValueNameEntry* LocationDrawStyleNames() {
  // Load casts the number found here straight to LocationDrawStyle, so the values must match that
  // enum.
  static const ValueNameEntry names[] = {
      ValueNameEntry(0, "Icon"), ValueNameEntry(1, "Area"), ValueNameEntry(2, "Mount"), ValueNameEntry(3, "Name"),
      ValueNameEntry(),
  };
  return names;
}

LocationType::LocationType(const char* name) : name_(name) {}

namespace {

uint32_t ColorByte(float v) {
  // The negated test sends NaN to 0 along with negative values.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(std::lrint(v * 255.0f));
}

RefArray<LocationType>& TypeBank() {
  // Reachable from a static for the whole run; types are never released before exit.
  static RefArray<LocationType>* const bank = new RefArray<LocationType>();
  return *bank;
}

}  // namespace

// Nothing is reset first, so an absent entry leaves the member at its present value.
void LocationType::Load() {
  ParamEntryPtr types = MainConfig().FindEntry("CfgLocationTypes");
  if (types.IsNull() || !types->IsClass()) return;
  ParamEntryPtr cls = types->FindEntry(name_.CStr());
  if (cls.IsNull() || !cls->IsClass()) return;

  if (ParamEntryPtr e = cls->FindEntry("drawStyle")) {
    // A text outside the table (FindEnumValue's not-found value) keeps the default: the map
    // draws no other style.
    const int style = FindEnumValue(LocationDrawStyleNames(), e->GetValue());
    if (style >= 0 && style <= 3) drawStyle_ = static_cast<LocationDrawStyle>(style);
  }
  if (ParamEntryPtr e = cls->FindEntry("texture")) texture_ = e->GetValue();
  if (ParamEntryPtr e = cls->FindEntry("color"); e.NotNull() && e->IsArray() && e->GetSize() >= 4) {
    // The array is in red, green, blue, alpha order, while the packed value has alpha on top: {1,
    // 0, 0, 1} becomes 0xffff0000. An array of fewer than four elements leaves the colour
    // unchanged.
    color_ = (ColorByte((*e)[3].GetFloat()) << 24) | (ColorByte((*e)[0].GetFloat()) << 16) |
             (ColorByte((*e)[1].GetFloat()) << 8) | ColorByte((*e)[2].GetFloat());
  }
  // An area is drawn by its location's own sizes.
  if (drawStyle_ == LocationDrawStyle::Area) {
    // Any "size" entry is ignored for an area, which is why the draw style has to be read before
    // this point.
    size_ = 1.0f;
  } else if (ParamEntryPtr e = cls->FindEntry("size")) {
    size_ = e->GetFloat();
  }
  if (ParamEntryPtr e = cls->FindEntry("font")) font_ = e->GetValue();
  if (ParamEntryPtr e = cls->FindEntry("textSize")) textSize_ = e->GetFloat();
  if (ParamEntryPtr e = cls->FindEntry("importance")) importance_ = e->GetFloat();
  if (ParamEntryPtr e = cls->FindEntry("shadow")) shadow_ = e->GetInt();
}

LocationType* FindLocationType(const char* name) {
  if (!name || !*name) return nullptr;
  RefArray<LocationType>& bank = TypeBank();
  for (int i = 0; i < bank.Size(); i++) {
    if (CompareNoCase(bank[i]->GetName().CStr(), name) == 0) return bank[i].GetRef();
  }
  // A name without a configuration class is banked too, with defaults, so later requests return
  // the same object. The bank holds the reference; the caller gets a plain pointer.
  Ref<LocationType> type(new LocationType(name));
  type->Load();
  bank.Add(type);
  return type.GetRef();
}

// A name requested after this yields a new object, which does not compare equal to the type that
// existing locations still hold.
void ClearLocationTypes() { TypeBank().Clear(); }
