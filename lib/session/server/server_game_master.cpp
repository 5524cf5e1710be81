// The players' commands to the server: the game master's login with the administrator password
// and what the game master may do, the votes of the players while there is none, and the chat
// lines ("#login", "#vote ...") that stand for those commands.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_command_reader.hpp"
#include "session/network_server.hpp"
#include "session/server/mission_header.hpp"

namespace {


void PutInt(std::vector<uint8_t>& out, int32_t value) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

bool SameSecret(const std::string& given, const std::string& expected) {
  // Every byte of the expected text is looked at, whatever differs first: the time taken tells
  // nothing of the given text, nor of how far it matches.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); i++) {
    const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    const unsigned char b = static_cast<unsigned char>(expected[i]);
    difference = static_cast<unsigned char>(difference | (a ^ b));
  }
  return difference == 0;
}

bool ParseChatCommand(const std::string& line, int& type, std::vector<uint8_t>& content) {
  content.clear();
  if (line.size() < 2 || line[0] != '#' || line.size() > 1024) return false;
  std::vector<std::string> words;
  size_t at = 1;
  while (at < line.size() && words.size() < 4) {
    while (at < line.size() && line[at] == ' ') at++;
    if (at >= line.size()) break;
    // The last word the command reads takes the rest of the line (a password with blanks).
    size_t end = line.find(' ', at);
    if (words.size() == 1 && (words[0] == "login" || words[0] == "debug")) end = std::string::npos;
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? line.size() : end;
  }
  if (words.empty()) return false;
  auto number = [](const std::string& text, int32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
  };
  const std::string& word = words[0];
  const std::string arg = words.size() > 1 ? words[1] : std::string();
  int32_t id = 0;
  if (word == "login" && words.size() <= 2) {
    type = 0;
    PutText(content, arg);
  } else if (word == "logout" && words.size() == 1) {
    type = 2;
  } else if (word == "kick" && words.size() == 2 && number(arg, id)) {
    type = 3;
    PutInt(content, id);
  } else if (word == "restart" && words.size() == 1) {
    type = 4;
  } else if (word == "mission" && (words.size() == 2 || words.size() == 3)) {
    type = 5;
    PutText(content, arg);
    PutText(content, words.size() == 3 ? words[2] : std::string());
  } else if (word == "missions" && words.size() == 1) {
    type = 6;
  } else if (word == "shutdown" && words.size() == 1) {
    type = 7;
  } else if (word == "reassign" && words.size() == 1) {
    type = 8;
  } else if (word == "init" && words.size() == 1) {
    type = 15;
  } else if ((word == "lock" || word == "unlock") && words.size() == 1) {
    type = 16;
    content.push_back(word == "lock" ? 1 : 0);
  } else if (word == "debug" && words.size() == 2) {
    type = 18;
    PutText(content, arg);
  } else if (word == "vote" && words.size() >= 2) {
    type = 11;
    if (arg == "kick" && words.size() == 3 && number(words[2], id)) {
      PutInt(content, 3);
      PutInt(content, id);
    } else if (arg == "restart" && words.size() == 2) {
      PutInt(content, 4);
    } else if (arg == "missions" && words.size() == 2) {
      PutInt(content, 6);
    } else if (arg == "reassign" && words.size() == 2) {
      PutInt(content, 8);
    } else if (arg == "admin" && words.size() == 3 && number(words[2], id)) {
      PutInt(content, 14);
      PutInt(content, id);
    } else {
      return false;
    }
  } else {
    return false;
  }
  return true;
}

bool NetworkServer::OnChatCommand(int from, const std::string& line) {
  int type = 0;
  std::vector<uint8_t> content;
  if (!ParseChatCommand(line, type, content)) return false;
  OnNetworkCommand(from, type, content.data(), static_cast<int>(content.size()));
  return true;
}

