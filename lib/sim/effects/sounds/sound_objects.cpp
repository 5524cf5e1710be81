/*
 * Plays sounds named in the configuration at objects in the world, along two paths. For repeated
 * random sounds, a DynSound holds the weighted choices of one class and is shared by name, while a
 * DynSoundObject draws from it, times the next draw and keeps the playing wave; DynSoundSource is
 * an entity that steps one. For a single sound, SoundObject runs wave, titles, lip-sync and the
 * conversation queue, and SoundOnVehicle deletes itself when that object's Step returns false.
 * SoundObject reaches clock, camera, titles and lip-sync through a replaceable
 * SoundObjectServices.
 */
#include "sim/effects/sounds/sound_objects.hpp"

#include <map>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "mission/mission_state.hpp"
#include "net/messages/entity_message_records.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/sounds/lip_sync.hpp"
#include "sim/radio/conversation.hpp"
#include "sim/soldier/person.hpp"

SIM_DEFINE_CLASS_TOKEN(SoundOnVehicle)

namespace {

// Never again: the timer of a looped dynamic sound.
constexpr float kNever = 1e10f;
// Simulation levels from this one on are too coarse to be heard.
constexpr int kSilentPrecision = 3;

// The dynamic sounds in use, by name; a sound leaves when its last user releases it.
std::map<std::string, DynSound*>& DynSoundBank() {
  // Never freed: a sound released during exit still finds it.
  static auto* bank = new std::map<std::string, DynSound*>();
  return *bank;
}

// A class member that is a class, or null.
ParamEntryPtr ClassMember(const ParamEntry& cls, const char* name) {
  const ParamEntryPtr e = cls.FindEntry(name);
  return e.NotNull() && e->IsClass() ? e : ParamEntryPtr();
}

// A factor 1 + variation x (r - 0.5) with its own draw, or 1 without variation.
float Vary(RandomGenerator& random, float variation) {
  // With a draw from 0 to 1, a variation of 0.2 gives factors from 0.9 to 1.1. Without variation
  // nothing is drawn, so the generator's sequence does not advance.
  return variation != 0.0f ? 1.0f + variation * (random.RandomValue() - 0.5f) : 1.0f;
}

// A class member of the named list of one configuration file, or null.
ParamEntryPtr ListClass(const ParamFile& file, const char* list, const char* name) {
  const ParamEntryPtr classes = file.FindEntry(list);
  return classes.NotNull() && classes->IsClass() ? ClassMember(*classes, name) : ParamEntryPtr();
}

SoundObjectServices gDefaultServices;
SoundObjectServices* gServices = &gDefaultServices;

}  // namespace

// The first configuration that has the class wins, so a mission can replace a campaign or main
// sound of the same name. The folder goes with the place of the find and stays empty for the main
// configuration, whose file names are used as they are. One leading "@" is dropped: "@alarm" and
// "alarm" find the same class.
SoundClassFound FindSoundListClass(const char* list, const RStringCT& name) {
  SoundClassFound found;
  const char* text = name.CStr() ? name.CStr() : "";
  if (text[0] == '@') text++;
  if (text[0] == 0) return found;
  if ((found.cls = ListClass(MissionDescription(), list, text)).NotNull()) {
    found.folder = GetMissionDirectory();
  } else if ((found.cls = ListClass(CampaignDescription(), list, text)).NotNull()) {
    found.folder = RStringCT((std::string(GetCampaignDirectory().CStr()) + "dtaExt\\").c_str());
  } else {
    found.cls = ListClass(MainConfig(), list, text);
  }
  return found;
}

bool ReadSoundParsIn(const ParamEntry& array, const RStringCT& folder, SoundPars& pars) {
  const bool read = ReadSoundPars(array, pars);
  if (!folder.IsEmpty() && !pars.name.IsEmpty()) {
    pars.name = RStringCT((std::string(folder.CStr()) + pars.name.CStr()).c_str());
  }
  return read;
}

DynSound::~DynSound() {
  // The bank holds plain pointers, so a filed sound has to take its entry out as it goes. One
  // built directly must not, as it could share its name with a filed one.
  if (banked_) DynSoundBank().erase(name_.CStr() ? name_.CStr() : "");
}

