// The players' commands to the server: the game master's login with the administrator password
// and what the game master may do, the votes of the players while there is none, and the chat
// lines ("#login", "#vote ...") that stand for those commands.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/editor_names.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_command_reader.hpp"
#include "session/network_server.hpp"
#include "session/server/mission_header.hpp"
#include "platform/os/file.hpp"

namespace {

std::string CommandText(const RStringCT& text) { return text.CStr() ? text.CStr() : ""; }

// Compares the last characters of the text with the ending, folding only A to Z. A text shorter
// than the ending is refused first, as the index would otherwise run below zero.
bool EndsWithNoCase(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    const char a = text[text.size() - n + i];
    const char b = end[i];
    if ((a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) != (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b)) return false;
  }
  return true;
}

// Writes the low byte first: 258 becomes 2, 1, 0, 0. The cast to unsigned makes the shifts well
// defined for negative values, so -1 becomes four bytes of 255.
void PutInt(std::vector<uint8_t>& out, int32_t value) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

// The zero ends the text, so that another can follow it in the same content; an empty text is one
// zero byte.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

// The length is part of the comparison: "abcd" against "abc" agrees in all three bytes the loop
// looks at and is refused only by the 1 set at the start.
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

// Turns a chat line into the type and content of a network command, so that OnNetworkCommand
// handles typed and sent commands alike. It checks the form only; who may give the command is
// decided there. Words are case-sensitive. Type and content count only when the result is true: an
// unknown vote has already set type to 11.
bool ParseChatCommand(const std::string& line, int& type, std::vector<uint8_t>& content) {
  content.clear();
  if (line.size() < 2 || line[0] != '#' || line.size() > 1024) return false;
  std::vector<std::string> words;
  size_t at = 1;
  // Four words are enough to judge a line: no command takes more than three, so a fourth is there
  // only to make the count wrong and the line refused.
  while (at < line.size() && words.size() < 4) {
    while (at < line.size() && line[at] == ' ') at++;
    if (at >= line.size()) break;
    // The last word the command reads takes the rest of the line (a password with blanks).
    size_t end = line.find(' ', at);
    // "#login my pass" gives the words "login" and "my pass". Blanks before the password are
    // skipped, blanks after it belong to it.
    if (words.size() == 1 && (words[0] == "login" || words[0] == "debug")) end = std::string::npos;
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? line.size() : end;
  }
  if (words.empty()) return false;
  // Accepts a whole decimal number only: "12x" fails because the parse stops at the x. Ten
  // characters hold 2147483647.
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
    // The difficulty is written even when it was not given, so the content holds two texts in
    // either case.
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
    // The content starts with the kind of the vote, which is the type number of the command voted
    // for, then the player where one is needed. "#vote kick 12" gives the integers 3 and 12, eight
    // bytes. Missions are not voted here; ParseMissionVote takes those lines.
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

// Reads "#vote mission dm.isle veteran" as the mission "dm.isle" and the difficulty "veteran". The
// difficulty may be left out and is then empty; a third word refuses the line. The prefix must
// match exactly, with its closing blank.
bool ParseMissionVote(const std::string& line, std::string& mission, std::string& difficultyName) {
  mission.clear();
  difficultyName.clear();
  static const char kPrefix[] = "#vote mission ";
  if (line.size() > 1024 || line.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) return false;
  std::vector<std::string> words;
  size_t at = sizeof(kPrefix) - 1;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') at++;
    if (at >= line.size()) break;
    // After the last word find returns npos, which the minimum turns into the end of the line.
    const size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  if (words.empty() || words.size() > 2) return false;
  mission = words[0];
  if (words.size() == 2) difficultyName = words[1];
  return true;
}

// The mission vote is tried first because ParseChatCommand refuses it: it carries two texts and
// goes to OnVoteMission, not through a command's content. False means that the line is no known
// command and nothing was done.
bool NetworkServer::OnChatCommand(int from, const std::string& line) {
  std::string votedMission, votedDifficulty;
  if (ParseMissionVote(line, votedMission, votedDifficulty)) {
    OnVoteMission(from, votedMission, votedDifficulty);
    return true;
  }
  int type = 0;
  std::vector<uint8_t> content;
  if (!ParseChatCommand(line, type, content)) return false;
  OnNetworkCommand(from, type, content.data(), static_cast<int>(content.size()));
  return true;
}

// Carries out one command, whether it came as a message or from a chat line. Each case checks the
// sender's right and reads its own content; a command that may not be given, or whose needed
// content cannot be read, mostly ends without an answer to the sender.
void NetworkServer::OnNetworkCommand(int from, int type, const uint8_t* data, int size) {
  NetworkCommandReader in(data, size);
  const bool master = from == gameMaster || from == kHostPlayerId;
  // A game master made by vote has fewer rights than one with the password: shutdown, locking and
  // the debug command ask for fullMaster. The host has both.
  const bool fullMaster = (from == gameMaster && !gameMasterVoted) || from == kHostPlayerId;
  switch (type) {
    case 0: {  // the administrator's password
      // A game master who came by password cannot be replaced by another login; one made by vote
      // can.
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
      // Kept per identity and per address: neither a new name nor a new connection from the
      // same machine starts the count again.
      std::vector<LoginBlock*> blocks{&loginBlocks_[identity ? "id:" + identity->id : "player:" + std::to_string(from)]};
      if (const std::string address = PlayerAddress(from); !address.empty()) blocks.push_back(&loginBlocks_["address:" + address]);
      for (const LoginBlock* block : blocks) {
        // Checked before the password is read: while a block runs, even the right password is not
        // looked at.
        if (now < block->blockedUntil) return;
      }
      std::string password;
      if (!in.Text(password)) return;
      const ParamEntryPtr entry = config ? config->FindEntryNoInheritance("passwordAdmin") : ParamEntryPtr();
      const bool known = entry.NotNull() && !entry->IsClass() && !entry->IsArray();
      const std::string expected = known && entry->GetValue().CStr() ? entry->GetValue().CStr() : "";
      if (!known || !SameSecret(password, expected)) {
        bool blocked = false;
        // One entry at its third failure blocks them all. Failures one and two only raise the
        // counts; the third sets them back to 0 and starts ten seconds in which no attempt is
        // compared.
        for (const LoginBlock* block : blocks) blocked = blocked || block->failed + 1 >= 3;
        for (LoginBlock* block : blocks) {
          block->failed = blocked ? 0 : block->failed + 1;
          if (blocked) block->blockedUntil = now + 10000;
        }
        LogConsole("Administrator login of %s refused", record->name.c_str());
        return;
      }
      for (LoginBlock* block : blocks) block->failed = 0;
      // The voted game master is told of the loss while gameMaster still holds his number;
      // LoginGameMaster overwrites it.
      if (gameMaster > 1) SendCommand(gameMaster, kNetworkCommandGameMasterLost, {});
      LoginGameMaster(from, false);
      return;
    }
    case 2:  // logout
      if (!configLoaded || from != gameMaster) return;
      // Sent first, because gameMaster is set to 1, nobody, below.
      SendCommand(gameMaster, kNetworkCommandGameMasterLost, {});
      LogConsole("Game master %s logged out", IdentityName(from).c_str());
      gameMaster = 1;
      gameMasterVoted = false;
      SetLocked(false);
      AnnounceGameMaster();
      return;
    case 3: {  // kick
      int32_t id = 0;
      // The host cannot be kicked, neither here nor by a vote.
      if (!master || !in.Int(id) || id == kHostPlayerId) return;
      KickOff(id, kKickReasonKicked, nullptr);
      return;
    }
    case 4:
      // Only raises a flag, and only while a mission is played.
      if (configLoaded && master && serverState_ == NSSPlaying) restartPending = true;
      return;
    case 5: {  // a mission of the game master's choice
      std::string mission, difficultyName;
      if (!configLoaded || !master || !in.Text(mission)) return;
      // The difficulty may be missing, so the result is not checked; a name without a level falls
      // back to the default level below.
      in.Text(difficultyName);
      // An empty name passes: it clears the choice and asks for no restart.
      if (!mission.empty() && !IsMissionTemplateName(mission)) {
        LogConsole("Mission %s refused: not a mission name", PrintableMissionName(mission).c_str());
        return;
      }
      nextMission = mission;
      difficulty = GDifficultySettings.FindLevel(difficultyName.c_str());
      if (difficulty < 0) difficulty = GDifficultySettings.defaultLevel;
      if (!nextMission.empty()) restartPending = true;
      // Outside play the selection starts at once; during play only restartPending carries the
      // request.
      if (serverState_ != NSSPlaying) SetServerState(NSSSelectingMission);
      return;
    }
    case 6:
      if (configLoaded && master) SelectMissionByList(true);
      return;
    case 7:
      if (!configLoaded || !fullMaster) return;
      LogConsole("Shutdown requested by the game master");
      shutdownRequested = true;
      RequestShutdown();
      return;
    case 8:
      if (configLoaded && master) Reassign();
      return;
    case 9: {  // the traffic report every so many seconds
      float interval = 0.0f;
      if (!configLoaded || !master || !in.Float(interval)) return;
      ResetStatistics(interval);
      return;
    }
    case 11: {  // a vote
      int32_t kind = 0;
      // Votes count only while no game master is in office.
      if (!configLoaded || gameMaster > 1 || !in.Int(kind)) return;
      int32_t id = 0;
      switch (kind) {
        case 3:
          // Only a player who is here can be voted off (votes for any number would pile up).
          if (!in.Int(id) || id == kHostPlayerId || !FindPlayer(id)) return;
          // The player's number is the key, so each player has a vote of his own: three votes
          // against 5 and three against 7 are not added together.
          AddVote(kind, std::to_string(id), from, std::to_string(id));
          return;
        case 4:
        case 6:
        case 8:
          // Key and value are empty: there is nothing to choose, and each voter simply adds a vote
          // in favour.
          AddVote(kind, std::string(), from, std::string());
          return;
        case 5:
          LogMessage("Command-style mission voting no longer supported");
          return;
        case 14:
          if (!in.Int(id)) return;
          // Here the number is the value and the key is empty, so all candidates share one vote.
          // Once enough players have voted, the candidate with the most votes wins. Whether he is
          // still present is checked in ApplyVote.
          AddVote(kind, std::string(), from, std::to_string(id));
          return;
        default:
          return;
      }
    }
    case 15: {  // the configuration read again; a file that cannot be read keeps the one in use
      if (!configLoaded || !master || configPath_.empty()) return;
      // Read into a new object that replaces the old one only when it parsed. Settings looked up
      // in config when needed, such as passwordAdmin, follow the new file; the members
      // LoadServerConfig filled, such as maxPlayers, keep their values.
      auto fresh = std::make_unique<ParamFile>();
      fresh->SetErrorContextShown(false);  // it holds the passwords
      if (!platform::FileExists(configPath_) || fresh->ParseReportingErrors(configPath_.c_str()) != 0) {
        LogConsole("Server configuration %s cannot be read again; the one in use is kept", configPath_.c_str());
        return;
      }
      config = std::move(fresh);
      LogConsole("Server configuration %s read again", configPath_.c_str());
      return;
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
      // Only the length is logged, not the text.
      LogConsole("Debug command of the game master: %zu characters", text.size());
      return;
    }
    default:
      LogMessage("Network command type %d", type);
      return;
  }
}

// Prepares a name sent by a client for a console line: at most 64 bytes, control characters as
// '?', so that a line break cannot start a false line. The unsigned cast keeps bytes from 128 up,
// which would be negative where char is signed.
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

// Puts a player in office, by password or by vote. Open votes are dropped with their rules, as no
// vote is taken while a game master is there.
void NetworkServer::LoginGameMaster(int player, bool voted) {
  ResetStatistics(0.0f);
  gameMasterVoted = voted;
  gameMaster = player;
  LogConsole("%s is the game master%s", IdentityName(player).c_str(), voted ? " by vote" : "");
  votes.clear();
  voteRules_.clear();
  SendCommand(player, kNetworkCommandGameMasterLogin, {static_cast<uint8_t>(voted ? 1 : 0)});
  // A "?" means that a mission choice is still awaited, so the new game master is sent the
  // selection at once.
  if (nextMission == "?") SendMissionSelection(player);
  AnnounceGameMaster();
}

// Kind and key together name one vote. Its first ballot fixes the rule, and later ballots do not
// change it; a negative threshold stands for the configured one. The votes are checked after every
// ballot, so the action may already have run when this returns.
void NetworkServer::AddVote(int kind, const std::string& key, int voter, const std::string& value, float threshold,
                            bool early, int minimum) {
  const auto entry = std::make_pair(kind, key);
  if (voteRules_.find(entry) == voteRules_.end()) {
    VoteRule rule;
    rule.threshold = threshold < 0.0f ? voteThreshold : threshold;
    rule.early = early;
    rule.minimum = minimum;
    voteRules_[entry] = rule;
  }
  bool replaced = false;
  for (ServerVote& vote : votes) {
    if (vote.kind == kind && vote.key == key && vote.player == voter) {
      // A second ballot of the same voter changes his first in place and adds nothing to the
      // count.
      vote.value = value;
      replaced = true;
    }
  }
  if (!replaced) {
    ServerVote vote;
    vote.kind = kind;
    vote.key = key;
    vote.value = value;
    vote.player = voter;
    votes.push_back(vote);
  }
  CheckVotes();
}

namespace {

// The values voted for in one entry with their numbers of votes, most first (ties in the
// order they were first voted), counting only voters who still have an identity.
std::vector<std::pair<std::string, int>> VoteCounts(const std::vector<ServerVote>& votes, int kind, const std::string& key,
                                                    const std::function<bool(int)>& present, int& voters) {
  voters = 0;
  std::vector<std::pair<std::string, int>> counts;
  for (const ServerVote& v : votes) {
    if (v.kind != kind || v.key != key || !present(v.player)) continue;
    voters++;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == v.value; });
    if (it == counts.end()) counts.emplace_back(v.value, 1);
    else it->second++;
  }
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return counts;
}

}  // namespace

