// The person's unit information, identity, voice choice and brain update.

#include <cstring>
#include <string>
#include <vector>

#include "app/profile_folders.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_enums.hpp"
#include "net/messages/network_message_codec.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"

// Keeps, saves and sends who a person is: his unit information, his brain and the remote player
// behind him. Without a remote player his face, glasses and voice come from his own unit
// information; with one they come from that player's record, and SetRemotePlayer applies them
// again when the player changes. Loading runs in passes, and the archive version decides whether
// the brain is read in full, by reference or not at all. The makers, the reader and the player
// records are file-wide pointers set from outside, and the code copes with each being null.
AIUnitInfo::AIUnitInfo() = default;
AIUnitInfo::~AIUnitInfo() = default;

// The first failure ends the work. The name is asked for without a default, while the other fields
// supply one for archives that lack them.
LSError AIUnitInfo::Serialize(ParamArchive& ar) {
  LSError result = ar.Serialize("name", name, 1);
  if (result != LSOK) return result;
  if ((result = ar.SerializeFloatDef("experience", experience, 1, 0.0f)) != LSOK) return result;
  // By its Rank name; saves written before the names hold the number.
  if ((result = ar.SerializeEnumOrNumberDef("rank", rank, 1, GetEnumNames(Rank{}), RankPrivate)) != LSOK) return result;
  if ((result = ar.SerializeStringDefCStr("face", face, 1, "")) != LSOK) return result;
  if ((result = ar.SerializeStringDefCStr("glasses", glasses, 1, "None")) != LSOK) return result;
  if ((result = ar.SerializeStringDefCStr("speaker", speaker, 1, "")) != LSOK) return result;
  return ar.SerializeFloatDef("pitch", pitch, 1, 1.0f);
}

// Both parts must be plain names without a backslash, since they are joined into a path below the
// squads folder. "Alpha" and "Logo.paa" give "\squads\alpha\logo.paa"; a refused name gives an
// empty string, which ApplySquad takes as no picture.
RStringCT SquadPicturePath(const char* squadNick, const char* pictureName) {
  const bool nickOk = squadNick && IsSafeRelativePath(squadNick) && !std::strchr(squadNick, '\\');
  const bool pictureOk = pictureName && IsSafeRelativePath(pictureName) && !std::strchr(pictureName, '\\');
  if (!nickOk || !pictureOk) {
    ReportMessage("Squad picture %s\\%s ignored: not a plain name", squadNick ? squadNick : "",
                  pictureName ? pictureName : "");
    return RStringCT();
  }
  std::string path = "\\squads\\";
  path += squadNick;
  path += '\\';
  path += pictureName;
  for (char& c : path) {
    // Lowers A to Z alone, so the result does not depend on the locale and other bytes stay as
    // they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return RStringCT(path.c_str());
}

// Reads the number with its lowest byte first, whatever the byte order of the machine: 2, 1, 0, 0
// gives 258. Data longer than kSize is accepted and the rest ignored; on failure remotePlayer
// keeps its value.
bool PersonBrainUpdate::Decode(const uint8_t* data, size_t size) {
  if (!data || size < kSize) return false;
  // Each byte is widened to unsigned before the shift, as a top byte of 128 or more would not fit
  // a signed int.
  const uint32_t v = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  remotePlayer = static_cast<int32_t>(v);
  return true;
}

void PersonBrainUpdate::Encode(uint8_t out[kSize]) const {
  const uint32_t v = static_cast<uint32_t>(remotePlayer);
  // The mirror of Decode: 258 is written as 2, 1, 0, 0.
  for (int i = 0; i < kSize; i++) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

float NetworkMessageUpdateVehicleBrain::CalculateError(const NetworkMessage& other) const {
  // The type is checked before the cast below; a message of another type counts as no difference.
  if (other.GetNetworkMessageType() != NMTUpdateVehicleBrain) return 0.0f;
  return BrainError(static_cast<const NetworkMessageUpdateVehicleBrain&>(other));
}

float NetworkMessageUpdateVehicleBrain::BrainError(const NetworkMessageUpdateVehicleBrain& o) const {
  // The weights rank the changes. A new side with an ArrayDifference of 2 gives 10000 + 20 =
  // 10020, while a new remote player adds 1e10 and outweighs both.
  float error = targetSide != o.targetSide ? 10000.0f : 0.0f;
  error += 10.0f * ArrayDifference(animations, o.animations);
  return remotePlayer != o.remotePlayer ? error + 1e10f : error;
}

const NetworkMessageFormatBase& PersonUpdateFormat() {
  // Built once, on the first call, and kept for the whole run, so the address handed out in
  // RegisterPersonMessages stays valid. The item must be added before its offset is bound by name.
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCUpdateGeneric, f);
    f.AddInt("remotePlayer", NDTInteger, NCTNone, 1, "", 1, 1e10f);
    Entity::BindUpdateFormat(f);
    f.BindItemOffset("remotePlayer", MessageFieldOffset(&NetworkMessageUpdateVehicleBrain::remotePlayer));
    return f;
  }();
  return format;
}