void NetworkServer::OnNetworkCommand(int from, int type, const uint8_t* data, int size) {
  NetworkCommandReader in(data, size);
  const bool master = from == gameMaster || from == kHostPlayerId;
  const bool fullMaster = (from == gameMaster && !gameMasterVoted) || from == kHostPlayerId;
  switch (type) {
    case 0: {  // the administrator's password
      if (!configLoaded || (gameMaster > 1 && !gameMasterVoted)) return;
      NetworkPlayerRecord* record = FindPlayer(from);
      if (!record) return;
      const NetworkPlayerIdentity* identity = FindIdentity(from);
      const int64_t now = NowMs();
      // Identities that fail are kept while they are blocked; past a few hundred, those no longer
      // blocked are forgotten (a client that reconnects under new names cannot grow the table).
      if (loginBlocks_.size() >= 256) {
        for (auto it = loginBlocks_.begin(); it != loginBlocks_.end();) {
          it = it->second.blockedUntil <= now ? loginBlocks_.erase(it) : std::next(it);
        }
      }
      LoginBlock& block = loginBlocks_[identity ? "id:" + identity->id : "player:" + std::to_string(from)];
      if (now < block.blockedUntil) return;
      std::string password;
      if (!in.Text(password)) return;
      const ParamEntryPtr entry = config ? config->FindEntryNoInheritance("passwordAdmin") : ParamEntryPtr();
      const bool known = entry.NotNull() && !entry->IsClass() && !entry->IsArray();
      const std::string expected = known && entry->GetValue().CStr() ? entry->GetValue().CStr() : "";
      if (!known || !SameSecret(password, expected)) {
        if (++block.failed >= 3) {
          block.failed = 0;
          block.blockedUntil = now + 10000;
        }
        LogConsole("Administrator login of %s refused", record->name.c_str());
        return;
      }
      block.failed = 0;
      if (gameMaster > 1) SendCommand(gameMaster, kNetworkCommandGameMasterLost, {});
      LoginGameMaster(from, false);
      return;
    }
    case 2:  // logout
      if (!configLoaded || from != gameMaster) return;
      SendCommand(gameMaster, kNetworkCommandGameMasterLost, {});
      LogConsole("Game master %s logged out", IdentityName(from).c_str());
      gameMaster = 1;
      gameMasterVoted = false;
      SetLocked(false);
      AnnounceGameMaster();
      return;
    case 3: {  // kick
      int32_t id = 0;
      if (!master || !in.Int(id) || id == kHostPlayerId) return;
      KickOff(id, kKickReasonKicked, nullptr);
      return;
    }
    case 4:
      if (configLoaded && master && serverState_ == NSSPlaying) restartPending = true;
      return;
    case 5: {  // a mission of the game master's choice
      std::string mission, difficultyName;
      if (!configLoaded || !master || !in.Text(mission)) return;
      in.Text(difficultyName);
      if (!mission.empty() && !IsMissionTemplateName(mission)) {
        LogConsole("Mission %s refused: not a mission name", PrintableMissionName(mission).c_str());
        return;
      }
      nextMission = mission;
      if (!nextMission.empty()) restartPending = true;
      if (serverState_ != NSSPlaying) SetServerState(NSSSelectingMission);
      return;
    }
    case 7:
      if (!configLoaded || !fullMaster) return;
      LogConsole("Shutdown requested by the game master");
      shutdownRequested = true;
      RequestShutdown();
      return;
    case 11: {  // a vote
      int32_t kind = 0;
      if (!configLoaded || gameMaster > 1 || !in.Int(kind)) return;
      int32_t id = 0;
      switch (kind) {
        case 3:
          // Only a player who is here can be voted off (votes for any number would pile up).
          if (!in.Int(id) || id == kHostPlayerId || !FindPlayer(id)) return;
          AddVote(kind, std::to_string(id), from, std::to_string(id));
          return;
        case 4:
        case 6:
        case 8:
          AddVote(kind, std::string(), from, std::string());
          return;
        case 14:
          if (!in.Int(id)) return;
          AddVote(kind, std::string(), from, std::to_string(id));
          return;
        default:
          return;
      }
    }
    case 16: {
      uint8_t value = 0;
      if (!configLoaded || !fullMaster || !in.Byte(value)) return;
      SetLocked(value != 0);
      return;
    }
    case 18: {
      std::string text;
      if (!((configLoaded && fullMaster) || from == kHostPlayerId) || !in.Text(text)) return;
      LogConsole("Debug command of the game master: %zu characters", text.size());
      return;
    }
    default:
      LogMessage("Network command type %d", type);
      return;
  }
}

