#include "game_services.hpp"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/input/input.hpp"
#include "app/input/user_action.hpp"
#include "app/ksd_frame_functions.hpp"
#include "app/report_file.hpp"
#include "app/shell_services.hpp"
#include "app/startup_options.hpp"
#include "app/threading_switches.hpp"
#include "app/user_config.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "audio/xa2/sound_system_xa2.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "d3d9/engine_dummy.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "engine_host.hpp"
#include "entity/entity.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape_bank.hpp"
#include "net/network_manager.hpp"
#include "session/network_manager.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "render/draw_jobs.hpp"
#include "render/scene.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render/textures/texture_headers.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script.hpp"
#include "session/dedicated_server.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "world/init/background_cutscene.hpp"
#include "world/init/bank_mission.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/time/clock.hpp"
#include "ui/framework/display.hpp"
#include "world/time/world_times.hpp"
#include "world/titles/title_effect.hpp"
#include "world/viewer/edit_cursor.hpp"
#include "world/world.hpp"

namespace {

// The warning display of a client with a window: the world's message box, which the player
// dismisses (Enter) before the game goes on. The world's displays belong to the main thread: a
// warning of another thread reaches only the report and standard error.
void ShowWarningInWorld(int, const char* text) {
  if (TheWorld && IsMainThread()) TheWorld->ShowMessageBox(text);
}

// What the program's start asks of the menus: the intro is the world's background cutscene.
class ProgramFlowFunctions final : public MissionFlowFunctions {
public:
  // The scene plays behind the main display, which the start creates after the intro (the
  // main menu's own display comes with the menus; the world's default one keeps the scene).
  void StartIntro(const std::string& worldName) override {
    PlayBackgroundCutscene(worldName);
    if (TheWorld) TheWorld->CreateMainDisplay();
  }
  // A mission bank's mission as a single mission; one that cannot start was reported and the
  // intro plays instead.
  void StartBankMission(const std::string& mission) override {
    if (!PlayBankMission(mission)) StartIntro(GStartupOptions.WorldName);
  }
  void RunMissionInitScripts() override { RunSingleMissionInitScripts(); }
};

// Each operation hands the shell's request to the subsystem that owns it. The objects live
// from their creation step to their destruction step of the shut-down order.
class GameServices final : public ShellServices {
public:
  // Engine: the no-device engine of a dedicated server, or the device engine of the client.
  bool CreateNoDeviceEngine() override {
    auto engine = std::make_unique<EngineDummy>();
    // The engine's display settings of the user configuration (a missing file: the defaults).
    ParamFile config;
    ParseUserConfig(config);
    engine->LoadConfig(config);
    engine_ = std::move(engine);
    graphical_ = nullptr;
    // The diagnostic text's font (CfgInGameUI >> DebugFont), loaded once right after creation.
    engine_->LoadDebugFont();
    return true;
  }
  bool CreateGraphicalEngine(const EngineCreationRecord& record) override {
    SetEngineDD9Host(ProgramEngineHost());
    // The scene's drawing jobs run on the worker pools as the shell's threading switches say.
    ThreadedDrawing = GetThreadingSwitches().sceneMicroJobs;
    EngineDD9CreateParams params;
    params.instance = record.instance;
    params.bitsPerPixel = record.bpp;
    params.windowed = record.windowed;
    params.generateShaders = record.generateShaders;
    params.width = record.width;
    params.height = record.height;
    EngineDD9* engine = CreateEngineDD9(params);
    if (!engine) return false;
    graphical_ = engine;
    engine_.reset(engine);
    engine_->LoadDebugFont();
    screenshotNames_ = ScreenshotOption();
    return true;
  }
  bool HasEngine() const override { return engine_ != nullptr; }
  void EngineResize(int width, int height) override {
    if (!graphical_) return;
    const VideoSettings& settings = graphical_->GetVideoSettings();
    if (!settings.windowed) return;
    graphical_->SwitchWindowResolution(settings.windowX, settings.windowY, width, height, settings.bitsPerPixel);
  }
  bool EngineCanDraw() const override { return graphical_ && graphical_->CanRender(); }
  // Back from the minimised state the device's render states may no longer be the ones the
  // engine remembers: each is sent again the next time it is set.
  void EngineRestore() override {
    if (auto* engine = dynamic_cast<EngineDD9*>(TheEngine)) engine->ForgetRenderStates();
  }
  bool EngineReportInfo(::EngineReportInfo& info) const override {
    if (!engine_) return false;
    info.adapter = graphical_ ? graphical_->GetDeviceDescription().CStr() : "no device (dedicated server)";
    info.width = engine_->GetWidth();
    info.height = engine_->GetHeight();
    info.bpp = engine_->GetPixelDepth();
    info.wBuffer = false;
    return true;
  }
  // The render threads' last hand-overs are released before the engine's shut-down check.
  void EnginePrepareShutdown() override {
    if (engine_) engine_->EndRecording();
  }
  void DestroyEngine() override {
    graphical_ = nullptr;
    engine_.reset();
  }

