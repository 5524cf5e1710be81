/*
 * Copies the fields of squads, players, roles and signature answers to or from their network
 * messages. One TransferMsg serves both directions: the context knows whether it is sending and
 * moves each value accordingly, so a field is named once for both. The statuses are collected in
 * an array and reduced to the first failure. The message is cast without a check, so the caller
 * must pair the object with its own message type. Roles can also be stored in a ParamArchive, by a
 * separate list of fields that has to be kept in step by hand.
 */
#include "session/session_message_contents.hpp"

#include <cstdlib>

namespace {

// The first failing status of the steps, else success.
template <size_t N>
int FirstFailedTransfer(const int (&steps)[N]) {
  // The callers' arrays are filled before this runs, so a failed step does not keep the later ones
  // from being tried. Braced lists are evaluated left to right, which keeps the transfers in their
  // written order.
  for (int status : steps) {
    if (!TransferSucceeded(status)) return status;
  }
  return TMOK;
}

}  // namespace

int SquadIdentity::TransferMsg(const MessageTransferContext& ctx) {
  auto& m = static_cast<NetworkMessageSquad&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferString(m.id, id),           ctx.TransferString(m.nick, nick),
                       ctx.TransferString(m.name, name),       ctx.TransferString(m.email, email),
                       ctx.TransferString(m.web, web),         ctx.TransferString(m.picture, picture),
                       ctx.TransferString(m.title, title)};
  return FirstFailedTransfer(steps);
}

int PlayerIdentity::TransferMsg(const MessageTransferContext& ctx) {
  // Class 1 is the small update of connection figures and rights; it leaves name, id and numericId
  // as they were. Other classes are handled as the full login record.
  if (ctx.GetClass() == 1) {
    auto& m = static_cast<NetworkMessagePlayerUpdate&>(*ctx.GetMessage());
    const int steps[] = {ctx.TransferInt(m.minPing, minPing),           ctx.TransferInt(m.avgPing, avgPing),
                         ctx.TransferInt(m.maxPing, maxPing),           ctx.TransferInt(m.minBandwidth, minBandwidth),
                         ctx.TransferInt(m.avgBandwidth, avgBandwidth), ctx.TransferInt(m.maxBandwidth, maxBandwidth),
                         ctx.TransferInt(m.desync, desync),             ctx.TransferInt(m.rights, rights)};
    return FirstFailedTransfer(steps);
  }
  auto& m = static_cast<NetworkMessageLogin&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferInt(m.dpnid, dpnid),
                       ctx.TransferInt(m.playerid, playerid),
                       ctx.TransferString(m.id, id),
                       ctx.TransferString(m.name, name),
                       ctx.TransferString(m.face, face),
                       ctx.TransferString(m.glasses, glasses),
                       ctx.TransferString(m.speaker, speaker),
                       ctx.TransferFloat(m.pitch, pitch),
                       ctx.TransferString(m.squad, squadAddress),
                       ctx.TransferString(m.fullname, fullname),
                       ctx.TransferString(m.email, email),
                       ctx.TransferString(m.icq, icq),
                       ctx.TransferString(m.remark, remark),
                       ctx.TransferInt(m.filesCount, filesCount),
                       ctx.TransferInt(m.clientState, clientState),
                       ctx.TransferInt(m.version, version),
                       ctx.TransferInt(m.build, build)};
  const int status = FirstFailedTransfer(steps);
  // numericId is not in the message, so the receiver derives it from the text id. "123" gives 123,
  // a text without leading digits gives 0, and a number too large is clamped to the limit of long
  // long.
  if (!ctx.IsSending()) numericId = std::strtoll(id.CStr(), nullptr, 10);
  return status;
}

RStringCT PlayerIdentity::GetName() const {
  // A player "Ann" in a squad with the nick "ABC" reads "Ann [ABC]"; without a squad the name
  // stands alone.
  if (squad.IsNull()) return name;
  return name + " [" + squad->nick + "]";
}

