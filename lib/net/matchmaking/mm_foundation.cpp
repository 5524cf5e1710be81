/*
 * Provides the base of matchmaking: a growable array of raw elements, a hash table whose buckets
 * are such arrays, a reference-counted string pool on top of that table, a small random generator,
 * the stored machine identifier and the availability check over UDP. The containers copy elements
 * byte by byte and call an optional elementFree for what an element owns. The check is started
 * once and then polled, and its result is kept in AvailabilityState. The pool, the generator and
 * the check live in globals without locking.
 */
#include "net/matchmaking/mm_foundation.hpp"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "net/transport/transport_support.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "platform/os/time.hpp"

namespace udp = platform::net;

MatchmakingSettings GMatchmakingSettings;
// 0 while undecided; 1, 2 and 3 are final. 1 is also the result when the service cannot be reached
// or does not answer, and 2 when no host is configured.
int AvailabilityState = 0;

// ---------------------------------------------------------------------------------------------
// Array

MmArray* MmArrayNew(int elementSize, int growBy, MmElementFree elementFree) {
  if (elementSize <= 0) return nullptr;
  if (growBy <= 0) growBy = 8;
  auto* a = static_cast<MmArray*>(std::malloc(sizeof(MmArray)));
  if (!a) return nullptr;
  a->data = static_cast<uint8_t*>(std::malloc(size_t(elementSize) * size_t(growBy)));
  if (!a->data) {
    std::free(a);
    return nullptr;
  }
  a->count = 0;
  a->capacity = growBy;
  a->elementSize = elementSize;
  a->growBy = growBy;
  a->elementFree = elementFree;
  return a;
}

void MmArrayFree(MmArray* a) {
  if (!a) return;
  // elementFree releases what an element owns, not the element itself, whose bytes belong to the
  // array's block.
  if (a->elementFree)
    for (int i = 0; i < a->count; i++) a->elementFree(MmArrayAt(a, i));
  std::free(a->data);
  std::free(a);
}

int MmArrayCount(const MmArray* a) { return a ? a->count : 0; }

// The pointer leads into the array's block, so an insertion or removal may move or overwrite what
// it refers to.
void* MmArrayAt(const MmArray* a, int index) {
  if (!a || index < 0 || index >= a->count) return nullptr;
  return a->data + size_t(index) * size_t(a->elementSize);
}

// An index equal to the count appends. The element must not lie inside this array, since growing
// or shifting would move it before it is copied.
void MmArrayInsertAt(MmArray* a, const void* element, int index) {
  if (!a || !element || index < 0 || index > a->count) return;
  if (a->count == a->capacity) {
    const int capacity = a->capacity + a->growBy;
    auto* grown = static_cast<uint8_t*>(std::realloc(a->data, size_t(capacity) * size_t(a->elementSize)));
    // A failed realloc leaves the old block valid, so the array stays unchanged and the element is
    // not added.
    if (!grown) return;
    a->data = grown;
    a->capacity = capacity;
  }
  const size_t size = size_t(a->elementSize);
  uint8_t* at = a->data + size_t(index) * size;
  // The ranges overlap, hence memmove: with 5 elements and index 2, three elements move up one
  // place.
  std::memmove(at + size, at, size_t(a->count - index) * size);
  std::memcpy(at, element, size);
  a->count++;
}

void MmArrayAppend(MmArray* a, const void* element) {
  if (a) MmArrayInsertAt(a, element, a->count);
}

// Does not call elementFree, so whatever the element owns passes to the caller; MmArrayDeleteAt is
// the form that releases it.
void MmArrayRemoveAt(MmArray* a, int index) {
  if (!a || index < 0 || index >= a->count) return;
  const size_t size = size_t(a->elementSize);
  uint8_t* at = a->data + size_t(index) * size;
  std::memmove(at, at + size, size_t(a->count - index - 1) * size);
  a->count--;
}

void MmArrayDeleteAt(MmArray* a, int index) {
  void* e = MmArrayAt(a, index);
  if (!e) return;
  if (a->elementFree) a->elementFree(e);
  MmArrayRemoveAt(a, index);
}

void MmArrayReplaceAt(MmArray* a, const void* element, int index) {
  void* e = MmArrayAt(a, index);
  if (!e || !element) return;
  // The old element is released before the copy, so the new one must not share anything it owns.
  if (a->elementFree) a->elementFree(e);
  std::memcpy(e, element, size_t(a->elementSize));
}

