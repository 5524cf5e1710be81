#pragma once

// Drawing helpers of armed entities: the text decals of a model selection (squad titles,
// number plates, house numbers) and the fade-in of the player's view.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity_activity.hpp"
#include "render_base/font.hpp"

class AIBrain;
class Engine;
class Entity;
class LODShape;
class Matrix4P;
class Object;
class Shape;
class Texture;
struct PeripheralColours;

// One text decal: a polygon of the decal selection, at the mean of its vertices, facing along
// its normal, sized 0.4 x sqrt(|n|) with n the polygon's unnormalised normal.
struct TextDecal {
  Vector3 position;
  Vector3 normal;
  float size = 0.0f;
};
// The decals of the named selection of a level (none for a missing selection).
void BuildTextDecals(const Shape& level, const char* selection, AutoArray<TextDecal>& out);

// The squad titles of a vehicle type: one list of title plates per level of its model (the
// type fills a level's list as it binds that level), the font and colour they are drawn in and
// the model selection whose faces are the plates. Empty while the model is not bound.
struct SquadTitleInfo {
  AutoArray<AutoArray<TextDecal>> levels;
  Ref<Font> font;
  PackedColor color{0xFFFFFFFFu};
  RStringCT name;

  // One empty list per level of the model; the font family loaded by name through the engine
  // (none for an empty name or without an engine); `color` and `name` of the class (a class or
  // key that is missing gives opaque white and no selection).
  void Load(const LODShape* model, const ParamEntryPtr& cls, const char* fontName);
  // The plates of a level: the decals of the selection in that level (none without a selection).
  void InitLevel(const Shape& level, int index);
  void DeinitLevel(int index);
  void Clear();
  // The plates of a level readable from the scene's camera (its area factor is the text scale),
  // drawn with the text; the number drawn (none without a camera or an engine).
  int Draw(int level, const Matrix4P& transform, const char* text) const;
};

// The number plates of a car or motorcycle type: the decals of the selection that the vehicle
// class's "PlateInfos" names ("name", "color"), in the font family of the main configuration's
// "fontPlate"; drawn with the vehicle's plate text.
struct PlateInfo : SquadTitleInfo {
  void LoadPlates(const LODShape* model, const ParamEntryPtr& vehicleClass);
};

// Draws each decal that is near enough to read (squared distance x 40 no more than the camera's
// text scale x the decal's size) as a centred 3-D text 0.01 m in front of its surface, upright
// along the drawing transform's up axis, decal.size high and 0.8 x decal.size wide per letter.
// The number of decals drawn.
int DrawTextDecals(Engine& engine, const AutoArray<TextDecal>& decals, const Matrix4P& transform,
                   const Vector3& camera, float textScale, const char* text, const Font* font, PackedColor color);

// Whether the object is a flag (flags are made by the effects library above this one: a flag is
// known by its class's name).
bool IsFlagObject(const Object* object);

