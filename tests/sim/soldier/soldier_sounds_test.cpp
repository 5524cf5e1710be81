// The soldier's own sounds: footsteps by the ground under him, the slide started once, the pain
// cry and the scream of a hit with their pauses, breathing by how hard he breathes, and the sound
// of a spent case by the ground.

#include <gtest/gtest.h>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "core/math/random_generator.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

SoundPars Sound(const char* name, float distance = 50.0f) {
  SoundPars pars;
  pars.name = RStringCT(name);
  pars.vol = 1.0f;
  pars.freq = 1.0f;
  pars.distance = distance;
  return pars;
}

class SoldierSounds : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    previousRandom_ = InstallSoldierRandom(&random_);
    GetSoundSystem()->SetListener(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
    GetSoundScene().ResetEnvironment();
    SoundGroup& grass = type_->_soundEnvironExt.Append();
    grass.name = RStringCT("grass");
    grass.sounds.Add(Sound("step_grass"));
    grass.Entry(RStringCT("slide")).sounds.Add(Sound("slide_grass"));
    type_->_soundEnvironExt.Append().name = RStringCT("rock");
    type_->_soundEnvironExt[1].sounds.Add(Sound("step_rock"));
    // One breath set of three rows by intensity.
    ManBreathSet& rows = type_->breathSets.Append();
    for (const char* name : {"breath_low", "breath_mid", "breath_high"}) rows.Append().Append().pars = Sound(name);
    for (int i = 0; i < 3; i++) rows[i][0].weight = 1.0f;
    man_->breathSoundSet = 0;
    SoundProbab scream;
    static_cast<SoundPars&>(scream) = Sound("scream");
    scream.probability = 1.0f;
    type_->hitSounds.Add(scream);
  }
  void TearDown() override {
    man_->UnloadSounds();
    InstallSoldierRandom(previousRandom_);
    GetSoundScene().ResetEnvironment();
    SoldierFixture::TearDown();
  }
  RandomGenerator random_{12345};
  RandomGenerator* previousRandom_ = nullptr;
};

