#pragma once

// The factory of the group's radio messages, used when a saved radio queue is read: an empty
// message of a type id, whose state the archive that follows gives.
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "sim/radio/radio_channel.hpp"

// A message of a type whose class this build does not make yet: it keeps its type and has no
// state and no effect.
class RadioMessageOfType : public RadioMessage {
public:
  explicit RadioMessageOfType(int type) : type_(type) {}
  int GetRadioMessageType() const override { return type_; }

private:
  int type_;
};

// Types 0 to 44 give an empty message of their class (orders, formations, the unit settings,
// STATUS, UNDER FIRE and NOTIFY as themselves, the rest as RadioMessageOfType); any other type below 256 is logged as
// "Uknown radio message Type %d" and gives null. Types of 256 and above are the vehicle crews'
// messages, made by their own factory: null here, without a report.
Ref<RadioMessage> CreateRadioMessage(int type);