// Looks for a vote that has passed, removes it and applies it. One of ten players' votes at
// threshold 0.5 needs more than 5 ballots, so 6.
void NetworkServer::CheckVotes() {
  const auto present = [this](int player) { return FindIdentity(player) != nullptr; };
  for (size_t i = 0; i < votes.size(); i++) {
    const int kind = votes[i].kind;
    // A copy, because the ballot it comes from is erased before the key is last used.
    const std::string key = votes[i].key;
    VoteRule rule;
    rule.threshold = voteThreshold;
    if (const auto found = voteRules_.find(std::make_pair(kind, key)); found != voteRules_.end()) rule = found->second;
    int n = 0;
    const auto counts = VoteCounts(votes, kind, key, present, n);
    float c = static_cast<float>(identities.size());
    // The minimum stands in for players who are not there: with 3 identities and a minimum of 4,
    // the vote is reckoned as one among 4.
    if (rule.early) c = std::max(c, static_cast<float>(rule.minimum));
    bool passes = static_cast<float>(n) > c * rule.threshold;
    if (!passes && rule.early && !counts.empty()) {
      const int second = counts.size() > 1 ? counts[1].second : 0;
      // Early end: the leader wins when the ballots still out could at best draw level. Among 4,
      // two ballots for one mission pass, as 2 >= 0 + 4 - 2; a single ballot does not, as 1 < 0 +
      // 4 - 1.
      passes = static_cast<float>(counts[0].second) >= static_cast<float>(second) + c - static_cast<float>(n);
    }
    if (!passes) continue;
    const std::string leading = counts.empty() ? std::string() : counts[0].first;
    // Ballots and rule go before the action, which may change both lists itself. For the same
    // reason the method returns after one passed vote and does not go on with the loop.
    votes.erase(std::remove_if(votes.begin(), votes.end(), [&](const ServerVote& v) { return v.kind == kind && v.key == key; }),
                votes.end());
    voteRules_.erase(std::make_pair(kind, key));
    ApplyVote(kind, key, leading);
    return;
  }
}