TEST_F(SoldierSounds, AStepPlaysTheGroundsSoundWhereHeIsHeard) {
  man_->groundSoundClass = RStringCT("grass");
  man_->stepSoundPending = true;
  man_->Sound(false, 0.02f);
  ASSERT_TRUE(man_->stepSound);
  EXPECT_STREQ(man_->stepSound->Name().CStr(), "step_grass");
  EXPECT_FALSE(man_->stepSoundPending);
  EXPECT_TRUE(man_->surfaceSoundName.IsEmpty());
  // Outside the listener's reach of the sound nothing new starts; the next ground replaces it.
  man_->stepSound = nullptr;
  GetSoundSystem()->SetListener(Vector3(0, 0, 500), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  man_->stepSoundPending = true;
  man_->Sound(false, 0.02f);
  EXPECT_FALSE(man_->stepSound);
  // Heard by himself his steps always play.
  man_->groundSoundClass = RStringCT("rock");
  man_->stepSoundPending = true;
  man_->Sound(true, 0.02f);
  ASSERT_TRUE(man_->stepSound);
  EXPECT_STREQ(man_->stepSound->Name().CStr(), "step_rock");
}

TEST_F(SoldierSounds, ASlideStartsOneSoundAndStopsItWhenItEnds) {
  man_->groundSoundClass = RStringCT("grass");
  man_->slideFactor = 0.5f;
  const size_t before = GetSoundScene().OneShots().size();
  for (int frame = 0; frame < 5; frame++) man_->Sound(false, 0.02f);
  EXPECT_EQ(GetSoundScene().OneShots().size(), before + 1);
  ASSERT_TRUE(man_->stepSound);
  Ref<AbstractWave> slide = man_->stepSound;
  EXPECT_STREQ(slide->Name().CStr(), "slide_grass");
  man_->slideFactor = 0.0f;
  man_->Sound(false, 0.02f);
  EXPECT_TRUE(slide->IsTerminated());
  EXPECT_FALSE(man_->stepSound);
}

TEST_F(SoldierSounds, BreathingFollowsBreathHeldBreathAndTiredness) {
  struct Case {
    float breath, hold, tired, intensity;
  };
  for (const Case& c : {Case{1, 0, 0, 0}, Case{0, 1, 0.1f, 0}, Case{0, 1, 0.6f, 0.5f}, Case{1, 0, 0.6f, 0.5f},
                        Case{0, 0, 0, 1}, Case{0.5f, 0.5f, 0, 0.0625f}}) {
    EXPECT_FLOAT_EQ(Man::BreathIntensity(c.breath, c.hold, c.tired), c.intensity)
        << c.breath << " " << c.hold << " " << c.tired;
  }
  // Out of breath he breathes hard; holding it silences him unless he is tired.
  man_->breath = 0.0f;
  man_->Sound(false, 0.02f);
  ASSERT_TRUE(man_->breathSound);
  EXPECT_STREQ(man_->breathSound->Name().CStr(), "breath_high");
  EXPECT_TRUE(man_->breathSound->IsLooped());
  Ref<AbstractWave> hard = man_->breathSound;
  man_->holdBreath = 1.0f;
  man_->tired = 0.1f;
  man_->Sound(false, 0.02f);
  EXPECT_FALSE(man_->breathSound);
  EXPECT_TRUE(hard->IsTerminated());
  man_->tired = 0.6f;
  man_->Sound(false, 0.02f);
  ASSERT_TRUE(man_->breathSound);
  EXPECT_STREQ(man_->breathSound->Name().CStr(), "breath_mid");
  EXPECT_FLOAT_EQ(man_->breathSound->Volume(), 0.5f * 0.5f);
  // Unloading stops what plays.
  Ref<AbstractWave> playing = man_->breathSound;
  man_->UnloadSounds();
  EXPECT_TRUE(playing->IsTerminated());
  EXPECT_FALSE(man_->breathSound);
}

// A cry whose data is still being read.
class OpeningWave : public AbstractWave {
public:
  OpeningWave() : AbstractWave("cry", Vector3(0, 0, 0), Vector3(0, 0, 0), 1.0f, 1.0f, 50.0f) {}
  bool IsReady() const override { return ready; }
  bool ready = false;
};

TEST_F(SoldierSounds, AnUnconsciousSoldierAndOneWhoseCryIsStillOpeningDoNotBreathe) {
  man_->breath = 0.0f;
  man_->Sound(false, 0.02f);
  ASSERT_TRUE(man_->breathSound);
  Ref<AbstractWave> hard = man_->breathSound;
  // The cry is opened first: breathing stops and waits for it.
  Ref<OpeningWave> cry(new OpeningWave);
  man_->hitSound = cry.GetRef();
  man_->Sound(false, 0.02f);
  EXPECT_FALSE(man_->breathSound);
  EXPECT_TRUE(hard->IsTerminated());
  cry->ready = true;
  man_->Sound(false, 0.02f);
  ASSERT_TRUE(man_->breathSound);
  hard = man_->breathSound;
  // Unconscious, he is silent; awake again, he breathes.
  Ref<AIBrain> brain(new AIBrain(man_.GetRef()));
  man_->SetBrain(brain.GetRef());
  brain->SetLifeState(AIBrain::kLifeUnconscious);
  man_->Sound(false, 0.02f);
  EXPECT_FALSE(man_->breathSound);
  EXPECT_TRUE(hard->IsTerminated());
  brain->SetLifeState(AIBrain::kLifeAlive);
  man_->Sound(false, 0.02f);
  EXPECT_TRUE(man_->breathSound);
  man_->SetBrain(nullptr);
}

// Half a second after touching a plant he is heard brushing through it; the pick of that sound
// leaves the soldiers' generator where a frame without the plant leaves it.
TEST_F(SoldierSounds, BrushingAPlantSoundsForHalfASecondWithoutDrawingFromTheSoldiersGenerator) {
  SoundProbab brush;
  static_cast<SoundPars&>(brush) = Sound("brush");
  brush.probability = 1.0f;
  type_->vegetationSounds.Add(brush);
  man_->Sound(false, 0.02f);
  const uint32_t seed = random_.GetSeed();
  man_->Sound(false, 0.02f);
  const uint32_t plainFrame = random_.GetSeed();
  EXPECT_FALSE(man_->vegetationSound);

  random_.SetSeed(seed);
  man_->vegetationContactTime = now;
  man_->Sound(false, 0.02f);
  ASSERT_TRUE(man_->vegetationSound);
  EXPECT_STREQ(man_->vegetationSound->Name().CStr(), "brush");
  EXPECT_EQ(random_.GetSeed(), plainFrame);
  Ref<AbstractWave> playing = man_->vegetationSound;
  man_->vegetationContactTime = now - 0.6f;
  man_->Sound(false, 0.02f);
  EXPECT_FALSE(man_->vegetationSound);
  EXPECT_TRUE(playing->IsTerminated());
}

TEST_F(SoldierSounds, AScreamWaitsThreeSecondsAndIsQuietInAVehicle) {
  man_->PlayHitScream(nullptr);
  ASSERT_EQ(man_->whenScreamed, now);
  const Time first = now;
  const size_t after = GetSoundScene().OneShots().size();
  EXPECT_EQ(GetSoundScene().OneShots().back()->Kind(), 3);
  now = first + 2.0f;
  man_->PlayHitScream(nullptr);
  EXPECT_EQ(man_->whenScreamed, first);
  EXPECT_EQ(GetSoundScene().OneShots().size(), after);
  now = first + 3.1f;
  man_->PlayHitScream(nullptr);
  EXPECT_EQ(man_->whenScreamed, now);
  EXPECT_EQ(GetSoundScene().OneShots().size(), after + 1);
  EXPECT_FLOAT_EQ(GetSoundScene().OneShots().back()->Volume(), 1.0f);
  // Inside a vehicle he screams at a fifth of the volume.
  now = first + 7.0f;
  man_->SetContainment(1);
  man_->PlayHitScream(nullptr);
  man_->SetContainment(0);
  ASSERT_EQ(GetSoundScene().OneShots().size(), after + 2);
  EXPECT_FLOAT_EQ(GetSoundScene().OneShots().back()->Volume(), 0.2f);
}

TEST_F(SoldierSounds, NineOfTenCriesAreOfTheBody) {
  // The hands are hurt more than the body: one cry in ten is theirs, none when they are not.
  RandomGenerator draws(777);
  int body = 0;
  for (int i = 0; i < 1000; i++) {
    body += std::string(Man::PainCryPart(draws.RandomValue(), 0.2f, 0.5f, 0.0f)) == "body" ? 1 : 0;
  }
  EXPECT_GT(body, 860);
  EXPECT_LT(body, 940);
  EXPECT_STREQ(Man::PainCryPart(0.05f, 0.2f, 0.1f, 0.1f), "body");
  EXPECT_STREQ(Man::PainCryPart(0.05f, 0.2f, 0.5f, 0.3f), "legs");
  EXPECT_STREQ(Man::PainCryPart(0.05f, 0.2f, 0.5f, 0.1f), "hands");
}

TEST_F(SoldierSounds, ASpentCaseSoundsByTheGround) {
  Ref<MuzzleType> muzzle(new MuzzleType("TestMuzzle"));
  for (const char* name : {"case_metal", "case_hard", "case_soft"}) {
    SoundProbab entry;
    static_cast<SoundPars&>(entry) = Sound(name);
    entry.probability = 0.33333334f;
    muzzle->soundBullet.Add(entry);
  }
  WeaponsState weapons;
  MagazineSlot slot;
  slot.muzzle = muzzle;
  weapons.magazineSlots.push_back(slot);
  TurretContext context;
  context.weapons = &weapons;
  struct Case {
    const char* ground;
    const char* sound;
  };
  for (const Case& c : {Case{"metal", "case_metal"}, Case{"rock", "case_hard"}, Case{"road", "case_hard"},
                        Case{"grass", "case_soft"}, Case{"water", ""}, Case{"", ""}}) {
    man_->groundSoundClass = RStringCT(c.ground);
    for (float r : {0.01f, 0.5f, 0.999f}) {
      EXPECT_STREQ(man_->CartridgeSound(context, 0, r).name.CStr(), c.sound) << c.ground << " " << r;
    }
  }
  man_->groundSoundClass = RStringCT("grass");
  EXPECT_TRUE(man_->CartridgeSound(context, 1, 0.5f).name.IsEmpty());
  // The armed entity's surface sound is that of his selected slot.
  man_->GetWeapons().magazineSlots.push_back(slot);
  man_->GetWeapons().currentWeapon = 0;
  man_->groundSoundClass = RStringCT("metal");
  EXPECT_STREQ(man_->GetSurfaceSound().name.CStr(), "case_metal");
  man_->groundSoundClass = RStringCT("water");
  EXPECT_TRUE(man_->GetSurfaceSound().name.IsEmpty());

  // An ejected case plays that sound where it leaves the weapon, as it lands a moment later;
  // on water it plays none.
  EXPECT_TRUE(man_->PlayCartridgeSound(Vector3(1, 0, 1)).IsNull());
  man_->groundSoundClass = RStringCT("grass");
  Ref<AbstractWave> wave = man_->PlayCartridgeSound(Vector3(1, 0, 1));
  ASSERT_TRUE(wave.NotNull());
  EXPECT_STREQ(wave->Name().CStr(), "case_soft");
  EXPECT_EQ(wave->Position(), Vector3(1, 0, 1));
  EXPECT_GT(wave->StartDelay(), 0.0f);
  ASSERT_FALSE(GetSoundScene().OneShots().empty());
  EXPECT_EQ(GetSoundScene().OneShots().back().GetRef(), wave.GetRef());
}

}  // namespace

