// Dynamic sounds and sound objects over a "CfgSFX" and "CfgSounds" configuration: the choice of
// samples and their timing, the titles, and the ends of sounds whose source goes.

#include "sim/effects/sounds/sound_objects.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/object.hpp"
#include "mission/mission_state.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/sounds/lip_sync.hpp"
#include "sim/radio/conversation.hpp"
#include "sim/soldier/person.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

constexpr char kSoundConfig[] =
    "class CfgSFX {"
    "  class Loop { sounds[] = {\"water\"}; water[] = {\"fx\\water.wss\", 1, 1, 100, 1, 0, 0, 0};"
    "    empty[] = {\"\", 0, 0, 0, 0, 0, 0, 0}; };"
    "  class Birds { sounds[] = {\"a\", \"b\", \"seven\"};"
    "    a[] = {\"fx\\a.wss\", 1, 1, 100, 0.2, 0, 0, 0};"
    "    b[] = {\"fx\\b.wss\", 1, 1, 100, 0.1, 0, 0, 0};"
    "    seven[] = {\"fx\\c.wss\", 1, 1, 100, 0.9, 5, 6};"
    "    empty[] = {\"\", 0, 0, 0, 0, 0, 0, 0}; };"
    "  class Gap { sounds[] = {\"a\"}; a[] = {\"fx\\a.wss\", 1, 1, 100, 1, 2, 3, 4};"
    "    empty[] = {\"\", 0, 0, 0, 0, 0, 0, 0}; };"
    "};"
    "class CfgSounds {"
    "  class Talk { sound[] = {\"speech\\talk.wss\", 1, 1};"
    "    titles[] = {0, \"First words\", {2.5, 4}, \"Second words\"}; };"
    "  class Forced { sound[] = {\"\", 1, 1}; forceTitles = 1; titles[] = {0, \"Always\"}; };"
    "};";

class TestServices : public SoundObjectServices {
public:
  Time Now() const override { return Time(nowMs); }
  bool SubtitlesOn() const override { return subtitles; }
  bool ConversationsOn() const override { return conversations; }
  void ShowTitle(const RStringCT& text, float speed, const RStringCT&, float, bool) override {
    shown.push_back(text.CStr());
    speeds.push_back(speed);
  }
  int nowMs = 1000;
  bool subtitles = true;
  bool conversations = true;
  std::vector<std::string> shown;
  std::vector<float> speeds;
};

class SoundObjects : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), kSoundConfig), 0);
    previous_ = SetSoundObjectServices(&services_);
  }
  void TearDown() override {
    SetSoundObjectServices(previous_);
    ResetMissionState();
    MainConfig().Clear();
    // The scene keeps a record of what was played: the waves of these tests go with them.
    GetSoundScene().ResetEnvironment();
  }
  static Ref<Object> Thing() { return Ref<Object>(new Object(nullptr, 1, ObjectId(-3), true)); }

  TestServices services_;
  SoundObjectServices* previous_ = nullptr;
  RandomGenerator random_{12345};
  test_support::RecordingFrameFunctions log_;
};

TEST_F(SoundObjects, OneSampleWithoutDelaysLoopsOneWaveForEver) {
  Ref<Object> fountain = Thing();
  DynSoundObject sound(RStringCT("Loop"), &random_);
  ASSERT_TRUE(sound.GetSound()->IsLooped());
  sound.Step(*fountain, 0.1f, 0);
  Ref<AbstractWave> first(sound.GetWave());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->IsLooped());
  EXPECT_STREQ(first->Name().CStr(), "fx\\water.wss");
  for (int i = 0; i < 1000; i++) sound.Step(*fountain, 10.0f, 0);
  EXPECT_EQ(sound.GetWave(), first.GetRef());
  EXPECT_FALSE(first->IsTerminated());
  // A coarse simulation level is not heard.
  sound.Step(*fountain, 0.1f, 3);
  EXPECT_TRUE(first->IsTerminated());
  EXPECT_EQ(sound.GetWave(), nullptr);
}