void NetworkServer::ApplyVote(int kind, const std::string& key, const std::string& value) {
  switch (kind) {
    case 3: {
      // For a kick the player is in the key; for a game master vote, below, he is in the value.
      const int player = std::atoi(key.c_str());
      if (player != kHostPlayerId) KickOff(player, kKickReasonKicked, nullptr);
      return;
    }
    case 4:
      if (serverState_ == NSSPlaying) {
        restartPending = true;
        // A voted restart keeps the slots, so an earlier wish to reassign them is withdrawn.
        restartReassign = false;
      }
      return;
    case 5: {
      // The difficulty most voted for with the missions, when anybody voted one.
      difficulty = GDifficultySettings.defaultLevel;
      int n = 0;
      const auto counts = VoteCounts(votes, 20, std::string(), [this](int p) { return FindIdentity(p) != nullptr; }, n);
      if (!counts.empty()) {
        const int level = GDifficultySettings.FindLevel(counts[0].first.c_str());
        if (level >= 0) difficulty = level;
      }
      // The difficulty ballots cannot pass by themselves and are removed here, together with the
      // mission vote they belong to.
      votes.erase(std::remove_if(votes.begin(), votes.end(), [](const ServerVote& v) { return v.kind == 20; }), votes.end());
      voteRules_.erase(std::make_pair(20, std::string()));
      nextMission = value;
      if (!nextMission.empty()) restartPending = true;
      if (serverState_ != NSSPlaying) SetServerState(NSSSelectingMission);
      return;
    }
    case 6:
      SelectMissionByList(false);
      return;
    case 8:
      Reassign();
      return;
    case 14: {
      const int player = std::atoi(value.c_str());
      // Checked again now, as the candidate may have left since the first ballot.
      if (player != 1 && configLoaded && gameMaster <= 1 && FindPlayer(player)) LoginGameMaster(player, true);
      return;
    }
    default:
      return;
  }
}

