/*
 * Runs the client end of a session: it opens the connection, steps it once a frame and sends
 * updates of the objects this machine owns. A joining client gets a transport in its constructor,
 * while the host's own client has none, so a null transport_ means there is no remote link and the
 * transport steps are skipped. Each frame goes through OnSimulate, which takes in messages and
 * confirmations before it sends. UpdateObject leaves an update pending in its object's record
 * until a confirmation or the timeout in DropLostConfirmations clears it.
 */
#include "session/network_client.hpp"

#include <algorithm>
#include <cstring>

#include "app/startup_options.hpp"
#include "app/user_config.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "config/files/param_file.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/mod_list.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/session_message_records.hpp"
#include "net/transport/net_client.hpp"
#include "session/network_manager.hpp"
#include "session/session_files.hpp"

namespace {

NetTranspClient* MakeTransportClient(const ParamEntry* userConfig) { return CreateNetClient(userConfig); }

NetworkTransportClientFactory gTransportClientFactory = &MakeTransportClient;

// Only negotiated connects ask; the waiting screen's frames come with the session displays.
bool ContinueConnecting() { return true; }

// The loaded mods joined by ";", the last loaded first, cut to what the request carries.
std::string LoadedModsText() {
  std::string text;
  const std::vector<ModInfo>& mods = ModList();
  // Walks the list backwards, so mods loaded as a, b, c give "c;b;a"; a mod without a name is
  // listed by its folder.
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
    if (!text.empty()) text += ';';
    text += it->name.empty() ? it->dir : it->name;
  }
  // The cut is by characters, not by entries, so the last mod in a long list can end in the middle
  // of its name.
  if (text.size() > 79) text.resize(79);
  return text;
}

}  // namespace

NetworkTransportClientFactory SetNetworkTransportClientFactory(NetworkTransportClientFactory factory) {
  const NetworkTransportClientFactory previous = gTransportClientFactory;
  // Null maps to the default maker, so the pointer is never null and Connect can call it
  // unchecked. The returned previous factory can be passed back to restore it.
  gTransportClientFactory = factory ? factory : &MakeTransportClient;
  return previous;
}

NetworkClient::NetworkClient(NetworkManager* manager, const RStringCT& address, const RStringCT& password)
    : NetworkComponent(manager), formats_(std::make_unique<ReceivedMessageFormats>()) {
  SetFormats(formats_.get());
  // The name must be set before Connect, which hands it to the transport.
  playerName_ = GetCurrentPlayerName();
  joinedThroughNat_ = address.CStr() && std::strrchr(address.CStr(), '#') != nullptr;
  // A constructor returns no result, so a failed connect still leaves a built client in state
  // CREATED; GetConnectResult and HasTransport tell whether it joined.
  Connect(address, password);
  ConstructCommon();
}

// Neither `server` nor `value` is read here. With transport_ left null, CheckSessionLost and Close
// return at once and SendRaw reports false.
NetworkClient::NetworkClient(NetworkManager* manager, NetworkServer* server, int value) : NetworkComponent(manager) {
  playerName_ = GetCurrentPlayerName();
  InitLocal();
  ConstructCommon();
}

NetworkClient::~NetworkClient() { Close(); }

void NetworkClient::ConstructCommon() {
  receiving_ = true;
  clientState_ = NCSCreated;
  serverState_ = NSSSelectingMission;
  nextServerStateTimeout_ = 0x7FFFFFFF;
}

bool NetworkClient::Connect(const RStringCT& address, const RStringCT& password) {
  ParamFile userConfig;
  ParseUserConfig(userConfig);
  transport_.reset(gTransportClientFactory(&userConfig));
  if (!transport_) {
    connectResult_ = ConnectFailed;
    return false;
  }
  transport_->ReloadConfig(&userConfig);
  int port = GStartupOptions.Port;
  NetClientVersion version;
  version.version = static_cast<uint32_t>(kSessionVersion);
  version.requiredVersion = static_cast<uint32_t>(kSessionVersion);
  version.modText = LoadedModsText();
  connectResult_ = transport_->Init(address.CStr(), password.CStr(), false, port, playerName_.CStr(), version,
                                    kSessionMagic, &ContinueConnecting);
  // connectResult_ keeps the transport's own refusal code, and dropping the transport makes
  // HasTransport agree with the failure.
  if (connectResult_ != ConnectAccepted) {
    transport_.reset();
    return false;
  }
  return true;
}

bool NetworkClient::InitLocal() {
  // The host's own client talks to its server in process: no transport of its own.
  playerId_ = kNetworkHostPlayer;
  connectResult_ = ConnectAccepted;
  return true;
}