SoundEntry DynSound::ReadEntry(const ParamEntry& array, const RStringCT& folder) {
  SoundEntry entry;
  if (!array.IsArray()) return entry;
  ReadSoundParsIn(array, folder, entry.pars);
  // Only an array of exactly eight items carries the chance and the delays; otherwise the entry
  // keeps its defaults for them.
  if (array.GetSize() == 8) {
    entry.probability = array[4].GetFloat();
    entry.minDelay = array[5].GetFloat();
    entry.midDelay = array[6].GetFloat();
    entry.maxDelay = array[7].GetFloat();
  }
  if (!entry.pars.name.IsEmpty()) entry.duration = GetSoundSystem()->GetWaveDuration(entry.pars.name.CStr());
  return entry;
}

void DynSound::Load(const ParamEntry& cls, const RStringCT& folder) {
  entries_.Clear();
  empty_ = SoundEntry();
  if (const ParamEntryPtr empty = cls.FindEntry("empty"); empty.NotNull()) empty_ = ReadEntry(*empty, folder);
  const ParamEntryPtr sounds = cls.FindEntry("sounds");
  if (sounds.IsNull() || !sounds->IsArray()) return;
  for (int i = 0; i < sounds->GetSize(); i++) {
    const RStringCT item = (*sounds)[i].GetValue();
    const ParamEntryPtr e = cls.FindEntry(item.CStr());
    if (e.IsNull() || !e->IsArray()) {
      // A missing item is left out and its share is not spread over the others: with 0.5 and a
      // missing 0.3, a draw of 0.7 falls to the empty entry.
      ReportMessage("%s: sound %s not found", cls.GetContext().CStr(), item.CStr());
      continue;
    }
    entries_.Add(ReadEntry(*e, folder));
  }
}

bool DynSound::Load() {
  const SoundClassFound found = FindSoundListClass("CfgSFX", name_);
  if (found.cls.IsNull()) {
    entries_.Clear();
    empty_ = SoundEntry();
    WarningMessage("SFX %s not found", name_.CStr() ? name_.CStr() : "");
    return false;
  }
  Load(*found.cls, found.folder);
  return true;
}

bool DynSound::IsLooped() const {
  return entries_.Size() == 1 && entries_[0].maxDelay <= 0.0f && empty_.maxDelay <= 0.0f;
}

int DynSound::Choose(float r) const {
  for (int i = 0; i < entries_.Size(); i++) {
    r -= entries_[i].probability;
    if (r <= 0.0f) return i;
  }
  return -1;
}

Ref<DynSound> GetDynSound(const RStringCT& name) {
  const std::string key = name.CStr() ? name.CStr() : "";
  auto it = DynSoundBank().find(key);
  if (it != DynSoundBank().end()) return Ref<DynSound>(it->second);
  Ref<DynSound> sound(new DynSound(name));
  // The result is not checked: a sound whose class was not found is filed too, so further users of
  // the name do not search and warn again while it is in use.
  sound->Load();
  sound->MarkBanked();
  DynSoundBank()[key] = sound.GetRef();
  return sound;
}

DynSoundObject::DynSoundObject(const RStringCT& name, RandomGenerator* random)
    : sound_(GetDynSound(name)), random_(random ? random : &GRandGen) {}

DynSoundObject::~DynSoundObject() { Stop(); }

void DynSoundObject::Stop() {
  if (wave_) wave_->Stop();
  wave_ = Ref<AbstractWave>();
}

void DynSoundObject::Step(Object& object, float deltaT, int precision) {
  if (precision >= kSilentPrecision) {
    Stop();
    return;
  }
  timer_ -= deltaT;
  if (wave_ && !wave_->IsTerminated()) wave_->SetPosition(object.Position(), object.Speed());
  if (timer_ > 0.0f || !sound_) return;
  const int chosen = sound_->Choose(random_->RandomValue());
  const SoundEntry& entry = chosen >= 0 ? sound_->Entries()[chosen] : sound_->Empty();
  const bool looped = sound_->IsLooped();
  Ref<AbstractWave> wave;
  if (!entry.pars.name.IsEmpty()) {
    const float volume = entry.pars.vol * Vary(*random_, entry.pars.volRnd);
    const float frequency = entry.pars.freq * Vary(*random_, entry.pars.freqRnd);
    SoundScene& scene = GetSoundScene();
    wave = looped ? scene.OpenAndPlay(entry.pars.name.CStr(), object.Position(), object.Speed(), volume, frequency,
                                      entry.pars.distance)
                  : scene.OpenAndPlayOnce(entry.pars.name.CStr(), object.Position(), object.Speed(), volume,
                                          frequency, entry.pars.distance);
    scene.AddSound(wave.GetRef());
  }
  // The wait counts from the start of the sound, hence its length is added: a delay of 3 and a
  // length of 4 set the timer to 7.
  timer_ = looped ? kNever : random_->Gauss(entry.minDelay, entry.midDelay, entry.maxDelay) + entry.duration;
  // A silent entry leaves the new wave null, so this also ends the previous sound when silence was
  // drawn.
  if (wave_) wave_->Stop();
  wave_ = wave;
}

