// The client's local objects: their registration and creation messages, and the scheduling of
// their updates within the frame's budget of packets and bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/user_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/transport/net_client.hpp"
#include "render_base/engine.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"

namespace {

// Also the bound GetSendBudget clamps to, so its results fit an int.
constexpr int kUnlimited = std::numeric_limits<int32_t>::max();
// No finite error is larger, so slots without a confirmed message sort to the front.
constexpr float kNeverConfirmed = std::numeric_limits<float>::max();
// The candidates a frame orders at a time.
constexpr size_t kOrderStep = 64;

int ItemSize(const NetworkMessageQueue& queue, size_t index) {
  const Ref<NetworkMessage>& message = queue.items[index].message;
  return message ? message->size : 0;
}

// The leading run of the queue whose sizes add up to at most `limit`; at least the first entry.
int LeadingRun(const NetworkMessageQueue& queue, int limit, int& bytes) {
  // The queue must not be empty, as entry 0 is read untested. With a limit of 500 and sizes 200,
  // 250 and 100 the run is two entries and 450 bytes, since the third would make 550. A first
  // entry at or over the limit goes alone, or the queue would never drain.
  bytes = ItemSize(queue, 0);
  if (bytes >= limit) return 1;
  int end = 1;
  while (end < static_cast<int>(queue.items.size()) && bytes + ItemSize(queue, static_cast<size_t>(end)) <= limit) {
    bytes += ItemSize(queue, static_cast<size_t>(end));
    end++;
  }
  return end;
}

}  // namespace

float NetworkClientServices::AverageFrameDuration() {
  const float ms = TheEngine ? TheEngine->AvgFrameDuration(8) : 0.0f;
  // Without an engine, or with an average that is zero or NaN, a frame counts as 20 ms, so the
  // send budget does not collapse to nothing.
  return ms > 0.0f ? ms : 20.0f;
}

// ---- local objects and their creation

NetworkId NetworkClient::NewNetworkId() { return NetworkId{objectCreator, nextId++}; }

// With `assignNewId` false the object keeps the id it has. The id is read after that choice, so
// the one returned is the one in use. Cleared slots make the object's whole state due for sending.
NetworkId NetworkClient::RegisterLocalObject(Object* object, bool assignNewId) {
  if (assignNewId) object->SetNetworkId(NewNetworkId());
  const NetworkId id = object->GetNetworkId();
  object->SetLocal(true);
  NetworkLocalObjectInfo& info = AddLocalObject(object);
  for (NetworkUpdateInfo& slot : info.updates) slot = NetworkUpdateInfo();
  return id;
}

namespace {

// The creation message of the object, its own items written: null when the object has none or
// its transfer fails.
Ref<NetworkMessage> CreationMessage(Object& object, int32_t& type, int32_t time) {
  // `type` is written even when null is returned; a negative one means the object has no creation
  // message.
  type = object.GetNetworkMessageType(NMCCreate);
  Ref<NetworkMessage> message = type >= 0 ? NetworkMessageFactory(type) : Ref<NetworkMessage>();
  if (!message) return message;
  message->time = time;
  return message;
}

bool TransferCreation(Object& object, NetworkMessage& message) {
  MessageTransferContext context(&message, NMCCreate, true);
  context.SetGuaranteed(true);
  if (!TransferSucceeded(object.TransferMsg(context))) return false;
  // The context carries the guaranteed mark during the transfer; the header gets it only once the
  // transfer has succeeded.
  if (auto* header = dynamic_cast<NetworkMessageNetworkObject*>(&message)) header->guaranteed = true;
  return true;
}

}  // namespace

bool NetworkClient::CreateObject(Object* object, bool assignNewId) {
  if (!object) return false;
  // The states are compared by order: each one before NCSMissionReceived refuses the creation.
  if (clientState_ < NCSMissionReceived) {
    ReportMessage("Creation of object %s failed, state %s", object->GetDebugName().CStr(),
                  NetworkClientStateName(clientState_));
    return false;
  }
  // Registration comes first, so the object has its id and its local mark when the message is
  // written. A failure after this point returns false but leaves the local record in place.
  RegisterLocalObject(object, assignNewId);
  int32_t type = -1;
  Ref<NetworkMessage> message = CreationMessage(*object, type, SessionTime());
  if (!message || !TransferCreation(*object, *message)) return false;
  return SendMessage(kNetworkServerPlayer, message, type, kSendGuaranteed) >= 0;
}

