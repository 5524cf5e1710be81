// Wound textures: loading a type's damage information and swapping the damaged textures and
// materials into the draw's copy of a level's sections.

#include "sim/armed/wound_textures.hpp"

#include <algorithm>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// Wound textures are named without an extension in the configuration more often than not.
constexpr const char* kWoundTextureExtension = ".tac";

// An empty name gives a null reference before the texture loader is asked. Load drops the whole
// pair when this happens to its undamaged texture.
Ref<Texture> LoadWoundTexture(const RStringCT& name) {
  if (name.IsEmpty()) return Ref<Texture>();
  const RStringCT normalized = NormalizeFileName(name, kWoundTextureExtension);
  return LoadTextureByName(normalized.CStr());
}

// InitLevel compares materials by address, so this must come back with the same object the model's
// sections hold. The name is therefore brought to one spelling before the bank is asked:
// "\Data\Skin.mat" becomes "data\skin.mat".
Ref<TexMaterial> LoadWoundMaterial(const RStringCT& name) {
  if (name.IsEmpty()) return Ref<TexMaterial>();
  // Named as a path of the configuration ("\samples\..."), the material is still the one the
  // model names without the leading backslash.
  const char* text = name.CStr();
  if (text[0] == '\\') text++;
  std::string lower(text);
  // Only A to Z change, by plain arithmetic, so the result does not depend on the locale and other
  // bytes pass through unchanged.
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return GTexMaterialBank().New(lower.c_str());
}

RStringCT ItemText(const IParamArrayValue& item) { return item.GetValue(); }

}  // namespace

// Both lists are rebuilt from nothing, so loading again replaces the earlier content and a null
// entry leaves the information empty.
void WoundInfo::Load(const ParamEntryPtr& entry) {
  textures.Clear();
  materials.Clear();
  if (entry.IsNull()) return;
  ParamEntryPtr tex, mat;
  // An entry that is neither a class nor an array leaves both pointers null, and the two blocks
  // below are passed over.
  if (entry->IsClass()) {
    tex = entry >> "tex";
    mat = entry >> "mat";
  } else if (entry->IsArray()) {
    tex = entry;
  }
  if (tex.NotNull() && !tex->IsError() && tex->IsArray()) {
    const int n = tex->GetSize();
    if (n % 2 != 0) LogMessage("Array tex in %s not even", entry->GetContext().CStr());
    // With five names the loop takes items 0-1 and 2-3; item 4 has no partner and is not read.
    for (int i = 0; i + 1 < n; i += 2) {
      Ref<Texture> undamaged = LoadWoundTexture(ItemText((*tex)[i]));
      if (undamaged.IsNull()) continue;
      Ref<Texture> damaged = LoadWoundTexture(ItemText((*tex)[i + 1]));
      // A pair has one damaged texture, so it serves wound level 1 and level 2 alike. Materials
      // name a separate one for each level.
      textures.Add(TextureTriple{undamaged, damaged, damaged});
    }
  }
  if (mat.NotNull() && !mat->IsError() && mat->IsArray()) {
    const int n = mat->GetSize();
    if (n % 3 != 0) LogMessage("Array mat in %s not multiply of 3", entry->GetContext().CStr());
    for (int i = 0; i + 2 < n; i += 3) {
      Ref<TexMaterial> undamaged = LoadWoundMaterial(ItemText((*mat)[i]));
      if (undamaged.IsNull()) continue;
      materials.Add(MaterialTriple{undamaged, LoadWoundMaterial(ItemText((*mat)[i + 1])),
                                   LoadWoundMaterial(ItemText((*mat)[i + 2]))});
    }
  }
}

WoundTextureSelections::WoundTextureSelections() = default;
WoundTextureSelections::~WoundTextureSelections() = default;

// Only stores the definition and makes room; no section is looked up until InitLevel runs for a
// level. A null model gives zero levels, and InitLevel and Apply then return at their range
// checks.
void WoundTextureSelections::Init(const LODShape* model, WoundInfo* info, const char* selection,
                                  const char* alternative) {
  const int levels = model ? model->NLevels() : 0;
  // Clearing before the resize keeps selections of the previous definition out of levels that
  // exist in both.
  textures_.Clear();
  materials_.Clear();
  textures_.Resize(levels);
  materials_.Resize(levels);
  info_ = info;
  defined_ = true;
  // The stored text is empty for a null name as well as for an empty one, so this flag keeps the
  // two cases apart.
  named_ = selection != nullptr;
  selection_ = RStringCT(selection ? selection : "");
  alternative_ = RStringCT(alternative ? alternative : "");
}

namespace {

// Collects the sections (among `candidates`, or every section of the level when null) whose
// property equals `value`.
template <class Get>
AutoArray<int> SectionsWith(const Shape& level, const AutoArray<int>* candidates, Get get, const void* value) {
  // The result holds indices into the level's sections, not positions in the candidate list.
  AutoArray<int> found;
  if (candidates) {
    for (int i = 0; i < candidates->Size(); i++) {
      const int s = (*candidates)[i];
      if (s >= 0 && s < level.NSections() && get(level.Sections()[s]) == value) found.Add(s);
    }
  } else {
    for (int s = 0; s < level.NSections(); s++) {
      if (get(level.Sections()[s]) == value) found.Add(s);
    }
  }
  return found;
}

}  // namespace

