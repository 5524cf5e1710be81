// The network update's error estimates and byte form of armed entities and transports.
//  - WeaponsStateError: WeaponsState::CalculateError of a state (2 weapons, 8 magazines, 4 slots)
//    against the last weapons message sent; the peer compares the same values held plainly
//    (vectors of names, {creator, id, ammo} triples and slot indices) field by field.
//  - TransportUpdateError: the transport update's error of one message against another (crew of
//    6 seats, weapons as above); the peer compares a plain struct of the same fields (the
//    entity's, the armed entity's and the transport's, every one the message weighs), and both
//    errors are checked equal once before timing.
//  - TransportUpdateCodec: the transport update written to bytes and read back through the
//    in-process codec; the peer copies a plain struct of the same values (the entity's side and
//    animations, the armed entity's items and weapons, every transport item) into a byte buffer
//    and back, field by field.

#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "session/in_process/in_process_network.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/transport/transport_messages.hpp"

namespace {

// Both the message and the live state build this many magazines, so their lists pair up index by
// index. It must not fall below the slot count, because slot i is filled with magazine i.
constexpr int kMagazines = 8;

// Hands the magazine back as a reference to its base message type, the element type of the weapons
// message's list. PlainOf later casts it down again, so that list may hold nothing but magazine
// messages here.
Ref<NetworkMessage> NetworkBenchMagazine(int id, int ammo) {
  Ref<NetworkMessageMagazine> m(new NetworkMessageMagazine());
  m->type = RStringCT("Mag30");
  m->creator = 2;
  m->id = id;
  m->ammo = ammo;
  return Ref<NetworkMessage>(m.GetRef());
}

// Shifting the ammo is the one way two of these messages come to differ. Magazine i holds 30 - i -
// ammoShift rounds: a shift of 0 gives 30 down to 23, a shift of 2 gives 28 down to 21. Names, ids
// and slots stay equal.
Ref<NetworkMessageUpdateEntityAIWeapons> NetworkBenchWeapons(int ammoShift) {
  Ref<NetworkMessageUpdateEntityAIWeapons> w(new NetworkMessageUpdateEntityAIWeapons());
  w->currentWeapon = 0;
  w->weapons.Add(RStringCT("Gun"));
  w->weapons.Add(RStringCT("Launcher"));
  for (int i = 0; i < kMagazines; i++) w->magazines.Add(NetworkBenchMagazine(i + 1, 30 - i - ammoShift));
  // A slot entry is an index into the magazine list above, so slots 0 to 3 refer to the first four
  // magazines.
  for (int i = 0; i < 4; i++) w->magazineSlots.Add(i);
  return w;
}

// The same values held plainly.
struct PlainWeapons {
  int currentWeapon = 0;
  std::vector<std::string> weapons;
  struct Mag {
    int creator, id, ammo;
  };
  std::vector<Mag> magazines;
  std::vector<int> slots;
  float targetAimed = 0.0f;
};

// Copies the values out, names included, so the result holds no reference to the message and may
// outlive it.
PlainWeapons PlainOf(const NetworkMessageUpdateEntityAIWeapons& w) {
  PlainWeapons p;
  p.currentWeapon = w.currentWeapon;
  for (int i = 0; i < w.weapons.Size(); i++) p.weapons.emplace_back(w.weapons[i].CStr());
  for (int i = 0; i < w.magazines.Size(); i++) {
    // The cast is unchecked and the reference is dereferenced directly, so each element must be a
    // non-null NetworkMessageMagazine.
    const auto& m = static_cast<const NetworkMessageMagazine&>(*w.magazines[i]);
    p.magazines.push_back({m.creator, m.id, m.ammo});
  }
  for (int i = 0; i < w.magazineSlots.Size(); i++) p.slots.push_back(w.magazineSlots[i]);
  return p;
}

// Structural differences cost a flat 100 each, while ammo counts by the round. Between shifts 2
// and 0 only ammo differs: 8 magazines times 2 rounds is 16, and 0.1 times 16 gives an error of
// 1.6.
float PlainWeaponsError(const PlainWeapons& a, const PlainWeapons& b) {
  float error = a.currentWeapon != b.currentWeapon ? 100.0f : 0.0f;
  bool names = a.weapons.size() != b.weapons.size();
  // Lists of different length set the flag beforehand, so the loop is skipped and neither list is
  // indexed past its end. Otherwise it stops at the first name that differs by more than letter
  // case, and several differing names still cost 100 once.
  for (size_t i = 0; !names && i < a.weapons.size(); i++) names = strcasecmp(a.weapons[i].c_str(), b.weapons[i].c_str());
  if (names) error += 100.0f;
  if (a.magazines.size() != b.magazines.size()) {
    error += 100.0f;
  } else {
    float ammo = 0.0f;
    bool mismatch = false;
    for (size_t i = 0; i < a.magazines.size() && !mismatch; i++) {
      // Magazines are matched by position, so the same magazines in another order count as a
      // mismatch. The ammo gathered up to that point is then dropped in favour of the flat 100.
      mismatch = a.magazines[i].creator != b.magazines[i].creator || a.magazines[i].id != b.magazines[i].id;
      ammo += std::fabs(static_cast<float>(a.magazines[i].ammo - b.magazines[i].ammo));
    }
    error += mismatch ? 100.0f : 0.1f * ammo;
  }
  if (a.slots != b.slots) error += 100.0f;
  return error;
}

// A state of those weapons, magazines and slots (the types built here, outside any bank).
struct NetworkBenchState {
  // The state is set up to differ from the message in ammo only, by two rounds a magazine. The
  // message member is built by its initializer before the constructor body runs.
  WeaponsState state;
  Ref<NetworkMessageUpdateEntityAIWeapons> last = NetworkBenchWeapons(0);
  NetworkBenchState() {
    // One magazine type is shared by both muzzles and all eight magazines.
    Ref<MagazineType> magazine(new MagazineType("Mag30", 30));
    for (const char* name : {"Gun", "Launcher"}) {
      Ref<WeaponType> weapon(new WeaponType(name));
      Ref<MuzzleType> muzzle(new MuzzleType(name));
      // Two weapons with one muzzle of two modes each make four weapon and mode combinations,
      // which matches the four slot entries in the message.
      muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("Single")));
      muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("Auto")));
      muzzle->magazines.Add(magazine);
      weapon->muzzles.Add(muzzle);
      state.AddWeapon(nullptr, weapon.GetRef(), false, false);
    }
    for (int i = 0; i < kMagazines; i++) {
      Ref<Magazine> m(new Magazine(magazine.GetRef()));
      m->creator = 2;
      m->id = i + 1;
      // Gives 28 down to 21 rounds, the same ammo as a message with shift 2, which is what the
      // peer uses for its current values.
      m->SetAmmo(28 - i);
      state.magazines.push_back(m);
    }
    // Runs after the magazines are added because it takes them by index. Slot i gets magazine i,
    // as in the message, so the slots add no difference.
    for (int i = 0; i < state.SlotCount(); i++) state.magazineSlots[static_cast<size_t>(i)].magazine = state.magazines[i];
    state.currentWeapon = 0;
  }
};

