#pragma once

// What a player sees through a sight: the optics mode of a weapon's muzzle (zoom range, discrete
// zoom and zeroing steps, post-processing effects, vision modes and where the sight's camera sits
// on the weapon model) and the view-optics record of a vehicle or turret view (angle and field of
// view limits, stabilisation, vision modes). Both step through their vision modes by the same
// rules; the vision-mode name table lives here.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "config/strings/enum_names.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class WeaponType;

// Vision modes: "Normal" 0, "NVG" 1, "Ti" 2 (names compared without case).
enum VisionMode { VMNormal = 0, VMNvg = 1, VMTi = 2 };
const ValueNameEntry* VisionModeNames();
// The mode of a name; 0 for a name not in the table.
int VisionModeOfName(const char* name);

// One post-processing effect of a sight ("CfgOpticsEffect" class).
struct OpticsEffectPars {
  RStringCT type;
  int priority = 0;
  AutoArray<float> params;
};
// Reads `type`, `priority` and `params` (all required).
OpticsEffectPars LoadOpticsEffect(const ParamEntryPtr& cls);
// One effect per name of the array `names`, read from the class of that name in
// "CfgOpticsEffect" (an empty effect where the name is no class there); nothing unless `names`
// is an array.
void LoadOpticsEffects(AutoArray<OpticsEffectPars>& effects, const ParamEntryPtr& names);

// Stepping through a list of vision modes and a list of thermal indices, shared by both records.
struct VisionModeLists {
  AutoArray<int> visionModes;
  AutoArray<int> thermalModes;

  // The first vision mode (0 for none) and the first thermal index (-1 for none).
  void InitVisionMode(int& mode, int& thermal) const;
  // In thermal mode (2) the thermal index steps first; once it wraps, or outside thermal mode,
  // the vision mode steps to the next entry (the first after the last). Nothing without modes.
  void NextVisionMode(int& mode, int& thermal) const;
  bool HasVisionMode(int mode) const;
  // Reads the optional `visionMode` array (names by the table) and, when it holds Ti, the
  // optional `thermalMode` array; true when Ti is there but `thermalMode` is missing.
  bool LoadVisionModes(const ParamEntryPtr& cls);
};

struct OpticsModePars : VisionModeLists {
  Vector3 cameraDir{0.0f, 0.0f, 1.0f};
  Vector3 cameraPos{0.0f, 0.0f, 0.0f};
  bool useModelOptics = false;
  AutoArray<OpticsEffectPars> ppEffects;
  bool opticsFlare = false;
  float opticsDisablePeripherialVision = 0.0f;
  float opticsZoomMin = 0.0f, opticsZoomMax = 0.0f, opticsZoomInit = 0.0f;
  float distanceZoomMin = 0.0f, distanceZoomMax = 0.0f;
  int opticsID = -1;
  RStringCT opticsDisplayName;
  AutoArray<float> discreteFov;
  AutoArray<float> discreteDistance;
  int discreteInitIndex = 0;
  int discreteDistanceInitIndex = 0;
  float cameraElevation = 0.0f;
  float cameraAngle2 = 0.0f;
};

// The two halves of an optics mode's keys read from class `cls`: zoom, names, flare, id and the
// discrete steps; then the effects and the vision modes. `weapon` names the weapon in the
// warning about a thermal mode without thermal indices (may be null). `entryOrder` reads
// `opticsFlare` before `opticsDisablePeripherialVision`, as the entries of `OpticsModes` do.
void LoadOpticsModeFirst(OpticsModePars& mode, const ParamEntryPtr& cls, bool entryOrder);
void LoadOpticsModeSecond(OpticsModePars& mode, const ParamEntryPtr& cls, const WeaponType* weapon);
// Both halves for one entry of `OpticsModes`.
OpticsModePars LoadOpticsMode(const ParamEntryPtr& cls, const WeaponType* weapon);
// One mode per class entry of the muzzle class's `OpticsModes`, appended in entry order.
void LoadOpticsModes(AutoArray<OpticsModePars>& modes, const ParamEntryPtr& muzzleClass, const WeaponType* weapon);

