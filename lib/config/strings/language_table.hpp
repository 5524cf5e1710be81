#pragma once

// The languages the program knows, with their numeric ids (the Windows primary language
// identifiers, which saves, network messages and fonts carry), the id of the language in use,
// and the composition of a Korean Hangul syllable into glyph indices of the Hangul font.
//
// The id here is independent of the name the string tables load by (CurrentLanguage); the
// application shell sets both from the same name at start-up.
//
// Thread affinity: main thread only; CurrentLanguageId is a plain global.

#include <cstdint>

struct LanguageInfo {
  const char* name;
  int32_t id;
};

// The supported languages in search order.
extern const LanguageInfo kLanguages[];
extern const int kLanguageCount;

// Id of the language in use; 9 (English) until SetLanguage.
extern int32_t CurrentLanguageId;

// Id of the first language whose name matches without case; an unknown name logs
// "Unsupported language: <name>" and gives 9 (English).
int LanguageIdFromName(const char* name);
// Name of the first language with that id; an unknown id logs "Unsupported language: <id>" and
// gives "English". The text is static.
const char* LanguageNameFromId(int id);

int GetLanguageId();
// Sets CurrentLanguageId to LanguageIdFromName(name).
void SetLanguage(const char* name);

// Glyph indices of the Hangul font: the empty glyph (a missing part), and where each part's
// glyph sets start (8 sets of 20 initials, 4 sets of 22 medials, 4 sets of 28 finals).
constexpr uint16_t kHangulEmptyGlyph = 128;
constexpr uint16_t kHangulInitialBase = 128;
constexpr uint16_t kHangulMedialBase = 288;
constexpr uint16_t kHangulFinalBase = 376;

// Splits the two-byte Johab code bytes[0] * 256 + bytes[1] into its initial, medial and final
// parts and writes their glyph indices to glyphs[0..2]; the glyph set of each part is chosen by
// its neighbours. Codes that name no letter give the empty glyph for that part. Always true.
bool HangulToGlyphs(const unsigned char bytes[2], uint16_t glyphs[3]);
