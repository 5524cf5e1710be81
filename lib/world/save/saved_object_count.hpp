#pragma once

// Counting what a saved world holds before it is loaded: the entities of its lists and the
// changed landscape objects, read from the "items" counts of the archive classes that hold
// them, without creating anything. A missing class counts 0 (what a missing class means is the
// load's business). The load sizes its progress display by the count.

class ParamArchive;

namespace saved_world {

// Each entity (or landscape object) read advances the load's progress by this much.
constexpr float kProgressPerObject = 200000.0f;

// The integer "items" of the sub-class `name` (OutVehicles).
int ListItems(ParamArchive& ar, const char* name);
// The "items" of `name`/Vehicles (FastVehicles, VerySlowVehicles).
int PlainListItems(ParamArchive& ar, const char* name);
// The sum over the four sub-lists `name`/VisibleNear ... InvisibleFar, each as a plain list
// (Vehicles, Animals, SlowVehicles).
int DistributedListItems(ParamArchive& ar, const char* name);
// The "items" of Landscape/Objects.
int LandscapeItems(ParamArchive& ar);
// Arrays longer than this are refused when loading: far more elements than a mission makes,
// and a bound on what a damaged count can make the loader create.
constexpr int kMaxSavedArrayItems = 100000;
// The saved "items" of the array class `child` (read in the first pass whatever the current
// one): -1, reported under `name`, when it is missing or out of range.
int LoadedArrayCount(ParamArchive& child, const char* name);

// All of them, in the load's order: FastVehicles, Vehicles, Animals, SlowVehicles,
// VerySlowVehicles, OutVehicles, the landscape.
int CountObjects(ParamArchive& ar);

}  // namespace saved_world
