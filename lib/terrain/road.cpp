#include "terrain/road.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/serialize_bin_stream.hpp"

SIM_DEFINE_CLASS_TOKEN(Road)

bool Road::roadSwitch_ = false;

Road::Road(LODShape* shape, int objectNumber, ObjectId id, bool shown)
    : Object(shape, objectNumber, id, true), shown_(shown) {
  kind_ = KindRoad;
}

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
