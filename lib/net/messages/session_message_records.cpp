#include "net/messages/session_message_records.hpp"

#include "net/messages/record_declaration.hpp"

namespace {

using record_declaration::For;
using record_declaration::S;
using record_declaration::U;

void DeclareMissionHeader(NetworkMessageFormatBase& format) {
  using R = NetworkMessageMissionHeader;
  auto d = For<R>(format);
  d.String("gameType", &R::gameType).String("island", &R::island);
  d.Localized("name", &R::name).Localized("description", &R::description);
  d.String("fileName", &R::fileName).String("fileDir", &R::fileDir);
  d.Int("fileSizeL", &R::fileSizeL).Int("fileSizeH", &R::fileSizeH).Int("fileCRC", &R::fileCRC);
  d.Int("respawn", &R::respawn, U, 1);
  d.Float("respawnDelay", &R::respawnDelay).Float("respawnVehicleDelay", &R::respawnVehicleDelay, -1.0f);
  d.Bool("teamSwitchEnabled", &R::teamSwitchEnabled).String("diffName", &R::diffName);
  d.Bool("disabledAI", &R::disabledAI).Bool("enableAIDisable", &R::enableAIDisable, true);
  d.Bool("aiKills", &R::aiKills).Bool("updateOnly", &R::updateOnly).Bool("hasMissionParams", &R::hasMissionParams);
  d.Bool("noCopy", &R::noCopy);
  const int difficulty = MessageFieldOffset(&R::difficulty);
  for (int k = 0; k < kMissionHeaderDifficultyCount; k++) {
    format.AddBool(kMissionHeaderDifficultyItems[k], NDTBool, NCTNone, false, "", 0, 0.0f);
    format.BindItemOffset(kMissionHeaderDifficultyItems[k], difficulty + k);
  }
  d.Array("addOns", NDTStringArray, &R::addOns);
  d.Time("estimatedEndTime", &R::estimatedEndTime, -2147483647);
  d.Localized("titleParam1", &R::titleParam1).Array("valuesParam1", NDTFloatArray, &R::valuesParam1);
  d.Array("textsParam1", NDTLocalizedStringArray, &R::textsParam1).Float("defValueParam1", &R::defValueParam1);
  d.Localized("titleParam2", &R::titleParam2).Array("valuesParam2", NDTFloatArray, &R::valuesParam2);
  d.Array("textsParam2", NDTLocalizedStringArray, &R::textsParam2).Float("defValueParam2", &R::defValueParam2);
  d.Array("sizesParamArray", NDTFloatArray, &R::sizesParamArray);
  d.Array("textsParamArray", NDTLocalizedStringArray, &R::textsParamArray);
  d.Array("valuesParamArray", NDTFloatArray, &R::valuesParamArray);
  d.Array("titleParamArray", NDTLocalizedStringArray, &R::titleParamArray);
  d.Array("defaultParamArray", NDTFloatArray, &R::defaultParamArray);
}

void DeclareLogin(NetworkMessageFormatBase& format) {
  using R = NetworkMessageLogin;
  auto d = For<R>(format);
  d.Int("dpnid", &R::dpnid).Int("playerid", &R::playerid).Int("inaddr", &R::inaddr);
  d.String("id", &R::id).String("name", &R::name).String("face", &R::face).String("glasses", &R::glasses);
  d.String("speaker", &R::speaker).Float("pitch", &R::pitch, 1.0f).String("squad", &R::squad);
  d.String("fullname", &R::fullname).String("email", &R::email).String("icq", &R::icq).String("remark", &R::remark);
  d.Int("filesCount", &R::filesCount, U).Int("clientState", &R::clientState).Int("version", &R::version);
  d.Int("build", &R::build, NCTNone, -1);
}

void DeclareClientInfo(int32_t type, NetworkMessageFormatBase& format) {
  using R = NetworkMessageUpdateClientInfo;
  NetworkObject::DeclareFormat(type == NMTUpdateClientInfo ? NMCUpdateGeneric : NMCUpdatePosition, format);
  NetworkObject::BindFormat<R>(format);
  auto d = For<R>(format);
  const Vector3 unknown(kUnknownCoordinate, kUnknownCoordinate, kUnknownCoordinate);
  d.Vector("cameraPosition", &R::cameraPosition, NCTVectorPosition, unknown, 2, 1.0f);
  if (type == NMTUpdateClientInfoDpid) d.Int("dpnid", &R::dpnid, NCTNone, 0, 1, 0.0f);
}

}  // namespace

