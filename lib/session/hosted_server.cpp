/*
 * Joins the host's server to the transport it owns: joins, leaves and received bytes go from the
 * transport into the base server, and outgoing bytes, kicks and the locked flag go the other way.
 * ReceiveFromTransport is the one inward path; the queue, bandwidth and latency methods only read
 * the transport's figures. Without a transport the server still exists: sending fails and the
 * figures fall back to neutral values. MakeHostedNetworkServer gathers the configuration, creates
 * the transport and hands it over to the new server.
 */
#include "session/hosted_server.hpp"

#include <cstdio>

#include "app/diagnostics/app_state.hpp"
#include "app/tools/game_flow.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/transport/net_server.hpp"
#include "session/network_manager.hpp"

#include <algorithm>

// Takes ownership of the transport. The base is built before the member wire_, so during its
// construction it may only bind the reference, not send through it.
HostedNetworkServer::HostedNetworkServer(NetworkManager* manager, NetTranspServer* transport,
                                         const RStringCT& password)
    : NetworkServer(wire_, manager), transport_(transport), hasPassword_(password.GetLength() > 0) {
  hostFlag = true;
  passwordProtected = hasPassword_;
  creationTick_ = AppTickCount();
  nextIdentityBroadcast = 5000;
}

// The body runs before the members are destroyed, so the transport still exists when its received
// messages are cleared.
HostedNetworkServer::~HostedNetworkServer() {
  if (transport_) transport_->ClearReceived();
}

bool HostedNetworkServer::GetAddressText(char* buffer, int size) const {
  return transport_ && transport_->GetAddressText(buffer, size);
}

// False without a transport or when it refuses the message; only accepted messages count as
// traffic.
bool HostedNetworkServer::SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) {
  if (!transport_ || !transport_->SendMsg(to, data, size, id, flags)) return false;
  // A negative size counts as 0: cast directly, -1 would add 4294967295 to the counter.
  traffic.sent += static_cast<uint32_t>(size > 0 ? size : 0);
  return true;
}

// Sums the bytes queued for all player records: two players with 100 and 50 non-guaranteed bytes
// give 150. Both results are cleared first, so they are 0 without a transport.
void HostedNetworkServer::QueuedBytes(uint32_t& nonGuaranteed, uint32_t& guaranteed) const {
  nonGuaranteed = guaranteed = 0;
  if (!transport_) return;
  for (const NetworkPlayerRecord& r : players) {
    uint32_t messages = 0, bytes = 0, guaranteedMessages = 0, guaranteedBytes = 0;
    transport_->GetQueueStats(r.player, messages, bytes, guaranteedMessages, guaranteedBytes);
    nonGuaranteed += bytes;
    guaranteed += guaranteedBytes;
  }
}

size_t HostedNetworkServer::FreePoolMemory() { return transport_ ? transport_->FreePoolMemory() : 0; }

// Empty when the transport does not know the player. The highest byte of the address is printed
// first; the longest text has 15 characters and its terminator, which fits the buffer.
std::string HostedNetworkServer::PlayerAddress(int player) const {
  NetAddress address;
  if (!transport_ || !transport_->GetPlayerAddress(player, address)) return std::string();
  char text[24];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", (address.ip >> 24) & 0xFFu, (address.ip >> 16) & 0xFFu,
                (address.ip >> 8) & 0xFFu, address.ip & 0xFFu);
  return text;
}

int HostedNetworkServer::GetTransportPort() const { return transport_ ? transport_->GetPort() : 0; }

// The server's clock counts from its construction, not from the start of the application.
int64_t HostedNetworkServer::NowMs() const { return static_cast<int64_t>(AppTickCount() - creationTick_); }

// Without a transport the answer is 0, so no player appears to have fallen silent.
float HostedNetworkServer::SecondsSinceLastMessage(int player) {
  return transport_ ? transport_->GetTimeSinceLastArrival(player) : 0.0f;
}

// Joins and leaves are handled before messages, so a new player is connected before his first
// message is dispatched. The callbacks capture nothing and get the server back through the context
// pointer.
void HostedNetworkServer::ReceiveFromTransport() {
  if (!transport_) return;
  transport_->ProcessPlayers(
      [](int player, bool local, int, const char* name, const char* mods, uint32_t, void* context) {
        static_cast<HostedNetworkServer*>(context)->OnPlayerConnected(player, true, name, mods);
      },
      [](int player, void* context) { static_cast<HostedNetworkServer*>(context)->DestroyPlayer(player); }, this);
  transport_->ProcessReceived(
      [](int player, const uint8_t* data, int length, void* context) {
        auto* server = static_cast<HostedNetworkServer*>(context);
        server->traffic.received += static_cast<uint32_t>(length > 0 ? length : 0);
        server->Receive(player, data, length);
      },
      this);
  // What became of the non-guaranteed packets: delivered or given up.
  transport_->ProcessSentNotifications(
      [](uint32_t sequence, bool sent, void* context) {
        // Clearing the top bit keeps the signed id from being negative: 0x80000005 is reported as
        // 5.
        static_cast<HostedNetworkServer*>(context)->OnDeliveryReport(static_cast<int32_t>(sequence & 0x7FFFFFFF),
                                                                     sent);
      },
      this);
}