// Needs Init first. It may be repeated for a level, since both lists are cleared before they are
// filled. Every early return after that point leaves the level without replacements.
void WoundTextureSelections::InitLevel(const LODShape* model, int level) {
  if (!defined_ || !model || level < 0 || level >= textures_.Size() || info_.IsNull()) return;
  AutoArray<WoundTextureSelection<Texture>>& tex = textures_[level];
  AutoArray<WoundTextureSelection<TexMaterial>>& mat = materials_[level];
  tex.Clear();
  mat.Clear();
  const Shape* shape = model->GetLevelLocked(level);
  if (!shape) return;
  const AutoArray<int>* candidates = nullptr;
  if (named_) {
    const int sel = shape->FindNamedSel(selection_.CStr(), alternative_.IsEmpty() ? nullptr : alternative_.CStr());
    if (sel < 0) return;
    // Points into the shape's own selection and is used only during this call.
    candidates = &shape->NamedSel(sel).Sections();
  }
  for (int i = 0; i < info_->textures.Size(); i++) {
    const WoundInfo::TextureTriple& t = info_->textures[i];
    AutoArray<int> sections = SectionsWith(
        *shape, candidates, [](const ShapeSection& s) -> const void* { return s.texture.GetRef(); }, t.undamaged.GetRef());
    // A triple that no section of this level carries leaves no entry, so Apply walks only through
    // what it may change.
    if (sections.Size() == 0) continue;
    tex.Add(WoundTextureSelection<Texture>{sections, t.level1, t.level2, t.undamaged});
  }
  for (int i = 0; i < info_->materials.Size(); i++) {
    const WoundInfo::MaterialTriple& m = info_->materials[i];
    AutoArray<int> sections = SectionsWith(
        *shape, candidates, [](const ShapeSection& s) -> const void* { return s.material.GetRef(); },
        m.undamaged.GetRef());
    if (sections.Size() == 0) continue;
    mat.Add(WoundTextureSelection<TexMaterial>{sections, m.level1, m.level2, m.undamaged});
  }
  tex.Realloc(tex.Size());
  mat.Realloc(mat.Size());
}

// The level's slot stays, only its content goes, so level numbers remain valid and InitLevel can
// fill it again from the kept definition.
void WoundTextureSelections::DeinitLevel(int level) {
  if (level < 0 || level >= textures_.Size()) return;
  textures_[level].Clear();
  materials_[level].Clear();
}

void WoundTextureSelections::Deinit() {
  for (int i = 0; i < textures_.Size(); i++) DeinitLevel(i);
}

void WoundTextureSelections::Apply(AnimationContext& context, const LODShape* model, int level, int wound,
                                   float drawSize, Texture* override, const Texture* overrideFor) const {
  // Any wound value other than 1 or 2, such as 0, leaves the draw's sections as they are.
  if (wound < 1 || wound > 2 || !model || level < 0 || level >= textures_.Size()) return;
  const Shape* shape = model->GetLevelLocked(level);
  if (!shape) return;
  // The raised size is used only for the request. The tests below look at the original value,
  // because a negative one means that replacements are set without asking whether they are loaded.
  const float size = std::max(drawSize, kMinDrawSize);
  const AutoArray<WoundTextureSelection<Texture>>& tex = textures_[level];
  for (int i = 0; i < tex.Size(); i++) {
    const WoundTextureSelection<Texture>& e = tex[i];
    Texture* replacement = wound == 1 ? e.level1.GetRef() : e.level2.GetRef();
    // Chosen before the readiness test, so the override must be loaded in enough detail too.
    if (override && e.undamaged.GetRef() == overrideFor) replacement = override;
    if (drawSize >= 0.0f && replacement) {
      // The finer of the sections' two texel measures decides how much detail is needed.
      float area = 0.0f;
      // All sections of an entry get the same texture, so the largest need counts: sections
      // measuring (1.5, 2) and (0.5, 3) ask for 3.
      for (int k = 0; k < e.sections.Size(); k++) {
        const ShapeSection& s = shape->Sections()[e.sections[k]];
        area = std::max(area, std::max(s.areaOverTex[0], s.areaOverTex[1]));
      }
      if (!replacement->PrepareMipmap(area, size, false, nullptr)) continue;
    }
    for (int k = 0; k < e.sections.Size(); k++) context.SectionForChange(*shape, e.sections[k]).texture = replacement;
  }
  const AutoArray<WoundTextureSelection<TexMaterial>>& mat = materials_[level];
  for (int i = 0; i < mat.Size(); i++) {
    const WoundTextureSelection<TexMaterial>& e = mat[i];
    TexMaterial* replacement = wound == 1 ? e.level1.GetRef() : e.level2.GetRef();
    // Materials know only loaded or not loaded, with no level of detail, and the override does not
    // concern them. An entry passed over keeps its current material for this draw.
    if (drawSize >= 0.0f && replacement && !replacement->IsLoaded()) continue;
    for (int k = 0; k < e.sections.Size(); k++) context.SectionForChange(*shape, e.sections[k]).material = replacement;
  }
}