void RegisterPersonMessages() {
  UpdateMessageKind update;
  update.format = &PersonUpdateFormat();
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateVehicleBrain()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateVehicleBrain, update);
}

// The bit is cleared before the base destructors run, so that a test of the kind no longer takes
// the object for a Person while they do.
Person::~Person() { kindBits_ &= ~kKindPerson; }

namespace {
Person::HealingEventMaker gHealingEventMaker = nullptr;
PlayerRecords* gPlayerRecords = nullptr;
}  // namespace

int Person::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateVehicleBrain;
  return EntityAIFull::GetNetworkMessageType(messageClass);
}

int Person::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCUpdateGeneric) return EntityAIFull::TransferMsg(context);
  auto* update = dynamic_cast<NetworkMessageUpdateVehicleBrain*>(context.GetMessage());
  if (!update) return TMGeneric;
  // The base part goes first. TMNotFound from it is tolerated and the remote player is still
  // transferred; other errors end the transfer.
  if (const int err = EntityAIFull::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
  if (context.IsSending()) {
    // The real player's person goes out as played by this machine's player.
    if (gPlayerRecords && GEntityServices().RealPlayerPerson() == this) SetRemotePlayer(gPlayerRecords->LocalPlayerId());
    update->remotePlayer = remotePlayer_;
  } else {
    // Goes through the setter so that a new player also brings his face, glasses and voice; an
    // unchanged number costs nothing.
    SetRemotePlayer(update->remotePlayer);
  }
  return TMOK;
}

float Person::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = EntityAIFull::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateVehicleBrain*>(&lastSent)) {
      // The same weight as in BrainError, so that a change of player dominates the total here too.
      if (m->remotePlayer != remotePlayer_) error += 1e10f;
    }
  }
  return error;
}

// Without player records the local player counts as number 1.
int LocalPlayerId() { return gPlayerRecords ? gPlayerRecords->LocalPlayerId() : 1; }

const PlayerIdentityRecord* FindPlayerRecord(int player) {
  return gPlayerRecords ? gPlayerRecords->FindPlayerRecord(player) : nullptr;
}

// The records are not owned here and must outlive their use. The previous pointer is returned so
// that the caller can put it back.
PlayerRecords* SetPlayerRecords(PlayerRecords* records) {
  PlayerRecords* previous = gPlayerRecords;
  gPlayerRecords = records;
  return previous;
}

Person::HealingEventMaker Person::SetHealingEventMaker(HealingEventMaker maker) {
  HealingEventMaker previous = gHealingEventMaker;
  gHealingEventMaker = maker;
  return previous;
}

void Person::RemoveAllGear() {
  WeaponsState& weapons = GetWeapons();
  weapons.RemoveAllWeapons(this, false);
  weapons.RemoveAllMagazines();
  // The selection is made after the removal: -1 selects nothing when the list is empty, otherwise
  // the best of what is left is taken. OnWeaponsChanged comes last and so sees the final state.
  weapons.SelectWeapon(this, weapons.weapons.empty() ? -1 : weapons.SelectBestWeapon(this), true);
  OnWeaponsChanged();
}

void Person::PerformHealingAction(Person* treated, bool firstAid) {
  if (!gHealingEventMaker) return;
  // The event is handed over to be run later, so the healing has not happened when this returns.
  // Without a maker the request is dropped.
  GEntityServices().AddPostponedEvent(gHealingEventMaker(this, treated, firstAid));
}

RStringCT Person::GetPersonName() const {
  if (remotePlayer_ != kNoRemotePlayer && gPlayerRecords) {
    // A player without a record falls through to the name in the unit information.
    if (const PlayerIdentityRecord* record = gPlayerRecords->FindPlayerRecord(remotePlayer_)) return record->name;
  }
  return unitInfo_.name;
}

bool Person::ForEachCrew(ICrewFunc& func) const { return func(const_cast<Person*>(this)); }

bool Person::IsHumanPlayer() const { return HasRemotePlayer() || GEntityServices().RealPlayerPerson() == this; }