const char* const kMissionHeaderDifficultyItems[kMissionHeaderDifficultyCount] = {
    "diffArmor",        "diffFriendlyTag",  "diffEnemyTag",      "diffHUD",           "diffHUDPerm",
    "diffHUDWp",        "diffHUDWpPerm",    "diffHUDGroupInfo",  "diffAutoSpot",      "diffMap",
    "diffWeaponCursor", "diffAutoGuideAT",  "diffClockIndicator", "diff3rdPersonView", "diffUltraAI",
    "diffAutoAim",      "diffCameraShake",  "diffUnlimitedSaves", "diffDeathMessages", "diffNetStats",
    "diffVonID"};

bool DeclareSessionMessageFormat(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTPlayer: {
      using R = NetworkMessagePlayer;
      For<R>(format).Int("player", &R::player).String("name", &R::name).Bool("server", &R::server)
          .Bool("vonDisabled", &R::vonDisabled).Int("vonCodecQuality", &R::vonCodecQuality, NCTNone, 3)
          .Int64("steamServerId", &R::steamServerId).Bool("steamSecure", &R::steamSecure)
          .Int("sigVerRequired", &R::sigVerRequired, U);
      return true;
    }
    case NMTServerState: For<NetworkMessageServerState>(format).Int("serverState", &NetworkMessageServerState::serverState, U); return true;
    case NMTClientState: For<NetworkMessageClientState>(format).Int("clientState", &NetworkMessageClientState::clientState, U); return true;
    case NMTPlayerClientState: {
      using R = NetworkMessagePlayerClientState;
      For<R>(format).Int("dpnid", &R::dpnid).Int("clientState", &R::clientState, U);
      return true;
    }
    case NMTLogin: DeclareLogin(format); return true;
    case NMTLogout: For<NetworkMessageLogout>(format).Int("dpnid", &NetworkMessageLogout::dpnid); return true;
    case NMTSquad: {
      using R = NetworkMessageSquad;
      For<R>(format).String("id", &R::id).String("nick", &R::nick).String("name", &R::name).String("email", &R::email)
          .String("web", &R::web).String("picture", &R::picture).String("title", &R::title);
      return true;
    }
    case NMTSetSpeaker: {
      using R = NetworkMessageSetSpeaker;
      For<R>(format).Int("player", &R::player).Bool("on", &R::on).Int("creator", &R::creator, U).Int("id", &R::id, U);
      return true;
    }
    case NMTMissionHeader: DeclareMissionHeader(format); return true;
    case NMTPlayerRole: {
      using R = NetworkMessagePlayerRole;
      For<R>(format).Int("index", &R::index, U).Int("side", &R::side, U).Int("group", &R::group, U)
          .Int("unit", &R::unit, U).String("vehicle", &R::vehicle).Array("turret", NDTIntArray, &R::turret, U)
          .Bool("leader", &R::leader).Int("player", &R::player, NCTNone, 1).Int("flags", &R::flags, U)
          .String("description", &R::description).String("unitName", &R::unitName)
          .Int("lifeState", &R::lifeState, U);
      return true;
    }
    case NMTSelectPlayer: {
      using R = NetworkMessageSelectPlayer;
      const Vector3 none(kUnknownCoordinate, kUnknownCoordinate, kUnknownCoordinate);
      For<R>(format).Int("player", &R::player, NCTNone, 1).Int("creator", &R::creator, U).Int("id", &R::id, U)
          .Vector("position", &R::position, NCTNone, none).Bool("respawn", &R::respawn);
      return true;
    }
    case NMTTransferFile: case NMTTransferMissionFile: case NMTTransferFileToServer: {
      using R = NetworkMessageTransferFile;
      For<R>(format).String("path", &R::path).Array("data", NDTRawData, &R::data).Int("totSize", &R::totSize, U)
          .Int("offset", &R::offset, U).Int("totSegments", &R::totSegments, U, 1).Int("curSegment", &R::curSegment, U);
      return true;
    }
    case NMTAskMissionFile: For<NetworkMessageAskMissionFile>(format).Bool("valid", &NetworkMessageAskMissionFile::valid); return true;
    case NMTPlayerUpdate: {
      using R = NetworkMessagePlayerUpdate;
      For<R>(format).Int("dpnid", &R::dpnid).Int("minPing", &R::minPing, U, 10).Int("avgPing", &R::avgPing, U, 100)
          .Int("maxPing", &R::maxPing, U, 1000).Int("minBandwidth", &R::minBandwidth, U, 2)
          .Int("avgBandwidth", &R::avgBandwidth, U, 14).Int("maxBandwidth", &R::maxBandwidth, U, 28)
          .Int("desync", &R::desync, U).Int("rights", &R::rights, U);
      return true;
    }
    case NMTUpdateClientInfo: case NMTUpdateClientInfoDpid: DeclareClientInfo(type, format); return true;
    case NMTMissionParams: {
      using R = NetworkMessageMissionParams;
      For<R>(format).Float("param1", &R::param1).Float("param2", &R::param2)
          .Array("paramsArray", NDTFloatArray, &R::paramsArray).Bool("updateOnly", &R::updateOnly);
      return true;
    }
    case NMTJoinIntoUnit: {
      using R = NetworkMessageJoinIntoUnit;
      For<R>(format).Int("dpnid", &R::dpnid).Int("roleIndex", &R::roleIndex, NCTNone, -1).Id("unit", &R::unit)
          .Id("group", &R::group);
      return true;
    }
    case NMTMuteList: For<NetworkMessageMuteList>(format).Array("list", NDTInt64Array, &NetworkMessageMuteList::list); return true;
    case NMTVoiceOn: For<NetworkMessageVoiceOn>(format).Int("dpnid", &NetworkMessageVoiceOn::dpnid).Bool("voiceOn", &NetworkMessageVoiceOn::voiceOn); return true;
    case NMTCleanupPlayer: {
      using R = NetworkMessageCleanupPlayer;
      For<R>(format).Int("dpnid", &R::dpnid).Int("creator", &R::creator, U).Int("id", &R::id, U);
      return true;
    }
    case NMTSetRoleIndex: {
      using R = NetworkMessageSetRoleIndex;
      For<R>(format).Id("unit", &R::unit).Int("roleIndex", &R::roleIndex, U);
      return true;
    }
    case NMTRemoteMuteList: For<NetworkMessageRemoteMuteList>(format).Array("list", NDTIntArray, &NetworkMessageRemoteMuteList::list); return true;
    case NMTAskForStatsWrite: {
      using R = NetworkMessageAskForStatsWrite;
      For<R>(format).Int("board", &R::board, S).Array("stats", NDTRaw16Array, &R::stats).Int("boardTotal", &R::boardTotal, S)
          .Array("statsTotal", NDTRaw16Array, &R::statsTotal);
      return true;
    }
    case NMTVoteMission: For<NetworkMessageVoteMission>(format).String("name", &NetworkMessageVoteMission::name).String("diff", &NetworkMessageVoteMission::diff); return true;
    case NMTVotingMissionProgress: {
      using R = NetworkMessageVotingMissionProgress;
      For<R>(format).Array("missions", NDTLocalizedStringArray, &R::missions)
          .Array("missionVotes", NDTIntArray, &R::missionVotes, U).String("diff", &R::diff);
      return true;
    }
    case NMTServerTimeout: For<NetworkMessageServerTimeout>(format).Int("timeout", &NetworkMessageServerTimeout::timeout, S); return true;
    case NMTAcceptedKey: For<NetworkMessageAcceptedKey>(format).String("name", &NetworkMessageAcceptedKey::name).Array("content", NDTRawData, &NetworkMessageAcceptedKey::content); return true;
    case NMTAdditionalSignedFiles: For<NetworkMessageAdditionalSignedFiles>(format).Array("list", NDTStringArray, &NetworkMessageAdditionalSignedFiles::list); return true;
    case NMTDataSignatureAsk: For<NetworkMessageDataSignatureAsk>(format).Int("index", &NetworkMessageDataSignatureAsk::index, S, -1).Int("level", &NetworkMessageDataSignatureAsk::level, U); return true;
    case NMTDataSignatureAnswer: {
      using R = NetworkMessageDataSignatureAnswer;
      For<R>(format).Int("index", &R::index, S, -1).String("filename", &R::filename).String("keyName", &R::keyName)
          .Array("keyContent", NDTRawData, &R::keyContent).Array("signature", NDTRawData, &R::signature)
          .Array("hash", NDTRawData, &R::hash).Int("version", &R::version, U, 1).Int("level", &R::level, U);
      return true;
    }
    case NMTHackedData: For<NetworkMessageHackedData>(format).Int("type", &NetworkMessageHackedData::type, U).String("filename", &NetworkMessageHackedData::filename); return true;
    case NMTAskConnectVoice: {
      using R = NetworkMessageAskConnectVoice;
      For<R>(format).Int("publicAddr", &R::publicAddr).Int("privateAddr", &R::privateAddr).Int("voicePort", &R::voicePort, U)
          .Bool("serverAcc", &R::serverAcc).Int("verNo", &R::verNo, U);
      return true;
    }
    case NMTConnectVoiceDirect: {
      using R = NetworkMessageConnectVoiceDirect;
      For<R>(format).Int("dpnid", &R::dpnid).Int("addr", &R::addr).Int("port", &R::port, U);
      return true;
    }
    case NMTConnectVoiceNatNeg: {
      using R = NetworkMessageConnectVoiceNatNeg;
      For<R>(format).Int("dpnid", &R::dpnid).Int("cookie", &R::cookie).Int("clientIndex", &R::clientIndex, U);
      return true;
    }
    case NMTDisconnect: For<NetworkMessageDisconnect>(format).String("message", &NetworkMessageDisconnect::message); return true;
    case NMTMissionStats: For<NetworkMessageMissionStats>(format).Int("toCreate", &NetworkMessageMissionStats::toCreate, U).Int("toUpdate", &NetworkMessageMissionStats::toUpdate, U); return true;
    case NMTAskForArbitration: For<NetworkMessageAskForArbitration>(format).Int64("sessionNonce", &NetworkMessageAskForArbitration::sessionNonce); return true;
    case NMTCustomFile: For<NetworkMessageCustomFile>(format).String("dst", &NetworkMessageCustomFile::dst).Int("crc", &NetworkMessageCustomFile::crc).Int("len", &NetworkMessageCustomFile::len); return true;
    case NMTCustomFileList: {
      using R = NetworkMessageCustomFileList;
      For<R>(format).Int("player", &R::player).String("name", &R::name).Messages("fileList", NMTCustomFile, &R::fileList);
      return true;
    }
    case NMTCustomFilesWanted: {
      using R = NetworkMessageCustomFilesWanted;
      For<R>(format).Int("player", &R::player).Array("filesWanted", NDTIntArray, &R::filesWanted, U);
      return true;
    }
    case NMTDeleteCustomFiles: For<NetworkMessageDeleteCustomFiles>(format).Array("list", NDTStringArray, &NetworkMessageDeleteCustomFiles::list); return true;
    case NMTPlayerRoleUpdate: {
      using R = NetworkMessagePlayerRoleUpdate;
      For<R>(format).Int("index", &R::index, U).Int("player", &R::player, NCTNone, 1).Int("lifeState", &R::lifeState, U);
      return true;
    }
    case NMTLocPlayerInfo: {
      using R = NetworkMessageLocPlayerInfo;
      For<R>(format).Int64("xuid", &R::xuid).Int("xuidFlags", &R::xuidFlags).Bool("signedToLive", &R::signedToLive);
      return true;
    }
    case NMTLocPlayerInfoList: For<NetworkMessageLocPlayerInfoList>(format).Messages("localPlayerInfoList", NMTLocPlayerInfo, &NetworkMessageLocPlayerInfoList::localPlayerInfoList); return true;
    case NMTNatNegResult: For<NetworkMessageNatNegResult>(format).Int("dpnid", &NetworkMessageNatNegResult::dpnid).Bool("result", &NetworkMessageNatNegResult::result); return true;
    case NMTServerTime: For<NetworkMessageServerTime>(format).Int("time", &NetworkMessageServerTime::serverTime).Int("endTime", &NetworkMessageServerTime::endTime); return true;
    case NMTLoadedFromSave: return true;
    case NMTServerAdmin: For<NetworkMessageServerAdmin>(format).Bool("admin", &NetworkMessageServerAdmin::admin).Int("gameMaster", &NetworkMessageServerAdmin::gameMaster); return true;
    default: return false;
  }
}