Time SoundObjectServices::Now() const { return Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())); }

SoundClassFound SoundObjectServices::FindSoundClass(const RStringCT& name) const {
  if (name.IsEmpty()) return SoundClassFound();
  SoundClassFound found = FindSoundListClass("CfgSounds", name);
  if (found.cls.IsNull()) WarningMessage("Sound %s not found", name.CStr());
  return found;
}

SoundObjectServices& GSoundObjectServices() { return *gServices; }

SoundObjectServices* SetSoundObjectServices(SoundObjectServices* services) {
  // Null stands for the default, so passing the returned value back restores what was in force.
  // The object is not owned and has to outlive its use here.
  SoundObjectServices* previous = gServices == &gDefaultServices ? nullptr : gServices;
  gServices = services ? services : &gDefaultServices;
  return previous;
}

SoundObject::SoundObject(const RStringCT& name, Object* source, bool positional, bool continuous, float range,
                         float timeFactor, Object* speaker)
    : name_(name),
      hasSource_(source != nullptr),
      continuous_(continuous),
      positional_(positional),
      range_(range),
      timeFactor_(timeFactor) {
  const SoundClassFound found = GSoundObjectServices().FindSoundClass(name_);
  if (found.cls.NotNull()) {
    if (const ParamEntryPtr sound = found.cls->FindEntry("sound"); sound.NotNull() && sound->IsArray()) {
      ReadSoundParsIn(*sound, found.folder, pars_);
    }
  }
  // A person's line waits for its speaker in the conversation queue; its titles are read when
  // it stops waiting (their times count from then).
  if (const auto* person = dynamic_cast<const Person*>(source)) {
    sourceIdentity_ = person->GetConversationIdentity();
  }
  if (const auto* person = dynamic_cast<const Person*>(speaker)) {
    speakerIdentity_ = person->GetConversationIdentity();
  }
  if (sourceIdentity_) {
    GConversationQueue().Add(this, sourceIdentity_.GetRef());
    inConversationQueue_ = true;
    waitingForConversation_ = true;
    return;
  }
  if (found.cls.NotNull()) ReadTitles(*found.cls);
}

SoundObject::~SoundObject() {
  // The queue was given a plain pointer to this object, so it must be taken out before the object
  // goes.
  LeaveConversation();
  if (wave_) wave_->Stop();
}

void SoundObject::LeaveConversation() {
  if (!inConversationQueue_) return;
  GConversationQueue().Remove(this);
  inConversationQueue_ = false;
}

void SoundObject::ReadTitles() {
  const SoundClassFound found = GSoundObjectServices().FindSoundClass(name_);
  if (found.cls.NotNull()) ReadTitles(*found.cls);
}

bool SoundObjectServices::CanLipSync(Object* source, const RStringCT& sound) const {
  auto* person = dynamic_cast<Person*>(source);
  return person && !sound.IsEmpty() && person->CanLipSync(sound.CStr());
}

void SoundObjectServices::StartLipSync(Object* source, AbstractWave& wave, const RStringCT& sound, float timing) {
  if (auto* person = dynamic_cast<Person*>(source)) person->StartLipSync(sound.CStr(), timing);
}

void SoundObject::TryStartLipSync(Object* source) {
  // Step calls this again until it succeeds, as the wave may not be ready when opened. The flag
  // stops a second start for the same wave.
  if (lipSyncStarted_ || !source || !wave_) return;
  SoundObjectServices& services = GSoundObjectServices();
  if (!services.CanLipSync(source, pars_.name) || !wave_->IsReady()) return;
  // The timing value: the game time (s) the speech starts at.
  services.StartLipSync(source, *wave_, pars_.name, static_cast<float>(services.Now().Ms()) * 0.001f);
  lipSyncStarted_ = true;
}

