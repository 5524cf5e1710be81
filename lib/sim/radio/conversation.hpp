#pragma once

// Conversations: the identity a person carries for them and the global queue of the sounds
// waiting to be spoken. A sound of a speaking person waits in the queue while its speaker is
// busy: another unfinished sound of the same identity waits ahead of it, or the identity's
// conversation is still speaking. Each identity keeps a log of what it said and heard.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class ConversationIdentity : public RefCount {
public:
  struct LogEntry {
    RStringCT kind;  // "Conversation" for spoken lines
    RStringCT text;
  };

  // Whether a conversation of the identity is speaking now (its conversation machine says so).
  bool IsSpeaking() const { return speaking_; }
  void SetSpeaking(bool speaking) { speaking_ = speaking; }
  void AddLogEntry(const char* kind, const RStringCT& text);
  const AutoArray<LogEntry>& Log() const { return log_; }

private:
  AutoArray<LogEntry> log_;
  bool speaking_ = false;
};

class ConversationQueue {
public:
  // A sound (known by its address) of the identity joins the end of the queue.
  void Add(const void* sound, ConversationIdentity* identity);
  // The sound finished or went: it leaves the queue (nothing when it is not in it).
  void Remove(const void* sound);
  // Whether the speaker of a queued sound is busy: a sound of the same identity waits ahead of
  // it, or the identity's conversation speaks. A sound not in the queue waits for nothing.
  bool IsBusy(const void* sound) const;
  int Size() const { return entries_.Size(); }
  void Clear() { entries_.Clear(); }

private:
  struct Entry {
    const void* sound = nullptr;
    Ref<ConversationIdentity> identity;
  };
  AutoArray<Entry> entries_;
};

ConversationQueue& GConversationQueue();
