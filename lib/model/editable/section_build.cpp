// Sections of a level read from an editable file: the configuration's section lists, grouping
// the faces into sections, the order the sections are drawn in and the face list rebuilt in it.

#include <algorithm>
#include <cstring>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "model/editable/model_config.hpp"
#include "model/editable/section_builder.hpp"
#include "model/materials/tex_material_bank.hpp"

namespace {

// `sectionsInherit` chains longer than this are taken for a loop in the configuration.
constexpr int kMaxSectionInheritance = 64;

constexpr uint32_t kFlagKeepFileOrder = 0x20000u;
constexpr uint32_t kFlagOrderMarker = 0x100u;

template <class T>
int CompareAddresses(const T* a, const T* b) {
  if (a == b) return 0;
  return std::less<const T*>()(a, b) ? -1 : 1;
}

template <class T>
int CompareValues(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The shader class of the special flags in the section sort.
int ShaderClass(uint32_t flags) {
  if (flags & 0x100000u) return 0;
  if (flags & 0x80u) return 2;
  if (flags & 0x40000u) return 3;
  if (flags & 0x10u) return 4;
  return 1;
}

// Material, flags, texture: the common tail of both section orders.
int CompareProperties(const ShapeSection& a, const ShapeSection& b) {
  if (int c = CompareSectionMaterials(a.material.GetRef(), b.material.GetRef())) return c;
  if (int c = CompareValues(a.special, b.special)) return c;
  return CompareAddresses(a.texture.GetRef(), b.texture.GetRef());
}

ShapeSection PropertiesOf(const FaceProperties& p) { return SectionWithProperties(p); }

// One face range of a candidate, in face indices and byte offsets.
struct FaceRangeItem {
  int candidate;
  int first;
  int end;
  int begOffset;
  int endOffset;
};

}  // namespace

int CompareSectionMaterials(TexMaterial* a, TexMaterial* b) {
  if (a == b) return 0;
  if (a && b) {
    if (!a->IsLoaded()) a->Load();
    if (!b->IsLoaded()) b->Load();
    if (int c = CompareValues(static_cast<int>(a->GetVertexShaderID()), static_cast<int>(b->GetVertexShaderID()))) {
      return c;
    }
    if (int c = CompareValues(static_cast<int>(a->GetPixelShaderID()), static_cast<int>(b->GetPixelShaderID()))) {
      return c;
    }
    for (int i = 0; i < TexMaterial::kNStages; i++) {
      if (int c = CompareAddresses(a->GetStageTexture(i), b->GetStageTexture(i))) return c;
    }
  }
  return CompareAddresses(a, b);
}

int Shape::CompareSectionOrder(const ShapeSection& a, const ShapeSection& b) {
  const bool keepA = (a.special & kFlagKeepFileOrder) != 0;
  const bool keepB = (b.special & kFlagKeepFileOrder) != 0;
  // Sections kept in file order stay in it (the sort is stable).
  if (keepA != keepB) return keepA ? 1 : -1;
  if (keepA) return 0;
  if (int c = CompareValues(ShaderClass(a.special), ShaderClass(b.special))) return c;
  return CompareProperties(a, b);
}

void Shape::ApplySectionLists(const ModelConfig& config) {
  ApplySectionLists(config.ModelClass().GetPointer(), config.ModelsClass().GetPointer());
}

void Shape::ApplySectionLists(const ParamEntry* modelClass, const ParamEntry* modelsClass) {
  const ParamEntry* current = modelClass;
  for (int depth = 0; current && current->IsClass() && depth < kMaxSectionInheritance; depth++) {
    const ParamEntryPtr sections = current->FindEntry("sections");
    if (sections.NotNull() && sections->IsArray()) {
      for (int i = 0; i < sections->GetSize(); i++) {
        const RStringCT name = (*sections)[i].GetValue();
        const int sel = FindNamedSel(name.CStr());
        if (sel >= 0) namedSel_[sel].SetNeedsSections(true);
      }
    }
    const ParamEntryPtr inherit = current->FindEntry("sectionsInherit");
    if (inherit.IsNull()) return;
    const RStringCT base = inherit->GetValue();
    if (base.IsEmpty() || !modelsClass) return;
    const ParamEntryPtr next = modelsClass->FindEntry(base.CStr());
    current = next.GetPointer();
  }
}

void Shape::BuildSections(LODShape* /*model*/) {
  if (!faces_) return;
  const int nFaces = faces_->FaceCount();
  AutoArray<int> offsets;
  SectionCandidate::BuildFaceOffsets(*this, offsets);
  while (faceProperties_.Size() < nFaces) faceProperties_.Add(FaceProperties());

  // 1. The file-order flag means nothing without the order marker on some face.
  bool marker = false;
  for (int f = 0; f < nFaces && !marker; f++) marker = (faceProperties_[f].special & kFlagOrderMarker) != 0;
  if (!marker) {
    for (int f = 0; f < nFaces; f++) faceProperties_[f].special &= ~kFlagKeepFileOrder;
  }

  // 2. Runs of equal properties, one candidate per distinct properties.
  SectionTable table;
  for (int f = 0; f < nFaces;) {
    const ShapeSection props = PropertiesOf(faceProperties_[f]);
    int end = f + 1;
    while (end < nFaces && PropertiesOf(faceProperties_[end]).SameProperties(props)) end++;
    table[table.FindOrAdd(props)].faces.Add(f, end);
    f = end;
  }

  // 3. Selections that want sections of their own split every candidate.
  for (const NamedSelection& sel : namedSel_) {
    if (!sel.NeedsSections() || sel.Faces().Size() == 0) continue;
    AutoArray<int> selFaces;
    for (int i = 0; i < sel.Faces().Size(); i++) selFaces.Add(sel.Faces()[i]);
    const int count = table.Size();
    for (int c = 0; c < count; c++) {
      SectionCandidate inside;
      SectionCandidate::MoveFaces(table[c], inside, selFaces);
      if (inside.faces.Empty()) continue;
      if (table[c].faces.Empty()) {
        table[c] = inside;
      } else {
        table.Add(inside);
      }
    }
  }

  // 4. Every face range as an item, in drawing order.
  AutoArray<FaceRangeItem> items;
  for (int c = 0; c < table.Size(); c++) {
    const FaceRanges& ranges = table[c].faces;
    for (int r = 0; r < ranges.Size(); r++) {
      items.Add(FaceRangeItem{c, ranges[r].first, ranges[r].end, offsets[ranges[r].first], offsets[ranges[r].end]});
    }
  }
  const auto rangeOrder = [&table](const FaceRangeItem& a, const FaceRangeItem& b) {
    if (int c = CompareProperties(table[a.candidate].properties, table[b.candidate].properties)) return c < 0;
    return a.candidate < b.candidate;
  };
  std::stable_sort(items.Data(), items.Data() + items.Size(),
                   [&table, &rangeOrder](const FaceRangeItem& a, const FaceRangeItem& b) {
                     const bool keepA = (table[a.candidate].properties.special & kFlagKeepFileOrder) != 0;
                     const bool keepB = (table[b.candidate].properties.special & kFlagKeepFileOrder) != 0;
                     if (keepA != keepB) return keepB;
                     if (keepA) return a.first < b.first;
                     return rangeOrder(a, b);
                   });

  // 5. With the order marker, runs kept in file order but not marked themselves are sorted.
  if (marker) {
    const auto plainKept = [&table](const FaceRangeItem& item) {
      const uint32_t s = table[item.candidate].properties.special;
      return (s & kFlagKeepFileOrder) != 0 && (s & kFlagOrderMarker) == 0;
    };
    for (int i = 0; i < items.Size();) {
      if (!plainKept(items[i])) {
        i++;
        continue;
      }
      int end = i + 1;
      while (end < items.Size() && plainKept(items[end])) end++;
      std::stable_sort(items.Data() + i, items.Data() + end, rangeOrder);
      i = end;
    }
  }

  // 6. Old face index to new, and the selections' faces through it.
  AutoArray<int> newIndex;
  newIndex.Resize(nFaces);
  for (int i = 0; i < nFaces; i++) newIndex[i] = i;
  int next = 0;
  for (const FaceRangeItem& item : items) {
    for (int f = item.first; f < item.end; f++) newIndex[f] = next++;
  }
  for (NamedSelection& sel : namedSel_) {
    IndexSelection& faces = sel.Faces();
    if (faces.Size() == 0) continue;
    IndexSelection remapped;
    const bool weights = faces.HasWeights();
    for (int i = 0; i < faces.Size(); i++) {
      const int old = faces[i];
      if (old < 0 || old >= nFaces) continue;
      remapped.Insert(static_cast<int16_t>(newIndex[old]), static_cast<uint8_t>(faces.Weight(i)));
    }
    if (!weights) remapped.Weights().Clear();
    faces = remapped;
  }

  // 7. The faces copied in the new order; a change of candidate starts a section.
  Ref<FaceData> rebuilt = new FaceData;
  rebuilt->Reserve(faces_->Bytes());
  AutoArray<FaceProperties> properties;
  AutoArray<Plane> planes;
  const bool withPlanes = planes_.Size() == nFaces;
  AutoArray<ShapeSection> sections;
  AutoArray<int> corners;
  int lastCandidate = -1;
  for (const FaceRangeItem& item : items) {
    if (item.candidate != lastCandidate) {
      ShapeSection s = table[item.candidate].properties;
      s.beg = s.end = rebuilt->Bytes();
      s.areaOverTex[0] = s.areaOverTex[1] = -1000.0f;
      sections.Add(s);
      lastCandidate = item.candidate;
    }
    for (int f = item.first; f < item.end; f++) {
      const int o = offsets[f];
      const int n = faces_->VertexCount(o);
      corners.Resize(n);
      for (int k = 0; k < n; k++) corners[k] = faces_->Vertex(o, k);
      rebuilt->Add(corners.Data(), n);
      properties.Add(faceProperties_[f]);
      if (withPlanes) planes.Add(planes_[f]);
    }
    sections[sections.Size() - 1].end = rebuilt->Bytes();
  }
  faces_ = rebuilt;
  faceProperties_ = properties;
  if (withPlanes) planes_ = planes;
  sections_ = sections;
  faceIndexCount_ = -1;

  // 8. Textures without a material take the one the texture-to-material table gives them.
  for (ShapeSection& s : sections_) {
    if (s.material || !s.texture) continue;
    Ref<TexMaterial> assigned = GTexMaterialBank().TextureToMaterial(s.texture);
    if (assigned) s.material = assigned;
  }

  // 9.
  vertexDataClassValid_ = false;
  UpdateCanDrawAllMaterials();
}