void BM_Ours_WeaponsStateError(benchmark::State& s) {
  // Static, because the benchmark library may call this function several times while it settles on
  // an iteration count; the state is built on the first call only.
  static NetworkBenchState bench;
  float sum = 0.0f;
  for (auto _ : s) {
    sum += bench.state.CalculateError(*bench.last);
    benchmark::DoNotOptimize(sum);
  }
  // The sum is tested for its sign only, so float rounding over many iterations does no harm. A
  // sum of zero would mean that the two sides had become equal and the timed comparison was not
  // the intended one.
  if (sum <= 0.0f) s.SkipWithError("no difference weighed");
}
BENCHMARK(BM_Ours_WeaponsStateError);

void BM_Peer_WeaponsStateError(benchmark::State& s) {
  static NetworkBenchState bench;
  // The state's values and the last message's, held plainly.
  PlainWeapons now = PlainOf(*NetworkBenchWeapons(2));
  // The last message has shift 0 and the current values shift 2, so this loop weighs the same
  // two-round gap per magazine as the loop over the real state.
  const PlainWeapons last = PlainOf(*bench.last);
  float sum = 0.0f;
  for (auto _ : s) {
    sum += PlainWeaponsError(now, last);
    benchmark::DoNotOptimize(sum);
  }
  if (sum <= 0.0f) s.SkipWithError("no difference weighed");
}
BENCHMARK(BM_Peer_WeaponsStateError);