Ref<NetworkMessage> NewSessionMessageRecord(int32_t type) {
  NetworkMessage* record = nullptr;
  switch (type) {
    case NMTPlayer: record = new NetworkMessagePlayer(); break;
    case NMTServerState: record = new NetworkMessageServerState(); break;
    case NMTClientState: record = new NetworkMessageClientState(); break;
    case NMTPlayerClientState: record = new NetworkMessagePlayerClientState(); break;
    case NMTLogin: record = new NetworkMessageLogin(); break;
    case NMTLogout: record = new NetworkMessageLogout(); break;
    case NMTSquad: record = new NetworkMessageSquad(); break;
    case NMTSetSpeaker: record = new NetworkMessageSetSpeaker(); break;
    case NMTMissionHeader: record = new NetworkMessageMissionHeader(); break;
    case NMTPlayerRole: record = new NetworkMessagePlayerRole(); break;
    case NMTSelectPlayer: record = new NetworkMessageSelectPlayer(); break;
    case NMTTransferFile: case NMTTransferMissionFile: case NMTTransferFileToServer:
      record = new NetworkMessageTransferFile(type);
      break;
    case NMTAskMissionFile: record = new NetworkMessageAskMissionFile(); break;
    case NMTPlayerUpdate: record = new NetworkMessagePlayerUpdate(); break;
    case NMTUpdateClientInfo: case NMTUpdateClientInfoDpid: record = new NetworkMessageUpdateClientInfo(type); break;
    case NMTMissionParams: record = new NetworkMessageMissionParams(); break;
    case NMTJoinIntoUnit: record = new NetworkMessageJoinIntoUnit(); break;
    case NMTMuteList: record = new NetworkMessageMuteList(); break;
    case NMTVoiceOn: record = new NetworkMessageVoiceOn(); break;
    case NMTCleanupPlayer: record = new NetworkMessageCleanupPlayer(); break;
    case NMTSetRoleIndex: record = new NetworkMessageSetRoleIndex(); break;
    case NMTRemoteMuteList: record = new NetworkMessageRemoteMuteList(); break;
    case NMTAskForStatsWrite: record = new NetworkMessageAskForStatsWrite(); break;
    case NMTVoteMission: record = new NetworkMessageVoteMission(); break;
    case NMTVotingMissionProgress: record = new NetworkMessageVotingMissionProgress(); break;
    case NMTServerTimeout: record = new NetworkMessageServerTimeout(); break;
    case NMTAcceptedKey: record = new NetworkMessageAcceptedKey(); break;
    case NMTAdditionalSignedFiles: record = new NetworkMessageAdditionalSignedFiles(); break;
    case NMTDataSignatureAsk: record = new NetworkMessageDataSignatureAsk(); break;
    case NMTDataSignatureAnswer: record = new NetworkMessageDataSignatureAnswer(); break;
    case NMTHackedData: record = new NetworkMessageHackedData(); break;
    case NMTAskConnectVoice: record = new NetworkMessageAskConnectVoice(); break;
    case NMTConnectVoiceDirect: record = new NetworkMessageConnectVoiceDirect(); break;
    case NMTConnectVoiceNatNeg: record = new NetworkMessageConnectVoiceNatNeg(); break;
    case NMTDisconnect: record = new NetworkMessageDisconnect(); break;
    case NMTMissionStats: record = new NetworkMessageMissionStats(); break;
    case NMTAskForArbitration: record = new NetworkMessageAskForArbitration(); break;
    case NMTCustomFile: record = new NetworkMessageCustomFile(); break;
    case NMTCustomFileList: record = new NetworkMessageCustomFileList(); break;
    case NMTCustomFilesWanted: record = new NetworkMessageCustomFilesWanted(); break;
    case NMTDeleteCustomFiles: record = new NetworkMessageDeleteCustomFiles(); break;
    case NMTPlayerRoleUpdate: record = new NetworkMessagePlayerRoleUpdate(); break;
    case NMTLocPlayerInfo: record = new NetworkMessageLocPlayerInfo(); break;
    case NMTLocPlayerInfoList: record = new NetworkMessageLocPlayerInfoList(); break;
    case NMTNatNegResult: record = new NetworkMessageNatNegResult(); break;
    case NMTServerTime: record = new NetworkMessageServerTime(); break;
    case NMTLoadedFromSave: record = new NetworkMessageLoadedFromSave(); break;
    case NMTServerAdmin: record = new NetworkMessageServerAdmin(); break;
    default: break;
  }
  return Ref<NetworkMessage>(record);
}
