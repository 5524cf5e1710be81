// The island's static locations: the landscape reads them from the island class's "Names" and
// hands each record to this index, which files a Location into the world's static tree.

#include <strings.h>
#include <utility>

#include "terrain/landscape_locations.hpp"
#include "world/locations/location_tree.hpp"
#include "world/locations/location_type.hpp"

namespace {

class IslandLocationIndex : public LandscapeLocationIndex {
public:
  explicit IslandLocationIndex(LocationTree& tree) : tree_(tree) {}
  void Reset() override { tree_.Clear(); }
  void Add(const LandscapeLocation& record) override {
    LocationType* type = FindLocationType(record.type.CStr());
    Ref<Location> l(new Location(type, record.position, record.radiusA, record.radiusB));
    l->direction = record.angle;
    l->text = record.text;
    l->speech = record.speech;
    for (const LandscapeLocationVariant& v : record.speechVariants) {
      LocationSpeechVariant added;
      added.name = v.name;
      added.speech = v.speech;
      l->speechVariants.Add(std::move(added));
    }
    l->importance = record.importance + (type ? type->GetImportance() : 0.0f);
    l->isolation = record.isolation;
    tree_.Insert(l.GetRef());
  }
  void Rebuild() override {}
  // The tree's locations as records of their type and position.
  void ForEachLocation(LocationVisitor visit, void* context) const override {
    tree_.ForEach([&](const Location* l) {
      LandscapeLocation record;
      record.position = l->position;
      if (l->type) {
        record.type = l->type->GetName();
        record.drawStyle = static_cast<int>(l->type->GetDrawStyle());
      }
      record.radiusA = l->a;
      record.radiusB = l->b;
      record.angle = l->direction;
      record.text = l->text;
      record.importance = l->importance;
      record.isolation = l->isolation;
      record.key = l;
      visit(record, context);
    });
  }
  void SetIsolation(const void* key, float isolation) override {
    tree_.ForEach([&](const Location* l) {
      if (l == key) const_cast<Location*>(l)->isolation = isolation;
    });
  }
  // The tree files again what stays, each location as it is.
  void RemoveType(const char* type) override {
    RefArray<Location> kept;
    tree_.ForEach([&](const Location* l) {
      if (!l->type || strcasecmp(l->type->GetName().CStr(), type) != 0) kept.Add(const_cast<Location*>(l));
    });
    tree_.Clear();
    for (int i = 0; i < kept.Size(); i++) tree_.Insert(kept[i].GetRef());
  }

private:
  LocationTree& tree_;
};

}  // namespace

std::unique_ptr<LandscapeLocationIndex> MakeIslandLocationIndex(LocationTree& tree) {
  return std::make_unique<IslandLocationIndex>(tree);
}
