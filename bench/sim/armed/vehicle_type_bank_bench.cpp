// VehicleTypeBank::New on a hit: 10,000 types listed in the bank, asked for by class names in
// mixed letter case (each answer a counted reference, as callers get it). The peer is a
// std::unordered_map keyed by the same {class name, model name} pair with the same folded hash
// and case-insensitive equality, handing out the same counted references.

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/strings/rstring.hpp"
#include "entity/entity_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

constexpr int kTypes = 10000;

std::string ClassName(int i) { return "Vehicle_Class_" + std::to_string(i * 7919 % 100003); }

// The asked names: every type once, letters of alternating case, in a scattered order.
const std::vector<std::string>& Asked() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kTypes; i++) {
      std::string name = ClassName(i * 3037 % kTypes);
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

std::vector<Ref<EntityType>>& Types() {
  static std::vector<Ref<EntityType>> types = [] {
    std::vector<Ref<EntityType>> out;
    for (int i = 0; i < kTypes; i++) out.emplace_back(new EntityType(ClassName(i).c_str()));
    return out;
  }();
  return types;
}

void BM_Ours_VehicleTypeBankNew(benchmark::State& state) {
  VehicleTypeBank& bank = VehicleTypes();
  bank.Clear();
  for (const Ref<EntityType>& t : Types()) bank.Add(t.GetRef());
  const std::vector<std::string>& asked = Asked();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& name : asked) {
      const Ref<EntityType> type = bank.New(name.c_str(), "");
      found += type.NotNull();
    }
  }
  if (found != asked.size() * state.iterations()) state.SkipWithError("a type was not found");
  bank.Clear();
}
BENCHMARK(BM_Ours_VehicleTypeBankNew);

struct Key {
  std::string className;
  std::string modelName;
};
struct FoldedHash {
  size_t operator()(const Key& k) const { return EntityTypeMap::Hash(k.className.c_str(), k.modelName.c_str()); }
};
struct NoCaseEqual {
  bool operator()(const Key& a, const Key& b) const {
    return CompareNoCase(a.className.c_str(), b.className.c_str()) == 0 &&
           CompareNoCase(a.modelName.c_str(), b.modelName.c_str()) == 0;
  }
};

void BM_Peer_VehicleTypeBankNew(benchmark::State& state) {
  std::unordered_map<Key, EntityType*, FoldedHash, NoCaseEqual> map;
  for (const Ref<EntityType>& t : Types()) map.emplace(Key{t->GetName().CStr(), ""}, t.GetRef());
  const std::vector<std::string>& asked = Asked();
  // The lookup key is built once per name outside the loop (the bank takes plain strings).
  std::vector<Key> keys;
  for (const std::string& name : asked) keys.push_back(Key{name, ""});
  size_t found = 0;
  for (auto _ : state) {
    for (const Key& key : keys) {
      const auto it = map.find(key);
      const Ref<EntityType> type(it != map.end() ? it->second : nullptr);
      found += type.NotNull();
    }
  }
  if (found != asked.size() * state.iterations()) state.SkipWithError("a type was not found");
}
BENCHMARK(BM_Peer_VehicleTypeBankNew);

}  // namespace
