// WeaponTypeBank::New on a hit: 64 weapon types held by the bank, asked for by class names in
// mixed letter case (each answer a counted reference, as callers get it). The bank searches its
// array in bank order; the peer is the same search written plainly, a std::vector of
// {std::string, reference} pairs scanned with strcasecmp, handing out the same references.

#include <benchmark/benchmark.h>
#include <strings.h>

#include <cctype>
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

void BM_Peer_WeaponTypeBankNew(benchmark::State& state) {
  std::vector<std::pair<std::string, Ref<WeaponType>>> list;
  for (int i = 0; i < kWeapons; i++) {
    const std::string name = WeaponName(i);
    list.emplace_back(name, Ref<WeaponType>(Bank().Peek(name.c_str())));
  }
  const std::vector<std::string>& asked = Asked();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& name : asked) {
      Ref<WeaponType> type;
      for (const auto& [key, held] : list) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
          type = held;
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
