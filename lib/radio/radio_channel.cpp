/*
 * Plays queued radio messages one at a time and links listeners to the channel. Transmit feeds the
 * queue, and Simulate moves its head into actual_ and counts down remainingTime_. A message is
 * marked transmitted as it starts, not when its time runs out.
 */
#include "radio/radio_channel.hpp"

RadioChannel::RadioChannel(int kind, const ParamEntryPtr&) : kind_(kind) {}

RadioChannel::~RadioChannel() {
  // Listeners outlive this link; a stale pointer would make a later AddListener call into a
  // destroyed channel.
  for (int i = 0; i < listeners_.Size(); i++) listeners_[i]->channel = nullptr;
}

void RadioChannel::MarkActualTransmitted() {
  // Keeps Transmitted to one call per message, since both start and end come through here. actual_
  // must be set.
  if (actual_->IsTransmitted()) return;
  actual_->Transmitted(kind_);
  actual_->SetTransmitted(true);
}

void RadioChannel::Simulate(float deltaT, bool) {
  if (actual_) {
    remainingTime_ -= deltaT;
    if (remainingTime_ > 0.0f) return;
    // Falls through, so the next message starts in the same step. With 0.5 left and deltaT 0.7, it
    // still gets its full TimeToLive.
    EndActualMessage();
  }
  if (queue_.Size() <= 0) return;
  actual_ = queue_[0];
  queue_.Delete(0);
  remainingTime_ = actual_->TimeToLive();
  MarkActualTransmitted();
}

void RadioChannel::EndActualMessage() {
  if (actual_.IsNull()) return;
  MarkActualTransmitted();
  actual_ = nullptr;
  remainingTime_ = 0.0f;
  if (speech_) {
    speech_->Stop();
    speech_ = nullptr;
  }
  if (noise_) {
    noise_->Stop();
    noise_ = nullptr;
  }
}

void RadioChannel::SetAudible(bool audible) {
  if (audible_ && !audible && actual_) {
    MarkActualTransmitted();
    actual_ = nullptr;
    remainingTime_ = 0.0f;
  }
  audible_ = audible;
}

void RadioChannel::AddListener(RadioListener& listener) {
  // The list holds raw pointers, so a listener must be removed before it is destroyed.
  if (listener.channel == this) return;
  if (listener.channel) listener.channel->RemoveListener(listener);
  listeners_.Add(&listener);
  listener.channel = this;
}

void RadioChannel::RemoveListener(RadioListener& listener) {
  if (listener.channel != this) return;
  listeners_.RemoveValue(&listener);
  listener.channel = nullptr;
}

bool RadioChannel::CancelMessage(RadioMessage* message) {
  for (int i = 0; i < queue_.Size(); i++) {
    // Only waiting messages match; the playing one has already left the queue.
    if (queue_[i].GetRef() != message) continue;
    queue_.Delete(i);
    return true;
  }
  return false;
}

void RadioChannel::Transmit(RadioMessage* message, int, float) {
  if (message) QueueMessage(message);
}

void RadioChannel::CancelCurrent() {
  if (actual_.IsNull()) return;
  // Set first, so EndActualMessage does not call Transmitted.
  actual_->SetTransmitted(true);
  EndActualMessage();
}