// May be called repeatedly: the destructor runs it again after a lost session has already closed
// the transport.
void NetworkClient::Close() {
  if (!transport_) return;
  transport_->ClearReceived();
  transport_.reset();
}

void NetworkClient::CheckSessionLost() {
  if (!transport_) return;
  // The state test, together with the states set to NONE just below, keeps the loss from being
  // announced twice.
  if (transport_->IsSessionTerminated() && playerId_ != kNetworkHostPlayer && serverState_ != NSSNone) {
    clientState_ = NCSNone;
    serverState_ = NSSNone;
    nextServerStateTimeout_ = 0x7FFFFFFF;
    const int reason = transport_->GetTerminationReason();
    // The general text stands for each reason without a case of its own below.
    RStringCT text = LocalizeString("STR_MP_SESSION_LOST");
    switch (reason) {
      case 0:
        text = LocalizeString("STR_MP_TIMEOUT_CLIENT");
        break;
      case 2: {
        std::string kicked = LocalizeString("STR_MP_KICKED_CLIENT").CStr();
        const std::string why = transport_->GetTerminationText();
        // A given reason is appended in brackets: the text "idle" adds " (idle)", and an empty one
        // adds nothing.
        if (!why.empty()) kicked += " (" + why + ")";
        text = RStringCT(kicked.c_str());
        break;
      }
      case 3:
        text = LocalizeString("STR_MP_BANNED_CLIENT");
        break;
      case 7:
        text = LocalizeString("STR_MP_SESSION_LOCKED");
        break;
      default:
        break;
    }
    sessionLostText_ = text;
    // On the in-game message lines (the warning display until the session displays exist).
    ShowLine(text.CStr());
    // Closing comes last because the reason and its text are read from the transport above.
    Close();
    return;
  }
  transport_->ClearSentNotifications();
}

// `to` is ignored, since the transport leads only to the server.
bool NetworkClient::SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) {
  if (!transport_) return false;
  return transport_->SendMsg(data, size, id, flags);
}

size_t NetworkClient::FreePoolMemory() { return transport_ ? transport_->FreePoolMemory() : 0; }

// Only queues: the reference keeps the message alive until PrepareNextUpdate sends it, and
// appending keeps the guaranteed messages in order.
void NetworkClient::EnqueueGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) {
  guaranteed_.items.push_back(NetworkMessageQueueItem{type, message});
}

void NetworkClient::EnqueueNonGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) {
  nonGuaranteed_.items.push_back(NetworkMessageQueueItem{type, message});
}

void NetworkClient::OnSimulate() {
  UpdateConnectionQuality();
  CheckSessionLost();
  ProcessLocalMessages();
  // Tested here and again below because CheckSessionLost may just have released the transport.
  if (transport_) {
    transport_->ProcessReceived(
        [](const uint8_t* data, int length, void* context) {
          static_cast<NetworkClient*>(context)->OnReceive(data, length);
        },
        this);
  }
  StepDisplays();
  if (transport_) {
    transport_->ProcessSentNotifications(
        [](uint32_t sequence, bool sent, void* context) {
          static_cast<NetworkClient*>(context)->OnMessageAcknowledged(sequence, sent);
        },
        this);
  }
  // Runs after the confirmations, so one that arrived this frame still counts, and before the
  // sending step, so a class freed here can be sent again in the same frame.
  DropLostConfirmations(AppTickCount());
  PrepareNextUpdate();
}

void NetworkClient::DropLostConfirmations(uint32_t now) {
  for (NetworkLocalObjectInfo& info : localObjects_) {
    for (NetworkUpdateInfo& slot : info.updates) {
      // Unsigned subtraction survives the tick counter's wrap: sent at 0xFFFFFF00 and checked at
      // 0x1000 gives 4352 ms, which is kept. A wait of exactly 5000 is kept too, 5001 is dropped.
      if (!slot.pendingMessage || now - slot.sendTime <= 5000) continue;
      LogMessage("Client: Network message %x (update info %x) is pending", static_cast<unsigned>(slot.pendingId),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(&slot) & 0xFFFFFFFFu));
      // ackedMessage stays as it was, so later errors are still measured against the last update
      // known to have arrived.
      slot.pendingMessage = nullptr;
      slot.pendingId = -1;
      slot.sendTime = 0;
    }
  }
}

int32_t NetworkClient::GetServerTime() const { return static_cast<int32_t>(AppTickCount()) - serverTimeOffset_; }