int MmArraySearch(const MmArray* a, const void* key, MmCompare compare, int start, bool sorted) {
  if (!a || a->count == 0 || !compare) return -1;
  if (start < 0) start = 0;
  if (!sorted) {
    for (int i = start; i < a->count; i++)
      if (compare(key, MmArrayAt(a, i)) == 0) return i;
    // The unsorted search passes the key as the first argument of compare, the sorted one passes
    // it as the second; a compare function has to cope with both orders.
    return -1;
  }
  // Needs elements in ascending order under compare. A match does not end the loop but moves high
  // below it, so low ends on the first equal element: in 2, 5, 5, 9 the key 5 gives index 1.
  int low = start, high = a->count - 1;
  bool found = false;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = compare(MmArrayAt(a, mid), key);
    if (c == 0) found = true;
    if (c < 0) low = mid + 1;
    else high = mid - 1;
  }
  return found ? low : -1;
}

void MmArrayClear(MmArray* a) {
  if (!a) return;
  // Going from the end means no remaining elements have to be shifted. The capacity is kept.
  for (int i = a->count - 1; i >= 0; i--) MmArrayDeleteAt(a, i);
}

// ---------------------------------------------------------------------------------------------
// Hash table

MmHashTable* MmHashTableNew(int elementSize, int buckets, int bucketCapacity, MmHash hash, MmCompare compare,
                            MmElementFree elementFree) {
  if (buckets <= 0 || !hash || !compare) return nullptr;
  auto* t = static_cast<MmHashTable*>(std::calloc(1, sizeof(MmHashTable)));
  if (!t) return nullptr;
  t->buckets = static_cast<MmArray**>(std::calloc(size_t(buckets), sizeof(MmArray*)));
  if (!t->buckets) {
    std::free(t);
    return nullptr;
  }
  t->bucketCount = buckets;
  t->hash = hash;
  t->compare = compare;
  t->elementFree = elementFree;
  for (int i = 0; i < buckets; i++) {
    t->buckets[i] = MmArrayNew(elementSize, bucketCapacity, elementFree);
    if (!t->buckets[i]) {
      // The bucket pointers were zeroed by calloc and bucketCount is already set, so a half-built
      // table can be freed the normal way; MmArrayFree accepts the null ones.
      MmHashTableFree(t);
      return nullptr;
    }
  }
  return t;
}

void MmHashTableFree(MmHashTable* t) {
  if (!t) return;
  for (int i = 0; i < t->bucketCount; i++) MmArrayFree(t->buckets[i]);
  std::free(t->buckets);
  std::free(t);
}

int MmHashTableCount(const MmHashTable* t) {
  if (!t) return 0;
  int n = 0;
  for (int i = 0; i < t->bucketCount; i++) n += MmArrayCount(t->buckets[i]);
  return n;
}

namespace {

// A hash outside the bucket range gives null, which the array functions take as an empty array:
// lookups find nothing and an entry is dropped.
MmArray* BucketOf(const MmHashTable* t, const void* element) {
  const int b = t->hash(element, t->bucketCount);
  return (b >= 0 && b < t->bucketCount) ? t->buckets[b] : nullptr;
}

}  // namespace

// The table takes over what the element owns. An equal element already present is released and
// overwritten in place, so no two elements of a bucket compare equal.
void MmHashTableEnter(MmHashTable* t, const void* element) {
  if (!t || !element) return;
  MmArray* bucket = BucketOf(t, element);
  const int at = MmArraySearch(bucket, element, t->compare, 0, false);
  if (at >= 0) MmArrayReplaceAt(bucket, element, at);
  else MmArrayAppend(bucket, element);
}

int MmHashTableRemove(MmHashTable* t, const void* key) {
  if (!t || !key) return 0;
  MmArray* bucket = BucketOf(t, key);
  const int at = MmArraySearch(bucket, key, t->compare, 0, false);
  if (at < 0) return 0;
  MmArrayDeleteAt(bucket, at);
  return 1;
}

void* MmHashTableFind(const MmHashTable* t, const void* key) {
  if (!t || !key) return nullptr;
  MmArray* bucket = BucketOf(t, key);
  // A failed search gives -1, which MmArrayAt turns into null.
  return MmArrayAt(bucket, MmArraySearch(bucket, key, t->compare, 0, false));
}

// ---------------------------------------------------------------------------------------------
// Strings

namespace {

struct PooledString {
  char* text;
  int32_t references;
};

MmHashTable* gStringPool = nullptr;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

int PoolHash(const void* e, int buckets) { return MmStringHash(static_cast<const PooledString*>(e)->text, buckets); }

// Folds case just as MmStringHash does; the two must agree, or equal strings would land in
// different buckets. A shorter string sorts first, since its closing zero is compared with a
// character.
int PoolCompare(const void* a, const void* b) {
  const char* x = static_cast<const PooledString*>(a)->text;
  const char* y = static_cast<const PooledString*>(b)->text;
  for (;; x++, y++) {
    const int d = int(uint8_t(Lower(*x))) - int(uint8_t(Lower(*y)));
    if (d != 0 || *x == 0) return d;
  }
}

void PoolFree(void* e) { std::free(static_cast<PooledString*>(e)->text); }

PooledString* FindPooled(const char* text) {
  if (!gStringPool || !text) return nullptr;
  // The key only borrows the text for the lookup; it is never entered, so PoolFree does not see
  // it.
  PooledString key{const_cast<char*>(text), 0};
  return static_cast<PooledString*>(MmHashTableFind(gStringPool, &key));
}

}  // namespace

