// The multi-function displays: loading and binding the display descriptions, the snapshot of
// the values they show and the render task that draws them.

#include "sim/vehicles/transport/mfd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/visual_state.hpp"
#include "model/lod_shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

constexpr float kMFDRadToDeg = 57.29577951308232f;
// Bones and elements of one display: a class asking for more is cut.
constexpr int kMaxMFDItems = 1024;

ParamEntryPtr MFDEntry(const ParamEntry& cls, const char* key) { return cls.FindEntry(key); }

float MFDFloat(const ParamEntry& cls, const char* key, float fallback) {
  // A class or an array under the key counts as absent, so a wrongly shaped entry yields the
  // fallback and GetFloat is not asked of it.
  const ParamEntryPtr e = MFDEntry(cls, key);
  return e && !e->IsClass() && !e->IsArray() ? e->GetFloat() : fallback;
}

bool MFDBool(const ParamEntry& cls, const char* key) { return MFDFloat(cls, key, 0.0f) != 0.0f; }

RStringCT MFDText(const ParamEntry& cls, const char* key) {
  const ParamEntryPtr e = MFDEntry(cls, key);
  return e && !e->IsClass() && !e->IsArray() ? e->GetValue() : RStringCT();
}

// An array of `n` numbers; false (and `out` untouched) when the key is not such an array.
bool MFDNumbers(const ParamEntry& cls, const char* key, float* out, int n) {
  const ParamEntryPtr e = MFDEntry(cls, key);
  // A longer array is accepted and its extra entries are ignored; a shorter one is refused whole.
  if (!e || !e->IsArray() || e->GetSize() < n) return false;
  // The entries are checked in a pass of their own, before the first write, so that a nested array
  // at the end cannot leave the output half filled.
  for (int i = 0; i < n; i++) {
    if ((*e)[i].IsArrayValue()) return false;
  }
  for (int i = 0; i < n; i++) out[i] = (*e)[i].GetFloat();
  return true;
}

Vector3 MFDVector(const ParamEntry& cls, const char* key) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  MFDNumbers(cls, key, v, 3);
  return Vector3(v[0], v[1], v[2]);
}

int MFDBoneIndex(const std::vector<MFDBone>& bones, const char* name) {
  // With two bones of the same name the first one wins. The result is an index into this vector,
  // so the bones must not be reordered once elements refer to them.
  for (size_t i = 0; i < bones.size(); i++) {
    if (CompareNoCase(bones[i].name.CStr(), name) == 0) return static_cast<int>(i);
  }
  return -1;
}

// A readout's format must take exactly one float: flags, width and precision, then one of
// f F e E g G; "%%" may appear anywhere. Anything else (a string or integer conversion, a
// star, two conversions) would read what was never passed.
bool IsOneFloatFormat(const char* format) {
  // Counts conversions while walking the text. "%5.1f km/h" gives one and passes, "100%%" gives
  // none and fails, and "%d" fails at its letter.
  int conversions = 0;
  for (const char* p = format; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) p++;
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '.') {
      p++;
      while (*p >= '0' && *p <= '9') p++;
    }
    // The end test must come first: strchr also finds the terminating zero of its string, so a
    // format that breaks off after "%5" would otherwise be accepted.
    if (!*p || !std::strchr("fFeEgG", *p)) return false;
    conversions++;
  }
  return conversions == 1;
}

}  // namespace

MFDSource MFDSourceOf(const char* name) {
  static const struct {
    const char* name;
    MFDSource source;
  } kNames[] = {{"speed", MFDSource::Speed},   {"heading", MFDSource::Heading}, {"altitude", MFDSource::Altitude},
                {"fuel", MFDSource::Fuel},     {"damage", MFDSource::Damage},   {"engine", MFDSource::Engine}};
  // None is also the result for an unknown name. Its slot in the snapshot is not filled by
  // TakeMFDValues, so such a bone or readout works with 0.
  if (!name) return MFDSource::None;
  for (const auto& n : kNames) {
    if (CompareNoCase(n.name, name) == 0) return n.source;
  }
  return MFDSource::None;
}

