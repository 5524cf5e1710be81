#pragma once

// Fonts of the user interface. A font is named by the configuration (a layout's `font` entry);
// GetFontID turns the name into the font's identity and the engine loads the font for it. Text
// is drawn and measured in a loaded font, by its name.
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

struct FontID {
  RStringCT name;
  bool IsNull() const { return name.IsEmpty(); }
};

// The identity of the named font; a null identity for an empty name.
FontID GetFontID(const char* name);

class Font : public RefCount {
public:
  explicit Font(const FontID& id) : id_(id) {}
  const FontID& GetID() const { return id_; }
  const RStringCT& Name() const { return id_.name; }

private:
  FontID id_;
};