  // World and landscape.
  bool CreateWorld(bool viewerMode) override {
    if (!engine_) return false;
    // A warning shown before the world existed (a damaged bank found at start-up) reached only
    // the report and standard error; the world's making resets the warnings, so it is read first.
    const std::string shownBefore = GetLastWarningText();
    world_ = std::make_unique<World>(engine_.get(), viewerMode);
    TheWorld = world_.get();
    // With a window, a warning shown to the user opens the world's message box (the report and
    // standard error get its line as well); the dedicated server has no one to answer a box.
    if (graphical_) {
      SetWarningDisplay(&ShowWarningInWorld);
      // Its box opens now.
      if (!shownBefore.empty() && !AreMessageBoxesOff()) world_->ShowMessageBox(shownBefore.c_str());
    }
    return true;
  }
  bool HasWorld() const override { return world_ != nullptr; }
  // The built-in materials, then every always-loaded texture (not only the core ones).
  void PrepareWorldResources() override {
    if (!engine_) return;
    InitPreloadedTexturesAndMaterials(true);
  }
  void PreloadEntityTypes() override { VehicleTypes().Preload(); }
  bool CreateLandscape() override {
    if (!world_) return false;
    landscape_ = std::make_unique<Landscape>(engine_.get(), world_.get());
    TheLandscape = landscape_.get();
    return true;
  }
  GameDataNamespace* WorldScriptNamespace() const override { return world_ ? world_->GetMissionNamespace() : nullptr; }
  void ClearWorldTitleEffects() override {
    if (!world_) return;
    world_->SetTitleEffect(nullptr);
    world_->ClearCutEffects();
  }
  void RunIntroScripts() override { RunIntroInitScripts(); }
  // The world takes the island the application initialisation named (the current world name).
  void InitWorldContents(bool viewerMode) override {
    if (!world_) return;
    // How the frame's remainder is stepped and whether interpolated states are drawn
    // ("interpolation=" and the viewer mode chose it on the command line).
    InterpolationMode = GStartupOptions.InterpolationMode;
    // The base types stay loaded for the world's life, from before the first mission on.
    world_->InitBaseTypes(true);
    // The world's scene owns the landscape from here on and deletes it with the world; the
    // viewer's scene only points at it.
    if (!viewerMode) {
      world_->InitLandscape(landscape_.release());
      return;
    }
    TheScene->SetLandscape(landscape_.get());
    // The edit cursor is the viewer's camera and keeps the link to the terrain editor (the
    // `connect=` text); a model shown by the model viewer takes the view instead.
    if (!world_->IsModelViewActive()) {
      const Ref<EntityType> type = VehicleTypes().New("EditCursor");
      editCursor_ = new EditCursor(type.GetRef(), GStartupOptions.ConnectAddress);
    }
    world_->InitViewer(landscape_.get(), editCursor_.GetRef());
    if (GStartupOptions.NoLand) editCursor_ = Ref<EditCursor>();
  }
  void LoadIntro() override {
    if (world_) world_->OpenStartFile(GStartupOptions.WorldName.c_str());
  }
  // The client plays through the audio device; with "-nosound", on the dedicated server or when
  // no device opens, the waves mix into the null device, which counts the samples. The
  // player's sound settings come from his profile and go back into it at the end.
  void CreateSoundSystem(bool silent) override {
    if (soundSystem_) return;
    // The sound-system number is 2 at start and "-xa2sound" sets 2 again: SoundSystemXA2 is the
    // one that plays; the other numbers name no system of ours.
    if (GStartupOptions.SoundSystemKind != 2) {
      LogMessage("Sound: no sound system %d; SoundSystemXA2 plays", GStartupOptions.SoundSystemKind);
    }
    // The client's output device is chosen from SDL's list, device 0 the fallback; without
    // one the system plays into the null device.
    std::unique_ptr<SoundOutputDevices> devices = silent ? nullptr : SdlOutputDevices();
    soundSystem_ = SoundSystemXA2::Create(devices.get());
    ParamFile profile;
    if (ParseUserProfile(profile)) soundSystem_->LoadConfig(profile);
    SetSoundSystem(soundSystem_.get());
    soundSystem_->SetListener(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  }
  void ActivateSound(bool active) override {
    if (soundSystem_) soundSystem_->Activate(active);
  }
  void DestroySoundSystem() override {
    if (!soundSystem_) return;
    ParamFile profile;
    if (ParseUserProfile(profile)) {
      soundSystem_->SaveConfig(profile);
      SaveParamFile(profile);
    }
    SetSoundSystem(nullptr);
    soundSystem_.reset();
  }
  void WorldUnloadAllSounds() override {
    if (world_) world_->UnloadAllSounds();
  }
  void DestroyWorld() override {
    if (!world_) return;
    // The viewer's edit cursor leaves the world first; dropping it closes the editor's link.
    if (editCursor_.NotNull()) {
      world_->RemoveVehicle(editCursor_.GetRef());
      editCursor_ = Ref<EditCursor>();
    }
    // Where the player ended up (in the vehicle he rides, when in one).
    if (const Entity* player = world_->GetRealPlayerPerson()) {
      const Object* at = player->GetInVehicleLink() ? player->GetInVehicleLink() : player;
      const EntityType* type = dynamic_cast<const Entity*>(at) ? static_cast<const Entity*>(at)->GetEntityType() : nullptr;
      const Vector3& d = at->Orientation().Direction();
      float heading = std::atan2(d.x, d.z) * 57.29578f;
      if (heading < 0.0f) heading += 360.0f;
      LogMessage("Player left in %s at %.2f, %.2f, %.2f, heading %.1f, up %.2f", type ? type->GetName().CStr() : "",
                 at->Position().x, at->Position().y, at->Position().z, heading, at->Orientation().Up().y);
      // On foot: the move he is in and his height over the ground under him.
      const Man* man = dynamic_cast<const Man*>(at);
      const MovesTypeMan* moves = man && man->GetManType() ? man->GetManType()->GetMovesType() : nullptr;
      if (moves && TheLandscape) {
        const char* move = moves->GetMoveName(man->MovesBlend().primary.move.id);
        LogMessage("Player on foot in move %s, %.2f m above the ground", move ? move : "",
                   at->Position().y - TheLandscape->SurfaceY(at->Position().x, at->Position().z));
      }
    }
    // The wheel and track marks on the ground: those finished and those the vehicles still lay.
    int marks = 0, laying = 0;
    for (int i = 0; i < world_->GetTransients().Size(); i++) {
      if (dynamic_cast<const TrackStep*>(world_->GetTransients()[i].GetRef())) marks++;
    }
    const auto countLaying = [&laying](Entity* e) {
      if (const auto* tank = dynamic_cast<const Tank*>(e)) laying += tank->trackMarks.current ? 1 : 0;
      if (const auto* car = dynamic_cast<const Car*>(e)) laying += car->wheelMarks.current ? 1 : 0;
      return false;
    };
    world_->GetVehicles().ForEachAny(countLaying);
    world_->GetFastVehicles().ForEachAny(0, world_->GetFastVehicles().Size(), countLaying);
    world_->ForEachSlow(countLaying);
    if (marks + laying > 0) LogMessage("Marks on the ground: %d finished, %d being laid", marks, laying);
    // Where the marks run (from the first quad's back edge to the last one's front edge), the
    // first few of them.
    int listed = 0;
    const auto listMark = [&listed](const TrackStep* mark) {
      if (!mark || mark->quads.Size() == 0 || listed >= 40) return;
      listed++;
      const TrackQuad& first = mark->quads[0];
      const TrackQuad& last = mark->quads[mark->quads.Size() - 1];
      const Vector3 from = (first.a0 + first.b0) * 0.5f;
      const Vector3 to = (last.a1 + last.b1) * 0.5f;
      LogMessage("Mark from %.2f, %.2f to %.2f, %.2f", from.x, from.z, to.x, to.z);
    };
    for (int i = 0; i < world_->GetTransients().Size(); i++) {
      listMark(dynamic_cast<const TrackStep*>(world_->GetTransients()[i].GetRef()));
    }
    const auto listLaying = [&listMark](Entity* e) {
      if (const auto* tank = dynamic_cast<const Tank*>(e)) listMark(tank->trackMarks.current.GetRef());
      if (const auto* car = dynamic_cast<const Car*>(e)) listMark(car->wheelMarks.current.GetRef());
      return false;
    };
    world_->GetVehicles().ForEachAny(listLaying);
    world_->GetFastVehicles().ForEachAny(0, world_->GetFastVehicles().Size(), listLaying);
    world_->ForEachSlow(listLaying);
    // The scene deletes the landscape it owns with the world.
    if (graphical_) SetWarningDisplay(nullptr);
    world_.reset();
    TheWorld = nullptr;
    landscape_.reset();
    TheLandscape = nullptr;
  }
  void ResetGameData() override {
    Man::ClearSharedCaches();
    // The entity types, with the weapon and magazine types, lock their configuration classes:
    // they go while the configuration is still there.
    VehicleTypes().Clear();
  }
  void ReleaseModels() override {
    if (ShapeBank* bank = ShapeBank::Instance()) bank->ReleaseAll();
  }
  void ReleasePreloadedResources() override { ReleasePreloaded(); }
  void LoadTextureHeaders() override { TextureHeaderManager::Instance().LoadFromMountedBanks(true); }
  void LoadAICommandConfig() override {
    LoadExperienceConfig();
    LoadMPTableStyle();
  }
  void LoadActionConfig() override {
    if (const ParamEntryPtr actions = MainConfig().FindEntry("CfgActions"); actions.NotNull() && actions->IsClass())
      LoadUIActionDefaults(*actions);
  }

  // Frame.
  void WorldSetFrameDrawn(bool drawn) override {
    if (world_) world_->SetFrameDrawn(drawn);
  }
  // The world steps and draws inside the device engine's frame: the frame is opened (cleared)
  // when the device can draw, finished and presented after the world's drawing.
  void WorldSimulate(float timeStep, bool& enableDraw, bool& enableUIDraw) override {
    // A device worn by its allocations and frames asks for a reset, which the check below runs
    // before the frame opens.
    if (graphical_) graphical_->CheckResetDue();
    // A texture the device found no room for: the device's memory is recovered (a reset when
    // the device is worn or the bank fell short) once for every new shortfall.
    if (graphical_) {
      const TextBankD3D9* bank = graphical_->GetTextBankD3D9();
      const int32_t shortfall = bank ? bank->Shortfall() : 0;
      if (shortfall > recoveredShortfall_) graphical_->RecoverVideoMemory(false, true);
      recoveredShortfall_ = shortfall;
    }
    const bool frame = graphical_ && (enableDraw || enableUIDraw) && graphical_->CheckDeviceReset(true) != 0 &&
                       graphical_->CanRender() && graphical_->BeginFrame(true, timeStep);
    if (world_) world_->Simulate(timeStep, enableDraw, enableUIDraw);
    LogPlayerOnFoot();
    LogPlayerHeading();
    LogPlayerInVehicle();
    LogPlayerWeapon();
    // Where the player is when the mission reaches its ending, once for each ending.
    const bool ended = world_ && world_->GetEndMission() > 0;
    if (ended && !endViewLogged_) LogPlayerView();
    endViewLogged_ = ended;
    if (!frame) return;
    // The picture the command line asked for: once the first frames are up, the mission's
    // fade-in is over and the eye has adapted to the view (the exposure follows the frame times, so a picture taken while it
    // still moves would depend on how fast the machine drew the first frames).
    RStringCT picture;
    // A name that ends in kTitleSuffix is saved, without it, once its own turn has come and a
    // title drawn in this frame shows at its full strength (its fade-in over, before its
    // fade-out): how many frames a title takes to come in follows the machine's speed.
    const bool titleWaited = !screenshotNames_.empty() && EndsWithTitleSuffix(screenshotNames_.front());
    if (screenshotDue_ && (!titleWaited || TitleShownWhole())) {
      std::string name = screenshotNames_.front();
      if (titleWaited) name.resize(name.size() - std::strlen(kTitleSuffix));
      picture = RStringCT(name.c_str());
      screenshotNames_.erase(screenshotNames_.begin());
      screenshotDue_ = false;
      framesSinceScreenshot_ = 0;
      LogPlayerView();
    }
    graphical_->FinishFrame(timeStep, false, picture);
    graphical_->PresentFrame(true);
    // The mission's own view is on the screen whole (its loading screens are over and no texture
    // is still on its way in), once a mission.
    const bool inMission = world_ && world_->GetPlayerPerson() != nullptr;
    if (inMission && !missionViewLogged_) {
      AbstractTextBank* textures = graphical_->TextBank();
      if (!textures || (textures->PendingLoadCount() == 0 && textures->ShortUseCount() == 0)) {
        LogMessage("Mission view shown");
        missionViewLogged_ = true;
      }
    }
    if (!inMission) missionViewLogged_ = false;
    if (screenshotNames_.empty()) return;
    // A further picture of the list: the world has gone on for a fixed number of frames since
    // the one before.
    if (framesSinceScreenshot_ >= 0) {
      screenshotDue_ = screenshotDue_ || ++framesSinceScreenshot_ >= kLaterScreenshotFrames;
      return;
    }
    // Once due, the first picture stays due while it waits for a title.
    if (screenshotDue_) return;
    if (++framesDrawn_ >= kScreenshotFrame) {
      const float change = graphical_->LastApertureChange();
      // Texture levels still loading would leave the picture to the machine's speed as well.
      AbstractTextBank* bank = graphical_->TextBank();
      const bool loading = bank && (bank->PendingLoadCount() > 0 || bank->ShortUseCount() > 0);
      settledFrames_ = change >= 0.0f && change <= kSettledApertureChange && !loading ? settledFrames_ + 1 : 0;
      // A mission's start fades its view in from black: the picture waits for the fade too.
      const bool fading = world_ && world_->GetTitleLayer(0) != nullptr;
      screenshotDue_ = (settledFrames_ >= kSettledFrames && !fading) || framesDrawn_ >= kLatestScreenshotFrame;
    }
  }
  // Where the player is when the picture is taken: his vehicle (or himself) by type, position
  // and heading in degrees.
  void LogPlayerView() const {
    const Entity* person = world_ ? world_->GetPlayerPerson() : nullptr;
    if (!person) return;
    const Object* in = person->GetInVehicleLink();
    const Object* seen = in ? in : person;
    const EntityType* type = seen->GetEntityType();
    const Vector3& at = seen->Position();
    const Vector3& d = seen->Orientation().Direction();
    float heading = std::atan2(d.x, d.z) * 57.29578f;
    if (heading < 0.0f) heading += 360.0f;
    LogMessage("Player view from %s at %.2f, %.2f, %.2f, heading %.1f", type ? type->GetName().CStr() : "", at.x,
               at.y, at.z, heading);
    // What the camera hangs on and how level its picture is (the up axis's height; 1 is level).
    if (const Camera* camera = world_->GetScene().GetCamera()) {
      const auto* on = dynamic_cast<const Entity*>(world_->GetCameraObject());
      const EntityType* onType = on ? on->GetEntityType() : nullptr;
      const Vector3& up = camera->Orientation().Up();
      const float size = up.Size();
      LogMessage("Camera on %s, up %.2f", onType ? onType->GetName().CStr() : "", size > 0.0f ? up.y / size : 0.0f);
    }
  }
  // The heading (degrees) of the player on foot each time it has changed by 2 degrees, at most
  // five times a second of game time.
  void LogPlayerHeading() {
    const Entity* person = world_ ? world_->GetRealPlayerPerson() : nullptr;
    if (!person || person->GetInVehicleLink()) return;
    const int32_t now = GWorldTimes.gameTime;
    const Vector3& d = person->Orientation().Direction();
    float heading = std::atan2(d.x, d.z) * 57.29578f;
    if (heading < 0.0f) heading += 360.0f;
    float change = std::fabs(heading - headingLogged_);
    if (change > 180.0f) change = 360.0f - change;
    const bool first = headingLogged_ < 0.0f;
    if (!first && (change < 2.0f || now - headingLoggedTime_ < 200)) return;
    headingLogged_ = heading;
    headingLoggedTime_ = now;
    LogMessage("Player heading at game time %.3f s: %.1f", now * 0.001, heading);
  }
  // The player in a vehicle: the vehicle when he gets in and, while it moves, where it is once a
  // second of game time, each with the game time (seconds) it was at.
  void LogPlayerInVehicle() {
    const Entity* person = world_ ? world_->GetRealPlayerPerson() : nullptr;
    const Object* vehicle = person ? person->GetInVehicleLink() : nullptr;
    if (!vehicle) {
      vehicleLogged_ = nullptr;
      return;
    }
    const int32_t now = GWorldTimes.gameTime;
    const Vector3& at = vehicle->Position();
    const bool moved = (at - vehicleLoggedAt_).SquareSize() > 0.0001f && now - vehicleLoggedTime_ >= 1000;
    if (vehicle == vehicleLogged_ && !moved) return;
    vehicleLogged_ = vehicle;
    vehicleLoggedAt_ = at;
    vehicleLoggedTime_ = now;
    const EntityType* type = vehicle->GetEntityType();
    LogMessage("Player in %s at game time %.3f s: %.3f, %.3f, %.3f", type ? type->GetName().CStr() : "", now * 0.001,
               at.x, at.y, at.z);
  }
  // The player on foot: his move each time it changes and, while he moves, where he is once a
  // second of game time, each with the game time (seconds) it was at; and the move his keys ask
  // for each time that changes.
  void LogPlayerOnFoot() {
    const Entity* person = world_ ? world_->GetRealPlayerPerson() : nullptr;
    const Man* man = person && !person->GetInVehicleLink() ? dynamic_cast<const Man*>(person) : nullptr;
    const MovesTypeMan* moves = man && man->GetManType() ? man->GetManType()->GetMovesType() : nullptr;
    if (!moves) {
      footMove_ = footWanted_ = -1;
      return;
    }
    const int move = man->MovesBlend().primary.move.id;
    const int32_t now = GWorldTimes.gameTime;
    const int wanted = man->Moves().GetWantedMove().id;
    if (wanted != footWanted_) {
      footWanted_ = wanted;
      const char* name = wanted >= 0 ? moves->GetMoveName(wanted) : nullptr;
      LogMessage("Player on foot asks at game time %.3f s for move %s", now * 0.001, name ? name : "");
    }
    const Vector3& at = man->Position();
    const bool moved = (at - footLoggedAt_).SquareSize() > 0.0001f && now - footLoggedTime_ >= 1000;
    if (move == footMove_ && !moved) return;
    footMove_ = move;
    footLoggedAt_ = at;
    footLoggedTime_ = now;
    const char* name = moves->GetMoveName(move);
    LogMessage("Player on foot at game time %.3f s: %.3f, %.3f, %.3f, move %s", now * 0.001, at.x, at.y, at.z,
               name ? name : "");
  }
  // The player's weapon on foot each time it changes: the selected weapon and mode, the rounds
  // of its magazine and the magazines he holds besides, with the game time (seconds).
  void LogPlayerWeapon() {
    const Entity* person = world_ ? world_->GetRealPlayerPerson() : nullptr;
    const auto* man = person && !person->GetInVehicleLink() ? dynamic_cast<const Man*>(person) : nullptr;
    TurretContext context;
    const MagazineSlot* slot = nullptr;
    if (man && man->GetPrimaryGunnerTurret(context) && context.weapons) {
      slot = context.weapons->Slot(context.weapons->currentWeapon);
    }
    if (!slot || !slot->weapon) {
      weaponLogged_.clear();
      return;
    }
    const Magazine* loaded = slot->magazine.GetRef();
    int more = 0;
    for (const Ref<Magazine>& m : context.weapons->magazines) {
      if (m && m.GetRef() != loaded && m->GetAmmo() > 0 && slot->muzzle && slot->muzzle->CanUseMagazine(m->GetType())) more++;
    }
    char text[256];
    std::snprintf(text, sizeof(text), "%s, mode %s, %d rounds, %d magazines more", slot->weapon->GetName().CStr(),
                  slot->weaponMode ? slot->weaponMode->GetName().CStr() : "", loaded ? loaded->GetAmmo() : 0, more);
    if (weaponLogged_ == text) return;
    weaponLogged_ = text;
    LogMessage("Player's weapon at game time %.3f s: %s", GWorldTimes.gameTime * 0.001, text);
  }
  bool WorldSceneHidden() const override { return world_ && world_->IsSceneHidden(); }
  // Until the menus exist, the in-game pause action (Escape in the default key mapping) leaves
  // the client as closing its window does; an open message box or dialog (the gear display, a
  // script's dialog over the main display) takes that key for itself: it closes them alone.
  bool WorldAskedToQuit() const override {
    static const UserAction pause = FindUserAction("IngamePause");
    const Display* main = world_ ? world_->GetMainDisplay() : nullptr;
    return graphical_ && world_ && !world_->GetMessageBox() && world_->UserDialogCount() == 0 &&
           (!main || main->IsTop()) && pause != kNoUserAction && GInput().IsActionTriggered(pause, true);
  }
  void WorldOnFreeLookChanged(bool lookAround) override {
    if (world_) world_->OnFreeLookChanged(lookAround);
  }

  // Model viewer.
  bool WorldHasLandscape() const override { return world_ && TheLandscape; }
  void WorldViewModel(const void* data, int32_t size, const char* defaultClass, const char* name) override {
    if (world_) world_->ViewModel(data, size, defaultClass, name);
  }
  void WorldSetViewerAnimationPhase(float phase) override {
    if (world_) world_->SetViewerAnimationPhase(phase);
  }
  void WorldSetViewerAnimation(const char* fileName) override {
    if (world_) world_->SetViewerAnimation(fileName);
  }
  void WorldSetViewerAnimationSource(const char* name, float value, float& minValue, float& maxValue) override {
    minValue = 0.0f;
    maxValue = 1.0f;
    if (world_) world_->SetViewerAnimationSource(name, value, minValue, maxValue);
  }
  void WorldGetViewerAnimationSources(std::vector<std::string>& names) const override {
    names.clear();
    if (!world_) return;
    AutoArray<RStringCT> sources;
    world_->GetViewerAnimationSources(sources);
    for (int i = 0; i < sources.Size(); i++) names.emplace_back(sources[i].CStr());
  }

  // Network session. The socket layer is up from start-up to shut-down; the peers come on
  // first use.
  void StartNetworkTransport() override {
    StartWinsock();
    // The session's manager answers every network call of the game from now on.
    InstallSessionManager(GStartupOptions.DedicatedServer);
  }
  void CreateDedicatedServer(const std::string& serverConfig, int mode) override {
    ::CreateDedicatedServer(serverConfig, mode);
  }
  void ShutdownNetwork() override {
    UninstallSessionManager();
    ShutdownTransport();
    StopWinsock();
  }

  // Viewer messages. The main light is the world's sun-and-moon light. No display is built
  // from a configuration class: the interface has no resource-built displays yet.
  void WorldGetWeather(float& overcast, float& fog) const override {
    overcast = world_ ? world_->GetActualOvercast() : 0.0f;
    fog = world_ ? world_->GetActualFog() : 0.0f;
  }
  void WorldSetWeather(float overcast, float fog) override {
    if (world_) world_->SetWeather(overcast, fog, -1.0f);
  }
  float WorldGetAperture() const override { return world_ ? world_->GetAperture() : 0.0f; }
  void WorldSetAperture(float aperture) override {
    if (world_) world_->SetAperture(aperture);
  }
  void WorldAdvanceClock(int32_t seconds) override {
    GClock.Advance(static_cast<float>(seconds) * Clock::kOneSecond);
  }
  float WorldTimeOfDay() const override { return GClock.GetTimeOfDay(); }
  void WorldSetTimeOfDay(int32_t seconds) override {
    // The seconds into the clock's current day. The clock moves by the whole ticks between its
    // time of day and the one asked for: a day given as a fraction of the year would land up
    // to a second away from its start (a float holds no year in ticks).
    constexpr int64_t kTicksPerSecond = Clock::kTicksPerDay / 86400;
    const int64_t ticks = static_cast<int64_t>(seconds) * kTicksPerSecond - GClock.GetTimeInYear32() % Clock::kTicksPerDay;
    GClock.Advance(static_cast<float>(static_cast<double>(ticks) / Clock::kTicksPerYear));
  }
  void WorldMainLightColours(float first[3], float second[3]) const override {
    if (!world_) return ShellServices::WorldMainLightColours(first, second);
    const Color& diffuse = world_->GetSunMoonLight().GetDiffuse();
    const Color& ambient = world_->GetSunMoonLight().GetAmbient();
    const float d[3] = {diffuse.r, diffuse.g, diffuse.b}, a[3] = {ambient.r, ambient.g, ambient.b};
    for (int i = 0; i < 3; ++i) {
      first[i] = d[i];
      second[i] = a[i];
    }
  }
  void WorldUpdateLighting() override {
    if (!world_) return;
    // After a jump of time: the weather's light of the new time chooses the main light, and
    // the second recalculation takes the shadow and the sky from that choice.
    world_->RecalculateSunMoon();
    TheScene->RefreshLights();
    TheScene->UpdateLighting(1.0f, TheLandscape);
    world_->RecalculateSunMoon();
  }
  bool WorldAddScript(const std::string& file) override {
    if (!world_) return false;
    Ref<Script> script(new Script(file.c_str(), GameValue(), GGameState().GetGlobalNamespace(), -1));
    world_->AddScript(script.GetRef(), false);
    return true;
  }
  bool UpdateMaterial(const std::string& name, const std::string& text) override {
    if (text.size() > INT32_MAX) return false;
    return GTexMaterialBank().ReloadFromText(name.c_str(), text.c_str(), static_cast<int>(text.size()));
  }

  // Data reload.
  void ReloadChangedMaterials() override { GTexMaterialBank().ReloadChanged(); }

  // Texture bank: a texture whose file the converter makes.
  void KeepTextureUnloaded(const std::string& name) override { ::KeepTextureUnloaded(name.c_str()); }
  void ReloadTexture(const std::string& name) override { ::ReloadTexture(name.c_str()); }

private:
  // The first frame whose picture `screenshot=` may save; it waits until the aperture has
  // moved by at most kSettledApertureChange in kSettledFrames frames in a row, and saves the
  // picture of kLatestScreenshotFrame when the exposure never settles (or cannot be read).
  // An aperture still adapting moves by at least 0.1 % a frame (the steps are clamped to
  // 0.999 and 1.001), so a smaller change is a settled one.
  static constexpr int kScreenshotFrame = 3;
  static constexpr float kSettledApertureChange = 0.0005f;
  static constexpr int kSettledFrames = 2;
  static constexpr int kLatestScreenshotFrame = 600;
  // The frames drawn between two pictures of a list ("-screenshot=first,second").
  static constexpr int kLaterScreenshotFrames = 30;

  // The suffix of a `screenshot=` name whose picture waits for a title (see WorldSimulate).
  static constexpr const char* kTitleSuffix = "@title";
  static bool EndsWithTitleSuffix(const std::string& name) {
    const size_t n = std::strlen(kTitleSuffix);
    return name.size() > n && name.compare(name.size() - n, n, kTitleSuffix) == 0;
  }
  // The world's title effect was drawn in this frame at full strength.
  bool TitleShownWhole() const {
    const auto* title = world_ ? dynamic_cast<const TitleEffectBasic*>(world_->GetTitleEffect()) : nullptr;
    return title && title->IsReady() && title->GetDrawnAlpha() >= 1.0f;
  }

  // The `screenshot=` option's names, separated by commas, in the order they are saved; none
  // without the option.
  static std::vector<std::string> ScreenshotOption() {
    std::string value;
    ForEachArgument(RawCommandLine(), [&](std::string_view argument) {
      std::string_view found;
      if (IsOption(argument) && MatchValueOption(argument, "screenshot=", &found)) value = std::string(found);
      return false;
    });
    std::vector<std::string> names;
    for (size_t begin = 0; begin <= value.size();) {
      size_t end = value.find(',', begin);
      if (end == std::string::npos) end = value.size();
      if (end > begin) names.push_back(value.substr(begin, end - begin));
      begin = end + 1;
    }
    return names;
  }

  std::unique_ptr<Engine> engine_;
  EngineDD9* graphical_ = nullptr;  // engine_ when it is the device engine
  std::vector<std::string> screenshotNames_;  // still to be saved
  int framesSinceScreenshot_ = -1;             // since the last picture saved; -1 before the first
  int framesDrawn_ = 0;
  int32_t recoveredShortfall_ = 0;
  int settledFrames_ = 0;
  bool screenshotDue_ = false;
  bool endViewLogged_ = false;  // the player's view logged at the mission's ending
  bool missionViewLogged_ = false;  // the first frame of the mission's view presented
  int footMove_ = -1;            // the player's move last logged on foot; -1 when not on foot
  int footWanted_ = -1;          // the move his keys asked for when last logged
  Vector3 footLoggedAt_;         // where he was then
  int32_t footLoggedTime_ = 0;   // and the game time (ms)
  float headingLogged_ = -1.0f;  // the player's heading last logged on foot (degrees; -1 none yet)
  int32_t headingLoggedTime_ = 0;  // and the game time (ms)
  const Object* vehicleLogged_ = nullptr;  // the vehicle the player was last logged in (compared only)
  Vector3 vehicleLoggedAt_;                // where it was then
  int32_t vehicleLoggedTime_ = 0;          // and the game time (ms)
  std::string weaponLogged_;               // the player's weapon as last logged on foot
  std::unique_ptr<World> world_;
  std::unique_ptr<Landscape> landscape_;
  Ref<EditCursor> editCursor_;
  std::unique_ptr<SoundSystemXA2> soundSystem_;
};

}  // namespace

void InstallGameServices() {
  static GameServices* services = new GameServices;  // lives until the process ends
  SetShellServices(services);
  static ProgramFlowFunctions* flow = new ProgramFlowFunctions;  // lives until the process ends
  SetMissionFlowFunctions(flow);
}