void MFDBone::Position(const MFDValues& values, float& u, float& v) const {
  u = pos[0], v = pos[1];
  if (!linear) return;
  // With min 0, max 200 and a value of 50, t is 0.25, and a point running from 0.1 to 0.9 sits at
  // 0.3. A max below min is fine and reverses the direction; equal limits leave the point at its
  // start instead of dividing by zero.
  const float range = max - min;
  float t = range != 0.0f ? (values.Get(source) - min) / range : 0.0f;
  if (!(t >= 0.0f)) t = 0.0f;  // also NaN
  if (t > 1.0f) t = 1.0f;
  u = pos[0] + (maxPos[0] - pos[0]) * t;
  v = pos[1] + (maxPos[1] - pos[1]) * t;
}

void MFDDescription::Load(const ParamEntry& cls) {
  name = cls.GetName().CStr();
  if (const ParamEntryPtr e = MFDEntry(cls, "color"); e && e->IsArray()) color = GetPackedColor(*e);
  static const char* const kCorners[3] = {"topLeft", "topRight", "bottomLeft"};
  for (int i = 0; i < 3; i++) {
    float p[3];
    cornerNames[i] = RStringCT();
    corners[i] = VZero;
    // Three numbers are a finished position. Otherwise the text is kept as a name for Bind, which
    // replaces just those corners that have one.
    if (MFDNumbers(cls, kCorners[i], p, 3)) corners[i] = Vector3(p[0], p[1], p[2]);
    else cornerNames[i] = MFDText(cls, kCorners[i]);
  }
  borderLeft = MFDFloat(cls, "borderLeft", 0.0f);
  borderRight = MFDFloat(cls, "borderRight", 0.0f);
  borderTop = MFDFloat(cls, "borderTop", 0.0f);
  borderBottom = MFDFloat(cls, "borderBottom", 0.0f);
  helmetMountedDisplay = MFDBool(cls, "helmetMountedDisplay");
  helmetPosition = MFDVector(cls, "helmetPosition");
  helmetRight = MFDVector(cls, "helmetRight");
  helmetDown = MFDVector(cls, "helmetDown");
  enableParallax = MFDBool(cls, "enableParallax");
  fontName = MFDText(cls, "font");
  if (fontName.IsEmpty()) {
    if (const ParamEntryPtr e = MainConfig().FindEntry("fontHelicopterHUD"); e && !e->IsClass()) fontName = e->GetValue();
  }

  // The bones are read before the elements, because an element stores bone indexes and finds them
  // by searching this list.
  bones.clear();
  if (const ParamEntryPtr list = MFDEntry(cls, "Bones"); list && list->IsClass()) {
    for (int i = 0; i < list->GetEntryCount() && static_cast<int>(bones.size()) < kMaxMFDItems; i++) {
      const ParamEntryPtr b = list->GetEntry(i);
      if (!b->IsClass()) continue;
      MFDBone bone;
      bone.name = b->GetName().CStr();
      const RStringCT kind = MFDText(*b, "type");
      // The text pointer can be null for a missing key, hence the empty string. Whatever is not
      // "linear" becomes a fixed point read from "pos".
      if (CompareNoCase(kind.CStr() ? kind.CStr() : "", "linear") == 0) {
        bone.linear = true;
        bone.source = MFDSourceOf(MFDText(*b, "source").CStr());
        bone.min = MFDFloat(*b, "min", 0.0f);
        bone.max = MFDFloat(*b, "max", 1.0f);
        MFDNumbers(*b, "minPos", bone.pos, 2);
        MFDNumbers(*b, "maxPos", bone.maxPos, 2);
      } else {
        MFDNumbers(*b, "pos", bone.pos, 2);
      }
      bones.push_back(bone);
    }
  }

  elements.clear();
  if (const ParamEntryPtr list = MFDEntry(cls, "Draw"); list && list->IsClass()) {
    for (int i = 0; i < list->GetEntryCount() && static_cast<int>(elements.size()) < kMaxMFDItems; i++) {
      const ParamEntryPtr d = list->GetEntry(i);
      if (!d->IsClass()) continue;
      MFDElement element;
      const RStringCT kind = MFDText(*d, "type");
      auto bone = [&](const char* boneName) {
        const int index = MFDBoneIndex(bones, boneName ? boneName : "");
        // An unknown bone is reported and skipped, so a strip a, x, b with x unknown is drawn
        // straight from a to b.
        if (index < 0) {
          LogMessage("%s: MFD %s, %s: no bone %s", cls.GetName().CStr(), name.CStr(), d->GetName().CStr(),
                     boneName ? boneName : "");
        } else {
          element.bones.push_back(index);
        }
      };
      if (CompareNoCase(kind.CStr() ? kind.CStr() : "", "text") == 0) {
        element.kind = MFDElement::Text;
        element.source = MFDSourceOf(MFDText(*d, "source").CStr());
        element.scale = MFDFloat(*d, "scale", 0.05f);
        element.format = MFDText(*d, "format");
        if (!element.format.IsEmpty() && !IsOneFloatFormat(element.format.CStr())) {
          LogMessage("%s: MFD %s, %s: bad format", cls.GetName().CStr(), name.CStr(), d->GetName().CStr());
          // An empty format makes DrawMFD use its default, so a bad one costs the layout of the
          // readout but not the readout itself.
          element.format = RStringCT();
        }
        bone(MFDText(*d, "pos").CStr());
        // DrawMFD reads the first bone without a check, so a text without a bone must not enter
        // the list. The same holds for the strips below, which also need a second bone to have a
        // segment.
        if (element.bones.empty()) continue;
      } else {
        const ParamEntryPtr points = MFDEntry(*d, "points");
        if (!points || !points->IsArray()) continue;
        for (int k = 0; k < points->GetSize() && k < kMaxMFDItems; k++) bone((*points)[k].GetValue().CStr());
        if (element.bones.size() < 2) continue;
      }
      elements.push_back(std::move(element));
    }
  }
  // Without a font the readouts draw nothing: say so once, where the display is read.
  if (fontName.IsEmpty()) {
    for (const MFDElement& element : elements) {
      if (element.kind != MFDElement::Text) continue;
      LogMessage("MFD %s: no font for its readouts", name.CStr());
      break;
    }
  }
}

