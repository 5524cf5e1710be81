#pragma once

// BasicSpeaker: one voice, a class of "CfgVoice": the name of its radio protocol (the class
// of the main configuration that lists the words it says, its message priority classes and its
// sentences) and the folders its recorded words lie in. SpeakerVoice is a speaker with the
// pitch a unit speaks it at. A word resolves to a sound file, which is played flat (radio) or
// at a place in the world.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class AbstractWave;

// Where a positional word is said: the speaking person's position and velocity.
struct SpeakerPlace {
  Vector3 position;
  Vector3 velocity;
};

class BasicSpeaker : public RefCount {
public:
  // The class `name` of "CfgVoice"; a missing one falls back to "CfgVoice"'s "default", then
  // to the first of its "voices" (each fallback reported once), else the speaker says nothing
  // ("No speaker configuration found.").
  explicit BasicSpeaker(const char* name);
  // Reads "protocol" and "directories" of a speaker class: a folder that begins with "\" is
  // taken from the data root without it, any other lies under "voice\".
  void Load(const ParamEntry& cls);

  const RStringCT& GetProtocolName() const { return protocol_; }
  // The protocol class of the main configuration; null without one.
  ParamEntryPtr GetProtocol() const;
  const AutoArray<RStringCT>& Directories() const { return directories_; }

  // The sound file a word is said from: a word that begins with "\" is a file path (looked for
  // in the mission's folder, then the campaign's, else taken as it is); any other is looked up
  // in the protocol's "Words" (first in the sub-class `wordClass` when it has one). ".wss" is
  // added to a name without extension. Empty for no file: an empty word, a speaker without
  // protocol, a word the protocol lacks ("Protocol %s: Missing word %s") or a file path that
  // would leave the data folders (reported).
  RStringCT ResolveWord(const char* word, const char* wordClass) const;
  // Resolves the word and plays it at the sound scene's speech volume: at half of it at the
  // place (up to 100 m, speech kind 3) with a place, else flat at the full volume (kind 1);
  // looped with `loop`. Null when nothing plays.
  Ref<AbstractWave> Say(const SpeakerPlace* place, const char* word, float pitch, bool loop,
                        const char* wordClass) const;

private:
  RStringCT protocol_;
  AutoArray<RStringCT> directories_;
};

// A unit's voice: a shared speaker and the pitch it is said at.
struct SpeakerVoice {
  Ref<BasicSpeaker> speaker;
  float pitch = 1.0f;

  bool IsNull() const { return speaker.IsNull(); }
  RStringCT GetProtocolName() const { return speaker ? speaker->GetProtocolName() : RStringCT(); }
  Ref<AbstractWave> Say(const SpeakerPlace* place, const char* word, const char* wordClass) const;
  Ref<AbstractWave> SayUnpitched(const SpeakerPlace* place, const char* word, bool loop, const char* wordClass) const;
};

// One word of the "CfgVoice" array `name` for the draw r in [0, 1): item trunc(r × size), held
// to the last; empty for a missing or empty array. The second form draws from the global
// generator.
RStringCT RandomVoiceWord(const char* name, float r);
RStringCT RandomVoiceWord(const char* name);
