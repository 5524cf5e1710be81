#include "terrain/road.hpp"

#include <cstring>
#include <strings.h>

#include <string>

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/object_subclasses.hpp"
#include "model/convex_component.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/terrain_tables.hpp"

SIM_DEFINE_CLASS_TOKEN(Road)

namespace {

// Every road type made so far; a world has a few dozen road models at most.
AutoArray<Ref<RoadType>>& RoadTypes() {
  static AutoArray<Ref<RoadType>> types;
  return types;
}

}  // namespace

RoadType* RoadType::Find(const char* modelName) {
  AutoArray<Ref<RoadType>>& types = RoadTypes();
  for (int i = 0; i < types.Size(); i++) {
    LODShape* model = types[i]->GetModel();
    if (model && strcasecmp(model->GetName().CStr(), modelName) == 0) return types[i].GetRef();
  }
  return nullptr;
}

RoadType* RoadType::Create(const char* modelName) {
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New(modelName, 2);
  return Create(model.GetRef());
}

RoadType* RoadType::Create(LODShape* model) {
  Ref<RoadType> type(new RoadType(model));
  RoadTypes().Add(type);
  return type.GetRef();
}

void RoadType::ClearAll() { RoadTypes().Clear(); }

RoadType::RoadType(LODShape* model) : model_(model) {
  if (!model) return;
  const int geometry = model->FindGeometryLevel();
  const ConvexComponents* components = geometry >= 0 ? model->GetConvexComponents(geometry) : nullptr;
  if (components && components->Size() > 0) {
    // Something can hit it: it can be destroyed, and falls apart as its class describes.
    char title[256];
    GetFileTitle(title, model->GetName().CStr(), sizeof(title));
    std::string name = std::string("Land_") + title;
    for (char& c : name) {
      if (c == ' ') c = '_';
    }
    const ParamEntryPtr root = MainConfig().FindEntry("CfgNonAIVehicles");
    const ParamEntryPtr cls = root.NotNull() && root->IsClass() ? root->FindEntry(name.c_str()) : ParamEntryPtr();
    if (cls.NotNull() && cls->IsClass()) {
      const ParamEntryPtr destruction = cls->FindEntry("destruction");
      if (destruction.NotNull() && destruction->IsClass()) destroyAnim_ = new ObjectDestroyAnim(model, *destruction);
    }
    destructible_ = 1;
    return;
  }
  // Nothing can hit it: a flat, never-animated piece whose drawing every piece shares.
  model->OrSpecial(0x32);
  for (int level = 0; level < model->NLevels(); level++) {
    if (Shape* shape = model->GetLevelLocked(level)) shape->SetSpecial(shape->Special() | 0x100);
  }
  if (model->ModelKind() == 1) model->SetModelKind(0);
  destructible_ = 0;
}

RoadType::~RoadType() = default;

bool Road::roadSwitch_ = false;

Road::Road(LODShape* shape, int objectNumber, ObjectId id, bool shown)
    : Object(shape, objectNumber, id, true), shown_(shown) {
  kind_ = KindRoad;
  if (shape) {
    type_ = RoadType::Find(shape->GetName().CStr());
    if (!type_) type_ = RoadType::Create(shape);
  }
  destructionKind_ = IsDestructible() ? DestructBuilding : DestructNo;
}

const ObjectDestroyAnim* Road::GetDestructionAnimation() const {
  const ObjectDestroyAnim* anim = type_ ? type_->GetDestroyAnim() : nullptr;
  return anim && anim->Size() > 0 ? anim : nullptr;
}

float Road::GetLogArmor() { return terrain_tables::RoadDistanceConstant(); }

RoadNet::RoadNet(int landRange) : landRange_(landRange > 0 ? landRange : 0) {
  cells_.Resize(landRange_ * landRange_);
}

const AutoArray<RoadLink>& RoadNet::Links(int x, int z) const {
  static const AutoArray<RoadLink> kNone;
  if (x < 0 || z < 0 || x >= landRange_ || z >= landRange_) return kNone;
  return cells_[z * landRange_ + x];
}

int RoadNet::LinkCount() const {
  int n = 0;
  for (int i = 0; i < cells_.Size(); i++) n += cells_[i].Size();
  return n;
}

LSError RoadNet::Load(SerializeBinStream& f) {
  // The smallest link: its point count, the object id, an empty model name and the transform.
  constexpr int kLinkBytes = 2 + 4 + 1 + 48;
  constexpr int kPointBytes = 3 * 4 + 1;
  for (int x = 0; x < landRange_; x++) {
    for (int z = 0; z < landRange_; z++) {
      int32_t count = 0;
      f.TransferInt32(count);
      if (count < 0 || !f.CheckLoadCount(count, kLinkBytes, "Road links")) {
        if (count < 0) {
          LogMessage("Road links: bad count %d in cell %d,%d", count, x, z);
          f.SetError(LSUnsupportedFormat);
        }
        return f.GetError();
      }
      AutoArray<RoadLink>& links = cells_[z * landRange_ + x];
      links.Resize(count);
      for (int i = 0; i < count; i++) {
        RoadLink& link = links[i];
        uint8_t n[2] = {0, 0};
        f.Transfer(n, 2);
        const int points = n[0] | n[1] << 8;
        if (!f.CheckLoadCount(points, kPointBytes, "Road link points")) return f.GetError();
        link.points.Resize(points);
        for (int p = 0; p < points; p++) {
          float v[3];
          for (float& c : v) {
            int32_t bits = 0;
            f.TransferInt32(bits);
            std::memcpy(&c, &bits, 4);
          }
          link.points[p] = Vector3(v[0], v[1], v[2]);
        }
        link.pointFlags.Resize(points);
        if (points > 0) f.Transfer(link.pointFlags.Data(), points);
        f.TransferInt32(link.objectId);
        f.TransferString(link.model);
        float m[12];
        for (float& c : m) {
          int32_t bits = 0;
          f.TransferInt32(bits);
          std::memcpy(&c, &bits, 4);
        }
        link.transform = Matrix4P(
            Matrix3(Vector3(m[0], m[1], m[2]), Vector3(m[3], m[4], m[5]), Vector3(m[6], m[7], m[8])),
            Vector3(m[9], m[10], m[11]));
      }
      if (f.GetError() != LSOK) return f.GetError();
    }
  }
  return f.GetError();
}
