// The two-dimensional layer over the scene: loading screen, map or scene overlay, the camera
// object's overlays and the head-up display, the mini map, title effects, the displays, chat
// and messages, the network indicators and the respawn notices, in this order. Each item is
// drawn inside a named draw group so that the order can be seen in a graphics debugger (and
// read back from the recording null device).

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"
#include "app/title_status.hpp"
#include "app/tools/game_flow.hpp"
#include "config/strings/stringtable.hpp"
#include "entity/entity.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "ingame_ui/end_notice.hpp"
#include "net/network_manager.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/font.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "ui/framework/display.hpp"
#include "ui/msg_box.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/displays/message_box_drawing.hpp"
#include "world/displays/respawn_message.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/frame/world_weapon_cursor.hpp"
#include "world/world.hpp"

namespace {

// The open radio menu at the left of the screen, above the middle: a row per channel, its
// number key and its text.
void DrawRadioMenu(Engine& engine, const RadioMenu& menu) {
  const Font* font = engine.GetDebugFont();
  if (!font || !menu.IsOpen()) return;
  constexpr float kLeft = 0.05f, kTop = 0.2f, kSize = 0.035f, kLine = 1.25f * kSize;
  const char* family = font->Name().CStr();
  engine.DrawText(kLeft, kTop, kSize, family, 0xFFFFFFFFu, "Radio");
  for (size_t i = 0; i < menu.Items().size(); i++) {
    const RadioMenuItem& item = menu.Items()[i];
    const int number = (RadioMenu::KeyOf(item.activation) - RadioMenu::kFirstNumberKey + 1) % 10;
    const std::string row = std::to_string(number) + "  " + item.text;
    engine.DrawText(kLeft, kTop + kLine * static_cast<float>(i + 1), kSize, family, 0xFFA0A0A0u, row.c_str());
  }
}

constexpr float kNeutralAccommodation = 3.0f;
constexpr float kEndAccommodation = 1.0f;
constexpr uint32_t kOpaqueBlack = 0xff000000u;
// Client states of the network manager.
constexpr int kClientPlaying = 10;
constexpr int kClientDebriefing = 11;
constexpr int kClientDebriefingRead = 12;
constexpr int kShowScoreTableAction = 90;
constexpr int kDifficultyScoreTable = 19;

// The engine's group around one item.
class DrawGroup {
public:
  DrawGroup(Engine& engine, const char* name) : engine_(engine) { engine_.BeginDrawGroup(name); }
  ~DrawGroup() { engine_.EndDrawGroup(); }
  DrawGroup(const DrawGroup&) = delete;
  DrawGroup& operator=(const DrawGroup&) = delete;

private:
  Engine& engine_;
};

void DrawDisplay(Engine& engine, Display* display, const char* name) {
  if (!display) return;
  DrawGroup group(engine, name);
  display->DrawHUD(1.0f);
}

void SetNeutralVision(Engine& engine) { engine.SetVisionState(false, false, kNeutralAccommodation, true); }

// Whether the object is an AI entity (an entity of an AI type).
// The end screen for the mission's ending: a player killed is told so; a lost mission and
// each of the six endings have their own title.
EndNotice EndNoticeFor(int32_t end) {
  const char* key = "STR_END_MISSION_COMPLETE";
  if (end == EMKilled) {
    key = "STR_END_YOU_ARE_DEAD";
  } else if (end == EMLoser || end == EMContinue) {
    key = "STR_END_MISSION_FAILED";
  }
  return EndNotice{LocalizeString(key).CStr(), LocalizeString("STR_END_WAY_OUT").CStr()};
}

bool AIEntity(const Object* object) {
  const auto* entity = dynamic_cast<const Entity*>(object);
  const EntityType* type = entity ? entity->GetEntityType() : nullptr;
  return type && type->IsAIType();
}

}  // namespace

