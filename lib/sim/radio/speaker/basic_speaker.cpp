/*
 * Turns a word into a playing sound in two stages: the constructor picks a voice class and Load
 * keeps its protocol name and folders, then Say has ResolveWord find the file and hands it to the
 * sound scene. Failures travel as empty values: a null class, an empty file name and finally a
 * null wave, so callers test only the wave. A speaker that found no class keeps an empty protocol
 * and can still play words given as file paths. SpeakerVoice adds the pitch, and RandomVoiceWord
 * draws from the same configuration class independently of any speaker.
 */
#include "sim/radio/speaker/basic_speaker.hpp"

#include <cstring>

#include "app/diagnostics/resource_paths.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/math/random_generator.hpp"
#include "core/strings/path_utils.hpp"

namespace {

// The text of a plain value entry; empty for a class, an array or none.
RStringCT ValueOf(const ParamEntryPtr& entry) {
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return RStringCT();
  return entry->GetValue();
}

// Accepts a null owner and a null or empty name, so lookups can be chained without checks between
// them; an entry that is not a class counts as missing.
ParamEntryPtr ClassIn(const ParamEntryPtr& owner, const char* name) {
  if (owner.IsNull() || !owner->IsClass() || !name || !*name) return ParamEntryPtr();
  const ParamEntryPtr found = owner->FindEntry(name);
  return found.NotNull() && found->IsClass() ? found : ParamEntryPtr();
}

// Looks for the dot only after the last backslash, so a dotted folder does not count: "v1.2\go"
// has no extension and becomes "v1.2\go.wss".
bool HasExtension(const char* name) {
  const char* last = std::strrchr(name, '\\');
  return std::strchr(last ? last + 1 : name, '.') != nullptr;
}

// The file name with ".wss" added when it has no extension.
RStringCT WithWordExtension(const RStringCT& name) {
  if (HasExtension(name.CStr())) return name;
  return RStringCT((std::string(name.CStr()) + ".wss").c_str());
}

// A word's file may not leave the folder it is joined to.
bool SafeWordFile(const RStringCT& file, const char* word) {
  if (IsSafeRelativePath(file.CStr())) return true;
  ReportMessage("Word %s refused: its file %s leaves the data folders", word, file.CStr());
  return false;
}

}  // namespace

BasicSpeaker::BasicSpeaker(const char* name) {
  const ParamEntryPtr voices = MainConfig().FindEntry("CfgVoice");
  if (voices.IsNull() || !voices->IsClass()) {
    ReportMessage("No speaker configuration found.");
    return;
  }
  const bool requested = name && *name;
  ParamEntryPtr cls = requested ? ClassIn(voices, name) : ParamEntryPtr();
  RStringCT defaultName;
  // An unnamed speaker takes the default without a report, since nothing requested was missing.
  if (cls.IsNull() && voices->HasEntry("default")) {
    defaultName = ValueOf(voices->FindEntry("default"));
    if (requested) ReportMessage("Speaker %s not found, patched to default %s", name, defaultName.CStr());
    if (!defaultName.IsEmpty()) cls = ClassIn(voices, defaultName.CStr());
  }
  // Also reached when "default" exists but names no class.
  if (cls.IsNull() && voices->HasEntry("voices")) {
    const ParamEntryPtr list = voices->FindEntry("voices");
    if (list.NotNull() && list->IsArray() && list->GetSize() > 0) {
      const RStringCT first = (*list)[0].GetValue();
      ReportMessage("Speaker %s not found, patched to first %s", defaultName.CStr(), first.CStr());
      cls = ClassIn(voices, first.CStr());
    }
  }
  if (cls.IsNull()) {
    ReportMessage("No speaker configuration found.");
    return;
  }
  Load(*cls);
}

void BasicSpeaker::Load(const ParamEntry& cls) {
  protocol_ = ValueOf(cls.FindEntry("protocol"));
  // Cleared before the early return, so loading a class without folders leaves none of the
  // previous ones.
  directories_.Clear();
  const ParamEntryPtr list = cls.FindEntry("directories");
  if (list.IsNull() || !list->IsArray()) return;
  for (int i = 0; i < list->GetSize(); i++) {
    const RStringCT item = (*list)[i].GetValue();
    const char* text = item.CStr();
    if (text && text[0] == '\\') {
      directories_.Add(RStringCT(text + 1));
    } else {
      // No separator is added here or when the word is joined, so the configured folder must end
      // with its own: "adam\" and the item "go" give "voice\adam\go.wss".
      directories_.Add(RStringCT((std::string("voice\\") + (text ? text : "")).c_str()));
    }
  }
}

ParamEntryPtr BasicSpeaker::GetProtocol() const {
  if (protocol_.IsEmpty()) return ParamEntryPtr();
  const ParamEntryPtr protocol = MainConfig().FindEntry(protocol_.CStr());
  return protocol.NotNull() && protocol->IsClass() ? protocol : ParamEntryPtr();
}