bool NetworkClient::CreateVehicle(Entity* vehicle, int list, const RStringCT& name, int idVehicle) {
  if (!vehicle || clientState_ < NCSMissionReceived) return false;
  RegisterLocalObject(vehicle, true);
  int32_t type = -1;
  Ref<NetworkMessage> message = CreationMessage(*vehicle, type, SessionTime());
  if (!message) return false;
  // These values come from the caller rather than the vehicle, and are set before the vehicle
  // writes its own items. A vehicle whose creation record is of another type goes without them.
  if (auto* create = dynamic_cast<NetworkMessageCreateVehicle*>(message.GetRef())) {
    create->list = list;
    create->name = name;
    create->idVehicle = idVehicle;
  }
  if (!TransferCreation(*vehicle, *message)) return false;
  return SendMessage(kNetworkServerPlayer, message, type, kSendGuaranteed) >= 0;
}

// ---- update scheduling

void NetworkClient::GetSendBudget(int& messages, int& bytes) {
  NetworkManager* manager = GetManager();
  // A host hands its updates to the server on the same machine, so no limit applies; the same
  // holds when there is no transport to ask.
  if ((manager && manager->GetServer()) || !transport_) {
    messages = bytes = kUnlimited;
    return;
  }
  uint32_t nonGuaranteed = 0, nonGuaranteedBytes = 0, guaranteed = 0, guaranteedBytes = 0;
  transport_->GetQueueStats(nonGuaranteed, nonGuaranteedBytes, guaranteed, guaranteedBytes);
  uint32_t queued = nonGuaranteed, queuedBytes = nonGuaranteedBytes;
  if (guaranteed > 0) {
    queued += guaranteed;
    queuedBytes += guaranteedBytes;
  }
  int64_t perSecond = 1024;
  int latency = 0, bandwidth = 0;
  if (transport_->GetLatencyAndBandwidth(latency, bandwidth)) {
    // A quarter is added to the reported bandwidth on top of the base of 1024: 8000 gives 1024 +
    // 8000 + 2000 = 11024.
    perSecond += static_cast<int64_t>(bandwidth) + bandwidth / 4;
    // A latency of 500 or more raises the quality value to 1; nothing here lowers it again.
    if (latency > 499 && connectionQuality_ < 1) connectionQuality_ = 1;
  }
  // The configured bounds are divided by 8 to match `perSecond`, which is in bytes, and apply only
  // with at least two identities.
  if (identities_.size() >= 2) {
    perSecond = std::clamp<int64_t>(perSecond, GUserConfig.minBandwidth / 8, GUserConfig.maxBandwidth / 8);
  }
  const double frame = ClientServicesFrameDuration();
  // The frame's part of a second's bytes: 20 ms at 11024 gives 220. What still waits in the
  // transport is then taken off, so 300 queued bytes leave -80 and the frame sends nothing under
  // the budget.
  const double share = std::nearbyint(frame * static_cast<double>(perSecond) * 0.001);
  const double left = share - static_cast<double>(queuedBytes);
  // Clamped before the cast, since converting a double that does not fit an int is undefined.
  bytes = static_cast<int>(std::clamp(left, -static_cast<double>(kUnlimited), static_cast<double>(kUnlimited)));
  messages = GUserConfig.maxMsgSend - static_cast<int>(std::min<uint32_t>(queued, kUnlimited));
}

// Lists each object and message class whose error passes the threshold, with only the first
// `ordered` entries sorted. `record` is an index into localObjects_, so that vector must not
// change while the candidates are in use.
void NetworkClient::CollectUpdateCandidates(std::vector<NetworkUpdateCandidate>& out, size_t ordered) {
  out.clear();
  const int64_t now = SessionTime();
  const float least = GUserConfig.minErrorToSendNear;
  // Whether the client has the format of a type, asked once per type and frame.
  uint8_t known[kMessageTypeCount] = {};
  for (size_t r = 0; r < localObjects_.size(); r++) {
    NetworkLocalObjectInfo& info = localObjects_[r];
    if (!info.object) continue;
    for (int c = 0; c < 3; c++) {
      const NetworkUpdateInfo& slot = info.updates[c];
      // A slot has at most one update under way; it is considered again once that one is
      // acknowledged, lost or failed to send.
      if (slot.pendingMessage) continue;
      const int type = info.object->GetNetworkMessageType(c);
      if (type < 0 || type == 244) continue;
      float error = kNeverConfirmed;
      if (slot.ackedMessage) {
        // 0 means not asked yet, 1 that the format is there and 2 that it is missing.
        if (type < kMessageTypeCount && known[type] == 0) known[type] = GetFormat(type) ? 1 : 2;
        if (type >= kMessageTypeCount || known[type] == 2) {
          ReportMessage("Client: Bad message %d(Type_%d) format", type, type);
          continue;
        }
        // The error is measured against the last message the server confirmed, not the last one
        // sent, so a lost update still counts as a difference.
        error = info.object->CalculateError(c, *slot.ackedMessage, now);
      }
      // An error that is no number counts as the largest.
      if (std::isnan(error)) error = kNeverConfirmed;
      if (error > least) out.push_back(NetworkUpdateCandidate{static_cast<uint32_t>(r), c, error, false});
    }
  }
  OrderUpdateCandidates(out, 0, ordered);
}