std::string NetworkServer::PrintableMissionName(const std::string& name) {
  std::string out;
  for (const char c : name.substr(0, 64)) out += static_cast<unsigned char>(c) < 32 ? '?' : c;
  return out;
}

void NetworkServer::SendCommand(int to, int command, const std::vector<uint8_t>& content) {
  Ref<NetworkMessageNetworkCommand> message = new NetworkMessageNetworkCommand;
  message->type = command;
  for (uint8_t b : content) message->content.Add(b);
  SendToPlayer(to, message.GetRef(), NMTNetworkCommandMsg, kSendGuaranteed);
}

void NetworkServer::LoginGameMaster(int player, bool voted) {
  gameMasterVoted = voted;
  gameMaster = player;
  LogConsole("%s is the game master%s", IdentityName(player).c_str(), voted ? " by vote" : "");
  votes.clear();
  SendCommand(player, kNetworkCommandGameMasterLogin, {static_cast<uint8_t>(voted ? 1 : 0)});
  if (nextMission == "?") SendMissionSelection(player);
  AnnounceGameMaster();
}

void NetworkServer::AddVote(int kind, const std::string& key, int voter, const std::string& value) {
  for (ServerVote& vote : votes) {
    if (vote.kind == kind && vote.key == key && vote.player == voter) {
      vote.value = value;
      CheckVotes();
      return;
    }
  }
  ServerVote vote;
  vote.kind = kind;
  vote.key = key;
  vote.value = value;
  vote.player = voter;
  votes.push_back(vote);
  CheckVotes();
}

void NetworkServer::CheckVotes() {
  const float identitiesCount = static_cast<float>(identities.size());
  for (size_t i = 0; i < votes.size(); i++) {
    const int kind = votes[i].kind;
    const std::string key = votes[i].key;
    // The entry's voters who are still here, and its leading value.
    int n = 0;
    std::vector<std::pair<std::string, int>> counts;
    for (const ServerVote& v : votes) {
      if (v.kind != kind || v.key != key || !FindIdentity(v.player)) continue;
      n++;
      bool found = false;
      for (auto& [value, count] : counts) {
        if (value == v.value) {
          count++;
          found = true;
        }
      }
      if (!found) counts.emplace_back(v.value, 1);
    }
    if (!(static_cast<float>(n) > identitiesCount * voteThreshold)) continue;
    std::string leading;
    int best = 0;
    for (const auto& [value, count] : counts) {
      if (count > best) {
        best = count;
        leading = value;
      }
    }
    votes.erase(std::remove_if(votes.begin(), votes.end(), [&](const ServerVote& v) { return v.kind == kind && v.key == key; }),
                votes.end());
    ApplyVote(kind, key, leading);
    return;
  }
}

void NetworkServer::ApplyVote(int kind, const std::string& key, const std::string& value) {
  switch (kind) {
    case 3: {
      const int player = std::atoi(key.c_str());
      if (player != kHostPlayerId) KickOff(player, kKickReasonKicked, nullptr);
      return;
    }
    case 4:
      if (serverState_ == NSSPlaying) {
        restartPending = true;
        restartReassign = false;
      }
      return;
    case 14: {
      const int player = std::atoi(value.c_str());
      if (player != 1 && configLoaded && gameMaster <= 1 && FindPlayer(player)) LoginGameMaster(player, true);
      return;
    }
    default:
      return;
  }
}
