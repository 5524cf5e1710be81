// Text decals of a model selection and the fade-in of the player's view.

#include "sim/armed/armed_drawing.hpp"

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "core/math/color.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/units/ai_brain.hpp"

// The list is cleared before any check, so every early return leaves it empty and never with
// decals of a previous call.
void BuildTextDecals(const Shape& level, const char* selection, AutoArray<TextDecal>& out) {
  out.Clear();
  const int sel = level.FindNamedSel(selection);
  if (sel < 0) return;
  const FaceData* faces = level.GetFaces();
  if (!faces) return;
  AutoArray<int> offsets;
  level.NamedSel(sel).GetFaceOffsets(level, offsets);
  for (int i = 0; i < offsets.Size(); i++) {
    // Faces are addressed by their offset in the face data, not by a running index, hence the
    // separate offset list.
    const int offset = offsets[i];
    const int n = faces->VertexCount(offset);
    if (n <= 0) continue;
    Vector3 mean;
    for (int k = 0; k < n; k++) mean += level.Pos(faces->Vertex(offset, k));
    const Vector3 normal = Face::NormalNewell(level, offset);
    TextDecal& decal = out.Append();
    decal.position = mean * (1.0f / static_cast<float>(n));
    // The face's Newell normal points to its back (into the solid): the text goes on the side
    // the face is seen from.
    decal.normal = -normal.Normalized();
    // The length of a Newell normal grows with the polygon's area, so its square root follows the
    // edge length: doubling the edges doubles the text size. A length of 0.25 gives 0.4 x 0.5 =
    // 0.2.
    decal.size = 0.4f * std::sqrt(normal.Size());
  }
}

void SquadTitleInfo::Load(const LODShape* model, const ParamEntryPtr& cls, const char* fontName) {
  Clear();
  // Sized before the class is checked, so InitLevel finds a slot for each level even when the
  // class is missing.
  levels.Resize(model ? model->NLevels() : 0);
  if (fontName && *fontName && TheEngine) font = TheEngine->LoadFont(GetFontID(fontName));
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr entry = cls->FindEntry("color"); entry.NotNull()) color = GetPackedColor(*entry);
  if (const ParamEntryPtr entry = cls->FindEntry("name"); entry.NotNull()) name = entry->GetValue();
}

void SquadTitleInfo::InitLevel(const Shape& level, int index) {
  if (index < 0 || index >= levels.Size()) return;
  // Without a selection name the slot is emptied and the level is not searched.
  if (name.IsEmpty()) {
    levels[index].Clear();
    return;
  }
  BuildTextDecals(level, name.CStr(), levels[index]);
}

// Empties the slot but keeps it, so the other levels keep their indices and this one can be filled
// again.
void SquadTitleInfo::DeinitLevel(int index) {
  if (index >= 0 && index < levels.Size()) levels[index].Clear();
}

// A missing vehicle class is passed on as a null entry: Load still sizes the levels and loads the
// font, but the name stays empty and no plates are built.
void PlateInfo::LoadPlates(const LODShape* model, const ParamEntryPtr& vehicleClass) {
  const ParamEntryPtr fontName = MainConfig().FindEntry("fontPlate");
  Load(model, vehicleClass.NotNull() && vehicleClass->IsClass() ? vehicleClass->FindEntry("PlateInfos") : ParamEntryPtr(),
       fontName.NotNull() ? fontName->GetValue().CStr() : "");
}

int SquadTitleInfo::Draw(int level, const Matrix4P& transform, const char* text) const {
  const Camera* camera = GObjectDrawServices().GetCamera();
  if (!camera || !TheEngine || level < 0 || level >= levels.Size()) return 0;
  return DrawTextDecals(*TheEngine, levels[level], transform, GObjectDrawServices().CameraPosition(),
                        camera->AreaFactor(), text, font.GetRef(), color);
}

void SquadTitleInfo::Clear() {
  levels.Clear();
  font.Free();
  color = PackedColor(0xFFFFFFFFu);
  name = RStringCT();
}

// Returning false ends the activity. The focus test comes first, and zeroing alpha there makes
// Draw paint nothing for an entity that is not the camera's focus.
bool ActivityFadeIn::Simulate(Entity& entity, float deltaT, int precision) {
  if (!GEntityServices().IsCameraFocus(&entity)) {
    alpha_ = 0.0f;
    return false;
  }
  // Starting at 1 with a rate of 3, the fade lasts about a third of a second; a step of 0.1 s
  // leaves 0.7. A long step may overshoot, hence the clamp to 0 below.
  alpha_ -= kRate * deltaT;
  if (alpha_ <= 0.0f) {
    alpha_ = 0.0f;
    return false;
  }
  return true;
}

void ActivityFadeIn::Draw(Engine& engine) const {
  if (alpha_ > 0.0f) engine.DrawFullScreenAlpha(PackedColor(0xFF000000u), alpha_);
}

void ArmedViewServices::OpenGearDisplay(AIBrain* unit, Entity* container, bool artillery) {
  if (unit) unit->SetGearClosed(true);
}
