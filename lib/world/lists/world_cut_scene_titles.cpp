// The suppliers' cut-scene titles for the player: the world's current title effect, and the
// title's sound at the camera object. Main thread only.

#include <memory>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/main/sound_pars.hpp"
#include "config/strings/enum_names.hpp"
#include "config/tree/param_entry.hpp"
#include "sim/armed/actions/supply.hpp"
#include "world/titles/title_effect.hpp"
#include "world/world.hpp"

namespace {

// How long a title holds before it must be refreshed again, in seconds.
constexpr float kCutSceneTitleHold = 1.0f;

// Show stores the title and its sound here so that Refresh and FadeOut can act on them later. The
// world is held by reference and must outlive this object.
class WorldCutSceneTitles : public CutSceneTitlePlayer {
public:
  explicit WorldCutSceneTitles(World& world) : world_(world) {}

  bool HasCameraObject() const override { return world_.GetCameraObject() != nullptr; }

  void Show(const RStringCT& titleType, const RStringCT& title, const ParamEntry* sound) override {
    // The old sound has to stop here: the new title may bring none, and the old one would then
    // play on.
    StopSound();
    const int type = FindEnumValue(GetTitleEffectTypeNames(), titleType);
    // An unknown type name is looked up as a negative value and falls back to type 0.
    Ref<TitleEffect> effect = CreateTitleEffect(type < 0 ? 0 : type, title, -1.0f);
    title_ = effect.GetRef();
    if (effect) {
      effect->Prolong(kCutSceneTitleHold);
      world_.SetTitleEffect(effect.GetRef());
    }
    SoundPars pars;
    const Object* camera = world_.GetCameraObject();
    // Without a camera object, readable parameters or a sound name, the title is shown silently.
    if (sound && camera && ReadSoundPars(*sound, pars) && !pars.name.IsEmpty()) {
      sound_ = GetSoundScene().OpenAndPlay(pars.name.CStr(), camera->Position(), Vector3(0.0f, 0.0f, 0.0f), pars.vol,
                                           pars.freq, pars.distance);
    }
  }

  void Refresh() override {
    // The world was given the effect and only a link is kept here, so it is tested before each
    // use.
    if (TitleEffect* effect = title_.GetLink()) effect->Prolong(kCutSceneTitleHold);
    const Object* camera = world_.GetCameraObject();
    if (sound_ && camera) sound_->SetPosition(camera->Position(), Vector3(0.0f, 0.0f, 0.0f));
  }

  void FadeOut() override {
    if (TitleEffect* effect = title_.GetLink()) effect->Terminate(-1.0f);
    // Dropping the link keeps a later Refresh from prolonging a title that is already ending.
    title_ = nullptr;
    StopSound();
  }

private:
  void StopSound() {
    if (sound_) sound_->Stop();
    sound_ = nullptr;
  }

  World& world_;
  LLink<TitleEffect> title_;
  Ref<AbstractWave> sound_;
};

}  // namespace

std::unique_ptr<CutSceneTitlePlayer> MakeWorldCutSceneTitles(World& world) {
  return std::make_unique<WorldCutSceneTitles>(world);
}
