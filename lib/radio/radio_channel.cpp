#include "radio/radio_channel.hpp"

RadioChannel::RadioChannel(int kind, const ParamEntryPtr&) : kind_(kind) {}

RadioChannel::~RadioChannel() {
  for (int i = 0; i < listeners_.Size(); i++) listeners_[i]->channel = nullptr;
}

void RadioChannel::AddListener(RadioListener& listener) {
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
