#pragma once

// Landscape: the terrain and its object grid. Least form: an in-memory terrain grid of heights,
// environment fields and geography flags (none until a caller sets one up, so flat at 0), the
// weather's rain and wind, one list of registered entities in place of the object grid (no
// static object exists) and the 32-bit object-id counter from which the world gives dynamic
// ids. The terrain subsystem grows it into the landscape grid with its world files, caches and
// drawing.
//
// Main thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/containers/object_id.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"

class Engine;
class Entity;
class ParamEntryPtr;
class World;

class Landscape {
public:
  Landscape(Engine* engine, World* world) : engine_(engine), world_(world) {}
  virtual ~Landscape() = default;

  // The object-id counter: the next dynamic id is the counter plus one; the world advances the
  // counter by one before it gives that id, so ids are never reused within a landscape's life.
  Engine* GetEngine() const { return engine_; }
  World* GetWorld() const { return world_; }

  int32_t NextObjectId() const { return objectIdCounter_; }
  int32_t AdvanceObjectId() { return ++objectIdCounter_; }

  // A link to the static object with a negative id; this landscape holds none, so the link only
  // carries the id.
  OLinkObject StaticObjectLink(ObjectId id) const { return OLinkObject::FromStaticId(id); }

  // Adds an entity to, or removes it from, the object grid. There are no cells here: the
  // registered entities are kept in one list (by soft links, so a destroyed entity drops out).
  void RegisterEntity(Entity* entity);
  void UnregisterEntity(Entity* entity);
  int RegisteredEntities() const { return registered_; }

  // The nearest registered object within `radius` metres of the position (3-D distance) that
  // the filter accepts; null when none.
  using ObjectFilter = bool (*)(const Object& object);
  Object* NearestObject(const Vector3& position, float radius, ObjectFilter filter) const;

  // ---- The terrain grid: `size` x `size` cells of `cellSize` metres, cell (0, 0) at the origin.
  // Each cell holds a height (at its corner (x, z) * cellSize), an 8-bit environment field (four
  // 2-bit levels: sea in bits 0-1, trees 2-3, meadow 4-5, houses 6-7) and 16-bit geography
  // flags (8 marks forest). A new landscape has no cells: flat at 0, every field 0.
  void InitTerrainGrid(int size, float cellSize);
  int GetTerrainGridSize() const { return gridSize_; }
  float GetTerrainGrid() const { return cellSize_; }
  float GetInvTerrainGrid() const { return invCellSize_; }
  void SetHeight(int x, int z, float height);
  void SetEnvironment(int x, int z, uint8_t field);
  void SetGeography(int x, int z, uint16_t flags);
  // The cell's environment field; outside the grid the nearest edge cell's, keeping only the sea
  // and meadow levels.
  uint8_t GetEnvironment(int x, int z) const;
  // The cell's geography flags; outside the grid the nearest cell's, keeping only bits 0x63.
  uint16_t GetGeography(int x, int z) const;

  // Terrain height at (x, z): bilinear between the four surrounding grid heights (edge heights
  // outside the grid); 0 without cells.
  float SurfaceY(float x, float z) const;

  // Reloads the cell grid around a position after a long jump of the camera; counted here.
  void RefreshAround(const Vector3& position) { refreshCount_++; }
  int RefreshCount() const { return refreshCount_; }

  // The weather's wind vector (m/s), the same everywhere; calm until set.
  Vector3 GetWind(const Vector3& position) const { return wind_; }
  void SetWind(const Vector3& wind) { wind_ = wind; }

  // Environment measurements of ambient life and environment sounds, each 0..1.
  // The weather's current rain density (0 until set).
  virtual float GetRainDensity() const { return rain_; }
  void SetRainDensity(float density) { rain_ = density; }
  // The environment value of a type (0 sea, 1 trees, 2 meadow, 3 houses) at (x, z): each cell's
  // level / 3, blended bilinearly over the four cells around the point (the point taken in
  // cells, offset by half a cell, so a cell's centre reads that cell alone). Another type
  // reports "Bad EnvType" and reads 0.
  virtual float GetEnvironmentValue(float x, float z, int type) const;
  // The forest share at (x, z): the forest flag of the four cells around the point, blended as
  // the environment values.
  virtual float GetForestValue(float x, float z) const;

  // Draws terrain, clutter and water for the camera at the position. Least form: there are no
  // cells, so there is nothing to draw; the passes are counted.
  virtual void Draw(const Vector3& cameraPosition) { draws_++; }
  int Draws() const { return draws_; }
  // A frame that is not drawn: the landscape's state advances without drawing; counted.
  void AdvanceState() { stateAdvances_++; }
  int StateAdvances() const { return stateAdvances_; }

  // Resets the landscape to a "CfgWorlds" class; counted so the world's tear-down can be seen.
  void Reset(const ParamEntryPtr& worldClass) { resetCount_++; }
  int ResetCount() const { return resetCount_; }

