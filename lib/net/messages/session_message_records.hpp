#pragma once

// The message records of the session: players and roles, client information and mission
// parameters, login, identity and player status, session control, voice connection and mute
// lists, the mission header, votes, file segments and statistics, data signatures and player
// files. Each record holds the fields of its items in item order; the fields start at zero,
// null or empty, and a client's decoded record takes its format's defaults (message_registry.hpp)
// where the host's format lacks an item.
//
// Header-only records; their formats are declared in session_message_records.cpp and registered
// with the type table.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_format.hpp"

constexpr int32_t NMTClientState = 5;
constexpr int32_t NMTPlayerClientState = 6;
constexpr int32_t NMTLogout = 8;
constexpr int32_t NMTSquad = 9;
constexpr int32_t NMTSetSpeaker = 15;
constexpr int32_t NMTMissionHeader = 16;
constexpr int32_t NMTPlayerRole = 17;
constexpr int32_t NMTSelectPlayer = 18;
constexpr int32_t NMTTransferFile = 20;
constexpr int32_t NMTAskMissionFile = 21;
constexpr int32_t NMTTransferMissionFile = 22;
constexpr int32_t NMTTransferFileToServer = 23;
constexpr int32_t NMTPlayerUpdate = 123;
constexpr int32_t NMTUpdateClientInfo = 127;
constexpr int32_t NMTMissionParams = 136;
constexpr int32_t NMTJoinIntoUnit = 147;
constexpr int32_t NMTMuteList = 151;
constexpr int32_t NMTVoiceOn = 152;
constexpr int32_t NMTCleanupPlayer = 153;
constexpr int32_t NMTSetRoleIndex = 180;
constexpr int32_t NMTRemoteMuteList = 188;
constexpr int32_t NMTAskForStatsWrite = 190;
constexpr int32_t NMTVoteMission = 193;
constexpr int32_t NMTVotingMissionProgress = 194;
constexpr int32_t NMTServerTimeout = 195;
constexpr int32_t NMTAcceptedKey = 196;
constexpr int32_t NMTAdditionalSignedFiles = 197;
constexpr int32_t NMTDataSignatureAsk = 198;
constexpr int32_t NMTDataSignatureAnswer = 199;
constexpr int32_t NMTHackedData = 200;
constexpr int32_t NMTAskConnectVoice = 209;
constexpr int32_t NMTConnectVoiceDirect = 210;
constexpr int32_t NMTConnectVoiceNatNeg = 211;
constexpr int32_t NMTDisconnect = 212;
constexpr int32_t NMTMissionStats = 219;
constexpr int32_t NMTAskForArbitration = 224;
constexpr int32_t NMTCustomFile = 236;
constexpr int32_t NMTCustomFileList = 237;
constexpr int32_t NMTCustomFilesWanted = 238;
constexpr int32_t NMTDeleteCustomFiles = 239;
constexpr int32_t NMTPlayerRoleUpdate = 240;
constexpr int32_t NMTLocPlayerInfo = 241;
constexpr int32_t NMTLocPlayerInfoList = 242;
constexpr int32_t NMTNatNegResult = 243;
constexpr int32_t NMTUpdateClientInfoDpid = 244;
constexpr int32_t NMTServerTime = 245;
constexpr int32_t NMTLoadedFromSave = 250;
constexpr int32_t NMTServerAdmin = 252;

// The lowest float: an unknown position.
constexpr float kUnknownCoordinate = -3.40282347e+38f;
// The bytes one file segment carries at most.
constexpr int kFileSegmentSize = 462;

// A format of the session's messages declared into `format` (empty on entry); false for a type
// that is not one of them.
bool DeclareSessionMessageFormat(int32_t type, NetworkMessageFormatBase& format);
// A new empty record of one of the session's types; null for any other.
Ref<NetworkMessage> NewSessionMessageRecord(int32_t type);

// The base of a record of one type.
template <int32_t Type>
class SessionRecord : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return Type; }
};

