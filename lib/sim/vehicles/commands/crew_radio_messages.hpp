#pragma once

// The crew's orders over a vehicle's intercom: the commander tells the driver where and how to
// drive and the gunners what to watch, engage and load; a gunner reports that he cannot fire.
// Each order is queued on the vehicle's channel and carried out on the vehicle once it has been
// transmitted (Transport's receiving functions, transport_commands.cpp).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/soft_link.hpp"
#include "core/io/lserror.hpp"
#include "core/math/vector3.hpp"
#include "sim/radio/radio_channel.hpp"

class AIBrain;
class Entity;
class Object;
class SentenceContext;
class Transport;

// The simple commands of the crew (the value a simple-command order carries).
enum VehicleSimpleCommand : int32_t {
  SCForward = 0,
  SCStop = 1,
  SCBack = 2,
  SCFast = 3,
  SCSlow = 4,
  SCLeft = 5,
  SCRight = 6,
  SCFire = 7,
  SCCeaseFire = 8,
  SCKeyUp = 9,
  SCKeyDown = 10,
  SCKeySlow = 11,
  SCKeyFast = 12,
  SCKeyFire = 13,
  SCManualFire = 14,
  SCCancelManualFire = 15,
};

// Commands 0 to 4 and 9 to 12 move the vehicle; a new one replaces one still waiting.
inline bool IsMovementCommand(int cmd) { return (cmd >= SCForward && cmd <= SCSlow) || (cmd >= SCKeyUp && cmd <= SCKeyFast); }

// The type ids of the crew messages.
enum VehicleMessageType : int32_t {
  kMsgVMove = 256,
  kMsgVFire = 257,
  kMsgVFormation = 258,
  kMsgVSimpleCommand = 259,
  kMsgVTarget = 260,
  kMsgVLoad = 261,
  kMsgVAzimut = 262,
  kMsgVStopTurning = 263,
  kMsgVFireFailed = 264,
  kMsgVLoadMagazine = 265,
  kMsgVWatchTgt = 266,
  kMsgVWatchPos = 267,
};

// Whether the brain may carry out an order: alive, asleep or unconscious.
bool CrewBrainCanAct(const AIBrain* brain);
// Whether the brain carries out an order that has reached it: one that cannot act does not, and
// a dead one's group expects that unit's report within 10 s. False without a brain.
bool CrewReceiverActs(AIBrain* brain);

// What every crew message has: its vehicle (null once the vehicle is gone: the message then does
// nothing) and, for the orders to one crew member, the receiver.
class RadioMessageVehicle : public RadioMessage {
public:
  explicit RadioMessageVehicle(Transport* vehicle = nullptr, Entity* receiver = nullptr);
  Transport* GetVehicle() const;
  Entity* GetReceiver() const { return receiver_.GetLink(); }
  void SetReceiver(Entity* receiver) { receiver_ = receiver; }
  // The receiver's brain; null without a receiver or for one without a brain.
  AIBrain* ReceiverBrain() const;
  virtual int GetType() const = 0;
  // The sentence spoken for the order with its parameters; an empty name speaks nothing.
  struct Word {
    std::string word, text;  // a spoken word with the text shown for it
  };
  struct Sentence {
    std::string name;
    std::vector<Word> words;
    struct Formatted {
      std::string format;
      int value = 0;
    };
    std::vector<Formatted> formatted;  // numbers rendered through a format
    std::vector<int> numbers;
  };
  virtual Sentence BuildSentence() const { return {}; }
  // The brain that speaks the order: the vehicle's crew-order brain; the orders to the driver
  // are spoken by the effective commander, the gunner's report by the gunner. Null without a
  // vehicle.
  AIBrain* GetSender() const override;
  // Speaks BuildSentence through the sender's voice (its protocol, ai_radio_sentences.hpp);
  // nothing is said without a sender, a sentence name or a variant of it.
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;
  // The same through the given speaker's protocol. The parameters are the sentence's words,
  // then its formatted numbers (spelled digit by digit), then its numbers, as %1, %2, ...
  bool SpeakAs(const SentenceContext* speaker, const RadioPauses& pauses, RadioSentence& words);
  // "NormalCommand", "UrgentCommand" or "Failure".
  const char* GetPriorityClass() const override { return "NormalCommand"; }
  // The sender's radio protocol (null without a sender).
  ParamEntryPtr GetSpeakerProtocol() const override;
  void Transmitted(int channelKind) override;
  // Saved by its type's name ("V MOVE" .. "V WATCH POS").
  int GetRadioMessageType() const override { return GetType(); }

protected:
  // The effect on a vehicle that still exists.
  virtual void Apply(Transport& vehicle) = 0;
  // "Vehicle", then the receiver under the class's key, then the class's own keys; the first
  // failing item ends the step (crew_radio_save.cpp).
  LSError SerializeContent(ParamArchive& ar) override;
  // "Receiver" for the orders to one crew member, "Sender" for the gunner's report, null for
  // the orders to the driver.
  virtual const char* ReceiverKey() const { return "Receiver"; }
  // The vehicle's effective commander brain (null without a vehicle).
  AIBrain* CommanderSender() const;
  virtual LSError SerializeFields(ParamArchive&) { return LSOK; }

private:
  SoftLink<Entity> vehicle_;
  SoftLink<Entity> receiver_;
};

