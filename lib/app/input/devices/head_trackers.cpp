/*
 * Feeds the Input object's head axes from two tracker clients. In each frame ReadHeadTrackers asks
 * a tracker's Read for a pose; Read takes a raw client frame, reorders and scales it, keeps the
 * result in the tracker and copies it out. SetClient has to come before Start, because it shuts
 * the tracker down and Start without a client leaves it absent.
 */
#include "app/input/devices/head_trackers.hpp"

#include <algorithm>

#include "app/input/input.hpp"

void TrackIRTracker::Configure(uint16_t profileId, uint32_t keyLow, uint32_t keyHigh) {
  profileId_ = profileId;
  key_[0] = keyLow;
  key_[1] = keyHigh;
}

// Shutdown runs while client_ still points to the old client, so a started client gets its Stop
// before it is replaced.
void TrackIRTracker::SetClient(HeadTrackerClient* client) {
  Shutdown();
  client_ = client;
}

int TrackIRTracker::Start() {
  std::fill(std::begin(pose_), std::end(pose_), 0.0f);
  enabled_ = GInput().trackIROn;
  if (!client_) return 0;  // no client installed: no tracker
  if (!client_->Start()) return 4;
  loaded_ = true;
  return 0;
}

// Dropping the signature lets the first frame after a restart count as new, even if its number
// equals the last one seen.
void TrackIRTracker::Shutdown() {
  if (loaded_ && client_) client_->Stop();
  loaded_ = false;
  receiving_ = false;
  haveSignature_ = false;
}

void TrackIRTracker::Switch(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (!loaded_ || !client_) return;
  if (on) client_->Start();
  else client_->Stop();
}

bool TrackIRTracker::Read(float pose[6]) {
  // The stored pose goes out first, so each early return below still hands the caller the last
  // one.
  std::copy(std::begin(pose_), std::end(pose_), pose);
  if (!loaded_ || !enabled_ || !client_) return false;
  if (key_[0] == 0 && key_[1] == 0) return false;  // no data key: the client is never asked
  float raw[6];
  uint16_t signature = 0;
  if (!client_->GetFrame(raw, &signature)) return false;
  if (haveSignature_ && signature == lastSignature_) {
    // The same frame again: the stored pose is cleared (this frame still shows the old one).
    std::fill(std::begin(pose_), std::end(pose_), 0.0f);
    return false;
  }
  haveSignature_ = true;
  lastSignature_ = signature;
  // The client gives roll, pitch, yaw, x, y, z; the pose is pitch, yaw, roll, x, y, z.
  const float ordered[6] = {raw[1], raw[2], raw[0], raw[3], raw[4], raw[5]};
  // A raw 8191.5 gives 0.5, and 20000 is clamped to 1.
  for (int i = 0; i < 6; ++i) pose_[i] = std::clamp(ordered[i], -16383.0f, 16383.0f) / 16383.0f;
  std::copy(std::begin(pose_), std::end(pose_), pose);
  receiving_ = true;
  return true;
}

void FreeTrackTracker::SetClient(HeadTrackerClient* client) {
  Shutdown();
  client_ = client;
}

int FreeTrackTracker::Start() {
  std::fill(std::begin(pose_), std::end(pose_), 0.0f);
  enabled_ = GInput().freeTrackOn;
  if (!client_) return 0;
  loaded_ = client_->Start();
  return 0;
}

void FreeTrackTracker::Shutdown() {
  if (loaded_ && client_) client_->Stop();
  loaded_ = false;
}

void FreeTrackTracker::Switch(bool on) {
  enabled_ = on;
  if (!on) std::fill(std::begin(GInput().state.headAxes), std::end(GInput().state.headAxes), 0.0f);
}

bool FreeTrackTracker::Read(float pose[6]) {
  float raw[6];
  uint16_t signature = 0;
  if (!loaded_ || !enabled_ || !client_ || !client_->GetFrame(raw, &signature)) {
    // Without a frame the pose fades instead of jumping to neutral: 1.0 becomes 0.85, then 0.7225.
    for (float& v : pose_) v *= 0.85f;
    std::copy(std::begin(pose_), std::end(pose_), pose);
    return false;
  }
  // yaw, pitch, roll, x, y, z -> pitch, yaw, roll, x, y, z.
  pose_[0] = -2 * raw[1];
  // By these factors a yaw of 0.5 gives 1.0; x or y needs 50 for 1.0, and z needs 200.
  pose_[1] = 2 * raw[0];
  pose_[2] = 2 * raw[2];
  pose_[3] = 0.02f * raw[3];
  pose_[4] = 0.02f * raw[4];
  pose_[5] = 0.005f * raw[5];
  std::copy(std::begin(pose_), std::end(pose_), pose);
  return true;
}

TrackIRTracker& GTrackIR() {
  static TrackIRTracker* tracker = new TrackIRTracker;  // never destroyed
  return *tracker;
}

FreeTrackTracker& GFreeTrack() {
  static FreeTrackTracker* tracker = new FreeTrackTracker;  // never destroyed
  return *tracker;
}

void ReadHeadTrackers() {
  TrackIRTracker& first = GTrackIR();
  FreeTrackTracker& second = GFreeTrack();
  Input& input = GInput();
  input.trackIRPresent = first.Present();
  input.freeTrackPresent = second.Present();
  float pose[6] = {};
  const bool firstOn = first.Present() && first.Enabled();
  if (firstOn) first.Read(pose);
  // Receiving stays true from the first good frame until Shutdown, so a short gap in the first
  // tracker's frames does not hand over to the second.
  if (!(firstOn && first.Receiving())) second.Read(pose);
  std::copy(std::begin(pose), std::end(pose), input.state.headAxes);
}