void Person::SetRemotePlayer(int32_t player) {
  if (player == remotePlayer_) return;
  // Must be set before ApplyIdentity, which reads it to choose between the record and the person's
  // own information.
  remotePlayer_ = player;
  ApplyIdentity();
  // Clearing the player restores the person's own identity but leaves the player list alone.
  if (player != kNoRemotePlayer) GEntityServices().SetPlayerListPerson(player, this);
}

void Person::ApplyIdentity() {
  if (remotePlayer_ == kNoRemotePlayer) {
    SetFace(unitInfo_.face.CStr(), "");
    SetGlasses(unitInfo_.glasses.CStr());
    unitInfo_.squadPicturePath = RStringCT();
    unitInfo_.squadPicture = nullptr;
    if (brain_) brain_->SetSpeaker(unitInfo_.speaker, unitInfo_.pitch);
    return;
  }
  // Without records, or without this player's record, the person keeps the look and voice he has.
  if (!gPlayerRecords) return;
  const PlayerIdentityRecord* record = gPlayerRecords->FindPlayerRecord(remotePlayer_);
  if (!record) {
    const NetworkId id = GetNetworkId();
    ReportMessage("*** Player identity cannot be applied on person %d:%d (%s) - player %d not found", id.creator,
                  id.id, GetDebugName().CStr(), remotePlayer_);
    return;
  }
  SetFace(record->face.CStr(), record->name.CStr());
  SetGlasses(record->glasses.CStr());
  if (record->hasSquad) ApplySquad(record->squadTitle.CStr(), record->squadNick.CStr(), record->squadPicture.CStr());
  if (brain_) brain_->SetSpeaker(FindSpeaker(record->voiceType.CStr()), record->pitch);
}

// The title is taken even when the picture is refused. The path and texture are cleared first, so
// that the early returns cannot leave an earlier squad's picture in place.
void Person::ApplySquad(const char* title, const char* nick, const char* picture) {
  unitInfo_.squadTitle = RStringCT(title ? title : "");
  unitInfo_.squadPicturePath = RStringCT();
  unitInfo_.squadPicture = nullptr;
  if (!picture || !*picture) return;
  unitInfo_.squadPicturePath = SquadPicturePath(nick, picture);
  if (unitInfo_.squadPicturePath.IsEmpty()) return;
  // The relative path is made of checked plain names only, so the file lies inside the folder.
  std::string full = CreateLocalDataFolder();
  for (const char* c = unitInfo_.squadPicturePath.CStr(); *c; c++) {
#ifdef _WIN32
    full += *c;
#else
    // The stored path keeps its backslashes; the separators are changed just for the disk lookup.
    // The path begins with one, so none is added after the folder.
    full += *c == '\\' ? '/' : *c;
#endif
  }
  // A file that is not there leaves the texture null, but the path stays set.
  if (DiskFileExists(full.c_str())) unitInfo_.squadPicture = LoadTextureByName(full.c_str());
}

namespace {
Person::SavedBrainMaker gSavedBrainMaker = nullptr;
}  // namespace

void Person::SetSavedBrainMaker(SavedBrainMaker maker) { gSavedBrainMaker = maker; }

namespace {
Person::OldBrainReader gOldBrainReader = nullptr;
}  // namespace

void Person::SetOldBrainReader(OldBrainReader reader) { gOldBrainReader = reader; }

namespace {
Person::BrainMaker gBrainMaker = nullptr;
}  // namespace

void Person::SetBrainMaker(BrainMaker maker) { gBrainMaker = maker; }

void Person::SetBrain(AIBrain* brain) {
  // Setting the same brain again must not take its agent off the list and add it back.
  if (brain_.GetRef() == brain) return;
  // The old brain lives on until the reference is replaced.
  const Ref<AIBrain> old = brain_;
  // A brain counts as an agent here if it has a team member. The old one is taken off before the
  // new one is added.
  if (old && old->GetTeamMember()) GEntityServices().RemoveAgent(old.GetRef());
  if (brain && brain->GetTeamMember()) GEntityServices().AddAgent(brain);
  brain_ = brain;
}

void Person::RemoveOwnAgent() {
  AIBrain* brain = brain_.GetRef();
  // A brain that names another person as its own stays on the list of agents.
  if (brain && brain->GetTeamMember() && brain->GetPerson() == this) GEntityServices().RemoveAgent(brain);
}

void Person::CleanUp() {
  // Needs brain_, so it comes before the reference is dropped. SetBrain(nullptr) would not do the
  // same, as it removes the agent without asking whose brain it is.
  RemoveOwnAgent();
  brain_ = nullptr;
  EntityAIFull::CleanUp();
}