void SoundObject::ReadTitles(const ParamEntry& cls) {
  SoundObjectServices& services = GSoundObjectServices();
  if (const ParamEntryPtr e = cls.FindEntry("forceTitles"); e.NotNull()) forceTitles_ = e->GetBool();
  // Decided when the titles are read: subtitles switched on later bring no titles to this sound
  // unless they are forced.
  if (!forceTitles_ && !services.SubtitlesOn()) return;
  if (const ParamEntryPtr e = cls.FindEntry("titlesFont"); e.NotNull()) titlesFont_ = e->GetValue();
  if (const ParamEntryPtr e = cls.FindEntry("titlesSize"); e.NotNull()) titlesSize_ = e->GetFloat();
  if (const ParamEntryPtr e = cls.FindEntry("titlesStructured"); e.NotNull()) titlesStructured_ = e->GetBool();
  const ParamEntryPtr titles = cls.FindEntry("titles");
  if (titles.IsNull() || !titles->IsArray()) return;
  const Time now = services.Now();
  // The list alternates time and text, and a time may be a pair with the duration; a last time
  // without a text is dropped. {0, "A", {2.5, 4}, "B"} gives A at now with the default duration,
  // and B at now + 2.5 with duration 4.
  for (int i = 0; i + 1 < titles->GetSize(); i += 2) {
    const IParamArrayValue& when = (*titles)[i];
    Title title;
    float time = 0.0f;
    if (when.IsArrayValue()) {
      if (when.GetItemCount() >= 1) time = when[0].GetFloat();
      if (when.GetItemCount() >= 2) title.duration = when[1].GetFloat();
    } else {
      time = when.GetFloat();
    }
    title.time = now + time;
    title.text = (*titles)[i + 1].GetValue();  // "$STR" keys come localised
    titles_.Add(title);
  }
}

bool SoundObject::TitlesRemain() const {
  // Titles that would not be shown do not count, so with subtitles off they do not keep the sound
  // alive.
  return (forceTitles_ || GSoundObjectServices().SubtitlesOn()) && nextTitle_ < titles_.Size();
}

void SoundObject::OpenWave(Object* source) {
  SoundScene& scene = GetSoundScene();
  if (positional_ && source) {
    wave_ = continuous_ ? scene.OpenAndPlay(pars_.name.CStr(), source->Position(), source->Speed(), pars_.vol,
                                            pars_.freq, pars_.distance)
                        : scene.OpenAndPlayOnce(pars_.name.CStr(), source->Position(), source->Speed(), pars_.vol,
                                                pars_.freq, pars_.distance);
  } else {
    wave_ = continuous_ ? scene.OpenAndPlay2D(pars_.name.CStr(), pars_.vol, pars_.freq)
                        : scene.OpenAndPlayOnce2D(pars_.name.CStr(), pars_.vol, pars_.freq);
  }
  if (wave_ && speech_) {
    wave_->SetKind(3, 0.0f);
    wave_->SetObstruction(1.0f, 1.0f);
  }
}

