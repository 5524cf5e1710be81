#pragma once

// LocationType: how the map draws one kind of location (a class of "CfgLocationTypes"), and the
// bank that holds one type per class name for the whole run.
//
// The texture and the font are kept by name: the map control resolves them when it draws.
//
// Main thread only.

#include <cstdint>

#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

enum class LocationDrawStyle : int32_t { Icon = 0, Area = 1, Mount = 2, Name = 3 };

struct ValueNameEntry;

// The name table of the draw styles: "Icon" 0, "Area" 1, "Mount" 2, "Name" 3 (no display
// names), ended by the terminator row. The loader reads "drawStyle" through it.
const ValueNameEntry* LocationDrawStyleNames();

class LocationType : public RemoveLLinks {
public:
  // A type with the defaults of a class that has no entries.
  explicit LocationType(const char* name);

  const RStringCT& GetName() const { return name_; }
  LocationDrawStyle GetDrawStyle() const { return drawStyle_; }
  const RStringCT& GetTexture() const { return texture_; }
  uint32_t GetColor() const { return color_; }
  float GetSize() const { return size_; }
  const RStringCT& GetFont() const { return font_; }
  float GetTextSize() const { return textSize_; }
  float GetImportance() const { return importance_; }
  int GetShadow() const { return shadow_; }

  // Reads the class "CfgLocationTypes" >> name of the main configuration; a missing class or
  // entry keeps the default.
  void Load();

private:
  RStringCT name_;
  LocationDrawStyle drawStyle_ = LocationDrawStyle::Icon;
  RStringCT texture_;
  uint32_t color_ = 0xffffffff;  // packed ARGB
  float size_ = 1.0f;
  RStringCT font_;
  float textSize_ = 0.0f;
  float importance_ = 0.0f;
  int32_t shadow_ = 0;
};

// The existing type of that name (compared without case), else a new one read from
// "CfgLocationTypes" and kept in the bank. Null for an empty name.
LocationType* FindLocationType(const char* name);
// Drops every type of the bank (existing locations keep theirs); for a configuration reload.
void ClearLocationTypes();