TEST_F(SoundObjects, WeightsPickSamplesAndTheRestIsSilence) {
  Ref<DynSound> birds = GetDynSound(RStringCT("Birds"));
  ASSERT_EQ(birds->Entries().Size(), 3);
  // Seven items: no weight and no delays.
  const SoundEntry& seven = birds->Entries()[2];
  EXPECT_EQ(seven.probability, 0.0f);
  EXPECT_EQ(seven.minDelay + seven.midDelay + seven.maxDelay, 0.0f);
  EXPECT_FLOAT_EQ(birds->Entries()[0].probability, 0.2f);
  // The weights 0.2 + 0.1 (+ 0) leave 0.7 to the "empty" entry, not to the last sample.
  EXPECT_EQ(birds->Choose(0.05f), 0);
  EXPECT_EQ(birds->Choose(0.25f), 1);
  EXPECT_EQ(birds->Choose(0.95f), -1);

  Ref<Object> tree = Thing();
  DynSoundObject sound(RStringCT("Birds"), &random_);
  EXPECT_EQ(sound.GetSound(), birds.GetRef());  // shared by name
  int silent = 0, a = 0;
  const int kPicks = 2000;
  for (int i = 0; i < kPicks; i++) {
    sound.Step(*tree, 0.1f, 0);  // no delays: every step picks
    if (!sound.GetWave()) silent++;
    else if (std::string(sound.GetWave()->Name().CStr()) == "fx\\a.wss") a++;
  }
  EXPECT_NEAR(silent / float(kPicks), 0.7f, 0.04f);
  EXPECT_NEAR(a / float(kPicks), 0.2f, 0.03f);
}

TEST_F(SoundObjects, TheDelayFollowsAPickAndNoneWithoutASample) {
  Ref<Object> tree = Thing();
  DynSoundObject sound(RStringCT("Gap"), &random_);
  EXPECT_FALSE(sound.GetSound()->IsLooped());
  sound.Step(*tree, 0.1f, 0);
  ASSERT_TRUE(sound.GetWave());
  EXPECT_GE(sound.GetTimer(), 2.0f);
  EXPECT_LE(sound.GetTimer(), 4.0f);
  Ref<AbstractWave> first(sound.GetWave());
  sound.Step(*tree, 0.1f, 0);
  EXPECT_EQ(sound.GetWave(), first.GetRef());  // still waiting

  // A class that is not there plays nothing and says so.
  DynSoundObject missing(RStringCT("NoSuchSound"));
  missing.Step(*tree, 0.1f, 0);
  EXPECT_EQ(missing.GetWave(), nullptr);
  EXPECT_TRUE(log_.AnyContains("SFX NoSuchSound not found"));
}

// The mission's classes come before the campaign's, which come before the main ones; file names
// of the mission's and the campaign's classes are taken in their folders.
TEST_F(SoundObjects, ClassesAreLookedUpInTheMissionThenTheCampaignThenTheMainConfiguration) {
  ASSERT_TRUE(SetCampaignDirectory(false, RStringCT("camp\\"), false));
  ASSERT_TRUE(SetMission(RStringCT("island"), RStringCT("m1"), false));
  const std::string missionFolder = GetMissionDirectory().CStr();
  ASSERT_FALSE(missionFolder.empty());
  ASSERT_EQ(config_test::ParseText(CampaignDescription(),
                                   "class CfgSounds { class Talk { sound[] = {\"c\\talk.wss\", 1, 1}; };"
                                   "  class Camp { sound[] = {\"c\\camp.wss\", 1, 1}; }; };"
                                   "class CfgSFX { class Wind { sounds[] = {\"w\"};"
                                   "  w[] = {\"c\\wind.wss\", 1, 1, 100, 1, 0, 0, 0}; }; };"),
            0);
  ASSERT_EQ(config_test::ParseText(MissionDescription(),
                                   "class CfgSounds { class Talk { sound[] = {\"m\\talk.wss\", 1, 1}; }; };"),
            0);
  struct Case {
    const char* name;
    std::string file;
  };
  const std::string campaignFolder = std::string(GetCampaignDirectory().CStr()) + "dtaExt\\";
  for (const Case& c : {Case{"Talk", missionFolder + "m\\talk.wss"}, Case{"@Talk", missionFolder + "m\\talk.wss"},
                        Case{"Camp", campaignFolder + "c\\camp.wss"}, Case{"Forced", ""}}) {
    SCOPED_TRACE(c.name);
    const SoundClassFound found = GSoundObjectServices().FindSoundClass(RStringCT(c.name));
    ASSERT_TRUE(found.cls.NotNull());
    SoundPars pars;
    ReadSoundParsIn(*found.cls->FindEntry("sound"), found.folder, pars);
    EXPECT_EQ(std::string(pars.name.CStr()), c.file);
  }
  Ref<DynSound> wind = GetDynSound(RStringCT("@Wind"));
  ASSERT_EQ(wind->Entries().Size(), 1);
  EXPECT_EQ(std::string(wind->Entries()[0].pars.name.CStr()), campaignFolder + "c\\wind.wss");

  // None has it: a warning, no class and default parameters.
  Ref<SoundObject> missing(new SoundObject(RStringCT("Nowhere"), nullptr, false, false, 0.0f, -1.0f, nullptr));
  EXPECT_TRUE(log_.AnyContains("Sound Nowhere not found"));
  EXPECT_FALSE(missing->Step(nullptr, 0.1f, 0));
  EXPECT_EQ(missing->GetWave(), nullptr);
  ResetMissionState();
}