void HostedNetworkServer::TransportPending(int player, int& messages, int& bytes) const {
  messages = bytes = 0;
  if (!transport_) return;
  uint32_t nonGuaranteed = 0, nonGuaranteedBytes = 0, guaranteed = 0, guaranteedBytes = 0;
  transport_->GetQueueStats(player, nonGuaranteed, nonGuaranteedBytes, guaranteed, guaranteedBytes);
  // Added in 64 bits and then capped: in 32 bits 0xFFFFFFFF + 2 would wrap to 1 and a full queue
  // would look almost empty.
  messages = static_cast<int>(std::min<uint64_t>(uint64_t{nonGuaranteed} + guaranteed, 0x7FFFFFFF));
  bytes = static_cast<int>(std::min<uint64_t>(uint64_t{nonGuaranteedBytes} + guaranteedBytes, 0x7FFFFFFF));
}

// 0 stands for an unknown throughput as well as for one that is not positive.
int HostedNetworkServer::TransportThroughput(int player) const {
  int latency = 0, bandwidth = 0;
  if (!transport_ || !transport_->GetLatencyAndBandwidth(player, latency, bandwidth)) return 0;
  return bandwidth > 0 ? bandwidth : 0;
}

// The limit is the transport's own, the same for each player. A missing or non-positive one
// becomes the largest int, that is, no limit.
int HostedNetworkServer::TransportBandwidthLimit(int player) const {
  int limit = 0x7FFFFFFF;
  if (transport_) transport_->GetMaxBandwidth(limit);
  return limit > 0 ? limit : 0x7FFFFFFF;
}

bool HostedNetworkServer::IsDedicated() const { return GetManager() && GetManager()->IsDedicated(); }

void HostedNetworkServer::TransportKickOff(int player, int transportReason, const char* text) {
  // The transport tells the player and reports the destruction; the record goes then.
  if (transport_ && player != kHostPlayerId) {
    transport_->KickOff(player, transportReason, text);
    return;
  }
  // The host's own client has no transport connection to close, so the base server handles him, as
  // it does everyone when there is no transport.
  NetworkServer::TransportKickOff(player, transportReason, text);
}

void HostedNetworkServer::RequestShutdown() {
  // The console loop ends as when its window closes.
  AppClosing = true;
}

void HostedNetworkServer::SetLocked(bool locked) {
  // An unchanged state is not sent to the transport again. The session flags are set as a pair, so
  // the password flag is passed along with each change.
  if (locked == IsLocked()) return;
  NetworkServer::SetLocked(locked);
  if (transport_) transport_->SetSessionFlags(locked, hasPassword_);
}

std::unique_ptr<NetworkServer> MakeHostedNetworkServer(NetworkManager& manager, const RStringCT& name,
                                                       const RStringCT& password, int maxPlayers, int port) {
  ParamFile userConfig;
  ParseUserConfig(userConfig);
  // The transport's tuning comes from the user configuration; on a dedicated server its session
  // name, voice and mod rules come from the server configuration.
  if (manager.SessionConfigFile().GetLength() > 0) {
    ParamFile serverConfig;
    serverConfig.SetErrorContextShown(false);  // it holds the passwords
    // If the server configuration fails to parse, the transport is made from the user
    // configuration alone.
    if (serverConfig.ParseReportingErrors(manager.SessionConfigFile().CStr()) == 0) {
      // Only a plain value is taken over; a class or an array of that name is ignored.
      if (ParamEntryPtr e = serverConfig.FindEntryNoInheritance("hostname"); e.NotNull() && !e->IsClass() && !e->IsArray()) {
        userConfig.Add("hostname", e->GetValue().CStr());
      }
      for (const char* key : {"voiceOverNet", "equalModRequired"}) {
        if (ParamEntryPtr e = serverConfig.FindEntryNoInheritance(key); e.NotNull() && !e->IsClass() && !e->IsArray()) {
          userConfig.Add(key, e->GetInt());
        }
      }
    }
  }
  // May be null when nothing could listen. The server is returned all the same, so the caller has
  // to ask HasTransportServer.
  NetTranspServer* transport = CDPInitServer(name, password, maxPlayers, port, userConfig);
  auto server = std::make_unique<HostedNetworkServer>(&manager, transport, password);
  server->maxPlayers = maxPlayers;
  return server;
}