void MFDDescription::Bind(const LODShape* model) {
  if (helmetMountedDisplay) {
    // The right and down vectors are offsets from the position, while the corners are points, so
    // each is added to the position. Names and positions read for the corners are overridden here.
    corners[0] = helmetPosition;
    corners[1] = helmetPosition + helmetRight;
    corners[2] = helmetPosition + helmetDown;
  } else {
    for (int i = 0; i < 3; i++) {
      if (!cornerNames[i].IsEmpty()) corners[i] = model ? model->MemoryPoint(cornerNames[i].CStr()) : VZero;
    }
  }
  // The old font is let go first, so that without an engine or a font name the display ends with
  // no font. DrawMFD then skips its readouts and still draws its lines.
  font = Ref<Font>();
  if (!fontName.IsEmpty() && TheEngine) font = TheEngine->LoadFont(GetFontID(fontName.CStr()));
}

Vector3 MFDDescription::PanelPoint(float u, float v) const {
  // The borders shrink the panel before the point is placed: with 0.1 on the left and 0.2 on the
  // right, u = 0.5 lands at 0.1 + 0.5 * 0.7 = 0.45. Values outside 0 to 1 are not clamped and fall
  // outside the bordered area.
  const float pu = borderLeft + u * (1.0f - borderLeft - borderRight);
  const float pv = borderTop + v * (1.0f - borderTop - borderBottom);
  return corners[0] + (corners[1] - corners[0]) * pu + (corners[2] - corners[0]) * pv;
}