void World::DrawInterface(bool nightVision, bool thermal) {
  if (!engine_) return;
  Engine& engine = *engine_;
  WorldFrameState& frame = Frame();

  // 1. A loading screen covers everything.
  if (loadingScreen_) {
    DrawDisplay(engine, loadingScreen_.get(), "loadingScreen");
    return;
  }
  // 2. The camera object stays reachable for the duration: its soft link is read once here
  // and the layer runs on the main thread, which alone may delete objects.
  Object* cameraObject = GetCameraObject();

  // 3.
  engine.Reset2D();
  SetNeutralVision(engine);

  // 4. The map, or a scene overlay over black.
  const bool mapDrawn = map_ && (mapShown_ || forceMap_);
  if (mapDrawn) {
    SetNeutralVision(engine);
    scene_.ReleaseCameraLists();
    DrawDisplay(engine, map_.get(), "map");
    DrawDisplay(engine, sceneOverlay_.get(), "sceneOverlay");
  } else if (sceneOverlay_) {
    engine.FillScreen(kOpaqueBlack);
    DrawDisplay(engine, sceneOverlay_.get(), "sceneOverlay");
  }

  // 5. The landscape's interface pass.
  {
    DrawGroup group(engine, "landscapeInterface");
  }
  // The camera entity's activities (a fade-in, the fade of a get-in) cover the scene, under
  // everything drawn over it.
  if (const auto* entity = dynamic_cast<const Entity*>(cameraObject); entity && !mapDrawn) {
    const RefArray<EntityActivity>& activities = entity->Activities();
    for (int i = 0; i < activities.Size(); i++) {
      if (activities[i]) activities[i]->Draw(engine);
    }
  }

  // 6. The camera object's overlays and the head-up display belong to the in-game interface;
  // without it nothing is drawn and the head-up display does not count as drawn.
  frame.hudDrawn = false;
  const Camera* camera = scene_.GetCamera();
  if (AbstractUI* ui = ui_.get(); ui && camera) {
    const CameraEffect* effect = cameraEffect_.GetRef();
    Entity* entity = dynamic_cast<Entity*>(cameraObject);
    const bool transport = entity && entity->IsTransport();
    AIBrain* brain = GetEffectiveBrain(cameraObject);
    const int cameraType = camBlend_ > 0.5f ? camTypeCurrent_ : camTypePrevious_;
    if (!effect && entity) {
      // The camera entity's own view: in the frame's vision state; the head-up display over it
      // in the neutral one.
      engine.SetVisionState(nightVision, thermal, eyeAccommodation_, aperture_ > 0.0f);
      if ((cameraType == 0 || cameraType == 1) && !mapDrawn) entity->DrawExtra();
      if (!mapDrawn) entity->DrawCameraOverlay(brain, cameraType);
      if (nightVision && brain && AIEntity(cameraObject)) {
        if (Person* person = dynamic_cast<Person*>(brain->GetPerson())) person->DrawNightVisionOverlay();
      }
      entity->DrawWeaponOverlays();
      SetNeutralVision(engine);
      if (GameHasInput()) {
        ui->DrawHUD(*camera, cameraType, transport ? nullptr : entity);
        if (!mapDrawn) ui->DrawWeaponCursor(engine, *camera, FindWeaponCursor(brain, cameraType, !dialogs_.empty()));
        frame.hudDrawn = true;
      }
    } else if (effect && effect->IsInternal() && transport && GameHasInput()) {
      // A cut scene seen from inside the vehicle keeps its interface.
      ui->DrawCutsceneHUD(*camera, cameraType);
    }
  }

  // 7. The mini map.
  if (IsGPSShown() || IsGPSToggled()) {
    Display* chosen = IsGPSShown() ? miniMap_.get() : miniMapSmall_.get();
    if (GameHasInput()) DrawDisplay(engine, chosen, "miniMap");
  }

  // 8. The title layers from 0 up, then the title effect.
  DrawTitles();

  // The end of a mission a player plays (not of an intro, a cut scene or a view of the island
  // without a player): what ended it and the way out, over the scene and under the displays.
  if (endMission_ > 0 && mode_ != kModeIntro && GetRealPlayerPerson() && !IsDedicatedServer()) {
    DrawGroup group(engine, "missionEnd");
    DrawEndNotice(engine, EndNoticeFor(endMission_));
  }

  // 9. The score table between rounds.
  INetworkManager* network = GetNetworkManager();
  const int clientState = network->GetClientState();
  if (clientState == kClientDebriefing || clientState == kClientDebriefingRead) {
    DrawGroup group(engine, "scoreTable");
    GStats().mission.DrawMPTable(engine, 1.0f);
  }

  // 10. The displays: the interrupt display, the main display, the dialogs last to first.
  DrawDisplay(engine, interruptDisplay_.get(), "interruptDisplay");
  DrawDisplay(engine, mainDisplay_.get(), "mainDisplay");
  for (size_t i = dialogs_.size(); i-- > 0;) DrawDisplay(engine, dialogs_[i].display.get(), "dialog");

  // 11. The head-up display's final layer and the action menu, when it was drawn.
  if (frame.hudDrawn && ui_) {
    DrawGroup group(engine, "hudFinal");
    ui_->DrawFinalLayer();
    const Font* font = engine.GetDebugFont();
    DrawActionMenu(engine, ui_->GetActionMenu(), ui_->GetActionMenuLook(), font ? font->Name().CStr() : nullptr);
    DrawRadioMenu(engine, ui_->GetRadioMenu());
  }

  // 12. Chat and messages.
  DrawDisplay(engine, chatList_.get(), "chatList");
  DrawDisplay(engine, chatInput_.get(), "chatInput");
  DrawDisplay(engine, channelDisplay_.get(), "channelDisplay");
  {
    DrawGroup group(engine, "chatMessages");
  }
  if (const auto* box = dynamic_cast<const MsgBox*>(messageBox_.get())) {
    DrawGroup group(engine, "messageBox");
    DrawMessageBox(engine, box->GetText().CStr());
  } else {
    DrawDisplay(engine, messageBox_.get(), "messageBox");
  }

  // 13. The network's connection indicators; the window caption carries the same status.
  {
    DrawGroup group(engine, "networkIndicators");
    bool lost = false, desync = false;
    RStringCT status;
    network->GetConnectionStatus(lost, desync, status);
    GetTitleStatus().Update(lost, desync, status);
  }

  // 14. Respawn notices: the acting brain's state and vehicle decide notices A and B; the world
  // has no brains yet, so only the score table can show.
  if (!IsDedicatedServer() && clientState == kClientPlaying) {
    const bool showTable = GInput().GetActionValue(kShowScoreTableAction) != 0.0f;
    if (showTable && GDifficultySettings.IsEnabled(kDifficultyScoreTable)) {
      DrawGroup group(engine, "respawnScoreTable");
      GStats().mission.DrawMPTable(engine, 1.0f);
    }
    // The count-downs draw only while something waits for its respawn.
    if (RespawnDialogEnabled()) {
      DrawRespawnMessage(engine);
      DrawVehicleRespawnMessage(engine);
    }
  }

  // 15.
  engine.Finish2D();
  engine.SetVisionState(false, false, kEndAccommodation, true);
}