// The pointer leads into the vector, so adding or removing a record can invalidate it.
NetworkLocalObjectInfo* NetworkClient::FindLocalObject(const NetworkId& id) {
  for (NetworkLocalObjectInfo& info : localObjects_) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

NetworkLocalObjectInfo& NetworkClient::AddLocalObject(Object* object) {
  const NetworkId id = object->GetNetworkId();
  // The record holds its object: one the game lets go of stays readable until the next update
  // step sees it deleted and announces that.
  if (NetworkLocalObjectInfo* info = FindLocalObject(id)) {
    // A known id gets the new object but keeps its update slots, including a pending update and
    // the last confirmed one.
    info->object = object;
    info->held = object;
    return *info;
  }
  NetworkLocalObjectInfo info;
  info.id = id;
  info.object = object;
  info.held = object;
  localObjects_.push_back(info);
  return localObjects_.back();
}

bool NetworkClient::RemoveLocalObject(const NetworkId& id) {
  for (auto it = localObjects_.begin(); it != localObjects_.end(); ++it) {
    if (it->id == id) {
      localObjects_.erase(it);
      return true;
    }
  }
  return false;
}

void NetworkClient::ReportNonNetworkObject(int id) {
  constexpr int kReported = 10;
  // Counted per client, not per object: calls 1 to 10 are logged, the 11th logs the closing notice
  // and later ones are silent.
  nonNetworkUpdates_++;
  if (nonNetworkUpdates_ <= kReported) {
    LogMessage("Client: Nonnetwork object %x.", static_cast<unsigned>(id));
  } else if (nonNetworkUpdates_ == kReported + 1) {
    LogMessage("Client: further updates of nonnetwork objects are not reported");
  }
}

int NetworkClient::UpdateObject(Object* object, int messageClass, int flags) {
  // Nothing is sent until the client's state is past ROLE ASSIGNED.
  if (!object || clientState_ <= NCSRoleAssigned) return -1;
  if (messageClass < 0 || messageClass > 2) return -1;
  const NetworkId id = object->GetNetworkId();
  // Creator 0 marks an object that was never given a network id.
  if (id.creator == 0) {
    ReportNonNetworkObject(id.id);
    return -1;
  }
  if (!object->IsLocal()) {
    LogMessage("Update of nonlocal object %d:%d called", id.creator, id.id);
    return -1;
  }
  // `info` is used again after the send, so nothing called in between may add or remove local
  // records.
  NetworkLocalObjectInfo* info = FindLocalObject(id);
  if (!info) return -1;
  const int type = object->GetNetworkMessageType(messageClass);
  if (type < 0) return -1;
  NetworkManager* manager = GetManager();
  // A dedicated server's own client does not send these two types.
  if ((type == 127 || type == 244) && manager && manager->GetServer() && manager->IsDedicated()) return -1;
  Ref<NetworkMessage> message = NetworkMessageFactory(type);
  if (!message) return -1;
  message->time = SessionTime();
  MessageTransferContext context(message.GetRef(), messageClass, true);
  context.SetGuaranteed((flags & kSendGuaranteed) != 0);
  if (!TransferSucceeded(object->TransferMsg(context))) return -1;
  auto* objectMessage = dynamic_cast<NetworkMessageNetworkObject*>(message.GetRef());
  if (!objectMessage) {
    LogMessage("Cannot transfer");
    return -1;
  }
  objectMessage->guaranteed = (flags & kSendGuaranteed) != 0;
  const int result = SendMessage(kNetworkServerPlayer, message, type, flags);
  if (result < 0) return -1;
  NetworkUpdateInfo& slot = info->updates[messageClass];
  if (result == 1) {
    // The update now waits for its confirmation. Id 0 is only a placeholder until MarkSent stores
    // the transport's id, and sendTime starts the 5000 ms timeout.
    slot.pendingMessage = message;
    slot.pendingId = 0;
    slot.sendTime = AppTickCount();
    slot.nonGuaranteed = (flags & kSendGuaranteed) == 0;
  } else {
    // A guaranteed message counts as confirmed at once.
    slot.pendingMessage = nullptr;
    slot.pendingId = -1;
    slot.sendTime = 0;
    slot.ackedMessage = message;
  }
  return message->size;
}

// Stops at the first class that fails; classes sent before it stay sent. A class without a message
// type, or of type 244, is skipped and does not count as a failure.
bool NetworkClient::UpdateObjectAll(Object* object, int flags) {
  if (!object) return false;
  if (object->GetNetworkId().creator == 0) {
    ReportNonNetworkObject(object->GetNetworkId().id);
    return false;
  }
  for (int messageClass = 0; messageClass < 3; messageClass++) {
    const int type = object->GetNetworkMessageType(messageClass);
    if (type < 0 || type == 244) continue;
    if (UpdateObject(object, messageClass, flags) < 0) return false;
  }
  return true;
}
