#pragma once

// UTF-8 <-> UTF-16 conversion and the Unicode case map of the text commands (toUpper, toLower,
// toArray, toString). Our own code: malformed UTF-8 (bad lead bytes, missing or surplus
// continuation bytes, overlong forms, surrogates, values past U+10FFFF) decodes to U+FFFD, and
// a lone surrogate unit encodes as U+FFFD, so every input gives a well-formed result.
//
// The case map covers the simple one-to-one mappings of Latin (Basic, Latin-1, Extended-A,
// Extended Additional), Greek, Cyrillic, Armenian and the full-width Latin letters; other
// units are left unchanged.

#include <string>

// Decodes UTF-8 bytes into UTF-16 units (appended to out).
void Utf8ToUtf16(const char* text, size_t length, std::u16string& out);
// Encodes UTF-16 units as UTF-8 bytes (appended to out).
void Utf16ToUtf8(const char16_t* units, size_t count, std::string& out);
char16_t ToUpperUnit(char16_t c);
char16_t ToLowerUnit(char16_t c);