class RadioMessageVMove : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVMove(Transport* vehicle = nullptr, const Vector3& destination = Vector3(0, 0, 0))
      : RadioMessageVehicle(vehicle), destination(destination) {}
  int GetType() const override { return kMsgVMove; }
  const char* ReceiverKey() const override { return nullptr; }
  AIBrain* GetSender() const override { return CommanderSender(); }
  LSError SerializeFields(ParamArchive& ar) override;
  Vector3 destination;

protected:
  void Apply(Transport& vehicle) override;
};

class RadioMessageVFormation : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  explicit RadioMessageVFormation(Transport* vehicle = nullptr) : RadioMessageVehicle(vehicle) {}
  int GetType() const override { return kMsgVFormation; }
  const char* ReceiverKey() const override { return nullptr; }
  AIBrain* GetSender() const override { return CommanderSender(); }

protected:
  void Apply(Transport& vehicle) override;
};

class RadioMessageVSimpleCommand : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVSimpleCommand(Transport* vehicle = nullptr, Entity* receiver = nullptr, int cmd = SCForward)
      : RadioMessageVehicle(vehicle, receiver), cmd(cmd) {}
  int GetType() const override { return kMsgVSimpleCommand; }
  LSError SerializeFields(ParamArchive& ar) override;
  const char* GetPriorityClass() const override;
  // The crew-order brain for FIRE, CEASE FIRE and KEY FIRE to CANCEL MANUAL FIRE, else the
  // effective commander.
  AIBrain* GetSender() const override;
  // The command the message means now: the KEY commands become a movement command from the
  // vehicle's state (see transport_commands.cpp); every other command stands for itself.
  int ResolveCommand() const;
  // For MANUAL FIRE and CANCEL MANUAL FIRE a receiver that cannot act is replaced by the
  // effective commander; null when nobody can act.
  AIBrain* ActingBrain(const Transport& vehicle) const;
  int32_t cmd;

protected:
  void Apply(Transport& vehicle) override;
};

// An order about a target (fire at, engage, watch). The target is the object the order names.
class RadioMessageWithTarget : public RadioMessageVehicle {
public:
  RadioMessageWithTarget(Transport* vehicle, Entity* receiver, Object* target)
      : RadioMessageVehicle(vehicle, receiver), target_(target) {}
  Object* GetTarget() const { return target_.GetLink(); }
  void SetTarget(Object* target) { target_ = target; }

protected:
  LSError SerializeFields(ParamArchive& ar) override;

private:
  SoftLink<Object> target_;
};

class RadioMessageVFire : public RadioMessageWithTarget {
public:
  Sentence BuildSentence() const override;
  RadioMessageVFire(Transport* vehicle = nullptr, Entity* receiver = nullptr, Object* target = nullptr)
      : RadioMessageWithTarget(vehicle, receiver, target) {}
  int GetType() const override { return kMsgVFire; }
  const char* GetPriorityClass() const override { return "UrgentCommand"; }

protected:
  void Apply(Transport& vehicle) override;
};

class RadioMessageVTarget : public RadioMessageWithTarget {
public:
  Sentence BuildSentence() const override;
  RadioMessageVTarget(Transport* vehicle = nullptr, Entity* receiver = nullptr, Object* target = nullptr)
      : RadioMessageWithTarget(vehicle, receiver, target) {}
  int GetType() const override { return kMsgVTarget; }
  const char* GetPriorityClass() const override { return "UrgentCommand"; }

protected:
  void Apply(Transport& vehicle) override;
};

