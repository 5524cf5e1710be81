/*
 * Translates between keyboard scan codes and virtual keys. One list of pairs is turned into two
 * arrays of 256 entries, one for each direction, and each lookup first makes sure they are built.
 * Zero marks an entry with no partner in both arrays, which is also what a lookup outside the
 * range answers.
 */
#include "app/input/devices/key_tables.hpp"

namespace {

// Scan code (E0 keys at + 0x80), virtual key.
constexpr KeyPair kPairs[kKeyPairCount] = {
    {1, 27}, {2, 49}, {3, 50}, {4, 51}, {5, 52}, {6, 53}, {7, 54}, {8, 55}, {9, 56}, {10, 57},
    {11, 48}, {12, 189}, {13, 187}, {14, 8}, {15, 9},
    {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'}, {24, 'O'}, {25, 'P'},
    {26, 219}, {27, 221}, {28, 13}, {29, 162},
    {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'},
    {39, 186}, {40, 222}, {41, 192}, {42, 160}, {43, 220},
    {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'},
    {51, 188}, {52, 190}, {53, 191}, {54, 161}, {55, 106}, {56, 164}, {57, 32}, {58, 20},
    {59, 112}, {60, 113}, {61, 114}, {62, 115}, {63, 116}, {64, 117}, {65, 118}, {66, 119}, {67, 120}, {68, 121},
    {69, 144}, {70, 145},
    {71, 103}, {72, 104}, {73, 105}, {74, 109}, {75, 100}, {76, 101}, {77, 102}, {78, 107},
    {79, 97}, {80, 98}, {81, 99}, {82, 96}, {83, 110},
    {86, 226}, {87, 122}, {88, 123},
    {100, 124}, {101, 125}, {102, 126},
    {112, 21}, {115, 193}, {121, 28}, {123, 29},
    // E0-prefixed keys.
    {144, 177}, {153, 176}, {156, 13}, {157, 163}, {160, 173}, {162, 179}, {164, 178},
    {174, 174}, {176, 175}, {178, 172}, {181, 111}, {183, 44}, {184, 165}, {197, 19},
    {199, 36}, {200, 38}, {201, 33}, {203, 37}, {205, 39}, {207, 35}, {208, 40}, {209, 34}, {210, 45}, {211, 46},
    {219, 91}, {220, 92}, {221, 93},
};

uint8_t gScanToVirtual[256];
uint8_t gVirtualToScan[256];
bool gBuilt = false;

}  // namespace

// An index outside the table answers row 0, so the reference is always valid.
const KeyPair& GetKeyPair(int index) { return kPairs[index < 0 || index >= kKeyPairCount ? 0 : index]; }

void BuildKeyTables() {
  if (gBuilt) return;
  for (const KeyPair& p : kPairs) {
    // A slot is filled only while it is still 0, so the order of the pairs matters. Scan codes 28
    // and 156 both translate to 13, but 13 translates back to 28, because that pair stands first.
    // Moving rows can change which key answers.
    if (gScanToVirtual[p.scanCode] == 0) gScanToVirtual[p.scanCode] = p.virtualKey;
    if (gVirtualToScan[p.virtualKey] == 0) gVirtualToScan[p.virtualKey] = p.scanCode;
  }
  gBuilt = true;
}

uint8_t ScanCodeToVirtualKey(uint32_t scanCode) {
  BuildKeyTables();
  return scanCode < 256 ? gScanToVirtual[scanCode] : 0;
}

uint8_t VirtualKeyToScanCode(uint32_t virtualKey) {
  BuildKeyTables();
  return virtualKey < 256 ? gVirtualToScan[virtualKey] : 0;
}