// Sorts the `count` largest errors after `from` into place and leaves the tail unordered. Called
// in steps it gives one falling order: with 150 candidates and a step of 64 it settles 0 to 63,
// then 64 to 127, then 128 to 149. NaN errors must be replaced beforehand, as they would break the
// comparison.
void OrderUpdateCandidates(std::vector<NetworkUpdateCandidate>& candidates, size_t from, size_t count) {
  if (from >= candidates.size()) return;
  const auto first = candidates.begin() + static_cast<std::ptrdiff_t>(from);
  const auto middle = candidates.size() - from <= count ? candidates.end() : first + static_cast<std::ptrdiff_t>(count);
  std::partial_sort(first, middle, candidates.end(), [](const NetworkUpdateCandidate& a, const NetworkUpdateCandidate& b) {
    return a.error > b.error;
  });
}

int NetworkClient::SendQueued(NetworkMessageQueue& queue, int end, int flags) {
  const int id = SendAggregate(kNetworkServerPlayer, queue, 0, end, flags);
  // The entries leave the queue even if the send gave a negative id, so a caller that needs the
  // messages must copy them first.
  queue.items.erase(queue.items.begin(), queue.items.begin() + end);
  return id;
}

// Finds the slot that waits for this very message and gives it the packet's id. A negative id
// frees the slot instead, so the update can be a candidate again next frame.
void NetworkClient::MarkSent(const Ref<NetworkMessage>& message, int id) {
  for (const NetworkUpdateCandidate& candidate : candidates_) {
    if (!candidate.taken || candidate.record >= localObjects_.size()) continue;
    NetworkUpdateInfo& slot = localObjects_[candidate.record].updates[candidate.messageClass];
    if (slot.pendingMessage != message) continue;
    slot.pendingId = id;
    if (id < 0) {
      slot.pendingMessage = nullptr;
      slot.sendTime = 0;
    }
    return;
  }
}