// The shift reaches the ammo and the fuel, and everything else is the same for any shift. With 3,
// each magazine has three rounds fewer and the fuel is 0.53 instead of 0.5. Fields not assigned
// here keep the values the message is constructed with.
Ref<NetworkMessageUpdateTransport> NetworkBenchTransport(int shift) {
  Ref<NetworkMessageUpdateTransport> t(new NetworkMessageUpdateTransport());
  t->objectCreator = 2;
  t->objectId = 9;
  t->weapons = NetworkBenchWeapons(shift);
  t->driver = NetworkIdField{2, 20};
  for (int i = 0; i < 6; i++) {
    t->manCargo.Add(NetworkIdField{2, 21 + i});
    // Only the third of the six seats is locked, so the list holds both values.
    t->cargoLocked.Add(i == 2);
  }
  t->fuel = 0.5f + 0.01f * static_cast<float>(shift);
  t->lock = 1;
  return t;
}

// Most scalars here have no initial value, so whoever creates one must fill every field: PlainOf
// does so from a message and the codec loop from bytes. A new field has to be added to both, to
// the writing side and to PlainTransportError.
struct PlainTransport {
  PlainWeapons weapons;
  // The entity's and the armed entity's part.
  int targetSide;
  std::vector<float> animations;
  bool pilotLight;
  int assembleTo[2], fireTarget[2];
  // The transport's own.
  int driver[2], effCommander[2], comFireTarget[2], respawnUnit[2];
  std::vector<int> cargo;  // creator, id pairs
  // Bytes instead of bool, since std::vector<bool> has no addressable elements and GetPlainList
  // reads into each element by reference.
  std::vector<uint8_t> locked;
  int lock, respawnSide, respawnCount;
  float fuel, driverHiddenWanted, respawnDelay;
  bool driverLocked, engineOff, manualFire, respawning, respawnFlying, enableVisionMode, allowCrewInImmobile;
};

// Taking the array by reference keeps its length in the type, so an array of any other size does
// not compile.
void PlainId(const NetworkIdField& id, int (&out)[2]) {
  out[0] = id.creator;
  out[1] = id.id;
}

PlainTransport PlainOf(const NetworkMessageUpdateTransport& t) {
  PlainTransport p;
  // Needs a weapons part that is present and of exactly this type; NetworkBenchTransport always
  // sets one.
  p.weapons = PlainOf(static_cast<const NetworkMessageUpdateEntityAIWeapons&>(*t.weapons));
  p.targetSide = t.targetSide;
  for (int i = 0; i < t.animations.Size(); i++) p.animations.push_back(t.animations[i]);
  p.pilotLight = t.pilotLight;
  PlainId(t.assembleTo, p.assembleTo);
  PlainId(t.fireTarget, p.fireTarget);
  PlainId(t.driver, p.driver);
  PlainId(t.effCommander, p.effCommander);
  PlainId(t.comFireTarget, p.comFireTarget);
  PlainId(t.respawnUnit, p.respawnUnit);
  // Each seat becomes two neighbouring ints, so six seats give twelve entries. Code that counts
  // seats has to halve the size.
  for (int i = 0; i < t.manCargo.Size(); i++) {
    p.cargo.push_back(t.manCargo[i].creator);
    p.cargo.push_back(t.manCargo[i].id);
  }
  for (int i = 0; i < t.cargoLocked.Size(); i++) p.locked.push_back(t.cargoLocked[i]);
  p.lock = t.lock;
  p.respawnSide = t.respawnSide;
  p.respawnCount = t.respawnCount;
  p.fuel = t.fuel;
  p.driverHiddenWanted = t.driverHiddenWanted;
  p.respawnDelay = t.respawnDelay;
  p.driverLocked = t.driverLocked;
  p.engineOff = t.engineOff;
  p.manualFire = t.manualFire;
  p.respawning = t.respawning;
  p.respawnFlying = t.respawnFlying;
  p.enableVisionMode = t.enableVisionMode;
  p.allowCrewInImmobile = t.allowCrewInImmobile;
  return p;
}