// One call casts two ballots: the difficulty (kind 20) and the mission (kind 5). A sender without
// an identity is refused, since CheckVotes would not count him.
void NetworkServer::OnVoteMission(int from, const std::string& mission, const std::string& difficultyName) {
  if (!configLoaded || gameMaster > 1 || !FindIdentity(from)) return;
  if (!IsMissionTemplateName(mission)) {
    LogConsole("Mission vote for %s refused: not a mission name", PrintableMissionName(mission).c_str());
    return;
  }
  const int slots = maxPlayers > 0 ? maxPlayers : static_cast<int>(identities.size());
  // Half the slots, rounded up: 64 gives 32, and 7 gives 4.
  const int minimum = (slots + 1) / 2;
  // The difficulty goes first, because the mission ballot may pass at once and ApplyVote then
  // reads the difficulties. The huge threshold keeps this entry from passing alone: one player
  // would need more than a million ballots.
  AddVote(20, std::string(), from, difficultyName.substr(0, 64), 1000000.0f, false, minimum);
  // With 0.9999 the plain count passes only when everybody reckoned with has voted; before that,
  // the early rule decides.
  AddVote(5, std::string(), from, mission, 0.9999f, true, minimum);
}

// Sets the "?" that stands for an open choice and sends the selection, to the game master alone or
// to every player with an identity.
void NetworkServer::SelectMissionByList(bool gameMasterOnly) {
  nextMission = "?";
  restartPending = true;
  if (serverState_ != NSSPlaying) SetServerState(NSSSelectingMission);
  if (gameMasterOnly) {
    if (gameMaster > 1) SendMissionSelection(gameMaster);
    return;
  }
  for (const NetworkPlayerIdentity& identity : identities) SendMissionSelection(identity.player);
}

