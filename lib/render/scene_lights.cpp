// The scene's light lists and the night light grid: which lights are worth using this frame,
// and, at night, the lights of every 50 m cell around the camera, so that an object's lights
// are one lookup.

#include <cmath>

#include "core/containers/qsort.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/lod/sort_compare.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render/visible_grid.hpp"
#include "terrain/landscape.hpp"

namespace {

// The callers cut their list to 32 straight after this, so the comparator's order decides which
// lights survive.
void SortBySignificance(LightList& list, const Vector3& from) {
  QSort(list.Data(), list.Size(), CompareLightsForCamera{from});
}

// 0.02 is one over the 50 m cell. Floor is needed for negative positions: -10 gives -0.2 and so
// cell -1, where a plain cast would give 0 and merge the two cells around the origin.
int FloorCell(float v) { return static_cast<int>(std::floor(v * 0.02f)); }

}  // namespace

// A light goes into both lists: UpdateVisibleLights reads the first and UpdateVisiblePointLights
// the second.
void Scene::AddLight(Light* light) {
  if (!light) return;
  AddLightLink(lightLinks_[0], light);
  AddLightLink(lightLinks_[1], light);
}

void Scene::AddLightLink(LightLinkList& list, Light* light) {
  // A slot whose link has become null is used again before the list grows; the update loops skip
  // such slots until then.
  const int free = list.Find(static_cast<const Light*>(nullptr));
  if (free >= 0) {
    list.Set(free) = light;
  } else {
    list.Add(LLink<Light>(light));
  }
}

void Scene::ClearLightLinks() {
  lightLinks_[0].Clear();
  lightLinks_[1].Clear();
}

// No sun and moon light counts as zero visibility, which leaves the light grid empty.
float Scene::GetLightVisibility() const { return sunMoon_ ? sunMoon_->GetLightVisibility() : 0.0f; }

void Scene::UpdateVisibleLights() {
  visibleLights_.Clear();
  const Vector3& eye = camera_->Position();
  const float reach = drawDistance_ + 500.0f;
  for (int i = 0; i < lightLinks_[0].Size(); i++) {
    Light* light = lightLinks_[0][i].GetLink();
    if (!light || !light->IsOn()) continue;
    if ((light->GetPosition() - eye).SquareSize() > reach * reach) continue;
    // Flares are drawn before the cut to 32, so a light dropped from the list below still shows
    // its flare.
    light->DrawFlare(63, 0);
    visibleLights_.Add(light);
  }
  SortBySignificance(visibleLights_, eye);
  if (visibleLights_.Size() > 32) visibleLights_.Resize(32);
}

void Scene::UpdateVisiblePointLights() {
  visiblePointLights_.Clear();
  const Vector3& eye = camera_->Position();
  const float reach = drawDistance_ + 500.0f;
  const Color accom = engine_ ? engine_->GetAccomColor() : kLightWhite;
  for (int i = 0; i < lightLinks_[1].Size(); i++) {
    Light* light = lightLinks_[1][i].GetLink();
    if (!light || !light->IsOn()) continue;
    const float d2 = (light->GetPosition() - eye).SquareSize();
    if (d2 > reach * reach) continue;
    // Brightness falls with the squared distance: a value of 1 passes while the light is nearer
    // than 100 m (1 / 10000 = 0.0001).
    if (light->GetBrightnessFor(accom) / d2 > 0.0001f) visiblePointLights_.Add(light);
  }
  SortBySignificance(visiblePointLights_, eye);
  if (visiblePointLights_.Size() > 32) visiblePointLights_.Resize(32);
}

// Takes the list as given, in the caller's order, with no sorting and no cut to 32.
void Scene::SetVisibleLights(const Light* const* lights, int count) {
  visibleLights_.Clear();
  for (int i = 0; i < count; i++) visibleLights_.Add(const_cast<Light*>(lights[i]));
}

void Scene::SetVisiblePointLights(const Light* const* lights, int count) {
  visiblePointLights_.Clear();
  for (int i = 0; i < count; i++) visiblePointLights_.Add(const_cast<Light*>(lights[i]));
}

// The grid keeps its cells and rectangle, so lookups still find a cell but get an empty list.
void Scene::ClearVisibleLights() {
  visibleLights_.Clear();
  visiblePointLights_.Clear();
  for (int i = 0; i < lightGrid_.Size(); i++) {
    if (lightGrid_[i]) lightGrid_[i]->lights.Clear();
  }
}

