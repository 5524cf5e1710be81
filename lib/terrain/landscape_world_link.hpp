#pragma once

#include <vector>

// LandscapeWorldLink: what the landscape needs of the world above it. The world installs its
// own when it is made; the default stands alone: no smoke, the ground-layer test off, the clock
// at 0, the global generator, the camera at the origin, a sun-and-moon light at full brightness
// on the horizon, and no scene, entity lists or sound scene to hand anything to.
//
// Every time the weather and its thunderbolts read is the world's clock (Now) and every random
// draw comes from Random, so a test that installs a fixed clock and a seeded generator repeats
// exactly. Whatever keeps a link beyond one call (a thunderbolt) keeps it as an LLink: links
// read null once the world's link is gone. Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/math/color.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class Entity;
class Light;
class Object;
class SoundPars;
struct PreloadEntityList;

class LandscapeWorldLink : public RemoveLLinks {
public:
  ~LandscapeWorldLink() override = default;
  // Whether line-of-sight queries of mode 1 test the ground-layer cover (asked once a query).
  virtual bool GroundLayerCoverEnabled() const { return false; }
  // The smoke clouds of the world (their position, GetRadius and the alpha of
  // GetConstantColor are read).
  virtual void GetSmokeClouds(AutoArray<const Object*>& out) const {}

  // ---- The weather's side
  // The world's clock: "now" of the simulation.
  virtual Time Now() const { return Time(); }
  // The world clock's fraction of the year and time of day (fraction of the day).
  virtual void ClockFractions(float& yearFraction, float& dayFraction) const {
    yearFraction = 0.0f;
    dayFraction = 0.5f;
  }
  // The generator of every random draw of the weather and the thunderbolts.
  virtual RandomGenerator& Random() const { return GRandGen; }
  // The scene's camera position.
  virtual Vector3 CameraPosition() const { return Vector3(0.0f, 0.0f, 0.0f); }
  // The view distance global (metres).
  virtual float ViewDistance() const { return 900.0f; }
  // The terrain grid the view settings ask for (metres); 0 without a world: the terrain
  // detail then stays as it is.
  virtual float WantedTerrainGrid() const { return 0.0f; }
  // The scene's sun-and-moon light: its brightness factor and the vertical components of the
  // sun's and the moon's directions.
  virtual float SunMoonBrightness() const { return 1.0f; }
  virtual void SunMoonHeights(float& sunY, float& moonY) const {
    sunY = 0.0f;
    moonY = 0.0f;
  }
  // The scene's fog visibility and its sky colours.
  virtual void SetSceneFog(float visibility, float visibilityForDistances) const {}
  virtual void SetSkyColors(const Color& sky, const Color& skyReflected) const {}
  // Adds an entity to the world's entity lists (the world keeps it counted; without a world
  // nothing keeps it).
  virtual void AddEntity(Entity* entity) const {}
  // The first entity of the world's first entity list, and of each list of its group of four
  // (null for an empty list): the landscape files them again when it takes a world class.
  virtual Entity* FirstListedEntity() const { return nullptr; }
  virtual void FirstEntitiesOfGroup(Entity* (&firsts)[4]) const {
    for (Entity*& e : firsts) e = nullptr;
  }
  // The entities of the world's main entity list, by sub-list, whose models a preload around a
  // position waits for (none without a world).
  virtual void GetPreloadEntities(PreloadEntityList& out) const {}
  // The scene's lights: a light joins them and leaves them again.
  virtual void AddLight(Light* light) const {}
  virtual void RemoveLight(Light* light) const {}
  // Plays a sound once as a 3-D sound at the position (frequency already varied), delayed by
  // its distance from the listener and kept by the sound scene until it has played.
  // The terrain editor's side: its selection (the mission's "qxs_brakkor_selection") is set
  // to nil, and whatever an object added to the scene is taken out of it.
  virtual void ClearEditorSelection() const {}
  // The terrain editor's selection as the scripts see it: the objects stored in the mission's
  // "qxs_brakkor_selection"; and whether the scene holds the selection back for now.
  virtual void SetEditorSelection(const std::vector<Object*>& objects) const {}
  virtual bool EditorSelectionHeld() const { return false; }
  // A selected object the scene's selection arrow (when it has one) turns down to point at,
  // placed above it.
  virtual void PointSelectionArrowAt(const Object& object) const {}
  // A fixed sound source of the world: a sound of the simulation at the position, simulated by
  // the world.
  virtual void AddSoundSource(const RStringCT& simulation, const Vector3& position) const {}
  // A static entity that needs simulation joins the world's simulated entities (the very slow
  // ones for a step above 10 s).
  virtual void AddSimulatedEntity(Entity* entity) const {}
  virtual void RemoveFromScene(Object* object) const {}
  virtual void PlaySoundOnce(const SoundPars& sound, const Vector3& position, const Vector3& velocity, float volume,
                             float frequency, float distance) const {}
};

// Links that do not keep a world link alive: the link is read as const.
struct LandscapeWorldLinkTraits {
  static const RemoveLLinks* ToTracked(const LandscapeWorldLink* link) { return link; }
  static const LandscapeWorldLink* FromTracked(RemoveLLinks* tracked) {
    return static_cast<const LandscapeWorldLink*>(tracked);
  }
};
using LandscapeWorldLLink = LLink<const LandscapeWorldLink, LandscapeWorldLinkTraits>;
