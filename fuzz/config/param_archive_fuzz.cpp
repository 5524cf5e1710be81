// Loads arbitrary bytes as a saved game: the first byte picks the text (even) or binarized
// (odd) form, the rest is the file. A loaded archive runs both loading passes over a small
// object graph that uses every kind of transfer (plain values, defaults, enums, times, vectors,
// arrays, sub-classes, links resolved in pass 2 and a variable map), then saves what it read and
// loads that save again, twice: every save must load, and the last two give the same objects.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

struct World;

struct Unit {
  int id = -1;
  RStringCT name;
  float health = 1.0f;
  bool alive = true;
  int8_t rank = 0;
  uint8_t flags = 0;
  int side = 0;
  int grade = 0;
  Vector3 pos;
  Time lastSeen;
  AutoArray<int> waypoints;
  AutoArray<RStringCT> tags;
  Unit* target = nullptr;

  LSError Serialize(ParamArchive& ar);
  static LSError SerializeRef(ParamArchive& ar, Unit*& object);
  std::string Describe() const {
    std::string text = std::to_string(id) + "|" + name.CStr() + "|" + std::to_string(health) + "|" +
                       std::to_string(alive) + std::to_string(rank) + std::to_string(flags) + "|" +
                       std::to_string(side) + std::to_string(grade) + "|" + std::to_string(waypoints.Size()) + "|" +
                       std::to_string(tags.Size()) + "|" + (target ? std::to_string(target->id) : "-");
    return text;
  }
};

struct Variable {
  RStringCT name;
  int value = 0;
  Unit* unit = nullptr;
  const char* GetKey() const { return name.CStr(); }
  LSError Serialize(ParamArchive& ar) {
    if (LSError r = ar.Serialize("name", name, 1)) return r;
    if (LSError r = ar.Serialize("value", value, 1)) return r;
    return ar.SerializeLink("unit", unit, 1);
  }
};
using VariableMap = MapStringToClass<Variable>;

// Objects made from a file are capped, as a real loader caps what a count may create.
constexpr int kMaxUnits = 64;

struct World : SerializeClass {
  std::vector<std::unique_ptr<Unit>> units;
  VariableMap variables;

  Unit* Find(int id) const {
    for (const auto& u : units) {
      if (u->id == id) return u.get();
    }
    return nullptr;
  }

  LSError Serialize(ParamArchive& ar) override {
    ParamArchive unitsAr;
    if (!ar.OpenSubclass("Units", unitsAr)) return ar.OnError(ar.NoEntryError(), "Units");
    int count = static_cast<int>(units.size());
    if (LSError r = unitsAr.Serialize("count", count, 1)) return r;
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
      units.clear();
      for (int i = 0; i < count && i < kMaxUnits; i++) units.push_back(std::make_unique<Unit>());
    }
    for (size_t i = 0; i < units.size(); i++) {
      ParamArchive item;
      const std::string name = "Unit" + std::to_string(i);
      if (!unitsAr.OpenSubclass(name.c_str(), item)) return unitsAr.OnError(ar.NoEntryError(), name.c_str());
      const LSError r = units[i]->Serialize(item);
      unitsAr.CloseSubclass(item);
      if (r) return r;
    }
    ar.CloseSubclass(unitsAr);
    return ar.SerializeVariableMap("Variables", variables, 1);
  }

  std::string Describe() const {
    std::string text;
    for (const auto& u : units) text += u->Describe() + "\n";
    variables.ForEachF([&](const Variable& v) {
      text += std::string(v.name.CStr()) + "=" + std::to_string(v.value) + (v.unit ? "*" : "") + "\n";
    });
    return text;
  }
};

const ValueNameEntry kGrades[] = {ValueNameEntry(0, "PRIVATE"), ValueNameEntry(1, "CORPORAL"),
                                  ValueNameEntry(5, "MAJOR"), ValueNameEntry()};

LSError Unit::Serialize(ParamArchive& ar) {
  if (LSError r = ar.Serialize("id", id, 1)) return r;
  if (LSError r = ar.SerializeStringDefCStr("name", name, 1, "")) return r;
  if (LSError r = ar.SerializeFloatDef("health", health, 1, 1.0f)) return r;
  if (LSError r = ar.SerializeBoolDef("alive", alive, 1, true)) return r;
  if (LSError r = ar.Serialize("rank", rank, 1)) return r;
  if (LSError r = ar.Serialize("flags", flags, 1)) return r;
  if (LSError r = ar.SerializeSideEnum("side", side, 1)) return r;
  if (LSError r = ar.SerializeEnum("grade", grade, 1, kGrades)) return r;
  if (LSError r = ar.SerializeVector3Def("pos", pos, 1, Vector3())) return r;
  if (LSError r = ar.SerializeTime("lastSeen", lastSeen, 1)) return r;
  if (LSError r = ar.SerializeIntArray("waypoints", waypoints, 1)) return r;
  if (LSError r = ar.SerializeStringArray("tags", tags, 1)) return r;
  return ar.SerializeLink("target", target, 1);
}

LSError Unit::SerializeRef(ParamArchive& ar, Unit*& object) {
  int refId = object ? object->id : -1;
  if (LSError r = ar.Serialize("id", refId, 1)) return r;
  if (ar.IsLoading()) object = static_cast<World*>(ar.GetParams())->Find(refId);
  return LSOK;
}

// Both loading passes; false when the archive does not load or the graph is incomplete.
bool Load(const void* data, uint32_t size, bool binarized, World& world) {
  QIStrStream in(data, size);
  ParamArchiveLoad ar;
  if (!ar.LoadStream(in, binarized)) return false;
  ar.SetParams(&world);
  if (world.Serialize(ar) != LSOK) return false;
  ar.SetPass(ParamArchive::PassSecond);
  return world.Serialize(ar) == LSOK;
}
bool Load(const std::string& bytes, bool binarized, World& world) {
  return Load(bytes.data(), static_cast<uint32_t>(bytes.size()), binarized, world);
}

std::string Save(World& world, bool binarized) {
  ParamArchiveSave save(1);
  save.SetParams(&world);
  if (world.Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out, binarized)) std::abort();
  return std::string(out.str(), out.pcount());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  const bool binarized = (data[0] & 1) != 0;
  World world;
  if (!Load(data + 1, static_cast<uint32_t>(size - 1), binarized, world)) return 0;
  // The first save may drop what its text form cannot hold (a carriage return in a name); from
  // then on a save and a load must give the same objects again.
  World again;
  if (!Load(Save(world, binarized), binarized, again)) std::abort();
  World third;
  if (!Load(Save(again, binarized), binarized, third)) std::abort();
  if (third.Describe() != again.Describe()) std::abort();
  return 0;
}
