// The conversation identities' logs and the global queue of sounds waiting to be spoken.

#include "sim/radio/conversation.hpp"

void ConversationIdentity::AddLogEntry(const char* kind, const RStringCT& text) {
  LogEntry& entry = log_.Append();
  entry.kind = RStringCT(kind ? kind : "");
  entry.text = text;
}

// The entry holds a reference to the identity, so a speaker lives at least as long as his queued
// sounds.
void ConversationQueue::Add(const void* sound, ConversationIdentity* identity) {
  if (!sound) return;
  Entry& entry = entries_.Append();
  entry.sound = sound;
  entry.identity = identity;
}

// Takes out the first entry with this address; a sound added twice needs two calls.
void ConversationQueue::Remove(const void* sound) {
  for (int i = 0; i < entries_.Size(); i++) {
    if (entries_[i].sound == sound) {
      entries_.Delete(i);
      return;
    }
  }
}

bool ConversationQueue::IsBusy(const void* sound) const {
  for (int i = 0; i < entries_.Size(); i++) {
    if (entries_[i].sound != sound) continue;
    const ConversationIdentity* identity = entries_[i].identity.GetRef();
    if (!identity) return false;
    if (identity->IsSpeaking()) return true;
    // Entries stand in order of arrival: with A and then B queued for one identity, B waits for A,
    // while A waits just for IsSpeaking.
    for (int k = 0; k < i; k++) {
      if (entries_[k].identity.GetRef() == identity) return true;
    }
    return false;
  }
  return false;
}

ConversationQueue& GConversationQueue() {
  static ConversationQueue queue;
  return queue;
}