int MmStringHash(const char* text, int buckets) {
  uint32_t h = 0;
  // Unsigned arithmetic wraps modulo 2^32 by design. With 500 buckets both "a" and "A" give 97;
  // null and empty text give 0.
  for (const char* p = text; p && *p; p++) h = uint32_t(uint8_t(Lower(*p))) - h * 1664117991u;
  return buckets > 0 ? int(h % uint32_t(buckets)) : 0;
}

// Strings that differ only in case share one entry, which keeps the first spelling: after "Foo",
// interning "foo" returns "Foo" with two references. Each successful call needs one
// MmStringRelease.
const char* MmStringIntern(const char* text) {
  if (!text) return nullptr;
  if (!gStringPool) gStringPool = MmHashTableNew(sizeof(PooledString), 500, 4, &PoolHash, &PoolCompare, &PoolFree);
  if (!gStringPool) return nullptr;
  if (PooledString* found = FindPooled(text)) {
    found->references++;
    return found->text;
  }
  const size_t n = std::strlen(text);
  PooledString entry{static_cast<char*>(std::malloc(n + 1)), 1};
  if (!entry.text) return nullptr;
  std::memcpy(entry.text, text, n + 1);
  MmHashTableEnter(gStringPool, &entry);
  // The text has its own allocation, so this pointer stays valid when the bucket's block moves.
  return entry.text;
}

void MmStringRelease(const char* pooled) {
  PooledString* found = FindPooled(pooled);
  // Only the pointer that MmStringIntern returned counts; equal text at another address releases
  // nothing.
  if (!found || found->text != pooled) return;
  if (--found->references <= 0) {
    PooledString key{found->text, 0};
    // Removal runs PoolFree on the entry, so found->text and the caller's pointer are both dead
    // afterwards.
    MmHashTableRemove(gStringPool, &key);
  }
}

int MmStringReferences(const char* text) {
  const PooledString* found = FindPooled(text);
  return found ? found->references : 0;
}

void MmStringPoolFreeIfEmpty() {
  if (gStringPool && MmHashTableCount(gStringPool) == 0) {
    MmHashTableFree(gStringPool);
    gStringPool = nullptr;
  }
}

