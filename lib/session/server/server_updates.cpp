// The per-player update scheduler: each frame, within each player's budget, the queued
// guaranteed messages, then the updates that must arrive, then the non-guaranteed messages and
// the object updates that matter most to the player (the error of what he holds against the
// newest state, weighted by the object's distance to his camera). Delivery reports tell what
// each player holds.

#include <algorithm>
#include <cmath>

#include "app/user_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_server.hpp"
#include "sim/vehicles/transport/transport_messages.hpp"
#include "sim/vehicles/turrets/turret_messages.hpp"

namespace {

// Stands for the error of an update the player holds no version of. As the largest finite float it
// sorts ahead of measured errors and passes the 1e10 test for guaranteed sending, and step 4 of
// SendUpdates can recognise it and leave it out of the statistics.
constexpr float kNeverSent = 3.4028235e38f;
constexpr int kUnlimited = 2147483647;

bool OneOf(int32_t type, std::initializer_list<int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Picks which message class Relevance tries to cast to; the dynamic_cast there still has the last
// word.
bool IsTransportUpdate(int32_t type) { return OneOf(type, {97, 100, 101, 104, 106, 108, 110, 111, 115, 246}); }
// Updates of these types gain error at 0.005 per second of age difference in CollectCandidates,
// the others at 0.002.
bool IsPositionUpdate(int32_t type) { return OneOf(type, {70, 99, 102, 105, 107, 109, 112, 116, 122, 247}); }
bool IsPositionless(int32_t type) { return OneOf(type, {80, 127, 149, 244, 268}); }
// A new update type must be listed here or in IsPositionless. A type in neither gets relevance 0,
// so once the player holds a version of it the weighted error is 0 and later changes stay below
// the threshold.
bool IsPositioned(int32_t type) {
  if (type >= 96 && type <= 112) return true;
  return OneOf(type, {67, 69, 70, 72, 73, 75, 82, 85, 87, 89, 91, 93, 94, 115, 116, 121, 122, 124, 125, 137, 140,
                      202, 203, 225, 246, 247});
}

NetworkId IdOf(const NetworkIdField& f) { return NetworkId{f.creator, f.id}; }

// The error the speeds of the newer position make over dt seconds.
float ExtrapolationError(const NetworkMessage& newer, const NetworkMessage& older, float dt) {
  // The cast fails for updates that are not vehicle positions, and these add no extrapolation
  // error.
  const auto* position = dynamic_cast<const NetworkMessageUpdatePositionVehicle*>(&newer);
  return position ? position->CalculateErrorAt(older, dt) : 0.0f;
}

// A negative setting counts as 0, so an object update with an error of exactly 0 cannot pass the
// strict comparison in CollectCandidates.
float MinErrorToSend() { return std::max(0.0f, GUserConfig.minErrorToSend); }
float MinErrorToSendNear() { return std::max(0.0f, GUserConfig.minErrorToSendNear); }

}  // namespace

// Returns the factor that CollectCandidates multiplies an object's error by. A negative result
// means the object is skipped altogether, even if the player never received it, while 0 still lets
// a first version through because kNeverSent is not multiplied.
float NetworkServer::Relevance(const NetworkObjectInfo& info, const NetworkPlayerRecord& player) const {
  const NetworkUpdateSlot& general = info.updates[NMCUpdateGeneric];
  const NetworkId person = player.personId;
  // A player who drives, rides in or guns this vehicle gets the fixed weight 2.0, whatever the
  // distance to his camera. A null person must not enter the comparison, or it could match an
  // empty seat.
  if (general.message && !person.IsNull()) {
    if (IsTransportUpdate(general.type)) {
      if (const auto* t = dynamic_cast<const NetworkMessageUpdateTransport*>(general.message.GetRef())) {
        if (IdOf(t->driver) == person) return 2.0f;
        for (int i = 0; i < t->manCargo.Size(); i++) {
          if (IdOf(t->manCargo[i]) == person) return 2.0f;
        }
      }
    } else if (general.type == NMTUpdateTurret) {
      if (const auto* t = dynamic_cast<const NetworkMessageUpdateTurret*>(general.message.GetRef())) {
        if (IdOf(t->gunner) == person) return 2.0f;
      }
    }
  }
  // The update classes carry their own messages, so the object's position is read from the one
  // with the latest time; on a tie the earlier class stays.
  const NetworkUpdateSlot* newest = nullptr;
  for (const NetworkUpdateSlot& slot : info.updates) {
    if (slot.message && (!newest || slot.message->time > newest->message->time)) newest = &slot;
  }
  if (!newest) return -1.0f;
  if (IsPositionless(newest->type)) return 1.0f;
  if (!IsPositioned(newest->type)) {
    ReportMessage("Server: Unknown update message %d(Type_%d)", newest->type, newest->type);
    return 0.0f;
  }
  const auto* object = dynamic_cast<const NetworkMessageNetworkObject*>(newest->message.GetRef());
  if (!object) return -1.0f;
  return ErrorDistanceFactor(object->objectPosition, player.cameraPosition);
}

// Rebuilds the list for one player. The candidates hold raw pointers into objectInfos and
// delayedMessages, so the list must be used up before either container drops those entries.
void NetworkServer::CollectCandidates(std::vector<UpdateCandidate>& list, NetworkPlayerRecord& player) {
  list.clear();
  const float minError = MinErrorToSend(), minNear = MinErrorToSendNear();
  uint32_t cursor = 0;
  Ref<NetworkObjectInfo> info;
  while (objectInfos.getNext(cursor, info)) {
    // The owner is where the object's state comes from, so it is not sent back to him.
    if (info->owner == player.player) continue;
    const float relevance = Relevance(*info, player);
    if (relevance < 0.0f) continue;
    const size_t slot = static_cast<size_t>(player.objectSlot);
    // The slot is a shortcut to the player's record. A negative slot becomes a huge size_t and
    // fails the range check, and a record kept for another player is caught by its dpnid; both
    // cases fall back to the full lookup.
    NetworkPlayerObjectInfo* held = slot < info->playerInfos.size() ? info->playerInfos[slot].GetRef() : nullptr;
    if (!held || held->dpnid != player.player) held = GetPlayerObjectInfo(*info, player);
    for (int c = 0; c < kUpdateClassCount; c++) {
      const NetworkUpdateSlot& slot = info->updates[c];
      NetworkPlayerObjectClass& record = held->classes[c];
      // While a version is in flight nobody knows yet what the player holds, so this class waits
      // for AfterSent or OnDeliveryReport to clear the record.
      if (!slot.message || record.inFlight) continue;
      float raw = kNeverSent, weighted = kNeverSent;
      if (record.lastSent) {
        const NetworkMessage& update = *slot.message;
        const NetworkMessage& last = *record.lastSent;
        // Comparing two messages in full is kept to once per pair: the result stays cached across
        // frames, and the flag is cleared wherever lastSent changes.
        if (!record.baseErrorValid) {
          record.baseError = update.CalculateError(last);
          record.baseErrorValid = true;
        }
        // Message times are in milliseconds. An update 3000 ms newer than the held one adds 3 *
        // 0.002 = 0.006 for an ordinary type, or 3 * 0.005 = 0.015 for a position type, so even an
        // unchanged object is refreshed in time.
        const float dt = static_cast<float>(update.time - last.time) * 0.001f;
        float rate = 0.0f;
        if (slot.type < kMessageTypeCount) {
          rate = IsPositionUpdate(slot.type) ? 0.005f : 0.002f;
        } else {
          ReportMessage("Server: Bad message %d format", slot.type);
        }
        raw = rate * dt + record.baseError + ExtrapolationError(update, last, dt);
        weighted = raw * relevance;
      }
      // Both limits must be passed: the weighted one drops what hardly matters to this player, and
      // the raw one stops a high relevance from pushing through a tiny error.
      if (weighted > minError && raw > minNear) {
        list.push_back(UpdateCandidate{nullptr, info.GetRef(), held, c, weighted, raw, false});
      }
    }
  }
  const int32_t now = static_cast<int32_t>(NowMs());
  for (size_t i = 0; i < player.delayedMessages.size();) {
    DelayedMessageInfo& d = *player.delayedMessages[i];
    const float age = static_cast<float>(now - d.created) * 0.001f;
    // The error falls in a straight line with age. A shot with visible 1 starts at 2.0 and decays
    // by 0.2 per second: after 2 s it is 2.0 * (1 - 0.4) = 1.2, and after more than 5 s it is
    // negative and so below both limits.
    const float error = d.error * (1.0f - age * d.decay);
    float factor = 1.0f;
    if (d.positionSet) factor = ErrorDistanceFactor(d.position, player.cameraPosition);
    if (error * factor < minError || error < minNear) {
      // Dropping is final, even if the camera comes nearer later. The index stays put because the
      // next entry moves into this place.
      player.delayedMessages.erase(player.delayedMessages.begin() + static_cast<long>(i));
      continue;
    }
    // The class number 3 is a filler: the code that reads updateClass first sets delayed
    // candidates aside.
    list.push_back(UpdateCandidate{&d, nullptr, nullptr, 3, error * factor, error, false});
    i++;
  }
  // Step 4 of SendUpdates relies on this descending order to find the largest unsent error at the
  // first hit.
  std::sort(list.begin(), list.end(),
            [](const UpdateCandidate& a, const UpdateCandidate& b) { return a.weighted > b.weighted; });
}

// Returns bytes per second. The settings are divided by 8 to bring them to the same unit as the
// measured throughput.
int NetworkServer::EstimateBandwidth(int player, int playerCount) const {
  if (player == kHostPlayerId) return kUnlimited;
  int64_t estimate = 100;
  const int64_t measured = TransportThroughput(player);
  // Aims above the measured rate so that the estimate can climb: 1000 measured gives 1000 + 250 +
  // 100 = 1350.
  if (measured > 0) estimate = measured + measured / 4 + 100;
  if (playerCount > 0) {
    // The guaranteed minimum is shared among the players: a setting of 131072 with 4 players gives
    // 131072 / 32 = 4096, unless the transport's own limit is lower.
    const int64_t least = IsDedicated() ? GUserConfig.minBandwidthGuaranteed : GUserConfig.minBandwidth;
    const int64_t floor = std::min<int64_t>(least / (8 * static_cast<int64_t>(playerCount)),
                                            TransportBandwidthLimit(player));
    estimate = std::max(estimate, floor);
  }
  // Applied after the floor, so the configured maximum wins when the two conflict.
  estimate = std::min<int64_t>(estimate, GUserConfig.maxBandwidth / 8);
  return static_cast<int>(std::clamp<int64_t>(estimate, 0, kUnlimited));
}

// The budgets are what this frame may add to what the transport still has pending. Either can come
// out zero or negative, which holds back both queues but not the urgent updates of step 2.
void NetworkServer::ComputeBudget(NetworkPlayerRecord& player, int playerCount, int& messages, int& bytes) {
  if (player.player == kHostPlayerId) {
    messages = bytes = kUnlimited;
    player.msgBudgetStats.Record(0.0f, 1.0f);
    player.byteBudgetStats.Record(2147483648.0f, 1.0f);
    return;
  }
  int pendingMessages = 0, pendingBytes = 0;
  TransportPending(player.player, pendingMessages, pendingBytes);
  const int64_t bandwidth =
      std::min<int64_t>(EstimateBandwidth(player.player, playerCount), TransportBandwidthLimit(player.player));
  int64_t frame = 0;
  for (int64_t d : frameDurations_) frame += d;
  const double meanFrameMs = static_cast<double>(frame) / 8.0;
  // With 8000 bytes per second, a mean frame of 50 ms and 100 bytes pending, the budget is 400 -
  // 100 = 300 bytes.
  const int64_t byteBudget = std::llround(static_cast<double>(bandwidth) * meanFrameMs * 0.001) - pendingBytes;
  const int maxMessages = IsDedicated() ? GUserConfig.maxMsgSendGuaranteed : GUserConfig.maxMsgSend;
  bytes = static_cast<int>(std::clamp<int64_t>(byteBudget, -kUnlimited, kUnlimited));
  messages = maxMessages - pendingMessages;
  player.msgBudgetStats.Record(static_cast<float>(messages), 1.0f);
  player.byteBudgetStats.Record(static_cast<float>(bytes), 1.0f);
}

// Sends the newest message of one class and records what the player will hold. Returns the message
// size for the caller's byte count, or -1 if there was nothing to send or sending failed, in which
// case the record is unchanged.
int NetworkServer::SendUpdate(int player, NetworkObjectInfo& info, int updateClass, int flags) {
  const NetworkUpdateSlot& slot = info.updates[updateClass];
  if (!slot.message) return -1;
  // This reference keeps the message alive through the send and the bookkeeping, whatever happens
  // to the slot meanwhile.
  const Ref<NetworkMessage> message = slot.message;
  const int result = SendToPlayer(player, message, slot.type, flags);
  if (result < 0) return -1;
  NetworkPlayerObjectInfo* held = GetPlayerObjectInfo(info, player);
  NetworkPlayerObjectClass& record = held->classes[updateClass];
  if (result == 1) {
    // Queued: it is in flight until the transport reports on its packet.
    record.inFlight = message;
    // Id 0 means queued but not yet packed; AfterSent looks for that value and puts in the real
    // id.
    record.messageId = 0;
    record.sentTime = static_cast<int32_t>(NowMs());
    record.sentNonGuaranteed = true;
    inFlight_.push_back(InFlightUpdate{player, message.GetRef(), Ref<NetworkObjectInfo>(&info),
                                       Ref<NetworkPlayerObjectInfo>(held), updateClass, 0});
  } else {
    // The player counts as holding this version at once, so an older one still in flight is
    // forgotten; otherwise its later report would put the older message back as lastSent.
    inFlight_.erase(std::remove_if(inFlight_.begin(), inFlight_.end(),
                                   [&](const InFlightUpdate& e) {
                                     return e.playerInfo.GetRef() == held && e.updateClass == updateClass;
                                   }),
                    inFlight_.end());
    record.inFlight.Free();
    record.messageId = -1;
    record.sentTime = 0;
    record.lastSent = message;
    record.baseErrorValid = false;
    record.sentNonGuaranteed = false;
  }
  return message->size;
}

// Ties a packed message to its packet id. The player is part of the match because the same message
// object can be in flight to several players. A negative id means the send failed, so the record
// is released and the update can become a candidate again.
void NetworkServer::AfterSent(int player, const NetworkMessage* message, int32_t id) {
  for (size_t i = 0; i < inFlight_.size(); i++) {
    InFlightUpdate& e = inFlight_[i];
    if (e.player != player || e.message != message || e.messageId != 0) continue;
    NetworkPlayerObjectClass& record = e.playerInfo->classes[e.updateClass];
    if (id < 0) {
      record.inFlight.Free();
      record.sentTime = 0;
      record.messageId = -1;
      inFlight_.erase(inFlight_.begin() + static_cast<long>(i));
      return;
    }
    record.messageId = id;
    e.messageId = id;
    return;
  }
}

// One aggregate gives its id to every message in it, so the loop goes through the whole list
// instead of stopping at the first match. Ids of 0 or below match nothing, which protects entries
// still waiting for AfterSent.
void NetworkServer::OnDeliveryReport(int32_t messageId, bool delivered) {
  for (size_t i = 0; i < inFlight_.size();) {
    InFlightUpdate& e = inFlight_[i];
    if (e.messageId != messageId || messageId <= 0) {
      i++;
      continue;
    }
    NetworkPlayerObjectClass& record = e.playerInfo->classes[e.updateClass];
    // The record may have moved on to another message since; then just the list entry goes.
    if (record.messageId == messageId) {
      if (!record.inFlight) {
        ReportMessage("Message ID without message");
      } else if (delivered) {
        record.lastSent = record.inFlight;
        record.baseErrorValid = false;
      }
      // A lost update leaves what the player holds: it goes again when its error asks for it.
      record.inFlight.Free();
      record.messageId = -1;
      record.sentTime = 0;
    }
    inFlight_.erase(inFlight_.begin() + static_cast<long>(i));
  }
}

// Gives each eligible player his own entry, as age, error and sending are tracked per player,
// while the message itself is shared. The type must fit the message's real class, because the
// static_casts below do not check it.
void NetworkServer::AddDelayedMessage(int from, const Ref<NetworkMessage>& message, int32_t type) {
  if (!message) return;
  const int32_t now = static_cast<int32_t>(NowMs());
  for (NetworkPlayerRecord& r : players) {
    if (r.player == from || r.state != NCSBriefingRead) continue;
    Ref<DelayedMessageInfo> d = new DelayedMessageInfo;
    d->message = message;
    d->type = type;
    d->created = now;
    if (type == NMTExplosionDamageEffects) {
      d->decay = 0.05f;
      d->positionSet = true;
      d->position = static_cast<const NetworkMessageExplosionDamageEffects&>(*message).pos;
    } else if (type == NMTFireWeapon) {
      const auto& fire = static_cast<const NetworkMessageFireWeapon&>(*message);
      d->decay = 0.2f;
      d->positionSet = true;
      d->position = fire.pos;
      d->error = fire.visible * 2.0f;
    }
    r.delayedMessages.push_back(d);
  }
}

// Sends the next candidate that can be sent and returns false once the list is used up. Marking it
// before the attempt means a failed one is not retried this frame.
bool NetworkServer::SendNextCandidate(NetworkPlayerRecord& player, std::vector<UpdateCandidate>& list,
                                      size_t& cursor) {
  while (cursor < list.size()) {
    UpdateCandidate& c = list[cursor++];
    if (c.sent) continue;
    c.sent = true;
    if (c.delayed) {
      const int result = SendToPlayer(player.player, c.delayed->message, c.delayed->type, 0);
      c.delayed->error = 0.0f;  // leaves the list at the next collection
      if (result >= 0) return true;
      continue;
    }
    if (SendUpdate(player.player, *c.info, c.updateClass, 0) >= 0) return true;
  }
  return false;
}

// Packs queued messages into one aggregate and pulls in more candidates while there is room. With
// a limit of 500 and sizes 200, 250 and 100, the first two go together (450) and the third stays
// queued for the next run. The first message is taken whatever its size.
int NetworkServer::SendNonGuaranteedRun(NetworkPlayerRecord& player, std::vector<UpdateCandidate>& list,
                                        size_t& cursor, int& bytes) {
  NetworkMessageQueue& queue = player.nonGuaranteedQueue;
  const int limit = GUserConfig.maxSizeNonguaranteed;
  size_t end = 0;
  int size = 0;
  for (;;) {
    if (end == queue.items.size() && !SendNextCandidate(player, list, cursor)) break;
    if (end >= queue.items.size()) break;  // delivered locally
    const int next = queue.items[end].message ? queue.items[end].message->size : 0;
    if (end > 0 && size + next > limit) break;
    size += next;
    end++;
  }
  if (end == 0) return 0;
  const int32_t id = SendAggregate(player.player, queue, 0, static_cast<int>(end), 0);
  // Must run before the erase below, since it reads the message pointers from the queue.
  for (size_t i = 0; i < end; i++) AfterSent(player.player, queue.items[i].message.GetRef(), id);
  queue.items.erase(queue.items.begin(), queue.items.begin() + static_cast<long>(end));
  bytes += size;
  return 1;
}

void NetworkServer::SendUpdates() {
  const int64_t now = NowMs();
  // Keeps the last eight frame lengths in a ring for ComputeBudget; calls within the same
  // millisecond add no entry.
  if (lastFrameTime_ >= 0 && now > lastFrameTime_) {
    frameDurations_[frameIndex_] = now - lastFrameTime_;
    frameIndex_ = (frameIndex_ + 1) % 8;
  }
  lastFrameTime_ = now;
  // The host does not share the bandwidth, so he is left out of the count unless the server is
  // dedicated.
  const int playerCount = static_cast<int>(identities.size()) - (IsDedicated() ? 0 : 1);
  std::vector<UpdateCandidate> list;
  list.reserve(256);
  for (size_t p = 0; p < players.size(); p++) {
    NetworkPlayerRecord& player = players[p];
    const int to = player.player;
    int msgs = 0, bytes = 0, budgetMessages = 0, budgetBytes = 0;
    ComputeBudget(player, playerCount, budgetMessages, budgetBytes);

    // 1. The guaranteed queue, packed into aggregates.
    NetworkMessageQueue& guaranteed = player.guaranteedQueue;
    size_t first = 0;
    // The budget is tested before each aggregate, not against its size, so the last one may
    // overshoot. What is left stays queued for the next frame.
    while (first < guaranteed.items.size() && msgs < budgetMessages && bytes < budgetBytes) {
      const int limit = GUserConfig.maxSizeGuaranteed;
      auto sizeOf = [&](size_t i) { return guaranteed.items[i].message ? guaranteed.items[i].message->size : 0; };
      size_t end = first + 1;
      int size = sizeOf(first);
      // A message that alone reaches the limit is sent by itself, marked as single.
      if (size < limit) {
        while (end < guaranteed.items.size() && size + sizeOf(end) <= limit) size += sizeOf(end++);
        SendAggregate(to, guaranteed, static_cast<int>(first), static_cast<int>(end), kSendGuaranteed);
      } else {
        SendAggregate(to, guaranteed, static_cast<int>(first), static_cast<int>(end), kSendGuaranteed | kSendSingle);
      }
      msgs++;
      bytes += size;
      first = end;
    }
    guaranteed.items.erase(guaranteed.items.begin(), guaranteed.items.begin() + static_cast<long>(first));

    // 2. What must arrive: never-received objects and heavy damage, guaranteed and at once.
    list.clear();
    if (GetServerState() == NSSPlaying && player.state == NCSBriefingRead) {
      CollectCandidates(list, player);
      for (UpdateCandidate& c : list) {
        if (c.delayed) continue;
        // Damage needs both limits: a raw error of 20000 at relevance 0.01 weighs 200 and goes
        // now, while at relevance 0.001 it weighs 20 and waits its turn. These sends ignore the
        // budget but use it up for step 3.
        const bool urgent = c.raw >= 1e10f || (c.updateClass == NMCUpdateDamage && c.weighted >= 100.0f && c.raw >= 10000.0f);
        if (!urgent) continue;
        c.sent = true;
        const int size = SendUpdate(to, *c.info, c.updateClass, kSendGuaranteed | kSendAtOnce);
        if (size >= 0) {
          msgs++;
          bytes += size;
        }
      }
    }

    // 3. The non-guaranteed queue and the remaining candidates, most important first.
    size_t cursor = 0;
    bool pulled = false;
    NetworkMessageQueue& queue = player.nonGuaranteedQueue;
    for (;;) {
      // The budget is tested before the first send and whenever the queue is empty. Once sending
      // has begun, messages already queued still go out, one per packet if the budget is spent.
      if (queue.items.empty() || !pulled) {
        if (msgs >= budgetMessages || bytes >= budgetBytes) break;
        pulled = true;
        if (queue.items.empty()) {
          if (!SendNextCandidate(player, list, cursor)) break;
          if (queue.items.empty()) {
            msgs++;  // delivered in process or guaranteed
            continue;
          }
        }
      }
      const int firstSize = queue.items[0].message ? queue.items[0].message->size : 0;
      if (firstSize < GUserConfig.maxSizeNonguaranteed && msgs < budgetMessages && bytes < budgetBytes) {
        msgs += SendNonGuaranteedRun(player, list, cursor, bytes);
      } else {
        const int32_t id = SendAggregate(to, queue, 0, 1, kSendSingle);
        AfterSent(to, queue.items[0].message.GetRef(), id);
        queue.items.erase(queue.items.begin());
        msgs++;
        bytes += firstSize;
      }
    }

    // 4. The error left unsent.
    float unsent = 0.0f;
    // Candidates before the cursor were tried already, and the urgent ones are marked sent, so the
    // first one left carries the largest remaining error.
    for (size_t i = cursor; i < list.size(); i++) {
      if (list[i].sent || list[i].weighted >= kNeverSent) continue;
      unsent = std::min(list[i].weighted, 1e9f);
      break;
    }
    player.unsentErrorStats.Record(unsent, 0.001f);
  }
}