class NetworkMessagePlayer : public SessionRecord<NMTPlayer> {
public:
  int32_t player = 0;
  RStringCT name;
  bool server = false;
  bool vonDisabled = false;
  int32_t vonCodecQuality = 0;
  int64_t steamServerId = 0;
  bool steamSecure = false;
  int32_t sigVerRequired = 0;
};

class NetworkMessageServerState : public SessionRecord<NMTServerState> {
public:
  int32_t serverState = 0;
};
class NetworkMessageClientState : public SessionRecord<NMTClientState> {
public:
  int32_t clientState = 0;
};
class NetworkMessagePlayerClientState : public SessionRecord<NMTPlayerClientState> {
public:
  int32_t dpnid = 0;
  int32_t clientState = 0;
};

// The login (the identity in its wire order: "inaddr" third).
class NetworkMessageLogin : public SessionRecord<NMTLogin> {
public:
  int32_t dpnid = 0;
  int32_t playerid = 0;
  int32_t inaddr = 0;
  RStringCT id, name, face, glasses, speaker;
  float pitch = 0.0f;
  RStringCT squad, fullname, email, icq, remark;
  int32_t filesCount = 0;
  int32_t clientState = 0;
  int32_t version = 0;
  int32_t build = 0;
};

class NetworkMessageLogout : public SessionRecord<NMTLogout> {
public:
  int32_t dpnid = 0;
};

class NetworkMessageSquad : public SessionRecord<NMTSquad> {
public:
  RStringCT id, nick, name, email, web, picture, title;
};

class NetworkMessageSetSpeaker : public SessionRecord<NMTSetSpeaker> {
public:
  int32_t player = 0;
  bool on = false;
  int32_t creator = 0;
  int32_t id = 0;
};

// The 21 difficulty options of the mission header, in item order.
constexpr int kMissionHeaderDifficultyCount = 21;
extern const char* const kMissionHeaderDifficultyItems[kMissionHeaderDifficultyCount];

class NetworkMessageMissionHeader : public SessionRecord<NMTMissionHeader> {
public:
  RStringCT gameType, island;
  NetworkLocalizedString name, description;
  RStringCT fileName, fileDir;
  int32_t fileSizeL = 0, fileSizeH = 0, fileCRC = 0, respawn = 0;
  float respawnDelay = 0.0f, respawnVehicleDelay = 0.0f;
  bool teamSwitchEnabled = false;
  RStringCT diffName;
  bool disabledAI = false, enableAIDisable = false, aiKills = false, updateOnly = false, hasMissionParams = false,
       noCopy = false;
  bool difficulty[kMissionHeaderDifficultyCount] = {};
  AutoArray<RStringCT> addOns;
  int32_t estimatedEndTime = 0;
  NetworkLocalizedString titleParam1;
  AutoArray<float> valuesParam1;
  AutoArray<NetworkLocalizedString> textsParam1;
  float defValueParam1 = 0.0f;
  NetworkLocalizedString titleParam2;
  AutoArray<float> valuesParam2;
  AutoArray<NetworkLocalizedString> textsParam2;
  float defValueParam2 = 0.0f;
  AutoArray<float> sizesParamArray;
  AutoArray<NetworkLocalizedString> textsParamArray;
  AutoArray<float> valuesParamArray;
  AutoArray<NetworkLocalizedString> titleParamArray;
  AutoArray<float> defaultParamArray;
};

class NetworkMessagePlayerRole : public SessionRecord<NMTPlayerRole> {
public:
  int32_t index = 0, side = 0, group = 0, unit = 0;
  RStringCT vehicle;
  AutoArray<int> turret;
  bool leader = false;
  int32_t player = 0, flags = 0;
  RStringCT description, unitName;
  int32_t lifeState = 0;
};

class NetworkMessageSelectPlayer : public SessionRecord<NMTSelectPlayer> {
public:
  int32_t player = 0, creator = 0, id = 0;
  Vector3 position{0.0f, 0.0f, 0.0f};
  bool respawn = false;
};