// Returns whether the sound still has something to do. The order matters: a lost source ends it
// first, waiting holds back both titles and wave, and an ended wave is released before the result
// is formed.
bool SoundObject::Step(Object* source, float deltaT, int precision) {
  // 1. The source went.
  if (hasSource_ && (!source || source->IsDeleted() || source->IsDead())) {
    // hasSource_ tells a lost source from a sound that never had one, which plays on with a null
    // source. Titles still to come are dropped with the source.
    if (wave_) wave_->Stop();
    wave_ = Ref<AbstractWave>();
    LeaveConversation();
    return false;
  }
  SoundObjectServices& services = GSoundObjectServices();
  // 2. Waiting for the speaker.
  if (waitingForConversation_) {
    // While the queue is busy for this line, nothing is shown or opened, yet true keeps the sound
    // alive. With conversations off the wait ends at once.
    if (services.ConversationsOn() && GConversationQueue().IsBusy(this)) return true;
    waitingForConversation_ = false;
    ReadTitles();
  }
  // 3. The next title once its time has come.
  if (nextTitle_ < titles_.Size() && services.Now() >= titles_[nextTitle_].time) {
    // At most one title is handled per step, in list order, so one with an earlier time still
    // waits for those before it.
    const Title& title = titles_[nextTitle_];
    bool near = true;
    Vector3 camera;
    if (source && range_ != 0.0f && services.CameraPosition(camera)) {
      near = (camera - source->Position()).SquareSize() <= range_ * range_;
    }
    if (near && (forceTitles_ || services.SubtitlesOn())) {
      const float speed = timeFactor_ >= 0.0f ? timeFactor_ * title.duration : title.duration;
      services.ShowTitle(title.text, speed, titlesFont_, titlesSize_, titlesStructured_);
      if (sourceIdentity_ && speakerIdentity_) {
        sourceIdentity_->AddLogEntry("Conversation", title.text);
        speakerIdentity_->AddLogEntry("Conversation", title.text);
      }
    }
    // Advanced whether shown or not: a title missed for distance is skipped, not kept for later.
    nextTitle_++;
  }
  // 4.
  if (stopped_) {
    // A stopped sound loses its wave at once but stays, and keeps its place in the queue, until
    // its remaining titles are through.
    if (wave_) wave_->Stop();
    wave_ = Ref<AbstractWave>();
    const bool remain = TitlesRemain();
    if (!remain) LeaveConversation();
    return remain;
  }
  // 5.
  if (!name_.IsEmpty() && !pars_.name.IsEmpty() && !wave_ && !playedOnce_) {
    OpenWave(source);
    // Set only when a wave did open, so a failed opening can be tried again on a later step. A
    // continuous sound is not marked, and reopens if its wave ends while titles remain.
    playedOnce_ = wave_.NotNull() && !continuous_;
    lipSyncStarted_ = false;
    if (positional_ && source) TryStartLipSync(source);
  }
  // 6.
  if (wave_ && source) {
    TryStartLipSync(source);
    if (positional_) wave_->SetPosition(source->Position(), source->Speed());
  }
  // 7.
  if (wave_ && wave_->IsTerminated()) wave_ = Ref<AbstractWave>();
  // 8.
  const bool playing = wave_.NotNull() || TitlesRemain();
  if (!playing) LeaveConversation();
  return playing;
}

SoundOnVehicle::SoundOnVehicle(const RStringCT& name, Object* vehicle, bool positional, float range,
                               float timeFactor, Object* speaker)
    : Entity(VehicleTypes().New("#soundonvehicle")),
      vehicle_(vehicle),
      sound_(new SoundObject(name, vehicle, positional, false, range, timeFactor, speaker)) {}

void SoundOnVehicle::Simulate(float deltaT, int precision) {
  if (!sound_ || !sound_->Step(vehicle_.GetLink(), deltaT, precision)) SetDelete();
}

DynSoundSource::DynSoundSource(EntityType* type) : Entity(type) {}

DynSoundSource::~DynSoundSource() = default;

void DynSoundSource::SetSimulationName(const RStringCT& name) {
  simulationName_ = name;
  // The new object is built before the old one is let go, so setting the same name again finds its
  // DynSound still filed instead of loading it anew.
  sound_ = name.IsEmpty() ? Ref<DynSoundObject>() : Ref<DynSoundObject>(new DynSoundObject(name));
}

void DynSoundSource::Simulate(float deltaT, int precision) {
  if (sound_) sound_->Step(*this, deltaT, precision);
}

int DynSoundSource::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCCreate:
      return NMTCreateDynSoundSource;
    case NMCUpdateGeneric:
    case NMCUpdateDamage:
      return -1;
    default:
      return Entity::GetNetworkMessageType(messageClass);
  }
}

int DynSoundSource::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCCreate) return Entity::TransferMsg(context);
  auto* create = dynamic_cast<NetworkMessageCreateDynSoundSource*>(context.GetMessage());
  if (!create) return TMGeneric;
  if (context.IsSending()) {
    // The base part goes first, and an error there ends the transfer before the name is written.
    if (const int err = Entity::TransferMsg(context); err != TMOK) return err;
    create->soundName = simulationName_;
  } else if (!create->soundName.IsEmpty()) {
    SetSimulationName(create->soundName);
  }
  return TMOK;
}

LSError DynSoundSource::Serialize(ParamArchive& ar) {
  if (const LSError e = Entity::Serialize(ar)) return e;
  RStringCT name = simulationName_;
  if (const LSError e = ar.Serialize("name", name, 1)) return e;
  // Goes through SetSimulationName so that the loaded name also builds its sound; limited to the
  // first pass, or a later pass would build it again.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) SetSimulationName(name);
  return LSOK;
}