// Spends the frame's budget in a fixed order: waiting guaranteed messages, then deletions and
// urgent damage, then ordinary updates by falling error.
void NetworkClient::PrepareNextUpdate() {
  int budgetMessages = 0, budgetBytes = 0;
  GetSendBudget(budgetMessages, budgetBytes);
  NetworkManager* manager = GetManager();
  const bool host = manager && manager->GetServer();
  int sentMessages = 0;
  int64_t sentBytes = 0;
  size_t ordered = 0;
  // Tested before a packet is built, so the last one may overshoot: with 220 bytes allowed and 200
  // sent, a packet of 400 still goes.
  const auto withinBudget = [&] { return sentMessages < budgetMessages && sentBytes < budgetBytes; };

  while (!guaranteed_.items.empty() && withinBudget()) {
    int bytes = 0;
    const int end = LeadingRun(guaranteed_, GUserConfig.maxSizeGuaranteed, bytes);
    SendQueued(guaranteed_, end, kSendGuaranteed);
    sentMessages++;
    sentBytes += bytes;
  }

  candidates_.clear();
  // In other states no candidates are made, but updates already in the queue can still be sent
  // below.
  if (clientState_ == NCSBriefingRead) {
    // The records of objects the game destroyed leave, and the server hears of it.
    for (size_t r = 0; r < localObjects_.size();) {
      Object* object = localObjects_[r].object;
      if (object && !object->IsDeleted()) {
        r++;
        continue;
      }
      Ref<NetworkMessageObjectIdWords> deleted = new NetworkMessageObjectIdWords(NMTDeleteObject);
      deleted->creator = localObjects_[r].id.creator;
      deleted->id = localObjects_[r].id.id;
      deleted->time = SessionTime();
      SendMessage(kNetworkServerPlayer, deleted.GetRef(), NMTDeleteObject, kSendGuaranteed);
      // `r` stays put because the next record has moved into its place. The erasing must be done
      // before candidates are collected, since they hold indexes into this vector.
      localObjects_.erase(localObjects_.begin() + static_cast<std::ptrdiff_t>(r));
    }
    CollectUpdateCandidates(candidates_, kOrderStep);
    ordered = std::min(candidates_.size(), kOrderStep);
    // The large damage changes, the largest first, leave at once.
    std::vector<size_t> urgent;
    // The whole list is scanned, because only its first 64 entries are ordered. The test also
    // catches damage that was never confirmed, whose error is the largest float.
    for (size_t i = 0; i < candidates_.size(); i++) {
      if (candidates_[i].messageClass == 2 && candidates_[i].error >= 10000.0f) urgent.push_back(i);
    }
    // Positions are sorted rather than the candidates, so the order already set up in
    // `candidates_` stays as it is.
    std::stable_sort(urgent.begin(), urgent.end(),
                     [&](size_t a, size_t b) { return candidates_[a].error > candidates_[b].error; });
    for (const size_t i : urgent) {
      NetworkUpdateCandidate& candidate = candidates_[i];
      candidate.taken = true;
      // These go out whatever the budget, but they are counted and so leave less for the ordinary
      // updates.
      const int size = UpdateObject(localObjects_[candidate.record].object, 2, kSendGuaranteed | kSendAtOnce);
      if (size >= 0) {
        sentMessages++;
        sentBytes += size;
      }
    }
  }

  size_t next = 0;
  // The next candidate's update into the queue, in order of error (the candidates are ordered a
  // step at a time, as far as the frame takes them); false when none is left.
  const auto makeUpdate = [&] {
    while (next < candidates_.size()) {
      // The ordered part is used up, so the next step is sorted. Candidates already taken may move
      // in this, but their mark moves with them.
      if (next == ordered) {
        OrderUpdateCandidates(candidates_, ordered, kOrderStep);
        ordered = std::min(candidates_.size(), ordered + kOrderStep);
      }
      NetworkUpdateCandidate& candidate = candidates_[next++];
      if (candidate.taken) continue;
      candidate.taken = true;
      // A candidate whose update fails stays marked as taken, and the loop tries the next.
      if (UpdateObject(localObjects_[candidate.record].object, candidate.messageClass, 0) >= 0) return true;
    }
    return false;
  };
  const int limit = GUserConfig.maxSizeNonguaranteed;
  while (withinBudget()) {
    if (nonGuaranteed_.items.empty()) {
      if (!makeUpdate()) break;
      if (host || nonGuaranteed_.items.empty()) {
        // On the host the update went to the local server.
        if (!host) {
          LogMessage("PrepareNextUpdate - no message was prepared - next %d, object 0x%x", static_cast<int>(next),
                     static_cast<unsigned>(next));
        }
        // Counting the update here lets the message limit end the loop even though no packet was
        // sent.
        sentMessages++;
        continue;
      }
    }
    int end = 1;
    int bytes = ItemSize(nonGuaranteed_, 0);
    if (bytes < limit) {
      for (;;) {
        // When the packet has taken the whole queue, another update is made to fill it. With a
        // limit of 1000 and sizes 400, 500 and 200 it closes at 900, and the third stays queued to
        // start the next packet.
        if (end == static_cast<int>(nonGuaranteed_.items.size()) && !makeUpdate()) break;
        // An update can succeed without adding to the queue; this stops the loop from reading past
        // its end.
        if (end == static_cast<int>(nonGuaranteed_.items.size())) break;
        const int size = ItemSize(nonGuaranteed_, static_cast<size_t>(end));
        if (bytes + size > limit) break;
        bytes += size;
        end++;
      }
    }
    std::vector<Ref<NetworkMessage>> sent;
    sent.reserve(static_cast<size_t>(end));
    // The references are copied because SendQueued erases the entries, and MarkSent needs the
    // messages to find their slots once the id is known.
    for (int i = 0; i < end; i++) sent.push_back(nonGuaranteed_.items[static_cast<size_t>(i)].message);
    const int id = SendQueued(nonGuaranteed_, end, 0);
    for (const Ref<NetworkMessage>& message : sent) MarkSent(message, id);
    sentMessages++;
    sentBytes += bytes;
  }
  // The indexes are good for this frame only, as records may be added or erased before the next.
  candidates_.clear();
}

void NetworkClient::OnMessageAcknowledged(uint32_t id, bool success) {
  // The top bit is masked off, so the id compares as a non-negative number and never equals the -1
  // of an idle slot.
  const int32_t sent = static_cast<int32_t>(id & 0x7FFFFFFF);
  // The search does not stop at the first match, because one packet can carry updates of several
  // slots, all under the same id.
  for (NetworkLocalObjectInfo& info : localObjects_) {
    for (NetworkUpdateInfo& slot : info.updates) {
      if (slot.pendingId != sent || slot.pendingId < 0) continue;
      if (slot.pendingMessage) {
        // Only a delivered message becomes the new base for the error. After a loss the older base
        // stays and the slot is free, so the difference can be sent again.
        if (success) slot.ackedMessage = slot.pendingMessage;
        slot.pendingMessage = nullptr;
      } else {
        LogMessage("Message ID without message");
      }
      slot.pendingId = -1;
      slot.sendTime = 0;
    }
  }
}