namespace {

// A world whose every sound from outside is damped by a wall.
class WalledWorld : public ArmedViewServices {
public:
  void SoundObstruction(const Object*, bool, float& obstruction, float& occlusion) const override {
    obstruction = 0.3f;
    occlusion = 0.6f;
  }
};

// The sentence he speaks on his own channel moves with him each sound step, damped by what lies
// between him and a listener outside, and undamped when the listener is he.
TEST_F(SoldierSounds, HisSpeechFollowsHimDampedForAListenerOutside) {
  WalledWorld world;
  ArmedViewServices* previous = SetArmedViewServices(&world);
  Ref<AbstractWave> speech(new AbstractWave("sentence", Vector3(50, 0, 50), Vector3(0, 0, 0), 1.0f, 1.0f, 100.0f));
  man_->GetDirectSpeakingChannel().SetSpeechWave(speech.GetRef());
  man_->SetPosition(Vector3(3, 0, 4));
  man_->SetSpeed(Vector3(1, 0, 0));
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside);
    speech->SetPosition(Vector3(50, 0, 50), Vector3(0, 0, 0));
    man_->Sound(inside, 0.1f);
    EXPECT_NEAR((speech->Position() - man_->RenderVisualState().Position()).Size(), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(speech->Speed().x, 1.0f);
    EXPECT_FLOAT_EQ(speech->Obstruction(), inside ? 1.0f : 0.3f);
    EXPECT_FLOAT_EQ(speech->Occlusion(), inside ? 1.0f : 0.6f);
  }
  man_->GetDirectSpeakingChannel().SetSpeechWave(nullptr);
  SetArmedViewServices(previous);
}

}  // namespace