void NetworkServer::Reassign() {
  // Both flags are raised for the case that a mission runs. Otherwise the slots are emptied right
  // here, and the flags are lowered at the end, as the request is then done.
  restartPending = restartReassign = true;
  if (serverState_ == NSSPlaying) return;  // the debriefing acts on the flags
  for (NetworkPlayerRole& role : roles) {
    if (role.flags & kRoleFlagHost) continue;  // the host's own slot stays his
    role.player = kNoRolePlayer;
    role.flags &= ~kRoleFlagPlaced;
  }
  // Sent after all slots are emptied, the host's included, so that the clients get the final
  // contents.
  for (size_t i = 0; i < roles.size(); i++) SendRole(static_cast<int>(i));
  SetServerState(NSSAssigningRoles);
  restartPending = restartReassign = false;
}

// Lists the missions in the folder, each name once even when it is there both packed and as a
// folder. A folder that cannot be listed gives an empty list.
std::vector<std::string> NetworkServer::MultiplayerMissionNames() const {
  std::vector<std::string> names;
  std::vector<platform::FolderEntry> entries;
  const std::string folder = CommandText(MPMissionsFolderName());
  if (!platform::ListFolder(folder + "*.*", &entries)) return names;
  for (const platform::FolderEntry& e : entries) {
    std::string name = e.name;
    // A packed mission is "name.world.tbo"; a folder is "name.world".
    if (!e.isFolder) {
      // "dm.isle.tbo" is cut to "dm.isle"; a file named only ".tbo" would leave nothing and is
      // skipped.
      if (name.size() <= 4 || !EndsWithNoCase(name, ".tbo")) continue;
      name.resize(name.size() - 4);
    }
    if (IsMissionTemplateName(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// Draws from std::rand, whose sequence the whole process shares, so each call moves it on although
// the method is const.
float NetworkServer::RandomFraction() const { return static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f); }