bool MFDDescription::HasArea() const {
  // The cross product vanishes when two corners coincide or the three lie in one line. The
  // comparison is on its square, so the smallest accepted area is about 1e-6.
  return (corners[1] - corners[0]).CrossProduct(corners[2] - corners[0]).SquareSize() > 1e-12f;
}

Ref<MFDList> LoadMFDList(const ParamEntry* vehicleClass) {
  if (!vehicleClass || !vehicleClass->IsClass()) return Ref<MFDList>();
  const ParamEntryPtr list = vehicleClass->FindEntry("MFD");
  if (!list || !list->IsClass()) return Ref<MFDList>();
  Ref<MFDList> out(new MFDList);
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr e = list->GetEntry(i);
    if (!e->IsClass()) continue;
    out->displays.emplace_back();
    out->displays.back().Load(*e);
  }
  if (out->displays.empty()) return Ref<MFDList>();
  return out;
}

Ref<MFDList> BindMFDList(const MFDList* source, const LODShape* model) {
  if (!source || source->displays.empty()) return Ref<MFDList>();
  Ref<MFDList> out(new MFDList);
  // The descriptions are copied and the copies bound. The source keeps its corner names and can be
  // bound again to another model, and lists held by pending tasks do not change.
  out->displays = source->displays;
  for (MFDDescription& display : out->displays) display.Bind(model);
  return out;
}

int DrawMFD(Engine& engine, const MFDDescription& display, const MFDValues& values) {
  if (!values.camera || !display.HasArea()) return 0;
  const float w = static_cast<float>(engine.GetWidth2D()), h = static_cast<float>(engine.GetHeight2D());
  // Half the screen size times the projection scale. With a width of 1920 and invLeft 1, a view
  // point with x / z = 0.5 falls at 960 + 960 * 0.5 = 1440.
  const float sx = 0.5f * w * values.invLeft, sy = 0.5f * h * values.invTop;
  // Kept above zero because the clipped points are divided by their z.
  const float nearDist = std::max(values.nearDistance, 1e-4f);
  const Rect2D screen{0.0f, 0.0f, w, h};
  auto world = [&](int bone) {
    float u = 0.0f, v = 0.0f;
    display.bones[static_cast<size_t>(bone)].Position(values, u, v);
    return values.frame.TransformPoint(display.PanelPoint(u, v));
  };
  int lines = 0;
  bool prepared = false;
  for (const MFDElement& element : display.elements) {
    if (element.kind == MFDElement::Text) {
      if (!display.font) continue;
      // snprintf cuts longer output to 31 characters, so a wide format shortens the readout and
      // cannot overrun the buffer. A negative result means the formatting failed.
      char text[32];
      const char* format = element.format.IsEmpty() ? "%.0f" : element.format.CStr();
      // The format was checked to take one float when it was loaded.
      if (std::snprintf(text, sizeof text, format, static_cast<double>(values.Get(element.source))) < 0) continue;
      const Vector3 start = world(element.bones[0]);
      const Matrix3& turn = values.frame.Orientation();
      const Vector3 right = turn * (display.corners[1] - display.corners[0]);
      // The edges come from the bare corners, so the text size follows the whole panel and the
      // borders do not change it.
      const Vector3 down = turn * (display.corners[2] - display.corners[0]);
      const float downSize = down.Size(), rightSize = right.Size();
      // Both lengths are divisors below. HasArea was tested in model space, and this tests the
      // edges after the frame's turn.
      if (downSize <= 0.0f || rightSize <= 0.0f) continue;
      const float height = downSize * element.scale;
      // The text's up is against the panel's down: its glyphs hang from the bone down the panel.
      engine.DrawText3D(-1, start, down * (-height / downSize), right * (height / rightSize), 0, display.font.GetRef(),
                        display.color, text, 0.0f, 0.0f, 1e6f, 1e6f);
      continue;
    }
    Vector3 next = values.toView.TransformPoint(world(element.bones[0]));
    for (size_t i = 1; i < element.bones.size(); i++) {
      Vector3 a = next;
      Vector3 b = values.toView.TransformPoint(world(element.bones[i]));
      // Saved before clipping: the next segment has to start at the bone itself, not at the place
      // where this one was cut.
      next = b;
      // Segments end at the near plane; wholly behind it they are not drawn.
      if (a.z < nearDist && b.z < nearDist) continue;
      // Moves the end along the segment onto the near plane. With z running from 0 to 4 and a near
      // distance of 1 it moves a quarter of the way. Since one end is in front here, the two
      // depths differ and the division is sound.
      if (a.z < nearDist) a = a + (b - a) * ((nearDist - a.z) / (b.z - a.z));
      if (b.z < nearDist) b = b + (a - b) * ((nearDist - b.z) / (a.z - b.z));
      Line2D line;
      line.x1 = 0.5f * w + sx * a.x / a.z, line.y1 = 0.5f * h - sy * a.y / a.z;
      line.x2 = 0.5f * w + sx * b.x / b.z, line.y2 = 0.5f * h - sy * b.y / b.z;
      // The engine is prepared just before the first visible segment, so a display whose lines are
      // all behind the viewer does not ask for it.
      if (!prepared) {
        engine.PrepareLineDraw2D();
        prepared = true;
      }
      engine.DrawLine2D(line, display.color, display.color, screen);
      lines++;
    }
  }
  return lines;
}