bool PlainIdsDiffer(const int (&a)[2], const int (&b)[2]) { return a[0] != b[0] || a[1] != b[1]; }

// Weights run from 10000 for a changed side, driver or commander down to 0.1 per unit of fuel. For
// shifts 0 and 3 the ammo gives 0.1 * 24 = 2.4 and the fuel 0.1 * 0.03 = 0.003, about 2.403 in
// all.
float PlainTransportError(const PlainTransport& a, const PlainTransport& b) {
  float error = a.targetSide != b.targetSide ? 10000.0f : 0.0f;
  const size_t animations = std::min(a.animations.size(), b.animations.size());
  // An animation present on one side only counts as one full unit of movement: 3 against 5
  // animations starts at 2, which adds 20 to the error.
  float moved = std::fabs(static_cast<float>(a.animations.size()) - static_cast<float>(b.animations.size()));
  for (size_t i = 0; i < animations; i++) moved += std::fabs(a.animations[i] - b.animations[i]);
  error += 10.0f * moved;
  if (a.pilotLight != b.pilotLight) error += 10.0f;
  if (PlainIdsDiffer(a.assembleTo, b.assembleTo)) error += 100.0f;
  if (PlainIdsDiffer(a.fireTarget, b.fireTarget)) error += 100.0f;
  error += PlainWeaponsError(a.weapons, b.weapons);
  if (PlainIdsDiffer(a.driver, b.driver)) error += 10000.0f;
  if (PlainIdsDiffer(a.effCommander, b.effCommander)) error += 10000.0f;
  const size_t common = std::min(a.cargo.size(), b.cargo.size()) / 2;
  // The unsigned subtraction wraps when b is longer, and the cast to int turns it back into a
  // negative number. With 8 against 12 entries it yields -4, so two seats are missing.
  int differences = std::abs(static_cast<int>(a.cargo.size() - b.cargo.size())) / 2;
  for (size_t i = 0; i < common; i++) {
    // Adds one per seat, however many of its two ids differ, and each such seat then costs 5000.
    // One missing seat and one changed seat come to 10000.
    differences += a.cargo[2 * i] != b.cargo[2 * i] || a.cargo[2 * i + 1] != b.cargo[2 * i + 1];
  }
  error += 5000.0f * static_cast<float>(differences);
  // Compared as a whole: several changed locks still cost 50 once, and so does a difference in
  // length.
  if (a.locked != b.locked) error += 50.0f;
  const bool changed[] = {PlainIdsDiffer(a.comFireTarget, b.comFireTarget), a.driverLocked != b.driverLocked,
                          a.lock != b.lock, a.engineOff != b.engineOff, a.manualFire != b.manualFire,
                          a.respawnSide != b.respawnSide, a.respawning != b.respawning,
                          a.respawnFlying != b.respawnFlying, PlainIdsDiffer(a.respawnUnit, b.respawnUnit),
                          a.respawnDelay != b.respawnDelay, a.respawnCount != b.respawnCount,
                          a.enableVisionMode != b.enableVisionMode, a.allowCrewInImmobile != b.allowCrewInImmobile};
  for (bool c : changed) error += c ? 100.0f : 0.0f;
  if (a.driverHiddenWanted != b.driverHiddenWanted) error += 10.0f;
  return error + 0.1f * std::fabs(a.fuel - b.fuel);
}

void BM_Ours_TransportUpdateError(benchmark::State& s) {
  const Ref<NetworkMessageUpdateTransport> a = NetworkBenchTransport(0), b = NetworkBenchTransport(3);
  float sum = 0.0f;
  for (auto _ : s) {
    sum += a->CalculateError(*b);
    benchmark::DoNotOptimize(sum);
  }
  if (sum <= 0.0f) s.SkipWithError("no difference weighed");
}
BENCHMARK(BM_Ours_TransportUpdateError);