  // Weather the world hands over each step: overcast (with a flag for the sky's immediate
  // change), fog and the landscape's own weather step of `seconds`.
  void SetOvercast(float overcast, int flag) { overcast_ = overcast; }
  void SetFog(float fog) { fog_ = fog; }
  void SimulateWeather(float seconds) { weatherSeconds_ += seconds; }
  float GetOvercast() const { return overcast_; }
  float GetFog() const { return fog_; }
  float GetWeatherSeconds() const { return weatherSeconds_; }

  // Temperatures at a time of day (the fraction of the day; the world adds its day offset to
  // the clock's), in degrees C: the air A and the sunlit surfaces B and C of the two surface
  // kinds. Least form: a day cycle of the air around 15 (warmest at 14:00) with the sun heating
  // the surfaces from 6:00 to 18:00, reduced by overcast. Counted for the world's thermal
  // rebuild.
  void GetTemperatures(float timeOfDay, float& a, float& b, float& c) const {
    temperatureQueries_++;
    const float kTwoPi = 6.2831853f;
    const float day = timeOfDay - std::floor(timeOfDay);
    a = 15.0f + 5.0f * std::cos((day - 14.0f / 24.0f) * kTwoPi);
    const float sun = std::max(0.0f, -std::cos(day * kTwoPi)) * (1.0f - 0.8f * overcast_);
    b = a + 20.0f * sun;
    c = a + 10.0f * sun;
  }
  int TemperatureQueries() const { return temperatureQueries_; }

  // ---- Island loading. Least form: nothing is loaded or cached; the name of the island given
  // to LoadWorld is kept and every call is counted, so the world's switching order can be seen.
  // The island's class name as loaded (lower case); empty before the first load.
  const RStringCT& GetWorldName() const { return worldName_; }
  // Loads the world file of the island class `islandClass` under the name.
  void LoadWorld(const char* name, const ParamEntryPtr& islandClass) {
    worldName_ = name;
    worldName_.Lower();
    worldLoads_++;
  }
  // Releases the cells, the objects and the caches of the island (before another is loaded).
  void ReleaseIsland() { islandReleases_++; }
  // Releases the loaded cells only (the island stays).
  void ReleaseCells() { cellReleases_++; }
  // Puts the island's objects back into their initial state.
  void ResetObjects() { objectResets_++; }
  // The island's "Sounds" class, for its environment sounds.
  void SetSoundsClass(const ParamEntryPtr& sounds) { soundClassesSet_++; }
  // Rebuilds the drawing caches (after the scene or the island changed).
  void RebuildDrawCaches() { drawCacheRebuilds_++; }
  // Rebuilds the object lists of the loaded cells (after objects were placed outside a frame).
  void RefreshObjectLists() { objectListRefreshes_++; }
  void SetElevationOffset(float offset) { elevationOffset_ = offset; }
  float GetElevationOffset() const { return elevationOffset_; }
  // Resets the landscape's own weather (rain, lightning) before the world hands it new values.
  void ResetWeather() { weatherResets_++; }
  // Brings the objects' network and simulation state up to date; false when an object could
  // not be prepared. Least form: always true.
  bool RefreshObjectState() {
    objectStateRefreshes_++;
    return true;
  }
  // Loading work of an island, in the units of the loading progress (least form: none).
  float IslandLoadingSize(const char* island) const { return 0.0f; }
  int WorldLoads() const { return worldLoads_; }
  int IslandReleases() const { return islandReleases_; }
  int CellReleases() const { return cellReleases_; }
  int ObjectResets() const { return objectResets_; }
  int SoundClassesSet() const { return soundClassesSet_; }
  int DrawCacheRebuilds() const { return drawCacheRebuilds_; }
  int ObjectListRefreshes() const { return objectListRefreshes_; }
  int WeatherResets() const { return weatherResets_; }
  int ObjectStateRefreshes() const { return objectStateRefreshes_; }

private:
  int CellIndex(int x, int z) const;

  Engine* engine_;
  World* world_;
  int32_t objectIdCounter_ = 0;
  int32_t registered_ = 0;
  std::vector<OLinkObject> objects_;
  int32_t gridSize_ = 0;
  float cellSize_ = 50.0f;
  float invCellSize_ = 1.0f / 50.0f;
  std::vector<float> heights_;
  std::vector<uint8_t> environment_;
  std::vector<uint16_t> geography_;
  Vector3 wind_{0.0f, 0.0f, 0.0f};
  float rain_ = 0.0f;
  int32_t resetCount_ = 0;
  int32_t refreshCount_ = 0;
  float overcast_ = 0.0f;
  float fog_ = 0.0f;
  float weatherSeconds_ = 0.0f;
  mutable int32_t temperatureQueries_ = 0;
  RStringCT worldName_;
  float elevationOffset_ = 0.0f;
  int32_t worldLoads_ = 0;
  int32_t islandReleases_ = 0;
  int32_t cellReleases_ = 0;
  int32_t objectResets_ = 0;
  int32_t soundClassesSet_ = 0;
  int32_t drawCacheRebuilds_ = 0;
  int32_t objectListRefreshes_ = 0;
  int32_t weatherResets_ = 0;
  int32_t objectStateRefreshes_ = 0;
  int32_t stateAdvances_ = 0;
  int32_t draws_ = 0;
};

// The landscape of the running world (set by the world); null before one exists.
extern Landscape* TheLandscape;