AIBrain* Person::CreateBrain(bool forceAgent) {
  // An installed maker takes over the whole task, and its result is returned without a call to
  // SetBrain here.
  if (gBrainMaker) return gBrainMaker(*this, forceAgent);
  SetBrain(new AIBrain(this));
  return brain_.GetRef();
}

LSError Person::SerializeBrain(ParamArchive& ar) {
  constexpr const char* kBrain = "Brain";
  if (ar.IsSaving()) {
    // Nothing is written for a missing brain; on loading, the absent entry tells the same.
    if (!brain_) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(kBrain, child)) return ar.OnError(ParamArchive::NoEntryError(), kBrain);
    const LSError result = brain_->Serialize(child);
    ar.CloseSubclass(child);
    return result;
  }
  // A person saved without a brain keeps none.
  if (!ar.HasEntry(kBrain)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(kBrain, child)) return LSOK;
  // The brain is made in the first pass alone; later passes go on filling that same object instead
  // of replacing it.
  if (ar.GetPass() == ParamArchive::PassFirst) {
    RStringCT agentType;
    // A missing agentType is not a failure: the error it left is cleared and loading goes on.
    if (child.Serialize("agentType", agentType, 1) != LSOK) ParamArchive::ClearErrorContext();
    AIBrain* made = gSavedBrainMaker ? gSavedBrainMaker(*this, agentType) : nullptr;
    // Assigned directly and not through SetBrain, so no agent is added at this point.
    brain_ = made ? made : new AIBrain(this);
  }
  const LSError result = brain_ ? brain_->Serialize(child) : LSOK;
  ar.CloseSubclass(child);
  return result;
}

LSError Person::SerializeOldBrain(ParamArchive& ar) {
  constexpr const char* kBrain = "Brain";
  if (ar.IsSaving()) {
    LogMessage("Cannot be reached");
    return LSOK;
  }
  // The reference names a unit of a group, which the first pass has made by now.
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  // A person saved without a brain keeps the one he has.
  if (!ar.HasEntry(kBrain)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(kBrain, child)) return LSOK;
  // The reference's fields are plain values, read as in the first pass.
  child.SetPass(ParamArchive::PassFirst);
  // Stays null if there is no reader or the reader finds none, and SetBrain then takes away the
  // brain he had. After a failed read SetBrain is not reached and he keeps it.
  AIBrain* brain = nullptr;
  const LSError result = gOldBrainReader ? gOldBrainReader(child, brain) : LSOK;
  ar.CloseSubclass(child);
  if (result != LSOK) return result;
  SetBrain(brain);
  return LSOK;
}

LSError Person::Serialize(ParamArchive& ar) {
  const LSError result = EntityAIFull::Serialize(ar);
  if (result != LSOK) return result;
  // Tested before the plain version numbers, because a version with 1 in its high half is at least
  // 65536 and would also pass the test for 15 below. This branch stores the unit information and
  // skill in place of a brain and a sensor row.
  if ((ar.GetArVersion() >> 16) == 1) {
    if (const LSError infoResult = SerializeInfo(ar); infoResult != LSOK) return infoResult;
    return SerializeIdentity(ar);
  }
  constexpr int kBrainInPersonVersion = 15;
  if (ar.GetArVersion() >= kBrainInPersonVersion) {
    if (const LSError brainResult = SerializeBrain(ar); brainResult != LSOK) return brainResult;
  } else if (const LSError brainResult = SerializeOldBrain(ar); brainResult != LSOK) {
    return brainResult;
  }
  // The row of the sensor matrix; saves without it keep none.
  int row = sensorRowID_;
  if (const LSError rowResult = ar.SerializeIntDef("sensorRowID", row, 1, -1); rowResult != LSOK) return rowResult;
  // Taken in the first pass alone, so that a later pass cannot overwrite it.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) sensorRowID_ = row;
  return SerializeIdentity(ar);
}

LSError Person::SerializeIdentity(ParamArchive& ar) {
  // A save without the class keeps the identity the person was made with.
  const LSError result = ar.Serialize("Identity", identity_, 1);
  // The missing class is forgiven on loading; on saving the same error is returned.
  if (result == ParamArchive::NoEntryError() && ar.IsLoading()) {
    ParamArchive::ClearErrorContext();
    return LSOK;
  }
  return result;
}

