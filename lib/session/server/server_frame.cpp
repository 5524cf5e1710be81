// The server's frame: the received messages, kicked players, sending, the server time, the
// desynchronisation figures, pending logins and connection warnings, in this order.

#include <algorithm>

#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"

int NetworkServer::DesyncLevelOf(float average) {
  if (average > 200.0f) return 2;
  if (average > 20.0f) return 1;
  return 0;
}

void NetworkServer::CheckConnectionWarning(NetworkPlayerRecord& player, float seconds) {
  if (player.connectionWarned) {
    // The warning stands until the player's messages come again.
    if (seconds <= 5.0f) player.connectionWarned = false;
    return;
  }
  if (seconds < 10.0f) return;
  const RStringCT name(player.name.c_str());
  LogConsole("%s", FormatLocalizedText(LocalizeString("STR_MP_CONNECTION_LOOSING").CStr(), &name, 1).CStr());
  LocalizedChatToAll("STR_MP_CONNECTION_LOOSING", player.name);
  player.connectionWarned = true;
}

void NetworkServer::OnSimulate() {
  const int64_t now = NowMs();
  // 2. What arrived: the host's own client's messages, then the transport's players and
  // messages.
  ProcessLocalMessages();
  ReceiveFromTransport();

  // 6. Kicked players whose time has come leave, last first.
  for (size_t i = identities.size(); i-- > 0;) {
    if (i < identities.size() && identities[i].kicked && identities[i].kickTime <= now) {
      DestroyPlayer(identities[i].player);
    }
  }

  // The session's flow of a configured server, then 7. sending within each player's budget.
  UpdateSessionFlow();
  SendUpdates();

  // 8. The server time.
  serverTime = static_cast<int32_t>(now);
  if (nextTimeSync < serverTime) {
    nextTimeSync = serverTime + 300000;
    Ref<NetworkMessageServerTime> time = new NetworkMessageServerTime;
    time->serverTime = serverTime;
    time->endTime = missionEndTime;
    for (size_t i = 0; i < players.size(); i++) {
      if (players[i].state >= NCSConnected) {
        SendToPlayer(players[i].player, time.GetRef(), NMTServerTime, kSendGuaranteed | kSendAtOnce);
      }
    }
  }

  // 9. Desynchronisation.
  float maximum = 0.0f;
  float sum = 0.0f;
  int count = 0;
  for (const NetworkPlayerRecord& r : players) {
    if (r.player == kHostPlayerId) continue;
    maximum = std::max(maximum, r.lastDesync);
    sum += r.lastDesync;
    count++;
  }
  const float sample = count > 0 ? 0.3f * maximum + 0.7f * (sum / static_cast<float>(count)) : 0.0f;
  desyncSum += 0.001 * sample;
  desyncWeight += 0.001;
  desyncPeak = std::max(desyncPeak, sample);
  if (now >= nextDesyncEvaluation) {
    desyncAverage = desyncWeight > 0.0 ? static_cast<float>(desyncSum / desyncWeight) : 0.0f;
    desyncMax = desyncWeight > 0.0 ? desyncPeak : 0.0f;
    desyncSum = desyncWeight = 0.0;
    desyncPeak = 0.0f;
    nextDesyncEvaluation = now + 5000;
  }
  desyncLevel = DesyncLevelOf(desyncAverage);

  // 12. Pending logins: a ready one completes (squad files come with the squad support, so
  // every login is ready).
  std::vector<PendingLogin> pending;
  pending.swap(pendingLogins);
  for (PendingLogin& login : pending) {
    if (login.ready) CompleteLogin(login.identity);
    else pendingLogins.push_back(login);
  }

  // 15. Connection warnings of the playing players.
  for (size_t i = 0; i < players.size(); i++) {
    if (players[i].player == kHostPlayerId || players[i].state != NCSBriefingRead) continue;
    const int id = players[i].player;
    const float seconds = SecondsSinceLastMessage(id);
    if (NetworkPlayerRecord* record = FindPlayer(id)) CheckConnectionWarning(*record, seconds);
  }
}