void Scene::BuildLightGrid() {
  // Needs this frame's visible point lights, because GatherLights fills the cells from them.
  if (visiblePointLights_.Empty() || GetLightVisibility() < 0.01f) {
    lightGrid_.Clear();
    // A maximum below the minimum marks an empty rectangle.
    lightGridRect_[0] = lightGridRect_[1] = 0;
    lightGridRect_[2] = lightGridRect_[3] = -1;
    return;
  }
  // The cells of the visible region out to the reach.
  const float reach = std::fmin(fogEnd_, objectLimit_);
  GridRect rect;
  VisibleGridRect(rect, reach, kLightCellSize);
  lightGridRect_[0] = rect.xMin;
  lightGridRect_[1] = rect.zMin;
  lightGridRect_[2] = rect.xMax;
  lightGridRect_[3] = rect.zMax;
  // Both ends belong to the rectangle: columns -2 to 3 make 6.
  const int columns = lightGridRect_[2] - lightGridRect_[0] + 1;
  const int rows = lightGridRect_[3] - lightGridRect_[1] + 1;
  const int cells = columns * rows;
  if (lightGrid_.Size() > cells) {
    for (int i = cells; i < lightGrid_.Size(); i++) lightGrid_.Set(i).Free();
  }
  lightGrid_.Resize(cells);
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      Ref<GridItemLightList>& cell = lightGrid_.Set(i * columns + j);
      // Cells are reused by index, not by place, so a kept cell may hold another spot's lights and
      // must be refilled.
      if (!cell) {
        cell = new GridItemLightList();
      } else {
        cell->lights.Clear();
      }
      // The 25 m step to the middle of the cell: column -1 spans -50 to 0 and is sampled at -25.
      const float x = static_cast<float>(lightGridRect_[0] + j) * kLightCellSize + 25.0f;
      const float z = static_cast<float>(lightGridRect_[1] + i) * kLightCellSize + 25.0f;
      const float y = landscape_ ? landscape_->SurfaceY(x, z) : 0.0f;
      GatherLights(Vector3(x, y, z), lightCellRadius_, cell->lights);
    }
  }
}

void Scene::GatherLights(const Vector3& centre, float radius, LightList& result) const {
  result.Clear();
  for (int i = 0; i < visiblePointLights_.Size(); i++) {
    Light* light = visiblePointLights_[i];
    const float d2 = (light->GetPosition() - centre).SquareSize();
    float m = d2;
    // Within ten radii the light is measured to the sphere's surface, beyond that to its centre.
    // With radius 35 and a light 100 m away, s is 65 and m 4225, so the light needs a brightness
    // of 84.5. Inside the sphere m is 0.
    if (radius * radius > 0.01f * d2) {
      const float s = std::fmax(0.0f, std::sqrt(d2) - radius);
      m = s * s;
    }
    if (light->GetBrightness() >= 0.02f * m && !light->IsOutsideCone(centre, radius)) result.Add(light);
  }
  if (result.Size() >= 2) {
    QSort(result.Data(), result.Size(), CompareLightsForSphere(centre, radius, camera_->Position()));
    // The cut comes after the sort, so the lights the comparator puts last are the ones dropped.
    const int limit = engine_ ? engine_->GetMaxLights() : 7;
    if (result.Size() > limit) result.Resize(limit);
  }
}

// Positions outside the rectangle take the nearest edge cell. Rows follow one another as
// BuildLightGrid lays them: with columns -2 to 3 and rows from 0, the position (120, 60) is column
// 2, row 1, giving 6 * 1 + 4 = 10. The grid must not be empty.
int Scene::LightGridIndex(float x, float z) const {
  int column = FloorCell(x);
  int row = FloorCell(z);
  column = column < lightGridRect_[0] ? lightGridRect_[0] : column > lightGridRect_[2] ? lightGridRect_[2] : column;
  row = row < lightGridRect_[1] ? lightGridRect_[1] : row > lightGridRect_[3] ? lightGridRect_[3] : row;
  return (lightGridRect_[2] - lightGridRect_[0] + 1) * (row - lightGridRect_[1]) + (column - lightGridRect_[0]);
}

// The reference points into the grid cell itself, so its contents change when the grid is rebuilt
// or cleared.
const LightList& Scene::GetCellLights(float x, float z) const {
  if (lightGrid_.Size() == 0) return emptyLights_;
  const GridItemLightList* cell = lightGrid_[LightGridIndex(x, z)].GetRef();
  return cell ? cell->lights : emptyLights_;
}

const LightList& Scene::SelectLightsForObject(const Vector3& position, const Object* object, int level,
                                              LightList& scratch) const {
  const LODShape* shape = object ? object->GetShape() : nullptr;
  const uint32_t flags = object ? object->AdjustSpecialFlags(shape ? static_cast<uint32_t>(shape->Special()) : 0u) : 0u;
  // This bit is tested before the darkness, so such an object gets the visible point lights even
  // by day; the 0x40 bit below gives none even at night.
  if (flags & 0x80000000u) return visiblePointLights_;
  if (GetLightVisibility() < 0.01f) return emptyLights_;
  if (flags & 0x40u) return emptyLights_;
  return GetCellLights(position.x, position.z);
}
