#pragma once

// The multi-function displays of a crewed vehicle: flat panels in the vehicle's model (or, for a
// helmet-mounted display, in front of the seat) on which lines and readouts follow the vehicle's
// values.
//
// Each subclass of the vehicle class's "MFD" is one display (MFDDescription): its corners
// (`topLeft`, `topRight`, `bottomLeft`: a memory point name of the model or a model-space
// position {x, y, z}), its borders (fractions of the panel cut off each side), its `color`, the
// optional helmet-mounted placement (`helmetMountedDisplay`, `helmetPosition`, `helmetRight`,
// `helmetDown`, `enableParallax`), its `font` (the main configuration's "fontHelicopterHUD" when
// the display names none), its `Bones` and its `Draw` elements.
//
// - Bones are points of the panel in panel coordinates (0, 0 top left, 1, 1 bottom right):
//   `type = "fixed"` with `pos[] = {u, v}`, or `type = "linear"` with `source`, `min`, `max`,
//   `minPos[]` and `maxPos[]`: the point moves from minPos to maxPos as the source's value goes
//   from min to max (clamped).
// - Draw elements: `type = "line"` with `points[]`, the bone names of a line strip; or
//   `type = "text"` with `source`, `pos` (a bone name), `scale` (panel heights) and `format`
//   (a printf format of one float, "%.0f" by default).
// - Sources: "speed" (km/h), "heading" (degrees, 0 north, clockwise), "altitude" (m above sea
//   level), "fuel" (0 to 1 of the tank), "damage" (0 to 1), "engine" (1 while it runs).
//
// Drawing runs on the engine's main render thread (DrawMFDs, a MainThreadTask) while the main
// thread goes on simulating. The task therefore reads nothing of the vehicle: the level draw
// takes a snapshot of the values (MFDValues) when it queues the task, and the task holds the
// vehicle and the type's display list by counted references, so that neither goes while it is
// pending. A display list is never changed once built; rebinding the model builds a new one.

#include <cstdint>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring.hpp"
#include "render_base/font.hpp"
#include "render_base/main_thread_task.hpp"

class LODShape;
class ParamEntry;
class Transport;

enum class MFDSource : uint8_t { None, Speed, Heading, Altitude, Fuel, Damage, Engine, Count };

// The source of a name (case ignored); None for an unknown name.
MFDSource MFDSourceOf(const char* name);

// What the displays show, as the vehicle was when its drawing was queued.
struct MFDValues {
  float value[static_cast<int>(MFDSource::Count)] = {};
  // The drawn vehicle frame (model to world).
  Matrix4P frame = M4Identity;
  // The camera the frame is drawn with: world to view space, the projection's scales and its
  // near distance (no camera: nothing is drawn).
  bool camera = false;
  Matrix4P toView = M4Identity;
  float invLeft = 1.0f, invTop = 1.0f, nearDistance = 0.1f;

  float Get(MFDSource source) const { return value[static_cast<int>(source)]; }
  void Set(MFDSource source, float v) { value[static_cast<int>(source)] = v; }
};

struct MFDBone {
  RStringCT name;
  bool linear = false;
  MFDSource source = MFDSource::None;
  float min = 0.0f, max = 1.0f;
  float pos[2] = {0.0f, 0.0f};
  float maxPos[2] = {0.0f, 0.0f};

  // Panel coordinates for these values.
  void Position(const MFDValues& values, float& u, float& v) const;
};

struct MFDElement {
  enum Kind : uint8_t { Line, Text };
  Kind kind = Line;
  // Line: the strip's bones; text: the one bone it starts at.
  std::vector<int> bones;
  MFDSource source = MFDSource::None;
  float scale = 0.05f;
  RStringCT format;
};

class MFDDescription {
public:
  // Reads one display class; unknown bones named by elements are reported and left out.
  void Load(const ParamEntry& cls);
  // Resolves the corners named as memory points of the model (a missing point leaves the
  // panel flat, drawn as nothing) and loads the font.
  void Bind(const LODShape* model);

  // Where a panel point lies in model space (borders applied).
  Vector3 PanelPoint(float u, float v) const;
  // True when the corners span a panel.
  bool HasArea() const;

  RStringCT name;
  PackedColor color = PackedColor(0xff00ff00u);
  // Corner names ("" when given as positions) and their model-space positions once bound.
  RStringCT cornerNames[3];
  Vector3 corners[3] = {VZero, VZero, VZero};
  float borderLeft = 0.0f, borderRight = 0.0f, borderTop = 0.0f, borderBottom = 0.0f;
  bool helmetMountedDisplay = false;
  Vector3 helmetPosition = VZero, helmetRight = VZero, helmetDown = VZero;
  bool enableParallax = false;
  RStringCT fontName;
  Ref<Font> font;
  std::vector<MFDBone> bones;
  std::vector<MFDElement> elements;
};

// The displays of one vehicle type as bound to its model; shared with the pending tasks.
class MFDList : public RefCount {
public:
  std::vector<MFDDescription> displays;
};

// Reads the "MFD" class of a vehicle class (null when it has no displays).
Ref<MFDList> LoadMFDList(const ParamEntry* vehicleClass);
// A new list with every display of `source` bound to the model (null for no displays).
Ref<MFDList> BindMFDList(const MFDList* source, const LODShape* model);

// Draws one display: its lines projected by the snapshot's camera in the display's colour and
// its readouts as 3-D text.
// The line count drawn.
int DrawMFD(Engine& engine, const MFDDescription& display, const MFDValues& values);

// The vehicle's values for its displays, from its drawn state (main thread, or the drawing of
// the frame that owns the state).
MFDValues TakeMFDValues(const Transport& vehicle, const Matrix4P& frame);

// The render task of one vehicle's displays.
class DrawMFDs final : public MainThreadTask {
public:
  DrawMFDs(Transport* vehicle, const MFDList* displays, const MFDValues& values);
  ~DrawMFDs() override;
  void Run(Engine& engine) override;

  const MFDValues& Values() const { return values_; }

private:
  Ref<Transport> vehicle_;
  Ref<const MFDList> displays_;
  MFDValues values_;
};
