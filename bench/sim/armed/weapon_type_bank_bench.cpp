// WeaponTypeBank::New on a hit: 64 weapon types held by the bank, asked for by class names in
// mixed letter case (each answer a counted reference, as callers get it). The bank searches its
// array in bank order, comparing each entry's stored hash of its case-folded name before the
// name itself; the peer is the same search written plainly, a std::vector of {hash,
// std::string, reference} entries scanned for the asked name's hash (h * 33 + the folded byte)
// and checked with strcasecmp, handing out the same references.

#include <benchmark/benchmark.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"

namespace {

constexpr int kWeapons = 64;

std::string WeaponName(int i) { return "Weapon_Class_" + std::to_string(i * 7919 % 1009); }

// Every weapon asked 16 times, letters of alternating case, in a scattered order.
const std::vector<std::string>& Asked() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kWeapons * 16; i++) {
      std::string name = WeaponName(i * 37 % kWeapons);
      for (size_t c = 0; c < name.size(); c++) {
        name[c] = static_cast<char>((c + i) % 2 ? std::toupper(static_cast<unsigned char>(name[c]))
                                                : std::tolower(static_cast<unsigned char>(name[c])));
      }
      out.push_back(std::move(name));
    }
    return out;
  }();
  return names;
}

// The bank filled once; the classes are not in the configuration, so their loads are silenced.
WeaponTypeBank& Bank() {
  static WeaponTypeBank& bank = [&]() -> WeaponTypeBank& {
    static AppFrameFunctions silent;
    AppFrameFunctions* previous = GFrameFunctions;
    GFrameFunctions = &silent;
    for (int i = 0; i < kWeapons; i++) (void)WeaponTypes().New(WeaponName(i).c_str());
    GFrameFunctions = previous;
    return WeaponTypes();
  }();
  return bank;
}

void BM_Ours_WeaponTypeBankNew(benchmark::State& state) {
  WeaponTypeBank& bank = Bank();
  const std::vector<std::string>& asked = Asked();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& name : asked) {
      const Ref<WeaponType> type = bank.New(name.c_str());
      found += type.NotNull();
    }
  }
  if (found != asked.size() * state.iterations()) state.SkipWithError("a type was not found");
}
BENCHMARK(BM_Ours_WeaponTypeBankNew);

// h = h * 33 + c over the name, c the byte with A-Z folded to lower case.
uint32_t PeerFoldedHash(const char* name) {
  uint32_t h = 0;
  for (const char* c = name; *c; c++) {
    h = h * 33u + static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return h;
}

struct PeerEntry {
  uint32_t hash;
  std::string name;
  Ref<WeaponType> type;
};

void BM_Peer_WeaponTypeBankNew(benchmark::State& state) {
  std::vector<PeerEntry> list;
  for (int i = 0; i < kWeapons; i++) {
    const std::string name = WeaponName(i);
    list.push_back(PeerEntry{PeerFoldedHash(name.c_str()), name, Ref<WeaponType>(Bank().Peek(name.c_str()))});
  }
  const std::vector<std::string>& asked = Asked();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& name : asked) {
      Ref<WeaponType> type;
      const uint32_t hash = PeerFoldedHash(name.c_str());
      for (const PeerEntry& entry : list) {
        if (entry.hash == hash && strcasecmp(entry.name.c_str(), name.c_str()) == 0) {
          type = entry.type;
          break;
        }
      }
      found += type.NotNull();
    }
  }
  if (found != asked.size() * state.iterations()) state.SkipWithError("a type was not found");
}
BENCHMARK(BM_Peer_WeaponTypeBankNew);

}  // namespace