void BM_Peer_TransportUpdateError(benchmark::State& s) {
  const Ref<NetworkMessageUpdateTransport> ours = NetworkBenchTransport(0), theirs = NetworkBenchTransport(3);
  const PlainTransport a = PlainOf(*ours), b = PlainOf(*theirs);
  // The same error weighed on both sides, checked once.
  const float expected = ours->CalculateError(*theirs), got = PlainTransportError(a, b);
  // The tolerance is relative, about 0.0024 for an error of 2.403, and never tighter than 0.001.
  // Writing the test as a negated comparison makes a NaN on either side fail as well.
  if (!(std::fabs(expected - got) <= 1e-3f * std::max(expected, 1.0f))) {
    s.SkipWithError("the peer's error differs from the message's");
    return;
  }
  float sum = 0.0f;
  for (auto _ : s) {
    sum += PlainTransportError(a, b);
    benchmark::DoNotOptimize(sum);
  }
  if (sum <= 0.0f) s.SkipWithError("no difference weighed");
}
BENCHMARK(BM_Peer_TransportUpdateError);

void BM_Ours_TransportUpdateCodec(benchmark::State& s) {
  // Stands ahead of the loop, so registration is not part of the measured time.
  RegisterTransportMessages();
  const Ref<NetworkMessageUpdateTransport> sent = NetworkBenchTransport(0);
  size_t bytes = 0;
  for (auto _ : s) {
    const std::vector<uint8_t> wire = EncodeMessage(*sent, TransportUpdateFormat());
    // A new message each round puts its construction and destruction inside the timing, as the
    // peer does with its own struct.
    NetworkMessageUpdateTransport back;
    if (!DecodeMessage(wire.data(), wire.size(), TransportUpdateFormat(), back)) s.SkipWithError("not read back");
    bytes += wire.size();
    benchmark::DoNotOptimize(back.fuel);
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Ours_TransportUpdateCodec);

// Appends a value's bytes; reads them back.
template <class T>
void PutPlain(std::vector<uint8_t>& out, const T& v) {
  // The offset is taken before the resize, which may move the buffer and would invalidate a
  // pointer. T must be trivially copyable, so strings and vectors go through their own functions.
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &v, sizeof(T));
}
template <class T>
void GetPlain(const std::vector<uint8_t>& in, size_t& at, T& v) {
  // Values are packed without padding and may start at any address, which memcpy allows. At least
  // sizeof(T) bytes must remain after the cursor.
  std::memcpy(&v, in.data() + at, sizeof(T));
  at += sizeof(T);
}

// The weapons part of the peer's bytes.
void PutPlainWeapons(std::vector<uint8_t>& wire, const PlainWeapons& w) {
  PutPlain(wire, w.currentWeapon);
  PutPlain(wire, static_cast<uint16_t>(w.weapons.size()));
  for (const std::string& name : w.weapons) {
    // Names carry a 16-bit length and no terminator, so "Launcher" takes 2 + 8 = 10 bytes. Lengths
    // and counts must stay within 65535.
    PutPlain(wire, static_cast<uint16_t>(name.size()));
    wire.insert(wire.end(), name.begin(), name.end());
  }
  PutPlain(wire, static_cast<uint16_t>(w.magazines.size()));
  for (const auto& m : w.magazines) PutPlain(wire, m);
  PutPlain(wire, static_cast<uint16_t>(w.slots.size()));
  for (int v : w.slots) PutPlain(wire, v);
}

// Expects an empty struct: names are appended, while magazines and slots are resized to the count
// read. The one counter is reused, so each list has to be finished before the next count is read.
void GetPlainWeapons(const std::vector<uint8_t>& wire, size_t& at, PlainWeapons& w) {
  uint16_t n = 0;
  GetPlain(wire, at, w.currentWeapon);
  GetPlain(wire, at, n);
  for (int i = 0; i < n; i++) {
    uint16_t len = 0;
    GetPlain(wire, at, len);
    // Built from an explicit length because no terminator follows, and the cursor is then moved by
    // hand.
    w.weapons.emplace_back(reinterpret_cast<const char*>(wire.data() + at), len);
    at += len;
  }
  GetPlain(wire, at, n);
  w.magazines.resize(n);
  for (auto& m : w.magazines) GetPlain(wire, at, m);
  GetPlain(wire, at, n);
  w.slots.resize(n);
  for (int& v : w.slots) GetPlain(wire, at, v);
}

