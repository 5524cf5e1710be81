#pragma once

// RadioChannel: one radio channel with its listeners. Least form: a silent channel that plays
// nothing; it keeps its kind, its audibility and its listener registrations. The radio subsystem
// grows it into the channel with its message queue and spoken words.
//
// BasicSpeaker: the voice that speaks a channel's words; here only its voice name.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class ParamEntryPtr;
class RadioChannel;

// A listener's registration with a channel: linked into the channel's listener list while
// registered (channel not null).
struct RadioListener {
  int32_t value = 0;
  RadioChannel* channel = nullptr;
};

class RadioChannel {
public:
  // kind 0 is the world's global channel; cls names the configuration class of its keys.
  RadioChannel(int kind, const ParamEntryPtr& cls);
  ~RadioChannel();
  RadioChannel(const RadioChannel&) = delete;
  RadioChannel& operator=(const RadioChannel&) = delete;

  int GetKind() const { return kind_; }
  bool IsAudible() const { return audible_; }
  // Switching the channel off would stop a message that is playing; none plays here.
  void SetAudible(bool audible) { audible_ = audible; }

  // Links a registration into the listener list (unlinking it from any other channel first).
  void AddListener(RadioListener& listener);
  // Unlinks a registration of this channel.
  void RemoveListener(RadioListener& listener);
  int ListenerCount() const { return listeners_.Size(); }

  // Steps the queue and playback; the silent channel has none.
  void Simulate(float deltaT, bool flag) {}

private:
  int32_t kind_;
  bool audible_ = true;
  AutoArray<RadioListener*> listeners_;
};

class BasicSpeaker : public RefCount {
public:
  explicit BasicSpeaker(const char* voice) : voice_(voice) {}
  const RStringCT& GetVoice() const { return voice_; }

private:
  RStringCT voice_;
};