RStringCT BasicSpeaker::ResolveWord(const char* word, const char* wordClass) const {
  if (!word || !*word) return RStringCT();
  // Handled before the protocol is needed, so file paths work for a speaker that has none.
  if (word[0] == '\\') {
    const RStringCT name = NormalizeFileName(RStringCT(word), ".wss");
    if (!SafeWordFile(name, word)) return RStringCT();
    const RStringCT mission = GetMissionDirectory();
    if (!mission.IsEmpty()) {
      const std::string file = std::string(mission.CStr()) + name.CStr();
      if (BankOrDiskFileExists(file.c_str())) return RStringCT(file.c_str());
    }
    const RStringCT campaign = GetCampaignDirectory();
    if (!campaign.IsEmpty()) {
      const std::string file = std::string(campaign.CStr()) + "\\" + name.CStr();
      if (BankOrDiskFileExists(file.c_str())) return RStringCT(file.c_str());
    }
    // Found in neither folder: the name is returned without an existence test, so a missing file
    // shows only when the scene opens it.
    return name;
  }
  const ParamEntryPtr protocol = GetProtocol();
  if (protocol.IsNull()) return RStringCT();
  const ParamEntryPtr words = ClassIn(protocol, "Words");
  ParamEntryPtr entry;
  if (const ParamEntryPtr inClass = ClassIn(words, wordClass)) entry = inClass->FindEntry(word);
  // Tried only when the sub-class has no such entry; one that is there but is no array is reported
  // as missing instead of falling back.
  if (entry.IsNull() && words.NotNull()) entry = words->FindEntry(word);
  if (entry.IsNull() || !entry->IsArray()) {
    ReportMessage("Protocol %s: Missing word %s", protocol->GetContext().CStr(), word);
    return RStringCT();
  }
  // An empty array is a known word without a sound, so it gives no file and no report.
  if (entry->GetSize() <= 0) return RStringCT();
  const RStringCT item = (*entry)[0].GetValue();
  const char* text = item.CStr();
  RStringCT file;
  if (text && text[0] == '\\') {
    file = RStringCT(text + 1);
  } else {
    // The first folder; a speaker without folders takes the item from the data root.
    const std::string folder = directories_.Size() > 0 ? directories_[0].CStr() : "";
    file = RStringCT((folder + (text ? text : "")).c_str());
  }
  file = WithWordExtension(file);
  // Checked last, on the joined path, so the folder and the item are both covered.
  return SafeWordFile(file, word) ? file : RStringCT();
}

Ref<AbstractWave> BasicSpeaker::Say(const SpeakerPlace* place, const char* word, float pitch, bool loop,
                                    const char* wordClass) const {
  const RStringCT file = ResolveWord(word, wordClass);
  if (file.IsEmpty()) return Ref<AbstractWave>();
  SoundScene& scene = GetSoundScene();
  Ref<AbstractWave> wave;
  if (place) {
    wave = scene.OpenAndPlayOnce(file.CStr(), place->position, place->velocity, 0.5f * scene.SpeechVolume(), pitch,
                                 100.0f);
    if (wave) wave->SetKind(3, 1.0f);
  } else {
    wave = scene.OpenAndPlayOnce2D(file.CStr(), scene.SpeechVolume(), pitch);
    if (wave) wave->SetKind(1, 1.0f);
  }
  // The wave is opened to play once; looping is switched on afterwards, and only if it opened.
  if (wave && loop) wave->SetLooped(true);
  return wave;
}

Ref<AbstractWave> SpeakerVoice::Say(const SpeakerPlace* place, const char* word, const char* wordClass) const {
  return speaker ? speaker->Say(place, word, pitch, false, wordClass) : Ref<AbstractWave>();
}

// Ignores the voice's own pitch and, unlike Say, can loop.
Ref<AbstractWave> SpeakerVoice::SayUnpitched(const SpeakerPlace* place, const char* word, bool loop,
                                             const char* wordClass) const {
  return speaker ? speaker->Say(place, word, 1.0f, loop, wordClass) : Ref<AbstractWave>();
}

RStringCT RandomVoiceWord(const char* name, float r) {
  const ParamEntryPtr voices = MainConfig().FindEntry("CfgVoice");
  if (voices.IsNull() || !voices->IsClass() || !name || !*name) return RStringCT();
  const ParamEntryPtr list = voices->FindEntry(name);
  if (list.IsNull() || !list->IsArray() || list->GetSize() <= 0) return RStringCT();
  int index = static_cast<int>(r * static_cast<float>(list->GetSize()));
  // Needed for r = 1: with 4 items, 0.6 gives 2.4 and so item 2, but 1.0 gives 4, which is held to
  // 3.
  if (index >= list->GetSize()) index = list->GetSize() - 1;
  if (index < 0) index = 0;
  return (*list)[index].GetValue();
}

RStringCT RandomVoiceWord(const char* name) { return RandomVoiceWord(name, GRandGen.RandomValue()); }
