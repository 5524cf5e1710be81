#pragma once

// The two key tables: scan code -> virtual key and virtual key -> scan code (256 entries each),
// filled by BuildKeyTables from the built-in table of 120 pairs (scan code, virtual key) of the
// standard PC keyboard. Scan codes are the set-1 codes with the E0-prefixed keys at code + 128;
// virtual keys those of the system the program came from. Where two keys share a virtual key
// (Enter and keypad Enter) the first pair of the table answers for it.
//
// Built once on the main thread before input starts (BuildKeyTables is idempotent); read-only
// afterwards (any thread).

#include <cstdint>

constexpr int kKeyPairCount = 120;
struct KeyPair {
  uint8_t scanCode;
  uint8_t virtualKey;
};
// Row `index` (0..119) of the built-in table.
const KeyPair& GetKeyPair(int index);

void BuildKeyTables();
// 0 where the table has no entry.
uint8_t ScanCodeToVirtualKey(uint32_t scanCode);
uint8_t VirtualKeyToScanCode(uint32_t virtualKey);