int MmCopyString(char* destination, const char* source, int size) {
  if (!destination || size <= 0) return 0;
  int n = 0;
  if (source)
    for (; n < size - 1 && source[n]; n++) destination[n] = source[n];
  // Always terminated, also for a null source; with size 4, "hello" becomes "hel" and the result
  // is 3.
  destination[n] = 0;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Random numbers and time

namespace {
uint32_t gRandom = 1;
}

void MmRandomSeed(uint32_t seed) {
  gRandom = seed & 0x7FFFFFFFu;
  // Zero is no usable state for a multiplicative generator, as every product would be zero again.
  if (gRandom == 0) gRandom = 1;
}

uint32_t MmRandomNext() {
  // Schrage: 16807 x state mod (2^31 - 1) in 32-bit arithmetic.
  const int32_t q = 127773, r = 2836;
  const int32_t s = int32_t(gRandom);
  // Splitting the state by q keeps both products below 2^31, so nothing overflows; state 1 gives
  // 16807. A difference of zero or less is brought back into range by adding the modulus.
  int32_t next = 16807 * (s % q) - r * (s / q);
  if (next <= 0) next += 0x7FFFFFFF;
  gRandom = uint32_t(next);
  return gRandom;
}

// The upper end is excluded, so 0 and 62 give 0 to 61. Equal bounds return early because the
// modulo would divide by zero; b must not be below a.
int MmRandomRange(int a, int b) {
  if (a == b) return a;
  return a + int(MmRandomNext() % uint32_t(b - a));
}

uint64_t MmMilliseconds() { return GetTimeMicros() / 1000; }

// ---------------------------------------------------------------------------------------------
// The machine identifier

const char* MachineIdGet() {
  static char id[20];
  platform::Registry& store = platform::SystemRegistry();
  const std::string key = platform::RegistryKeyPath(platform::kRegistryCurrentUser, GMatchmakingSettings.registrationKey);
  std::string value;
  // A value that is missing or not 19 characters long is replaced by a new one, which also reseeds
  // the shared generator.
  if (!store.GetString(key, "Crypt", &value) || value.size() != 19) {
    const uint64_t counter = platform::PerformanceCounter();
    MmRandomSeed(uint32_t(MmMilliseconds()) ^ uint32_t(std::clock()) ^ uint32_t(std::time(nullptr) & 0xFFFF) ^
                 uint32_t((counter >> 32) ^ (counter & 0xFFFFFFFFu)));
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    value.clear();
    // Dashes fall on positions 4, 9 and 14, leaving 16 characters for the identifier that is
    // returned.
    for (int i = 0; i < 19; i++) value.push_back((i % 5 == 4) ? '-' : kAlphabet[MmRandomRange(0, 62)]);
    if (!store.KeyExists(key)) store.CreateKey(key);
    store.SetString(key, "Crypt", value);
  }
  int n = 0;
  for (char c : value)
    if (c != '-' && n < 19) id[n++] = c;
  id[n] = 0;
  return id;
}

// ---------------------------------------------------------------------------------------------
// The availability check

namespace {

// A socket of -1 means that no exchange is under way. The request is kept so that it can be sent
// again unchanged.
struct AvailabilityCheck {
  int socket = -1;
  uint32_t ip = 0;
  uint16_t port = 0;
  uint64_t sentAt = 0;
  int resends = 0;
  std::string request;
};
AvailabilityCheck gCheck;
char gGameName[64] = "";

void SendAvailabilityRequest() {
  int error = 0;
  udp::UdpSendTo(gCheck.socket, gCheck.request.data(), gCheck.request.size(), gCheck.ip, gCheck.port, &error);
  // Set whatever the send reported, so a failed send runs into the same timeout as a lost answer.
  gCheck.sentAt = MmMilliseconds();
}

void CloseCheck() {
  if (gCheck.socket >= 0) udp::UdpClose(gCheck.socket);
  gCheck.socket = -1;
}

}  // namespace

const char* MatchmakingGameName() { return gGameName; }

void AvailabilityCheckStart(const char* gameName) {
  // Must come before gCheck is reset below, which would otherwise lose the open socket.
  CloseCheck();
  MmCopyString(gGameName, gameName ? gameName : "", sizeof gGameName);
  gCheck = AvailabilityCheck();
  AvailabilityState = 0;
  const std::string& host = GMatchmakingSettings.availabilityHost;
  if (host.empty()) {
    AvailabilityState = 2;  // no service configured: nothing is sent
    return;
  }
  uint32_t ip = 0;
  // Returning here or on a failed open leaves state 0 without a socket, which the next poll turns
  // into 1.
  if (!udp::ResolveIpv4(host.c_str(), ip)) return;
  int error = 0;
  const int s = udp::UdpOpen(&error);
  if (s < 0) return;
  udp::UdpSetNonBlocking(s, true, &error);
  gCheck.socket = s;
  gCheck.ip = ip;
  gCheck.port = GMatchmakingSettings.availabilityPort;
  // The request is the byte 0x09, four zero bytes, the game name and a closing zero: 9 bytes for a
  // name of three letters.
  gCheck.request.assign(5, '\0');
  gCheck.request[0] = 0x09;
  gCheck.request.append(gGameName);
  gCheck.request.push_back('\0');
  SendAvailabilityRequest();
}

int AvailabilityCheckPoll() {
  if (AvailabilityState != 0 && gCheck.socket < 0) return AvailabilityState;
  if (gCheck.socket < 0) {
    AvailabilityState = 1;  // failing to reach the service never blocks the game
    return 1;
  }
  // Reads what has already arrived without waiting. Datagrams that are too short, come from
  // another address or port, or have a different header are skipped, and the loop goes on to the
  // next.
  while (udp::UdpPoll(gCheck.socket, 0) == 1) {
    uint8_t answer[64];
    uint32_t ip = 0;
    uint16_t port = 0;
    int error = 0;
    const int n = udp::UdpReceiveFrom(gCheck.socket, answer, sizeof answer, &ip, &port, &error);
    if (n < 0) break;
    if (n < 7 || ip != gCheck.ip || port != gCheck.port || answer[0] != 0xFE || answer[1] != 0xFD || answer[2] != 0x09)
      continue;
    const uint32_t status = uint32_t(answer[3]) << 24 | uint32_t(answer[4]) << 16 | uint32_t(answer[5]) << 8 | answer[6];
    CloseCheck();
    // Bit 0 takes precedence over bit 1: status 3 gives 2, status 2 gives 3 and status 0 gives 1.
    AvailabilityState = (status & 1) ? 2 : (status & 2) ? 3 : 1;
    return AvailabilityState;
  }
  // Each of the two sends gets its own 2000 ms, so a silent service settles on 1 after a little
  // over four seconds of regular polling.
  if (MmMilliseconds() - gCheck.sentAt <= 2000) return 0;
  if (gCheck.resends == 0) {
    SendAvailabilityRequest();
    gCheck.resends = 1;
    return 0;
  }
  CloseCheck();
  AvailabilityState = 1;
  return 1;
}
