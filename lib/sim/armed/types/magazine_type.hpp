#pragma once

// Magazine types and magazines. A MagazineType is the shared configuration of one class of
// CfgMagazines (capacity, ammunition, launch speed, reload move, texts); a Magazine is one
// magazine in the game with its type, its cartridges, its burst and reload progress and its
// identity {creator, id} across the network and in saves. The cartridge count is held encoded
// in memory: GetAmmo and SetAmmo are the only way to it, while saves and messages carry the
// plain number.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "model/animation/animation_section.hpp"
#include "model/lod_shape.hpp"
#include "net/messages/network_message_format.hpp"
#include "sim/armed/types/ammo_type.hpp"

class LODShapeWithShadow;
class WeaponObject;

class MagazineType : public RefCount, public LODShapeLoadHandler {
public:
  // A type known only by its class name (not loaded); `count` its capacity.
  explicit MagazineType(const char* name, int count = 0);
  ~MagazineType() override;
  MagazineType(const MagazineType&) = delete;
  MagazineType& operator=(const MagazineType&) = delete;

  // Reads CfgMagazines >> name (a missing class still gives a usable type; the configuration
  // layer reports its keys).
  void Load(const char* name);

  const RStringCT& GetName() const { return name_; }
  // `picture`, else the class name.
  const RStringCT& GetPictureName() const { return picture.IsEmpty() ? name_ : picture; }

  // Live magazines of the type hold its ammunition type and the model shown for the magazine
  // on its own (`modelSpecial` from the shape bank, or one made in code) meanwhile.
  void AddShapeUse();
  void AddShapeUse(LODShape* special);
  void ReleaseShapeUse();
  int GetShapeUses() const { return shapeUses_; }
  // The object that shows `modelSpecial` while magazines of the type live (null otherwise or
  // without one) and its model.
  WeaponObject* GetSpecialObject() const { return specialObject_.GetRef(); }
  LODShape* GetSpecialShape() const;
  // The special model's reactions: `selectionFireAnim` names the section fireAnimation binds
  // to, which follows the model's levels; its unloading changes nothing.
  void ShapeLoaded(LODShape* shape) override;
  void LevelLoaded(LODShape* shape, int level) override;
  void LevelUnloaded(LODShape* shape, int level) override;
  // Users of the magazine's own model (`model`), loaded while there is one.
  void AddModelUse();
  void ReleaseModelUse();
  LODShapeWithShadow* GetModel() const;

  ParamEntryPtr configClass;
  int scope = 0;
  RStringCT displayName, displayNameShort, picture, nameSound, libTextDesc;
  int type = 0;
  // Capacity in cartridges.
  int count = 0;
  float maxLeadSpeed = 0.0f;
  float initSpeed = 0.0f;
  // 1 / initSpeed, 1e10 without a speed.
  float invInitSpeed = 1e10f;
  bool quickReload = false;
  float value = 1.0f;
  float maxThrowHoldTime = 2.0f;
  float minThrowIntensityCoef = 0.3f;
  float maxThrowIntensityCoef = 1.5f;
  // The reload move without a leading "ManAct".
  RStringCT reloadAction;
  RStringCT modelSpecial;
  // The section of the special model that `selectionFireAnim` names.
  AnimationSection fireAnimation;
  bool useAction = false;
  RStringCT useActionTitle;
  // Null when `ammo` is empty or names no ammunition class.
  Ref<AmmoType> ammo;
  int tracersEvery = 0;
  int lastRoundsTracer = 0;

private:
  RStringCT name_;
  int shapeUses_ = 0;
  Ref<WeaponObject> specialObject_;
  int modelUses_ = 0;
  Ref<LODShapeWithShadow> model_;
};

// Message 113: one magazine as the weapons update carries it (the count plain).
constexpr int32_t NMTMagazine = 113;
class NetworkMessageMagazine : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTMagazine; }
  // The message in an archive: "type" the message type (113), then the class "MsgBody" with
  // the nine items under their names. Loading refuses another message type.
  LSError Serialize(ParamArchive& ar);

  RStringCT type;
  int32_t ammo = 0;
  int32_t burstLeft = 0;
  float reload = 0.0f;
  float reloadDuration = 0.0f;
  float reloadMagazine = 0.0f;
  float reloadMagazineTotal = 0.0f;
  int32_t creator = 0;
  int32_t id = 0;
};

class Magazine : public RefCount {
public:
  // Empty, creator the session's creator id (0 without a session), id the next of the
  // magazine counter; a shape use of the type while it lives.
  explicit Magazine(MagazineType* type);
  ~Magazine() override;
  Magazine(const Magazine&) = delete;
  Magazine& operator=(const Magazine&) = delete;

  const MagazineType* GetType() const { return type_.GetRef(); }
  MagazineType* GetType() { return type_.GetRef(); }
  int GetAmmo() const { return static_cast<int>(Decode(ammo_)); }
  void SetAmmo(int count) { ammo_ = Encode(static_cast<uint32_t>(count)); }

  // Saved entries: "type" (saving only), "ammo", "burstLeft", the four reload values, then
  // "creator" and "id" unless the archive's version has 1 in its upper 16 bits.
  LSError Serialize(ParamArchive& ar);
  // A magazine of the archive's "type", null for a read error or an empty name.
  static Ref<Magazine> CreateFromArchive(ParamArchive& ar);
  // Saves the magazines as the class `name` holding "items" and one class "Item<i>" each;
  // nothing when the list is empty.
  static LSError SaveList(ParamArchive& ar, const char* name, const std::vector<Magazine*>& list);

  // The items of message 113 in their order, and their fields in the record.
  static void DeclareFormat(NetworkMessageFormatBase& format);
  static void BindFormat(NetworkMessageFormatBase& format);
  static const NetworkMessageFormatBase& MessageFormat();
  // Sending fills the record, receiving reads it back; the first code other than 0 or 1.
  int TransferMsg(MessageTransferContext& context);
  // A magazine of the record's type, null for an empty name.
  static Ref<Magazine> CreateFromMessage(const NetworkMessageMagazine& message);

  int burstLeft = 0;
  float reload = 0.0f;
  float reloadDuration = 1.0f;
  float reloadMagazine = 0.0f;
  float reloadMagazineTotal = 0.0f;
  int32_t creator = 0;
  int32_t id = 0;

private:
  // The count in memory: bits rotated and mixed with a key taken from the object's address,
  // so that the plain number is not found by a memory scan.
  uint32_t Key() const;
  uint32_t Encode(uint32_t v) const;
  uint32_t Decode(uint32_t e) const;

  Ref<MagazineType> type_;
  uint32_t ammo_ = 0;
};

// The magazine counter of the running world: the id of the next magazine made on this machine.
int32_t NextMagazineId();
// The counter's value, and setting it (a loaded game restores it; tests start from a value).
int32_t GetMagazineCounter();
void SetMagazineCounter(int32_t value);
// Where the counter lives: the running world's own field once installed (null puts back the
// counter kept here for code that runs without a world).
void SetMagazineCounterSource(int32_t* counter);
int32_t* GetMagazineCounterSource();
