#pragma once

// Lip-sync files: the mouth phases of a spoken sound, a text file beside the sound with the
// extension ".lip". Lines "time, phase" (a float and an int, the blank optional) append one
// entry each; "frame = seconds" sets the frame length ("frame = 0" leaves its inverse at 0);
// anything else is ignored. Lines are read in pieces of at most 255 characters, so a longer line
// is taken as several lines. Numbers are read in the C locale whatever the process locale is.
//
// The file name is formed from a sound file name of the configuration and stays inside the data
// roots: a name that is absolute, names a drive or holds a "." or ".." component gives no lip
// file.
//
// Main thread only.

#include <cstddef>

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

class QIStream;

struct LipSyncEntry {
  float time = 0.0f;
  int phase = 0;
};

// Whether a lip file is known to exist, as the speaker's head decides it before loading.
enum LipPresence : int {
  LipPresent = 0,    // in a loaded bank, or found by the last lookup
  LipAbsent = 1,     // the last lookup of the same name found none
  LipUndecided = 2,  // not known: the file system is asked
};

// The speaker head's memory of the last lip file it looked up.
struct LipFileLookup {
  RStringCT name;
  bool answered = false;
  bool present = false;

  // The presence of `lipName`: present when a mounted bank holds it; else the answer kept for
  // the same name; else undecided (and the name is remembered without an answer).
  LipPresence Presence(const char* lipName);
  // Records what a lookup of the remembered name found.
  void SetAnswer(bool found) {
    answered = true;
    present = found;
  }
};

class LipSyncInfo {
public:
  // Longest part of the sound name kept before its extension is replaced.
  static constexpr int kMaxSoundName = 255;
  // Longest piece of a line read at once.
  static constexpr int kMaxLinePiece = 255;

  // The lip file of a sound file: the name cut to 255 characters with its extension (after the
  // last "." of the last path component) replaced by ".lip", "/" written as "\" and one leading
  // "\" (the data root) dropped. Empty when the sound name is empty or would leave the data
  // roots.
  static RStringCT LipFileName(const char* sound);

  // False only when the lip file exists but cannot be opened (the speaker waits for it): true
  // for no sound or an unsafe name, in mode 1, for a missing file in mode 2, and when the file
  // opens.
  static bool CanLipSync(const char* sound, LipPresence mode);

  // Loads the lip file of `sound`, keeping startValue: false for no sound, an unsafe name or
  // mode 1 (the caller then clears the record); true with no entries for a missing file in mode
  // 2; otherwise the file's entries (none when it cannot be opened), current and elapsed 0.
  bool Load(const char* sound, LipPresence mode, float startValue);

  // Reads lip text from `in` to its end, appending to entries and setting the frame.
  void Read(QIStream& in);
  // The same over a block of memory.
  void Read(const char* text, size_t size);

  const AutoArray<LipSyncEntry>& Entries() const { return entries_; }
  float StartValue() const { return startValue_; }
  int Current() const { return current_; }
  float Elapsed() const { return elapsed_; }
  float Frame() const { return frame_; }
  float InvFrame() const { return invFrame_; }
  // Whether a "frame" line was read (its frame may be 0, with the inverse left at 0).
  bool HasFrame() const { return hasFrame_; }
  void Clear();

private:
  // One piece of a line.
  void ParsePiece(const char* piece, int length);

  AutoArray<LipSyncEntry> entries_;
  float startValue_ = 0.0f;
  int current_ = 0;
  float elapsed_ = 0.0f;
  float frame_ = 0.0f;
  float invFrame_ = 0.0f;
  bool hasFrame_ = false;
};

// What a speaking person's head keeps for lip-sync: the last lip file it looked up and the record
// it plays back, with whether a speech started it.
struct SpeakerLips {
  LipFileLookup lookup;
  LipSyncInfo record;
  bool speaking = false;

  // The presence of the lip file of `sound` as the head decides it. An undecided file is looked
  // up in the banks and on disk and the answer kept, so that the same name asked again is known.
  LipPresence PresenceOf(const char* sound);
  // Whether the sound can be spoken with lip-sync (LipSyncInfo::CanLipSync).
  bool CanLipSync(const char* sound);
  // Loads the record of `sound` timed from `startValue` (cleared when there is none to load)
  // and marks the head speaking.
  void Start(const char* sound, float startValue);
};