// One segment of a file (types 20, 22 and 23 share it).
class NetworkMessageTransferFile : public NetworkMessage {
public:
  NetworkMessageTransferFile() = default;
  explicit NetworkMessageTransferFile(int32_t type) : type_(type) {}
  int GetNetworkMessageType() const override { return type_; }

  RStringCT path;
  AutoArray<uint8_t> data;
  int32_t totSize = 0, offset = 0, totSegments = 0, curSegment = 0;

private:
  int32_t type_ = NMTTransferFile;
};

class NetworkMessageAskMissionFile : public SessionRecord<NMTAskMissionFile> {
public:
  bool valid = false;
};

class NetworkMessagePlayerUpdate : public SessionRecord<NMTPlayerUpdate> {
public:
  int32_t dpnid = 0, minPing = 0, avgPing = 0, maxPing = 0, minBandwidth = 0, avgBandwidth = 0, maxBandwidth = 0,
          desync = 0, rights = 0;
};

// A client's camera (127), and with its player id (244); the error is the camera's move alone.
class NetworkMessageUpdateClientInfo : public NetworkMessageNetworkObject {
public:
  NetworkMessageUpdateClientInfo() = default;
  explicit NetworkMessageUpdateClientInfo(int32_t type) : type_(type) {}
  int GetNetworkMessageType() const override { return type_; }
  float CalculateError(const NetworkMessage& last) const override {
    const int lastType = last.GetNetworkMessageType();
    if (lastType != NMTUpdateClientInfo && lastType != NMTUpdateClientInfoDpid) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdateClientInfo&>(last);
    return cameraPosition.Distance(o.cameraPosition);
  }

  Vector3 cameraPosition{0.0f, 0.0f, 0.0f};
  int32_t dpnid = 0;

private:
  int32_t type_ = NMTUpdateClientInfo;
};

class NetworkMessageMissionParams : public SessionRecord<NMTMissionParams> {
public:
  float param1 = 0.0f, param2 = 0.0f;
  AutoArray<float> paramsArray;
  bool updateOnly = false;
};

class NetworkMessageJoinIntoUnit : public SessionRecord<NMTJoinIntoUnit> {
public:
  int32_t dpnid = 0, roleIndex = 0;
  NetworkIdField unit, group;
};