MFDValues TakeMFDValues(const Transport& vehicle, const Matrix4P& frame) {
  MFDValues values;
  values.frame = frame;
  const auto& state = static_cast<const EntityVisualState&>(vehicle.RenderVisualState());
  values.Set(MFDSource::Speed, state.Speed().Size() * 3.6f);
  const Vector3& d = frame.Direction();
  // The x axis counts as east and z as north: a direction of (1, 0, 0) gives 90, and (-1, 0, 0)
  // gives -90, which the next step turns into 270.
  float heading = std::atan2(d.x, d.z) * kMFDRadToDeg;
  if (heading < 0.0f) heading += 360.0f;
  values.Set(MFDSource::Heading, heading);
  values.Set(MFDSource::Altitude, frame.Position().y);
  const float capacity = vehicle.GetFuelCapacity();
  values.Set(MFDSource::Fuel, capacity > 0.0f ? vehicle.GetFuel() / capacity : 0.0f);
  values.Set(MFDSource::Damage, vehicle.GetTotalDamage());
  values.Set(MFDSource::Engine, vehicle.IsEngineOn() ? 1.0f : 0.0f);
  // Without a camera the flag stays false and DrawMFD returns at once, so the default projection
  // values are not used for drawing.
  if (const Camera* camera = GObjectDrawServices().GetCamera()) {
    values.camera = true;
    values.toView = camera->GetInvTransform();
    values.invLeft = camera->InvLeft();
    values.invTop = camera->InvTop();
    values.nearDistance = camera->Near();
  }
  return values;
}

DrawMFDs::DrawMFDs(Transport* vehicle, const MFDList* displays, const MFDValues& values)
    : vehicle_(vehicle), displays_(displays), values_(values) {}

// Defined here, where the full Transport type is included, because the header only declares it and
// the destructor releases a reference to the vehicle.
DrawMFDs::~DrawMFDs() = default;

void DrawMFDs::Run(Engine& engine) {
  if (!displays_) return;
  // Works from the snapshot and the display list alone; the vehicle reference is not read here.
  for (const MFDDescription& display : displays_->displays) DrawMFD(engine, display, values_);
}
