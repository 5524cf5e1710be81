/*
 * Turns CfgMagazines classes into shared magazine types, and carries single magazines of those
 * types through saves and network messages. A type counts its live magazines, so its ammunition
 * model and special model are held from the first magazine to the last. Each magazine takes its id
 * from one counter, reached through a replaceable pointer, and keeps its cartridge count encoded
 * with its own address. A magazine is restored in two steps: a Create function reads the type name
 * and constructs it, then Serialize or TransferMsg fills in its state.
 */
#include "sim/armed/types/magazine_type.hpp"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "config/archive/param_archive_forms.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapon_object.hpp"

namespace {

using namespace armed_config;

// Without a world the counter lives here; a world installs its own, which it resets at mission
// start and keeps in its saves.
int32_t gOwnMagazineCounter = 0;
// Never null: SetMagazineCounterSource replaces null with the own counter, so the functions below
// dereference it without a check.
int32_t* gMagazineCounter = &gOwnMagazineCounter;

// Goes through the reporting >> lookup on both levels, so a missing root or class yields an error
// entry and not a null pointer, and the required reads in Load still work on it.
ParamEntryPtr ClassOf(const char* root, const char* name) {
  const ParamEntryPtr r = MainConfig() >> root;
  return r >> name;
}

// Unlike the Req reads, this looks the key up with FindEntry, so a missing key silently gives the
// default. An entry that is a class has no single value and counts as missing too. T selects the
// getter, and whatever is not bool, int or float is read as a string.
template <class T>
T OptionalValue(const ParamEntryPtr& cls, const char* key, T def) {
  const ParamEntryPtr e = cls->FindEntry(key);
  if (e.IsNull() || e->IsClass()) return def;
  if constexpr (std::is_same_v<T, bool>) {
    return e->GetBool();
  } else if constexpr (std::is_same_v<T, int>) {
    return e->GetInt();
  } else if constexpr (std::is_same_v<T, float>) {
    return e->GetFloat();
  } else {
    return e->GetValue();
  }
}

// The items of a message record under their names, by the data type of each bound item.
class MessageItemsBody : public SerializeClass {
public:
  MessageItemsBody(NetworkMessage& record, const NetworkMessageFormatBase& format) : record_(record), format_(format) {}
  LSError Serialize(ParamArchive& ar) override {
    // Item offsets count in bytes from the start of the record, so the field address is formed on
    // a char pointer.
    char* base = reinterpret_cast<char*>(&record_);
    for (int i = 0; i < format_.NItems(); i++) {
      const NetworkMessageFormatItem& item = format_.GetItem(i);
      if (item.offset < 0) continue;
      void* field = base + item.offset;
      const char* name = item.name.CStr();
      LSError r = LSOK;
      // The cast relies on the declared data type matching the C++ type of the bound field:
      // "burstLeft" is declared NDTInteger and must therefore be an int32_t in the record. An item
      // of a type not listed here is passed over without an error.
      switch (item.spec.type) {
        case NDTString: r = ar.Serialize(name, *static_cast<RStringCT*>(field), 1); break;
        case NDTInteger: r = ar.Serialize(name, *static_cast<int32_t*>(field), 1); break;
        case NDTFloat: r = ar.Serialize(name, *static_cast<float*>(field), 1); break;
        case NDTBool: r = ar.Serialize(name, *static_cast<bool*>(field), 1); break;
        default: break;
      }
      if (r != LSOK) return r;
    }
    return LSOK;
  }

private:
  NetworkMessage& record_;
  const NetworkMessageFormatBase& format_;
};

// n must lie between 1 and 31, because a shift by the full 32 bits is undefined. Rotl(1, 11) gives
// 2048 and Rotr(2048, 11) gives 1 again.
constexpr uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
constexpr uint32_t Rotr(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

}  // namespace

// ---- MagazineType

MagazineType::MagazineType(const char* name, int count) : count(count), name_(name ? name : "") {}

MagazineType::~MagazineType() {
  // A model must not report to a type that is gone.
  if (LODShape* shape = GetSpecialShape(); shape && shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
}

void MagazineType::Load(const char* name) {
  configClass = ClassOf("CfgMagazines", name);
  const ParamEntryPtr& cls = configClass;
  picture = ReqString(cls, "picture");
  scope = ReqInt(cls, "scope");
  // A private class is only warned about; loading goes on and the type is filled as usual.
  if (scope == 0) WarningMessage("Error: creating magazine %s with scope=private", name);
  displayName = ReqString(cls, "displayName");
  displayNameShort = ReqString(cls, "displayNameShort");
  nameSound = ReqString(cls, "nameSound");
  libTextDesc = ReqString(cls >> "Library", "libTextDesc");
  type = ReqInt(cls, "type");
  count = ReqInt(cls, "count");
  maxLeadSpeed = ReqFloat(cls, "maxLeadSpeed");
  initSpeed = ReqFloat(cls, "initSpeed");
  // With initSpeed 800 this gives 0.00125. A zero or negative speed gives the large constant,
  // which avoids a division by zero.
  invInitSpeed = initSpeed > 0.0f ? 1.0f / initSpeed : 1e10f;
  reloadAction = ReqString(cls, "reloadAction");
  // The prefix is compared without case, so "ManActReload" and "manactReload" both become
  // "Reload", and a bare "ManAct" becomes empty.
  if (std::strlen(reloadAction.CStr()) >= 6 && strncasecmp(reloadAction.CStr(), "ManAct", 6) == 0) {
    reloadAction = RStringCT(reloadAction.CStr() + 6);
  }
  quickReload = OptionalValue(cls, "quickReload", false);
  value = OptionalValue(cls, "value", 1.0f);
  useAction = OptionalValue(cls, "useAction", false);
  useActionTitle = OptionalValue(cls, "useActionTitle", RStringCT());
  modelSpecial = ReqString(cls, "modelSpecial");
  // Cleared first, so that a repeated load whose ammunition is empty, unknown or of another kind
  // does not keep the previous one.
  ammo = nullptr;
  const RStringCT ammoName = ReqString(cls, "ammo");
  if (!ammoName.IsEmpty()) {
    // The bank hands out entity types of every kind, so the result is held in a local reference
    // while its real class is checked.
    const Ref<EntityType> t = VehicleTypes().New(ammoName.CStr());
    if (t.IsNull()) {
      LogMessage("No class %s", ammoName.CStr());
    } else if (auto* a = dynamic_cast<AmmoType*>(t.GetRef())) {
      ammo = a;
    } else {
      LogMessage("No ammo class %s", ammoName.CStr());
    }
  }
  tracersEvery = OptionalValue(cls, "tracersEvery", 0);
  lastRoundsTracer = OptionalValue(cls, "lastRoundsTracer", 0);
  maxThrowHoldTime = OptionalValue(cls, "maxThrowHoldTime", 2.0f);
  minThrowIntensityCoef = OptionalValue(cls, "minThrowIntensityCoef", 0.3f);
  maxThrowIntensityCoef = OptionalValue(cls, "maxThrowIntensityCoef", 1.5f);
}

// The shape bank is asked only for the first use. Later uses pass null, which is harmless because
// the overload then does no more than raise the count.
void MagazineType::AddShapeUse() {
  if (shapeUses_ > 0 || modelSpecial.IsEmpty()) {
    AddShapeUse(nullptr);
    return;
  }
  Ref<LODShape> shape;
  if (ShapeBank* bank = ShapeBank::Instance()) {
    shape = bank->New(NormalizeShapeName(modelSpecial).CStr(), ShapeBank::kShadow);
  }
  AddShapeUse(shape.GetRef());
}

// Only the step from 0 to 1 uses acquires anything. The ammunition is held even when there is no
// special model.
void MagazineType::AddShapeUse(LODShape* special) {
  if (shapeUses_++ > 0) return;
  if (ammo.NotNull()) ammo->AddShapeRef();
  specialObject_ = nullptr;
  if (!special) return;
  Ref<EntityType> plain(new EntityPlainType(""));
  // The object is set before the handler is registered, because the callbacks compare their shape
  // with GetSpecialShape() and ignore it while there is no object.
  specialObject_ = new WeaponObject(special, plain.GetRef(), ObjectId(-1));
  special->AddLoadHandler(this);
}

// Undoes AddShapeUse when the count falls to 0; a release without a matching use is ignored. The
// handler must go before specialObject_ is cleared, since the shape is reached through that
// object.
void MagazineType::ReleaseShapeUse() {
  if (shapeUses_ <= 0 || --shapeUses_ > 0) return;
  if (LODShape* shape = GetSpecialShape(); shape && shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
  specialObject_ = nullptr;
  if (ammo.NotNull()) ammo->ReleaseShapeRef();
}

LODShape* MagazineType::GetSpecialShape() const { return specialObject_ ? specialObject_->GetShape() : nullptr; }

void MagazineType::ShapeLoaded(LODShape* shape) {
  if (!shape || shape != GetSpecialShape()) return;
  // A type that was never loaded has no configuration class and binds the animation with an empty
  // selection name.
  const RStringCT selection = configClass.NotNull() ? ReqString(configClass, "selectionFireAnim") : RStringCT();
  fireAnimation.Init(shape, selection.CStr());
}

void MagazineType::LevelLoaded(LODShape* shape, int level) {
  if (shape && shape == GetSpecialShape()) fireAnimation.InitLevel(shape, level);
}

void MagazineType::LevelUnloaded(LODShape* shape, int level) {
  if (shape && shape == GetSpecialShape()) fireAnimation.DeinitLevel(level);
}

void MagazineType::AddModelUse() {
  // The count rises even when no model name or shape bank is found, so each call still pairs with
  // one ReleaseModelUse. This count is separate from the shape uses.
  if (modelUses_++ != 0) return;
  const RStringCT name = configClass.NotNull() ? ReqString(configClass, "model") : RStringCT();
  if (name.IsEmpty()) return;
  if (ShapeBank* bank = ShapeBank::Instance()) model_ = bank->New(NormalizeShapeName(name).CStr(), false, false, false);
}

void MagazineType::ReleaseModelUse() {
  if (modelUses_ <= 0) return;
  if (--modelUses_ == 0) model_ = nullptr;
}

LODShapeWithShadow* MagazineType::GetModel() const { return model_.GetRef(); }

// ---- Magazine

int32_t NextMagazineId() { return (*gMagazineCounter)++; }
int32_t GetMagazineCounter() { return *gMagazineCounter; }
void SetMagazineCounter(int32_t value) { *gMagazineCounter = value; }
// Only the place changes and no value is carried over: ids continue from whatever the newly
// selected counter holds.
void SetMagazineCounterSource(int32_t* counter) { gMagazineCounter = counter ? counter : &gOwnMagazineCounter; }
int32_t* GetMagazineCounterSource() { return gMagazineCounter; }

Magazine::Magazine(MagazineType* type) : type_(type) {
  // Needed although ammo_ starts as 0: a raw 0 decodes to the key itself and not to an empty
  // magazine.
  SetAmmo(0);
  creator = GetNetworkManager()->GetCreatorId();
  id = NextMagazineId();
  if (type_.NotNull()) type_->AddShapeUse();
}

Magazine::~Magazine() {
  // The members are destroyed after this body, so type_ still keeps the type alive during the
  // call.
  if (type_.NotNull()) type_->ReleaseShapeUse();
}

// The key depends on the object's address and so stays the same for its whole life. The encoded
// count means nothing in another object, so it must never be copied raw; go through GetAmmo and
// SetAmmo.
uint32_t Magazine::Key() const {
  const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 3);
  return (address * 2654435761u) ^ 0x5A3C96E1u;
}
uint32_t Magazine::Encode(uint32_t v) const { return Rotl(v ^ Key(), 11); }
// Undoes Encode in reverse order: the rotation back yields v ^ Key(), and the second XOR with the
// same key leaves v.
uint32_t Magazine::Decode(uint32_t e) const { return Rotr(e, 11) ^ Key(); }

LSError Magazine::Serialize(ParamArchive& ar) {
  LSError r = LSOK;
  // Loading skips the type, because CreateFromArchive has to read it before the magazine can
  // exist.
  if (ar.IsSaving()) {
    RStringCT name = type_.NotNull() ? type_->GetName() : RStringCT();
    if ((r = ar.Serialize("type", name, 1)) != LSOK) return r;
  }
  int count = GetAmmo();
  if ((r = ar.SerializeIntDef("ammo", count, 1, 0)) != LSOK) return r;
  // A count read from a save or a message comes from outside: a negative one is an empty
  // magazine, never a huge count once held unsigned.
  if (ar.IsLoading()) SetAmmo(std::max(count, 0));
  if ((r = ar.SerializeIntDef("burstLeft", burstLeft, 1, 0)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("reload", reload, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("reloadDuration", reloadDuration, 1, 1.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("reloadMagazine", reloadMagazine, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("reloadMagazineTotal", reloadMagazineTotal, 1, 0.0f)) != LSOK) return r;
  // Version 0x00010005 has 1 in its upper half, so creator and id are skipped and a loaded
  // magazine keeps the ones its constructor gave it. The unsigned cast keeps the shift free of
  // sign extension.
  if ((static_cast<uint32_t>(ar.GetArVersion()) >> 16) != 1) {
    if ((r = ar.SerializeIntDef("creator", creator, 1, 0)) != LSOK) return r;
    if ((r = ar.SerializeIntDef("id", id, 1, 0)) != LSOK) return r;
  }
  return LSOK;
}

Ref<Magazine> Magazine::CreateFromArchive(ParamArchive& ar) {
  RStringCT name;
  if (ar.Serialize("type", name, 1) != LSOK || name.IsEmpty()) return nullptr;
  const Ref<MagazineType> type = MagazineTypes().New(name.CStr());
  // The constructor already draws an id from the counter; a following Serialize that reads "id"
  // overwrites it.
  return type.NotNull() ? Ref<Magazine>(new Magazine(type.GetRef())) : nullptr;
}

// These names tie three places together: BindFormat finds the items by them, and MessageItemsBody
// uses them as entry names in an archive. A new item needs a declaration, a binding and a transfer
// in TransferMsg.
void Magazine::DeclareFormat(NetworkMessageFormatBase& format) {
  format.Add("type", NDTString, NCTSmallSigned, "", 0, 0.0f);
  format.AddInt("ammo", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
  format.AddInt("burstLeft", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
  format.AddFloat("reload", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
  format.AddFloat("reloadDuration", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
  format.AddFloat("reloadMagazine", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
  format.AddFloat("reloadMagazineTotal", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
  format.AddInt("creator", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
  format.AddInt("id", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
}

void Magazine::BindFormat(NetworkMessageFormatBase& format) {
  using M = NetworkMessageMagazine;
  format.BindItemOffset("type", MessageFieldOffset(&M::type));
  format.BindItemOffset("ammo", MessageFieldOffset(&M::ammo));
  format.BindItemOffset("burstLeft", MessageFieldOffset(&M::burstLeft));
  format.BindItemOffset("reload", MessageFieldOffset(&M::reload));
  format.BindItemOffset("reloadDuration", MessageFieldOffset(&M::reloadDuration));
  format.BindItemOffset("reloadMagazine", MessageFieldOffset(&M::reloadMagazine));
  format.BindItemOffset("reloadMagazineTotal", MessageFieldOffset(&M::reloadMagazineTotal));
  format.BindItemOffset("creator", MessageFieldOffset(&M::creator));
  format.BindItemOffset("id", MessageFieldOffset(&M::id));
}

// Two magazines give items = 2, then Item0 and Item1. The pointers in the list must not be null.
LSError Magazine::SaveList(ParamArchive& ar, const char* name, const std::vector<Magazine*>& list) {
  if (list.empty()) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
  int items = static_cast<int>(list.size());
  LSError r = child.Serialize("items", items, 0);
  for (int i = 0; r == LSOK && i < items; i++) {
    char itemName[32];
    param_archive_forms::ItemName(itemName, "Item", i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) return child.OnError(ParamArchive::NoEntryError(), itemName);
    r = list[static_cast<size_t>(i)]->Serialize(sub);
    // Closed before the result is looked at, so a magazine that fails to save still leaves its
    // class closed; the loop condition then ends the list.
    child.CloseSubclass(sub);
  }
  ar.CloseSubclass(child);
  return r;
}

const NetworkMessageFormatBase& Magazine::MessageFormat() {
  // Built once, on the first call, and shared afterwards. The items must be declared before their
  // offsets can be bound by name.
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    DeclareFormat(f);
    BindFormat(f);
    return f;
  }();
  return format;
}

int Magazine::TransferMsg(MessageTransferContext& context) {
  auto* message = static_cast<NetworkMessageMagazine*>(context.GetMessage());
  if (!message) return TMGeneric;
  // A receiver does not read the type here: CreateFromMessage has already used it to make the
  // magazine.
  if (context.IsSending()) message->type = type_.NotNull() ? type_->GetName() : RStringCT();
  int32_t count = GetAmmo();
  int r = context.TransferInt(message->ammo, count);
  if (r != TMOK && r != TMNotFound) return r;
  if (!context.IsSending()) SetAmmo(std::max(count, 0));
  // Keeps the code in r so that the caller can return it, and lets TMNotFound pass: an item absent
  // from the message does not stop the others. For the same reason the end returns TMOK and not
  // the last code.
  const auto step = [&r](int code) {
    r = code;
    return code == TMOK || code == TMNotFound;
  };
  if (!step(context.TransferInt(message->burstLeft, burstLeft))) return r;
  if (!step(context.TransferFloat(message->reload, reload))) return r;
  if (!step(context.TransferFloat(message->reloadDuration, reloadDuration))) return r;
  if (!step(context.TransferFloat(message->reloadMagazine, reloadMagazine))) return r;
  if (!step(context.TransferFloat(message->reloadMagazineTotal, reloadMagazineTotal))) return r;
  if (!step(context.TransferInt(message->creator, creator))) return r;
  if (!step(context.TransferInt(message->id, id))) return r;
  return TMOK;
}

LSError NetworkMessageMagazine::Serialize(ParamArchive& ar) {
  // Preset to the own type, so saving writes it and passes the check below, while loading replaces
  // it with the number found in the archive.
  int messageType = NMTMagazine;
  LSError r = ar.Serialize("type", messageType, 1);
  if (r != LSOK) return r;
  if (messageType != NMTMagazine) return ParamArchive::StructureError();
  MessageItemsBody body(*this, Magazine::MessageFormat());
  return ar.Serialize("MsgBody", body, 1);
}

// Also null when the lookup finds no such type. The new magazine is empty until TransferMsg reads
// the rest of the record into it.
Ref<Magazine> Magazine::CreateFromMessage(const NetworkMessageMagazine& message) {
  if (message.type.IsEmpty()) return nullptr;
  const Ref<MagazineType> type = MagazineTypes().Find(message.type.CStr());
  return type.NotNull() ? Ref<Magazine>(new Magazine(type.GetRef())) : nullptr;
}