// What armed entities ask of the view: the camera's vehicle, whether the world is in its special
// camera mode (a camera effect holds the view), the view mode (0 internal, 1 gunner, 2 external,
// 3 group) and the player's person. The world installs its own; the base has no camera.
class ArmedViewServices {
public:
  virtual ~ArmedViewServices() = default;
  virtual const Object* CameraVehicle() const { return nullptr; }
  virtual bool SpecialCameraMode() const { return false; }
  virtual int ViewMode() const { return 2; }
  virtual const Entity* PlayerPerson() const { return nullptr; }
  // The person whose unit the camera object belongs to (the one the camera follows); the
  // player's person by default.
  virtual const Entity* CameraPerson() const { return PlayerPerson(); }
  // Whether the world's free look is on (the view turns apart from the vehicle).
  virtual bool FreeLook() const { return false; }
  // Whether the in-game interface holds the player's input (his own gunner does not aim by it).
  virtual bool InterfaceInputLocked() const { return false; }
  // Whether the player's camera looks through night vision.
  virtual bool CameraNightVision() const { return false; }
  // The player's unit lost weapons or shows a new selection: the in-game interface refreshes
  // its weapon display.
  virtual void PlayerWeaponsChanged() {}
  // An entity's equipment changed (weapons from another machine): the open map and gear displays
  // read it again.
  virtual void EquipmentChanged(const Entity* entity) {}
  // The unit opens the gear display on the container, or (artillery) the artillery computer of
  // his vehicle. Without an interface there is nothing to show: the unit's gear counts as closed
  // at once, so a supply order waiting for it goes on.
  virtual void OpenGearDisplay(AIBrain* unit, Entity* container, bool artillery);
  // Whether the mission lets vehicles offer the artillery computer.
  virtual bool ArtilleryComputerAllowed() const { return true; }
  // The target the in-game interface has locked for the player (null when none).
  virtual Object* PlayerLockedTarget() const { return nullptr; }
  // Appends the units the in-game interface reports as selected by the player (never his own).
  virtual void PlayerSelectedUnits(AutoArray<AIBrain*>& units) const {}
  // The campaign's weapon pool marking bodies that hold gear: whether it is on (the pool kept
  // and the mission's "markWeapons"), whether an entity is marked already (without a pool record
  // every one is) and marking one. Off without a campaign.
  virtual bool MarksWeapons() const { return false; }
  virtual bool IsMarked(const Entity* entity) const { return true; }
  virtual void MarkEntity(Entity* entity) {}
  // The camera goes over to the object (a player who left his vehicle), keeping its view mode.
  virtual void CameraFollows(Object* object) {}
  // The unit acting for the object the camera is on (null when none).
  virtual const AIBrain* CameraBrain() const { return nullptr; }
  // Whether the camera follows the player's person (false without a world).
  virtual bool CameraFollowsPlayer() const { return false; }
  // The unit acting for an object: its own unit, or that of the vehicle's effective commander
  // (null when none).
  virtual const AIBrain* EffectiveBrain(const Object* object) const { return nullptr; }
  // The camera goes into the vehicle its unit got into: the view mode is kept, the gunner's
  // view becoming the internal one.
  virtual void CameraGetsIn(Object* vehicle) {}
  // The camera takes the view mode at once, without a blend.
  virtual void SwitchViewModeNow(int mode) {}
  // The camera's blend between view modes: the mode it leaves, the mode it goes to and how far
  // it has gone (1 once done).
  virtual void ViewModeBlend(int& previous, int& current, float& blend) const {
    previous = current = ViewMode();
    blend = 1.0f;
  }
  // How the world damps a sound of the source for the listener (`inside`: the sound comes from
  // inside the source's vehicle); 1 and 1 when undamped.
  virtual void SoundObstruction(const Object* source, bool inside, float& obstruction, float& occlusion) const {
    obstruction = 1.0f;
    occlusion = 1.0f;
  }
  // Whether the player pressed the lights action ("Headlights") in this frame; taken once.
  virtual bool TakeLightsAction() { return false; }
  // The force feedback of the player's joysticks and game controller: two forces and a time
  // (zeros stop it).
  virtual void ForceFeedback(float first, float second, float time) {}
  // The world's visibility of an object for a unit, 0..1, for a mark of the given size (1 when
  // nothing limits it).
  virtual float TargetVisibility(const AIBrain* observer, const Object* object, float size) const { return 1.0f; }
  // The seconds since the unit last saw the object: the largest float when it never did, 0
  // when nothing tracks what the unit sees.
  virtual float TargetUnseenFor(const AIBrain* observer, const Object* object) const { return 0.0f; }
  // The in-game interface's look of the peripheral cues: its marker texture (null: none) and
  // its side colours. Without an interface the marks keep their own colours and no texture.
  virtual Texture* PeripheralCueTexture() const { return nullptr; }
  virtual void PeripheralCueColours(PeripheralColours& colours) const {}
};
// Never null.
ArmedViewServices& GArmedViewServices();
// Installs the services (null restores the base); the previous ones (null for the base).
ArmedViewServices* SetArmedViewServices(ArmedViewServices* services);

// The fade-in of the player's view: while its entity is the player's, the black over the
// screen thins by kRate a second and the activity ends at 0; for anyone else it ends at once.
class ActivityFadeIn : public EntityActivity {
public:
  static constexpr float kRate = 3.0f;
  bool Simulate(Entity& entity, float deltaT, int precision) override;
  const char* GetClassName() const override { return "ActivityFadeIn"; }
  float GetAlpha() const { return alpha_; }
  // Covers the screen with black at the current alpha.
  void Draw(Engine& engine) const override;

private:
  float alpha_ = 1.0f;
};
