#pragma once

// Head trackers: two optical trackers, each read through a client library of its own maker,
// switched on or off by the player (profile keys trackIR and freeTrack) and read once a frame
// into the six head axes (0 pitch, 1 yaw, 2 roll, 3 x, 4 y, 5 z). The first tracker wins when
// both deliver; the second is read only while the first is absent, switched off or not yet
// receiving.
//
// This build ships no tracker client: the client libraries need their makers' software and a
// registered program key, so a tracker is present only when a client is installed through
// SetClient (none by default). Without one, start finds no tracker and the pose stays
// neutral. The first tracker's program profile id and data key are settings, unset (0) by
// default; with an unset key no frame is ever asked for.
//
// Main thread only.

#include <cstdint>

// What a tracker client delivers. `GetFrame` fills six floats in the client's own order and
// units (the first tracker: roll, pitch, yaw, x, y, z in -16383..16383 with a frame signature;
// the second: yaw, pitch, roll in radians and x, y, z in millimetres) and answers false when it
// has nothing.
class HeadTrackerClient {
public:
  virtual ~HeadTrackerClient() = default;
  virtual bool Start() = 0;
  virtual void Stop() {}
  virtual bool GetFrame(float values[6], uint16_t* signature) = 0;
};

// The first tracker (signature-checked frames, scaled by 1 / 16383).
class TrackIRTracker {
public:
  // Profile id and data key: settings of the program, 0 when unset.
  void Configure(uint16_t profileId, uint32_t keyLow, uint32_t keyHigh);
  void SetClient(HeadTrackerClient* client);
  // 0 when started (or when no client is installed: then the tracker is simply absent).
  int Start();
  void Shutdown();
  void Switch(bool on);
  // The frame's pose in `pose` (the last one when nothing new arrives); true when a new frame
  // was read.
  bool Read(float pose[6]);
  bool Present() const { return loaded_; }
  bool Enabled() const { return enabled_; }
  bool Receiving() const { return receiving_; }

private:
  HeadTrackerClient* client_ = nullptr;
  uint16_t profileId_ = 0;
  uint32_t key_[2] = {};
  bool loaded_ = false;
  bool enabled_ = true;
  bool receiving_ = false;
  bool haveSignature_ = false;
  uint16_t lastSignature_ = 0;
  float pose_[6] = {};
};

// The second tracker (radians and millimetres; a lost signal decays the pose by 15 % a frame).
class FreeTrackTracker {
public:
  void SetClient(HeadTrackerClient* client);
  int Start();
  void Shutdown();
  // Switching off also clears the Input object's head axes.
  void Switch(bool on);
  bool Read(float pose[6]);
  bool Present() const { return loaded_; }
  bool Enabled() const { return enabled_; }

private:
  HeadTrackerClient* client_ = nullptr;
  bool loaded_ = false;
  bool enabled_ = true;
  float pose_[6] = {};
};

TrackIRTracker& GTrackIR();
FreeTrackTracker& GFreeTrack();

// The frame's choice: the first tracker when present and on; the second unless the first is
// present, on and receiving. Writes the Input object's head axes.
void ReadHeadTrackers();