int PlayerRole::TransferMsg(const MessageTransferContext& ctx) {
  auto& m = static_cast<NetworkMessagePlayerRole&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferInt(m.side, side),
                       ctx.TransferInt(m.group, group),
                       ctx.TransferInt(m.unit, unit),
                       ctx.TransferString(m.vehicle, vehicle),
                       ctx.TransferIntArray(m.turret, turret),
                       ctx.TransferBool(m.leader, leader),
                       ctx.TransferInt(m.player, player),
                       ctx.TransferInt(m.flags, flags),
                       ctx.TransferString(m.description, description),
                       ctx.TransferString(m.unitName, unitName),
                       ctx.TransferInt(m.lifeState, lifeState)};
  return FirstFailedTransfer(steps);
}

LSError PlayerRole::Serialize(ParamArchive& ar) {
  // Unlike the message transfer, this chain stops at the first error, so fields after it keep
  // their previous values.
  LSError e = ar.Serialize("side", side, 1);
  if (e == LSOK) e = ar.Serialize("group", group, 1);
  if (e == LSOK) e = ar.Serialize("unit", unit, 1);
  if (e == LSOK) e = ar.Serialize("vehicle", vehicle, 1);
  if (e == LSOK) e = ar.SerializeIntArray("turret", turret, 1);
  if (e == LSOK) e = ar.Serialize("leader", leader, 1);
  if (e == LSOK) e = ar.Serialize("flags", flags, 1);
  if (e == LSOK) e = ar.SerializeStringDefCStr("description", description, 1, "");
  if (e == LSOK) e = ar.SerializeStringDefCStr("unitName", unitName, 1, "");
  if (e == LSOK) e = ar.Serialize("lifeState", lifeState, 1);
  // The occupant is sent over the network but not archived, so a loaded role starts with no
  // player, even when loading failed partway.
  if (ar.IsLoading()) player = kNoRolePlayer;
  return e;
}

int DataSignatureAnswerMessage::TransferMsg(const MessageTransferContext& ctx) {
  auto& m = static_cast<NetworkMessageDataSignatureAnswer&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferInt(m.index, index),           ctx.TransferString(m.filename, filename),
                       ctx.TransferString(m.keyName, keyName),    ctx.TransferRawData(m.keyContent, keyContent),
                       ctx.TransferInt(m.version, version),       ctx.TransferInt(m.level, level)};
  // Version and level choose the buffer below, and on the receiving side they are known only after
  // this batch, so a failure here must end the transfer.
  if (const int status = FirstFailedTransfer(steps); !TransferSucceeded(status)) return status;
  int status = TMOK;
  if (version == 1) {
    status = ctx.TransferRawData(m.signature, signatureVer1);
  } else if (version == 2 && level >= 0) {
    // A received level-2 signature is kept where the checks read every version-2 signature.
    AutoArray<uint8_t>& own = level == 2 && ctx.IsSending() ? signatureVer2Level2 : signatureVer2;
    // With version 2 and level 2 the sender reads signatureVer2Level2 while the receiver fills
    // signatureVer2; other levels from 0 up use signatureVer2 on both sides. For other
    // combinations no signature is transferred and the hash still follows.
    status = ctx.TransferRawData(m.signature, own);
  }
  if (!TransferSucceeded(status)) return status;
  return ctx.TransferRawData(m.hash, hash);
}

void FillAskConnectVoice(NetworkMessageAskConnectVoice& message, int32_t publicAddr, int32_t privateAddr,
                         int32_t voicePort, bool serverReachesClient) {
  // A public address of 0 counts as unknown and is replaced by the private one, so the two fields
  // are then equal.
  message.publicAddr = publicAddr != 0 ? publicAddr : privateAddr;
  message.privateAddr = privateAddr;
  message.voicePort = voicePort;
  // The flag is the negation of the argument: a client that the server reaches sends false.
  message.serverAcc = !serverReachesClient;
  message.verNo = kVoiceProtocolVersion;
}
