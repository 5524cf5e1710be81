// The peripheral vision cues of the entity the camera is in: its commanding group's known units
// gathered in camera space and drawn as translucent marks (sim/armed/sensing/peripheral_cues.hpp).

#include <algorithm>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/sensing/peripheral_cues.hpp"

namespace {

// The viewer's centre tells the colour: an enemy side (a playing side it is hostile to, or a
// unit known only as an enemy) the enemy colour, side 3 or a friendly side the friendly one, a
// neutral side the neutral one, any other side the fourth colour. Without a centre every side
// but 3 is the fourth colour.
int PeripheralRelation(int side, const void* viewer) {
  const AICenter* centre = static_cast<const AICenter*>(viewer);
  if (side == TCivilian) return 0;
  if (!centre) return 3;
  if (centre->IsEnemy(side)) return 1;
  if (centre->IsFriendly(side)) return 0;
  if (centre->IsNeutral(side)) return 2;
  return 3;
}

}  // namespace

void EntityAIFull::DrawCameraOverlay(AIBrain* unit, int cameraType) {
  DrawPeripheralVision(unit ? unit->GetPerson() : nullptr, cameraType);
}

void EntityAIFull::DrawPeripheralVision(Entity* viewer, int viewKind) {
  const EntityAIType* type = GetAIType();
  if (!type || !viewer || IsDead() || !TheEngine) return;
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* gunner = GunnerBrain();
  int flags = 0;
  if (commander && commander->GetPerson() == viewer) {
    flags = type->_commanderCanSee;
  } else if (DriverPerson() == viewer) {
    flags = type->_driverCanSee;
  } else if (gunner && gunner->GetPerson() == viewer) {
    flags = type->_gunnerCanSee;
  }
  PeripheralViewer pv;
  pv.seatSees = (flags & 0x20) != 0;
  pv.centreIntensity = GDifficultySettings.GetVisionAid();
  pv.borderIntensity = GDifficultySettings.GetPeripheralVisionAid();
  pv.hideOwnGroup = GDifficultySettings.IsEnabled(7);
  pv.unconfirmedCivil = GDifficultySettings.IsEnabled(2);
  // Through the optics (the gunner's view), the selected optics mode may dim or end the marks.
  if (viewKind == 1) {
    const MagazineSlot* slot = GetWeapons().CurrentSlot();
    const MuzzleType* muzzle = slot ? slot->muzzle.GetRef() : nullptr;
    if (muzzle && slot->opticsMode >= 0 && slot->opticsMode < muzzle->opticsModes.Size()) {
      pv.throughOptics = true;
      pv.opticsDisable = muzzle->opticsModes[slot->opticsMode].opticsDisablePeripherialVision;
    }
  }
  Scene* scene = GEntityServices().GetScene();
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  const AIGroup* group = commander ? commander->GetGroup() : nullptr;
  if (!camera || !group || !pv.seatSees) return;
  pv.projection = camera->InvLeft();
  // Night: the scene's darkness D (0 by day) limits D = 1.02 - the light's two values (the
  // brightness of its ambient and of its diffuse colour, the mean of their channels), at most
  // 0.97 (PeripheralMarks).
  if (const SunMoonLight* light = scene->GetSunMoonLight(); light && light->GetDarkness() > 0.0f) {
    const Color& ambient = light->GetAmbient();
    const Color& diffuse = light->GetDiffuse();
    const float first = (ambient.r + ambient.g + ambient.b) / 3.0f;
    const float second = (diffuse.r + diffuse.g + diffuse.b) / 3.0f;
    pv.darkness = std::min(1.02f - first - second, light->GetDarkness());
  }
  std::vector<PeripheralTarget> targets;
  const TargetList& list = group->GetTargets();
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < list.Count(sub); i++) {
      const TargetNormal* known = list.Get(sub, i);
      const EntityAI* object = known ? known->GetObject() : nullptr;
      if (!object || known->destroyed || object == this || object->IsDead()) continue;
      PeripheralTarget t;
      t.camera = camera->GetInvTransform() * object->Position();
      t.radius = object->GetRadius();
      t.ownVisibility = object->GetEffectiveVisibility();
      // The world's visibility of it for the commander, 0 beyond the view.
      const float distance = t.camera.Size();
      t.worldVisibility = camera->Far() > 0.0f && distance > camera->Far()
                              ? 0.0f
                              : GArmedViewServices().TargetVisibility(commander, object, PeripheralMarkSize(distance));
      t.fog = scene->DrawingFogAt(distance * distance);
      t.side = known->side;
      const AIBrain* theirs = object->CommanderUnit();
      // A crewed vehicle the record holds for an enemy is marked as an enemy to all.
      const AICenter* centre = group->GetCenter();
      if (object->IsTransport() && theirs && centre && centre->IsEnemy(known->side)) t.side = TEnemy;
      t.hasCommander = theirs != nullptr;
      t.ownGroup = theirs && theirs->GetGroup() == group;
      t.otherGroup = theirs && theirs->GetGroup() != group;
      t.confirmed = known->sideChecked;
      t.enemy = centre && centre->IsEnemy(t.side);
      targets.push_back(t);
    }
  }
  // The look comes from the in-game interface: its marker texture and its side colours.
  PeripheralColours colours;
  GArmedViewServices().PeripheralCueColours(colours);
  DrawPeripheralMarks(*TheEngine, PeripheralMarks(pv, targets), GArmedViewServices().PeripheralCueTexture(), colours,
                      PeripheralRelation, group->GetCenter());
}