TEST_F(SoundObjects, TitlesShowWhenTheirTimeComes) {
  Ref<Object> speaker = Thing();
  Ref<SoundObject> talk(new SoundObject(RStringCT("Talk"), speaker, true, false, 0.0f, -1.0f, nullptr));
  ASSERT_EQ(talk->Titles().Size(), 2);
  EXPECT_TRUE(talk->Step(speaker, 0.0f, 0));  // a title at time 0 shows at the first step
  EXPECT_EQ(services_.shown, std::vector<std::string>{"First words"});
  ASSERT_TRUE(talk->GetWave());
  EXPECT_STREQ(talk->GetWave()->Name().CStr(), "speech\\talk.wss");
  services_.nowMs += 2400;
  talk->Step(speaker, 2.4f, 0);
  EXPECT_EQ(services_.shown.size(), 1u);
  services_.nowMs += 100;
  talk->Step(speaker, 0.1f, 0);
  ASSERT_EQ(services_.shown.size(), 2u);
  EXPECT_FLOAT_EQ(services_.speeds[1], 4.0f);

  // A line played once that ends before its last title is not played again while the title
  // waits; a continuous sound is opened again when its wave has gone.
  Ref<SoundObject> once(new SoundObject(RStringCT("Talk"), speaker, true, false, 0.0f, -1.0f, nullptr));
  ASSERT_TRUE(once->Step(speaker, 0.0f, 0));
  ASSERT_TRUE(once->GetWave());
  once->GetWave()->Stop();  // the wave has ended
  EXPECT_TRUE(once->Step(speaker, 0.1f, 0));  // the second title is still to come
  EXPECT_EQ(once->GetWave(), nullptr);
  EXPECT_TRUE(once->Step(speaker, 0.1f, 0));
  EXPECT_EQ(once->GetWave(), nullptr);
  Ref<SoundObject> looped(new SoundObject(RStringCT("Talk"), speaker, true, true, 0.0f, -1.0f, nullptr));
  ASSERT_TRUE(looped->Step(speaker, 0.0f, 0));
  looped->GetWave()->Stop();
  looped->Step(speaker, 0.1f, 0);
  looped->Step(speaker, 0.1f, 0);
  EXPECT_NE(looped->GetWave(), nullptr);

  // With subtitles off the titles are not even read, unless the class forces them.
  services_.subtitles = false;
  Ref<SoundObject> quiet(new SoundObject(RStringCT("Talk"), nullptr, false, false, 0.0f, -1.0f, nullptr));
  EXPECT_EQ(quiet->Titles().Size(), 0);
  Ref<SoundObject> forced(new SoundObject(RStringCT("Forced"), nullptr, false, false, 0.0f, -1.0f, nullptr));
  // No file: no wave; its one title shows and then nothing is left.
  EXPECT_FALSE(forced->Step(nullptr, 0.0f, 0));
  EXPECT_EQ(services_.shown.back(), "Always");
}

TEST_F(SoundObjects, ASoundEndsOnceItsSourceIsGone) {
  Ref<Object> speaker = Thing();
  Ref<SoundObject> talk(new SoundObject(RStringCT("Talk"), speaker, true, false, 0.0f, -1.0f, nullptr));
  ASSERT_TRUE(talk->Step(speaker, 0.0f, 0));
  Ref<AbstractWave> wave(talk->GetWave());
  speaker->SetTotalDamage(1.0f);  // destroyed
  EXPECT_FALSE(talk->Step(speaker, 0.1f, 0));
  EXPECT_TRUE(wave->IsTerminated());
  EXPECT_FALSE(talk->Step(nullptr, 0.1f, 0));

  // The entity that plays it on a vehicle leaves with it.
  Ref<Object> car = Thing();
  Ref<SoundOnVehicle> onCar(new SoundOnVehicle(RStringCT("Talk"), car, true, 0.0f, -1.0f, nullptr));
  onCar->Simulate(0.0f, 0);
  EXPECT_FALSE(onCar->IsDeleted());
  car.Free();
  onCar->Simulate(0.1f, 0);
  EXPECT_TRUE(onCar->IsDeleted());
}