// The view optics of a vehicle or turret view.
struct ViewPars : VisionModeLists {
  float initAngleY = 0.0f, minAngleY = 0.0f, maxAngleY = 0.0f;
  float initAngleX = 0.0f, minAngleX = 0.0f, maxAngleX = 0.0f;
  float initFov = 0.0f, minFov = 0.0f, maxFov = 0.0f;
  bool directionStabilized = false;
  RStringCT opticsDisplayName;

  // Angles in degrees; the field of view limits take in the initial one, each at least 0.0001.
  void Load(const ParamEntryPtr& cls);
  // The initial field of view, pitch and heading (radians).
  void GetInitView(float& fov, float& pitch, float& heading) const;
  // Clamps a view (radians): the heading relative to the initial one, only when the heading
  // range is below 337.5 degrees; the pitch to the pitch range; the field of view to its range.
  void LimitView(float& heading, float& pitch, float& fov) const;
};

// The inputs the zoom step reads.
enum ZoomKey { ZKZoomIn, ZKZoomOut, ZKZoomContIn, ZKZoomContOut, ZKZoomInToggle, ZKZoomOutToggle, ZKLookCenter };

// What the zoom step asks of the entity whose view it zooms and of the user's input. Camera
// types: 0 first person, 1 optics, 2 third person, 3 group.
class ZoomContext {
public:
  virtual ~ZoomContext() = default;
  virtual int CameraType() const = 0;
  // The initial field of view of the camera type.
  virtual float InitialFov() const = 0;
  // `fov` limited to the range of the camera type.
  virtual float LimitedFov(float fov) const = 0;
  // Analog value 0..1 of a key; whether it was triggered since the last poll (consumed).
  virtual float Value(ZoomKey key) const { return 0.0f; }
  virtual bool Triggered(ZoomKey key) { return false; }
  virtual bool HasContinuousZoom() const { return false; }
  virtual bool HasOptics() const { return false; }
  // The global switch that lets a discrete zoom keep the analog zoom.
  virtual bool GlobalZoom() const { return false; }
  // The optics mode of the selected weapon of a living person on foot looking through it; null
  // otherwise.
  virtual const OpticsModePars* OnFootOptics() const { return nullptr; }
  // The selected slot's index into the mode's discrete fields of view; setting it sets every
  // slot of the same muzzle.
  virtual int DiscreteIndex() const { return 0; }
  virtual void SetDiscreteIndex(int index) {}
  // A person on foot has the zoom toggles.
  virtual bool PersonOnFoot() const { return false; }
  virtual bool ZoomInToggled() const { return false; }
  virtual void ToggleZoomIn() {}
  virtual void ResetZoomIn() {}
  virtual bool ZoomOutToggled() const { return false; }
  virtual void ToggleZoomOut() {}
  virtual void ResetZoomOut() {}
  // Heading and dive back to their initial values.
  virtual void ResetLook() {}
};

// The zoom state of a view: the current, the wanted and the previous field of view (radians);
// the target the current value is smoothed towards and whether a discrete step set it.
struct Zoom : SerializeClass {
  float fov = 0.0f, fovWanted = 0.0f, fovOld = 0.0f;
  float fovTarget = 0.0f;
  bool discrete = false;
  // The player holds the lock key in a view that locks a target (not saved).
  bool lockTarget = false;
  // One step of `dt` seconds: the analog zoom, the zoom keys (continuous optics or discrete
  // steps), the toggles and the look-centre key, then the current value follows the target,
  // changing by at most a factor 8 per second. `noInput` ignores the optics zoom keys.
  void Update(float dt, ZoomContext& context, bool noInput);
  // All three become the view's initial field of view.
  void Init(const ViewPars& view) { fov = fovWanted = fovOld = view.initFov; }
  // "fovWanted" (default 0.5); loading sets the current and previous value to the wanted one.
  LSError Serialize(ParamArchive& ar) override;
};