class NetworkMessageMuteList : public SessionRecord<NMTMuteList> {
public:
  AutoArray<int64_t> list;
};
class NetworkMessageVoiceOn : public SessionRecord<NMTVoiceOn> {
public:
  int32_t dpnid = 0;
  bool voiceOn = false;
};
class NetworkMessageCleanupPlayer : public SessionRecord<NMTCleanupPlayer> {
public:
  int32_t dpnid = 0, creator = 0, id = 0;
};
class NetworkMessageSetRoleIndex : public SessionRecord<NMTSetRoleIndex> {
public:
  NetworkIdField unit;
  int32_t roleIndex = 0;
};
class NetworkMessageRemoteMuteList : public SessionRecord<NMTRemoteMuteList> {
public:
  AutoArray<int> list;
};
class NetworkMessageAskForStatsWrite : public SessionRecord<NMTAskForStatsWrite> {
public:
  int32_t board = 0;
  AutoArray<NetworkRaw16> stats;
  int32_t boardTotal = 0;
  AutoArray<NetworkRaw16> statsTotal;
};
class NetworkMessageVoteMission : public SessionRecord<NMTVoteMission> {
public:
  RStringCT name, diff;
};
class NetworkMessageVotingMissionProgress : public SessionRecord<NMTVotingMissionProgress> {
public:
  AutoArray<NetworkLocalizedString> missions;
  AutoArray<int> missionVotes;
  RStringCT diff;
};
class NetworkMessageServerTimeout : public SessionRecord<NMTServerTimeout> {
public:
  int32_t timeout = 0;
};
class NetworkMessageAcceptedKey : public SessionRecord<NMTAcceptedKey> {
public:
  RStringCT name;
  AutoArray<uint8_t> content;
};
class NetworkMessageAdditionalSignedFiles : public SessionRecord<NMTAdditionalSignedFiles> {
public:
  AutoArray<RStringCT> list;
};
class NetworkMessageDataSignatureAsk : public SessionRecord<NMTDataSignatureAsk> {
public:
  int32_t index = 0, level = 0;
};
class NetworkMessageDataSignatureAnswer : public SessionRecord<NMTDataSignatureAnswer> {
public:
  int32_t index = 0;
  RStringCT filename, keyName;
  AutoArray<uint8_t> keyContent, signature, hash;
  int32_t version = 0, level = 0;
};
class NetworkMessageHackedData : public SessionRecord<NMTHackedData> {
public:
  int32_t type = 0;
  RStringCT filename;
};
class NetworkMessageAskConnectVoice : public SessionRecord<NMTAskConnectVoice> {
public:
  int32_t publicAddr = 0, privateAddr = 0, voicePort = 0;
  bool serverAcc = false;
  int32_t verNo = 0;
};
class NetworkMessageConnectVoiceDirect : public SessionRecord<NMTConnectVoiceDirect> {
public:
  int32_t dpnid = 0, addr = 0, port = 0;
};
class NetworkMessageConnectVoiceNatNeg : public SessionRecord<NMTConnectVoiceNatNeg> {
public:
  int32_t dpnid = 0, cookie = 0, clientIndex = 0;
};
class NetworkMessageDisconnect : public SessionRecord<NMTDisconnect> {
public:
  RStringCT message;
};
class NetworkMessageMissionStats : public SessionRecord<NMTMissionStats> {
public:
  int32_t toCreate = 0, toUpdate = 0;
};
class NetworkMessageAskForArbitration : public SessionRecord<NMTAskForArbitration> {
public:
  int64_t sessionNonce = 0;
};
class NetworkMessageCustomFile : public SessionRecord<NMTCustomFile> {
public:
  RStringCT dst;
  int32_t crc = 0, len = 0;
};
class NetworkMessageCustomFileList : public SessionRecord<NMTCustomFileList> {
public:
  int32_t player = 0;
  RStringCT name;
  // NMTCustomFile records.
  AutoArray<Ref<NetworkMessage>> fileList;
};
class NetworkMessageCustomFilesWanted : public SessionRecord<NMTCustomFilesWanted> {
public:
  int32_t player = 0;
  AutoArray<int> filesWanted;
};
class NetworkMessageDeleteCustomFiles : public SessionRecord<NMTDeleteCustomFiles> {
public:
  AutoArray<RStringCT> list;
};
class NetworkMessagePlayerRoleUpdate : public SessionRecord<NMTPlayerRoleUpdate> {
public:
  int32_t index = 0, player = 0, lifeState = 0;
};
class NetworkMessageLocPlayerInfo : public SessionRecord<NMTLocPlayerInfo> {
public:
  int64_t xuid = 0;
  int32_t xuidFlags = 0;
  bool signedToLive = false;
};
class NetworkMessageLocPlayerInfoList : public SessionRecord<NMTLocPlayerInfoList> {
public:
  // NMTLocPlayerInfo records.
  AutoArray<Ref<NetworkMessage>> localPlayerInfoList;
};
class NetworkMessageNatNegResult : public SessionRecord<NMTNatNegResult> {
public:
  int32_t dpnid = 0;
  bool result = false;
};
class NetworkMessageServerTime : public SessionRecord<NMTServerTime> {
public:
  // The item "time" (the header's own time is the send time).
  int32_t serverTime = 0;
  int32_t endTime = 0;
};
class NetworkMessageLoadedFromSave : public SessionRecord<NMTLoadedFromSave> {};
class NetworkMessageServerAdmin : public SessionRecord<NMTServerAdmin> {
public:
  bool admin = false;
  int32_t gameMaster = 0;
};