TEST_F(SoundObjects, APersonsLinesWaitForTheSpeakerInTurnAndAreLogged) {
  Ref<Person> speaker(new Person);
  Ref<Person> listener(new Person);
  Ref<SoundObject> first(new SoundObject(RStringCT("Talk"), speaker, true, false, 0.0f, -1.0f, listener));
  Ref<SoundObject> second(new SoundObject(RStringCT("Talk"), speaker, true, false, 0.0f, -1.0f, listener));
  EXPECT_EQ(GConversationQueue().Size(), 2);
  // Titles are read when the line stops waiting: their times count from then.
  EXPECT_TRUE(first->IsWaitingForConversation());
  EXPECT_EQ(first->Titles().Size(), 0);
  EXPECT_TRUE(first->Step(speaker, 0.0f, 0));
  EXPECT_FALSE(first->IsWaitingForConversation());
  EXPECT_EQ(services_.shown, std::vector<std::string>{"First words"});
  ASSERT_TRUE(first->GetWave());
  // The speaker's lips follow the wave (no lip file: an empty record), timed from now.
  EXPECT_TRUE(first->LipSyncStarted());
  const SpeakerLips* lips = &speaker->GetLipSync();
  EXPECT_TRUE(lips->speaking);
  EXPECT_FLOAT_EQ(lips->record.StartValue(), 1.0f);
  // Both identities log the line.
  for (const Person* p : {speaker.GetRef(), listener.GetRef()}) {
    ASSERT_EQ(p->GetConversationIdentity()->Log().Size(), 1);
    EXPECT_STREQ(p->GetConversationIdentity()->Log()[0].kind.CStr(), "Conversation");
    EXPECT_STREQ(p->GetConversationIdentity()->Log()[0].text.CStr(), "First words");
  }
  // The second line waits while the first is unfinished.
  services_.nowMs += 3000;
  EXPECT_TRUE(second->Step(speaker, 0.1f, 0));
  EXPECT_TRUE(second->IsWaitingForConversation());
  EXPECT_EQ(second->GetWave(), nullptr);
  first->Step(speaker, 0.1f, 0);
  EXPECT_EQ(services_.shown.back(), "Second words");
  first->GetWave()->Stop();
  EXPECT_FALSE(first->Step(speaker, 0.1f, 0));
  EXPECT_EQ(GConversationQueue().Size(), 1);
  EXPECT_TRUE(second->Step(speaker, 0.1f, 0));
  EXPECT_FALSE(second->IsWaitingForConversation());
  EXPECT_EQ(services_.shown.back(), "First words");
  second = nullptr;
  EXPECT_EQ(GConversationQueue().Size(), 0);

  // A speaker still in a conversation holds his line back, unless conversations are off.
  speaker->GetConversationIdentity()->SetSpeaking(true);
  Ref<SoundObject> third(new SoundObject(RStringCT("Talk"), speaker, true, false, 0.0f, -1.0f, nullptr));
  EXPECT_TRUE(third->Step(speaker, 0.1f, 0));
  EXPECT_TRUE(third->IsWaitingForConversation());
  services_.conversations = false;
  third->Step(speaker, 0.1f, 0);
  EXPECT_FALSE(third->IsWaitingForConversation());
  // Without a listener the line is not logged.
  EXPECT_EQ(speaker->GetConversationIdentity()->Log().Size(), 3);
  third = nullptr;
  EXPECT_EQ(GConversationQueue().Size(), 0);

  // A thing that is no person neither queues nor moves lips.
  Ref<Object> radio = Thing();
  Ref<SoundObject> plain(new SoundObject(RStringCT("Talk"), radio, true, false, 0.0f, -1.0f, nullptr));
  EXPECT_FALSE(plain->IsWaitingForConversation());
  EXPECT_EQ(GConversationQueue().Size(), 0);
  plain->Step(radio, 0.0f, 0);
  EXPECT_FALSE(plain->LipSyncStarted());
}

struct SavedSoundSource : SerializeClass {
  explicit SavedSoundSource(DynSoundSource& s) : source(s) {}
  LSError Serialize(ParamArchive& ar) override { return source.Serialize(ar); }
  DynSoundSource& source;
};

// A sound source keeps the name of its sound in a saved game and plays it again once loaded.
TEST_F(SoundObjects, ASoundSourceSavesItsSoundsName) {
  for (const char* name : {"Loop", ""}) {
    Ref<DynSoundSource> source(new DynSoundSource(nullptr));
    source->SetSimulationName(RStringCT(name));
    EXPECT_EQ(source->GetSound() != nullptr, *name != 0);
    ParamArchiveSave save(1);
    SavedSoundSource saved(*source);
    ASSERT_EQ(save.Serialize("Source", saved, 1), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    const std::string text(out.str(), out.pcount());
    EXPECT_NE(text.find("name=\"" + std::string(name) + "\""), std::string::npos) << text;

    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, text), 0) << text;
    Ref<DynSoundSource> loaded(new DynSoundSource(nullptr));
    for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Source"));
      ar.SetArVersion(1);
      ar.SetPass(pass);
      ASSERT_EQ(loaded->Serialize(ar), LSOK) << pass;
    }
    EXPECT_STREQ(loaded->GetSimulationName().CStr() ? loaded->GetSimulationName().CStr() : "", name);
    EXPECT_EQ(loaded->GetSound() != nullptr, *name != 0);
  }
}

}  // namespace
