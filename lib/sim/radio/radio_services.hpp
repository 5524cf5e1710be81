#pragma once

// What the radio asks of the world it runs in: the time acceleration, whether sentences are
// spoken and shown, whether the game is a multiplayer session, the chat list that shows the
// sentences, the map grid that names far positions and the world's global channel. The world
// installs its own; the plain services answer as a world at normal speed with sentences on,
// no chat list, no grid and no global channel.
//
// Main thread only.

#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class AIBrain;
class RadioChannel;

class RadioServices {
public:
  virtual ~RadioServices() = default;
  virtual float TimeAcceleration() const { return 1.0f; }
  // The world's "enableSentences".
  virtual bool EnableSentences() const { return true; }
  // The world runs a multiplayer session (its texts go to the other machines).
  virtual bool IsNetware() const { return false; }
  // Shows a line of the channel kind from the sender (null for none) in the chat list.
  virtual void AddChatLine(int channelKind, const AIBrain* sender, const char* text, bool playerMessage) {}
  // Sends a sentence to the other machines of the session.
  virtual void SendRadioChat(int channelKind, const AIBrain* sender, const char* text, const char* words) {}
  // The map-grid reference of a position; empty without a grid.
  virtual RStringCT PositionToGrid(const Vector3& position) const { return RStringCT(); }
  virtual RadioChannel* GlobalChannel() const { return nullptr; }
};

RadioServices& GetRadioServices();
// Installs services (null: the plain ones); returns those it replaces.
RadioServices* SetRadioServices(RadioServices* services);