class RadioMessageVWatchTgt : public RadioMessageWithTarget {
public:
  Sentence BuildSentence() const override;
  RadioMessageVWatchTgt(Transport* vehicle = nullptr, Entity* receiver = nullptr, Object* target = nullptr)
      : RadioMessageWithTarget(vehicle, receiver, target) {}
  int GetType() const override { return kMsgVWatchTgt; }

protected:
  void Apply(Transport& vehicle) override;
};

class RadioMessageVWatchPos : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVWatchPos(Transport* vehicle = nullptr, Entity* receiver = nullptr,
                        const Vector3& position = Vector3(0, 0, 0))
      : RadioMessageVehicle(vehicle, receiver), position(position) {}
  int GetType() const override { return kMsgVWatchPos; }
  LSError SerializeFields(ParamArchive& ar) override;
  Vector3 position;

protected:
  void Apply(Transport& vehicle) override;
};

class RadioMessageVLoad : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVLoad(Transport* vehicle = nullptr, Entity* receiver = nullptr, int weapon = -1)
      : RadioMessageVehicle(vehicle, receiver), weapon(weapon) {}
  int GetType() const override { return kMsgVLoad; }
  LSError SerializeFields(ParamArchive& ar) override;
  const char* GetPriorityClass() const override { return "UrgentCommand"; }
  // A slot index of the receiver's turret's weapons.
  int32_t weapon;

protected:
  void Apply(Transport& vehicle) override;
};

// Azimuth orders to the driver: turn to (or stop turning at) an angle, radians from north.
class RadioMessageVAzimut : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVAzimut(Transport* vehicle = nullptr, float azimut = 0.0f) : RadioMessageVehicle(vehicle), azimut(azimut) {}
  int GetType() const override { return kMsgVAzimut; }
  const char* ReceiverKey() const override { return nullptr; }
  AIBrain* GetSender() const override { return CommanderSender(); }
  LSError SerializeFields(ParamArchive& ar) override;
  float azimut;

protected:
  void Apply(Transport& vehicle) override;
};

class RadioMessageVStopTurning : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVStopTurning(Transport* vehicle = nullptr, float azimut = 0.0f)
      : RadioMessageVehicle(vehicle), azimut(azimut) {}
  int GetType() const override { return kMsgVStopTurning; }
  const char* ReceiverKey() const override { return nullptr; }
  AIBrain* GetSender() const override { return CommanderSender(); }
  LSError SerializeFields(ParamArchive& ar) override;
  float azimut;

protected:
  void Apply(Transport& vehicle) override;
};

// An order to load one magazine (named by its network identity) into a weapon's muzzle of the
// receiver's turret. The names are matched, without case, against the turret's own weapons.
class RadioMessageVLoadMagazine : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVLoadMagazine(Transport* vehicle = nullptr, Entity* receiver = nullptr, int creator = 0,
                            int magazineId = 0, const char* weapon = "", const char* muzzle = "")
      : RadioMessageVehicle(vehicle, receiver), creator(creator), magazineId(magazineId), weapon(weapon),
        muzzle(muzzle) {}
  int GetType() const override { return kMsgVLoadMagazine; }
  LSError SerializeFields(ParamArchive& ar) override;
  // Equal orders: the same magazine identity and the same names, letters compared without case.
  bool SameOrder(int creator, int magazineId, const char* weapon, const char* muzzle) const;
  const char* GetPriorityClass() const override { return "UrgentCommand"; }
  int32_t creator, magazineId;
  std::string weapon, muzzle;

protected:
  void Apply(Transport& vehicle) override;
};

// The gunner's report that he could not fire; it changes nothing.
class RadioMessageVFireFailed : public RadioMessageVehicle {
public:
  Sentence BuildSentence() const override;
  RadioMessageVFireFailed(Transport* vehicle = nullptr, Entity* sender = nullptr)
      : RadioMessageVehicle(vehicle, sender) {}
  int GetType() const override { return kMsgVFireFailed; }
  const char* ReceiverKey() const override { return "Sender"; }
  AIBrain* GetSender() const override { return ReceiverBrain(); }
  const char* GetPriorityClass() const override { return "Failure"; }

protected:
  void Apply(Transport&) override {}
};


// An empty order of a type id 256 to 267 (for loading a saved channel); null, logged as
// "Message Type", for another id.
Ref<RadioMessageVehicle> CreateVehicleRadioMessage(int type);
// Lets saved intercom queues carry the crew orders (once however often it is called).
void InstallCrewRadioMessageFactory();
