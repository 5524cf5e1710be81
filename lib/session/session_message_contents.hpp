#pragma once

// The contents of the session's messages that carry more than their record's fields: a playable
// role of the mission (kept in every component's role list and saved with the game), a client's
// answer to a data-signature question, and a client's request for a voice connection.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/session_message_records.hpp"

// The player id of a role that nobody holds.
constexpr int32_t kNoRolePlayer = 1;

// One playable slot of the mission.
class PlayerRole : public SerializeClass {
public:
  int GetNetworkMessageType() const { return NMTPlayerRole; }
  // Every item of an NMTPlayerRole record but "index", in item order (the sender writes the index
  // itself, the receiver reads it to find the role). The record must be an NMTPlayerRole record.
  int TransferMsg(const MessageTransferContext& ctx);
  // The saved keys; the player is not saved, and a loaded role is held by nobody.
  LSError Serialize(ParamArchive& ar) override;

  int32_t side = 0, group = 0, unit = 0;
  RStringCT vehicle;
  AutoArray<int> turret;
  bool leader = false;
  int32_t player = kNoRolePlayer;
  int32_t flags = 0;
  RStringCT description, unitName;
  int32_t lifeState = 0;
};

// A squad of connected players (NMTSquad).
class SquadIdentity : public RefCount {
public:
  int TransferMsg(const MessageTransferContext& ctx);

  RStringCT id, nick, name, email, web, picture, title;
};

// Who a connected player is (NMTLogin, class -1) and how the connection fares (NMTPlayerUpdate,
// class 1).
class PlayerIdentity {
public:
  int GetNetworkMessageType(int messageClass) const { return messageClass == 1 ? NMTPlayerUpdate : NMTLogin; }
  // Class -1: dpnid, playerid, id, name, face, glasses, speaker, pitch, squad, fullname, email,
  // icq, remark, filesCount, clientState, version and build (not "inaddr": the server takes it
  // from the transport); a received id also gives its numeric form. Class 1: the eight figures
  // after "dpnid" (the receiver finds the identity by it first). The record must be of the
  // class's type.
  int TransferMsg(const MessageTransferContext& ctx);
  // The name, and " [" + the squad's nick + "]" when a squad is linked.
  RStringCT GetName() const;

  int32_t dpnid = 0;
  int32_t playerid = 0;
  RStringCT id;
  int64_t numericId = 0;
  RStringCT name, face, glasses, speaker;
  float pitch = 1.0f;
  RStringCT squadAddress;
  Ref<SquadIdentity> squad;
  RStringCT fullname, email, icq, remark;
  int32_t filesCount = 0;
  int32_t clientState = 0;
  int32_t version = 0;
  int32_t build = 0;
  int32_t minPing = 10, avgPing = 100, maxPing = 1000;
  int32_t minBandwidth = 2, avgBandwidth = 14, maxBandwidth = 28;
  int32_t desync = 0;
  int32_t rights = 0;
};

// A client's answer to a data-signature question: the signature that travels depends on the
// signature version and the level of the check.
class DataSignatureAnswerMessage {
public:
  int GetNetworkMessageType() const { return NMTDataSignatureAnswer; }
  // The record must be an NMTDataSignatureAnswer record. Version 1 moves the version-1
  // signature; version 2 at levels 0 and 1 the first version-2 signature; version 2 at level 2
  // sends the second and stores a received one in the first; any other version or a level below
  // 0 moves none.
  int TransferMsg(const MessageTransferContext& ctx);

  int32_t index = -1;
  RStringCT filename;
  RStringCT keyName;
  AutoArray<uint8_t> keyContent;
  int32_t version = 1;
  AutoArray<uint8_t> signatureVer1;
  AutoArray<uint8_t> signatureVer2;
  AutoArray<uint8_t> signatureVer2Level2;
  AutoArray<uint8_t> hash;
  int32_t level = 0;
};

// The voice protocol version a client announces.
constexpr int32_t kVoiceProtocolVersion = 88251;
// A client's voice connection request: the public address is the private one while no public
// one is known (0); serverAcc is set when the server cannot reach the client directly.
void FillAskConnectVoice(NetworkMessageAskConnectVoice& message, int32_t publicAddr, int32_t privateAddr,
                         int32_t voicePort, bool serverReachesClient);