LSError Person::SerializeInfo(ParamArchive& ar) {
  LSError result = ar.Serialize("Info", unitInfo_, 1);
  if (result != LSOK) return result;
  if (ar.IsSaving()) {
    // A person without a brain is saved with skill 1, the default.
    float skill = brain_ ? brain_->GetSkill() : 1.0f;
    return ar.SerializeFloatDef("skill", skill, 1, 1.0f);
  }
  // Plain values are read in the first pass; the brain takes the skill in the second.
  if (ar.GetPass() == ParamArchive::PassFirst) return ar.SerializeFloatDef("skill", loadedSkill_, 1, 1.0f);
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  // loadedSkill_ has carried the value over from the first pass.
  if (brain_) brain_->SetSkill(loadedSkill_);
  // Empty fields are skipped, so the face, glasses or speaker he has already is kept.
  if (!unitInfo_.face.IsEmpty()) SetFace(unitInfo_.face.CStr(), "");
  if (!unitInfo_.glasses.IsEmpty()) SetGlasses(unitInfo_.glasses.CStr());
  if (brain_ && !unitInfo_.speaker.IsEmpty()) brain_->SetSpeaker(unitInfo_.speaker, unitInfo_.pitch);
  return LSOK;
}

namespace {

// The session's record of the person's remote player; null without one.
const PlayerIdentityRecord* RemotePlayerRecord(const Person& person) {
  if (!person.HasRemotePlayer() || !gPlayerRecords) return nullptr;
  return gPlayerRecords->FindPlayerRecord(person.GetRemotePlayer());
}

}  // namespace

// Falls back to the unit information also when a remote player has no record, where ApplyIdentity
// would change nothing.
void Person::ReapplyFace() {
  if (const PlayerIdentityRecord* record = RemotePlayerRecord(*this)) {
    SetFace(record->face.CStr(), record->name.CStr());
  } else {
    SetFace(unitInfo_.face.CStr(), unitInfo_.name.CStr());
  }
}

void Person::ReapplyGlasses() {
  if (const PlayerIdentityRecord* record = RemotePlayerRecord(*this)) {
    SetGlasses(record->glasses.CStr());
  } else {
    SetGlasses(unitInfo_.glasses.CStr());
  }
}

// Finds the first voice in configuration order that has a nonzero scope, the wanted voice type and
// an identity type this person has. If a type offers none, its alternative is tried next, and so
// on. The result is empty when the chain ends, meets an unknown type or comes back to one already
// tried.
RStringCT Person::FindSpeaker(const char* voiceType) const {
  const ParamEntryPtr types = MainConfig().FindEntry("CfgVoiceTypes");
  const ParamEntryPtr voices = MainConfig().FindEntry("CfgVoice");
  std::vector<std::string> visited;
  std::string name = voiceType ? voiceType : "";
  while (!name.empty()) {
    // Ends a chain that loops: with A leading to B and B back to A, the second visit to A returns
    // an empty name.
    for (const std::string& seen : visited) {
      if (CompareNoCase(seen.c_str(), name.c_str()) == 0) return RStringCT();
    }
    visited.push_back(name);
    const ParamEntryPtr type = types.NotNull() ? types->FindEntry(name.c_str()) : ParamEntryPtr();
    if (type.IsNull() || !type->IsClass()) {
      ReportMessage("Speaker %s not found in CfgVoiceTypes", name.c_str());
      return RStringCT();
    }
    // With no CfgVoice class the count is 0, so the alternatives are still followed but no voice
    // can match.
    const int count = voices.NotNull() && voices->IsClass() ? voices->GetEntryCount() : 0;
    for (int i = 0; i < count; i++) {
      const ParamEntryPtr voice = voices->GetEntry(i);
      if (!voice->IsClass()) continue;
      const ParamEntryPtr scope = voice->FindEntry("scope");
      if (scope.IsNull() || scope->GetInt() == 0) continue;
      const ParamEntryPtr kind = voice->FindEntry("voiceType");
      if (kind.IsNull() || CompareNoCase(kind->GetValue().CStr(), name.c_str()) != 0) continue;
      const ParamEntryPtr identities = voice->FindEntry("identityTypes");
      if (identities.IsNull() || !identities->IsArray()) continue;
      for (int k = 0; k < identities->GetSize(); k++) {
        if (IsIdentityType((*identities)[k].GetValue().CStr())) return RStringCT(voice->GetName().CStr());
      }
    }
    const ParamEntryPtr alternative = type->FindEntry("alternative");
    // A type without an alternative leaves the name empty, which ends the loop.
    name = alternative.NotNull() && !alternative->IsClass() ? alternative->GetValue().CStr() : "";
  }
  return RStringCT();
}