template <class T>
void PutPlainList(std::vector<uint8_t>& wire, const std::vector<T>& list) {
  // The count is in elements, not seats: the cargo list writes 12 for six seats.
  PutPlain(wire, static_cast<uint16_t>(list.size()));
  for (const T& v : list) PutPlain(wire, v);
}
template <class T>
void GetPlainList(const std::vector<uint8_t>& wire, size_t& at, std::vector<T>& list) {
  uint16_t n = 0;
  GetPlain(wire, at, n);
  list.resize(n);
  for (T& v : list) GetPlain(wire, at, v);
}

void BM_Peer_TransportUpdateCodec(benchmark::State& s) {
  const PlainTransport sent = PlainOf(*NetworkBenchTransport(0));
  size_t bytes = 0;
  for (auto _ : s) {
    // The entity's side and animations, the armed entity's items (with the absent supply's flag
    // and the weapons), then the transport's.
    std::vector<uint8_t> wire;
    // A starting capacity and not a limit; the vector grows when the bytes exceed it.
    wire.reserve(256);
    PutPlain(wire, sent.targetSide);
    PutPlainList(wire, sent.animations);
    PutPlain(wire, sent.pilotLight);
    // The explicit type fixes this flag at one byte; a bare 0 would be written as an int. The
    // reader takes it back into a uint8_t.
    PutPlain(wire, uint8_t{0});
    PutPlain(wire, sent.assembleTo);
    PutPlain(wire, sent.fireTarget);
    PutPlainWeapons(wire, sent.weapons);
    PutPlain(wire, sent.driver);
    PutPlain(wire, sent.driverLocked);
    PutPlain(wire, sent.effCommander);
    PutPlainList(wire, sent.cargo);
    PutPlainList(wire, sent.locked);
    PutPlain(wire, sent.comFireTarget);
    PutPlain(wire, sent.lock);
    PutPlain(wire, sent.driverHiddenWanted);
    PutPlain(wire, sent.fuel);
    PutPlain(wire, sent.engineOff);
    PutPlain(wire, sent.manualFire);
    PutPlain(wire, sent.respawnSide);
    PutPlain(wire, sent.respawning);
    PutPlain(wire, sent.respawnFlying);
    PutPlain(wire, sent.respawnUnit);
    PutPlain(wire, sent.respawnDelay);
    PutPlain(wire, sent.respawnCount);
    PutPlain(wire, sent.enableVisionMode);
    PutPlain(wire, sent.allowCrewInImmobile);

    PlainTransport back;
    size_t at = 0;
    uint8_t supply = 0;
    // The bytes carry no field tags, so the reads must follow the writes in the same order and
    // with the same types.
    GetPlain(wire, at, back.targetSide);
    GetPlainList(wire, at, back.animations);
    GetPlain(wire, at, back.pilotLight);
    GetPlain(wire, at, supply);
    GetPlain(wire, at, back.assembleTo);
    GetPlain(wire, at, back.fireTarget);
    GetPlainWeapons(wire, at, back.weapons);
    GetPlain(wire, at, back.driver);
    GetPlain(wire, at, back.driverLocked);
    GetPlain(wire, at, back.effCommander);
    GetPlainList(wire, at, back.cargo);
    GetPlainList(wire, at, back.locked);
    GetPlain(wire, at, back.comFireTarget);
    GetPlain(wire, at, back.lock);
    GetPlain(wire, at, back.driverHiddenWanted);
    GetPlain(wire, at, back.fuel);
    GetPlain(wire, at, back.engineOff);
    GetPlain(wire, at, back.manualFire);
    GetPlain(wire, at, back.respawnSide);
    GetPlain(wire, at, back.respawning);
    GetPlain(wire, at, back.respawnFlying);
    GetPlain(wire, at, back.respawnUnit);
    GetPlain(wire, at, back.respawnDelay);
    GetPlain(wire, at, back.respawnCount);
    GetPlain(wire, at, back.enableVisionMode);
    GetPlain(wire, at, back.allowCrewInImmobile);
    // Ending exactly at the last byte shows that the widths agree. Two fields of equal width read
    // in swapped order would still pass, so keep both sequences in step by hand.
    if (at != wire.size() || supply != 0) s.SkipWithError("not read back");
    bytes += wire.size();
    benchmark::DoNotOptimize(back.fuel);
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Peer_TransportUpdateCodec);

}  // namespace
