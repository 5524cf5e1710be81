/*
 * Holds three constant tables that pair enumeration values with their names, each handed out as a
 * bare pointer to its first entry.
 */
#include "render/textures/texture_source_names.hpp"

const ValueNameEntry* GetPixelFormatNames() {
  // The pointer carries no count, so the default-constructed entry at the end marks where the
  // table stops; new names must go before it. The array is static, so the pointer stays valid
  // after the call returns.
  static const ValueNameEntry names[] = {
      ValueNameEntry(0, "P8"),       ValueNameEntry(1, "AI88"),     ValueNameEntry(2, "RGB565"),
      ValueNameEntry(3, "ARGB1555"), ValueNameEntry(4, "ARGB4444"), ValueNameEntry(5, "ARGB8888"),
      ValueNameEntry(6, "DXT1"),     ValueNameEntry(7, "DXT2"),     ValueNameEntry(8, "DXT3"),
      ValueNameEntry(9, "DXT4"),     ValueNameEntry(10, "DXT5"),    ValueNameEntry(11, "Unknown"),
      ValueNameEntry(),
  };
  return names;
}

const ValueNameEntry* GetProcTextureTypeNames() {
  static const ValueNameEntry names[] = {
      ValueNameEntry(0, "Irradiance"),      ValueNameEntry(1, "Color"),        ValueNameEntry(2, "Dither"),
      ValueNameEntry(3, "PerlinNoise"),     ValueNameEntry(4, "WaterIrradiance"), ValueNameEntry(5, "FresnelGlass"),
      ValueNameEntry(6, "TreeCrown"),       ValueNameEntry(7, "TreeCrownAmb"), ValueNameEntry(8, "Point"),
      ValueNameEntry(9, "Fresnel"),         ValueNameEntry(),
  };
  return names;
}

const ValueNameEntry* GetProcTextureFormatNames() {
  static const ValueNameEntry names[] = {
      ValueNameEntry(0, "AI"), ValueNameEntry(1, "ARGB"), ValueNameEntry(2, "RGB"),
      ValueNameEntry(3, "A"),  ValueNameEntry(4, "I"),    ValueNameEntry(),
  };
  return names;
}
