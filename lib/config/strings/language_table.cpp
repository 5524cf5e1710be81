/*
 * Maps language names to numeric ids and back by scanning one table, with English as the fallback
 * both ways, and keeps the current id in a global. Separately, it turns a Johab code into three
 * font glyph indices: each five-bit field becomes a letter index, the neighbouring letters select
 * a glyph set, and set and letter together give the index.
 */
#include "config/strings/language_table.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/rstring.hpp"

// Ids are not positions: Dutch stands at position 3 but has id 19, so both lookups scan the table.
const LanguageInfo kLanguages[] = {
    {"Chinese", 4},     {"Czech", 5},         {"Danish", 6},     {"Dutch", 19},    {"English", 9},
    {"Finnish", 11},    {"French", 12},       {"German", 7},     {"Greek", 8},     {"Hungarian", 14},
    {"Icelandic", 15},  {"Italian", 16},      {"Japanese", 17},  {"Korean", 18},   {"Norwegian", 20},
    {"Polish", 21},     {"Portuguese", 22},   {"Russian", 25},   {"SerboCroatian", 26},
    {"Slovak", 27},     {"Spanish", 10},      {"Swedish", 29},   {"Turkish", 31},
};
const int kLanguageCount = static_cast<int>(sizeof(kLanguages) / sizeof(kLanguages[0]));

namespace {
constexpr int kEnglishId = 9;
}  // namespace

int32_t CurrentLanguageId = kEnglishId;

int LanguageIdFromName(const char* name) {
  // A null name is treated as empty text, which matches no entry and so ends in the logged English
  // fallback.
  const char* text = name ? name : "";
  for (int i = 0; i < kLanguageCount; i++) {
    if (CompareNoCase(kLanguages[i].name, text) == 0) return kLanguages[i].id;
  }
  LogMessage("Unsupported language: %s", text);
  return kEnglishId;
}

const char* LanguageNameFromId(int id) {
  for (int i = 0; i < kLanguageCount; i++) {
    if (kLanguages[i].id == id) return kLanguages[i].name;
  }
  LogMessage("Unsupported language: %d", id);
  return "English";
}

int GetLanguageId() { return CurrentLanguageId; }

// An unknown name switches to English; it does not keep the language set before.
void SetLanguage(const char* name) { CurrentLanguageId = LanguageIdFromName(name); }

// ---------------------------------------------------------------------------------------------
// Hangul

namespace {

// Johab field codes (5 bits each) to letter indices, 0 for codes that name no letter. The gaps
// are the fill code and the codes Johab leaves unused.
constexpr uint8_t kInitialIndex[32] = {0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14,
                                       15, 16, 17, 18, 19, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
// Gaps fall inside the range as well as at its ends: codes 8 and 9 give 0, and code 10 continues
// with letter 6.
constexpr uint8_t kMedialIndex[32] = {0,  0,  0,  1,  2,  3,  4,  5,  0,  0,  6,  7,  8,  9,  10, 11,
                                      0,  0,  12, 13, 14, 15, 16, 17, 0,  0,  18, 19, 20, 21, 0,  0};
constexpr uint8_t kFinalIndex[32] = {0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                     15, 16, 0,  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 0,  0};

// Glyph set of each part, chosen by the shape of its neighbour: the initial by the medial,
// the medial by the initial, each with or without a final below; the final by the medial.
constexpr uint8_t kInitialSetNoFinal[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0};
// Indexed by medial letter, 0 to 21. With a final below, real medials use sets 5 to 7; without one
// they use sets 0 to 4.
constexpr uint8_t kInitialSetFinal[22] = {0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5};
constexpr uint8_t kMedialSetNoFinal[20] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
// Indexed by initial letter, 0 to 19, so a new initial index would need an entry here and in the
// table above.
constexpr uint8_t kMedialSetFinal[20] = {0, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3};
constexpr uint8_t kFinalSet[22] = {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1};

// Each size is one more than the highest letter index (19, 21, 27), because letters count from 1
// and slot 0 of a set belongs to no letter. These sizes must agree with the base constants: 128 +
// 8 * 20 = 288 and 288 + 4 * 22 = 376.
constexpr int kInitialsPerSet = 20;
constexpr int kMedialsPerSet = 22;
constexpr int kFinalsPerSet = 28;

}  // namespace

bool HangulToGlyphs(const unsigned char bytes[2], uint16_t glyphs[3]) {
  // Example: 0x8862 has the fields 2, 3 and 2, which give letters 1, 1 and 1. The sets are then 5,
  // 2 and 0, and the glyphs 128 + 100 + 1 = 229, 288 + 44 + 1 = 333 and 376 + 0 + 1 = 377.
  const unsigned code = static_cast<unsigned>(bytes[0]) << 8 | bytes[1];
  // The masks keep every field within the 32-entry tables; the top bit of the code is ignored.
  const int i = kInitialIndex[(code >> 10) & 31];
  const int m = kMedialIndex[(code >> 5) & 31];
  const int f = kFinalIndex[code & 31];
  const int initialSet = f == 0 ? kInitialSetNoFinal[m] : kInitialSetFinal[m];
  const int medialSet = f == 0 ? kMedialSetNoFinal[i] : kMedialSetFinal[i];
  const int finalSet = kFinalSet[m];
  // A missing part must bypass the sum, which for letter 0 in a later set would give that set's
  // slot 0 instead of the empty glyph.
  glyphs[0] = i ? static_cast<uint16_t>(kHangulInitialBase + initialSet * kInitialsPerSet + i) : kHangulEmptyGlyph;
  glyphs[1] = m ? static_cast<uint16_t>(kHangulMedialBase + medialSet * kMedialsPerSet + m) : kHangulEmptyGlyph;
  glyphs[2] = f ? static_cast<uint16_t>(kHangulFinalBase + finalSet * kFinalsPerSet + f) : kHangulEmptyGlyph;
  return true;
}
