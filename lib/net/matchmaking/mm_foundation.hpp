#pragma once

// What the matchmaking client's parts share, in the plain record-and-function style of that
// client: a growable array and a bucketed hash table of fixed-size elements (copied bytewise),
// a pool of interned case-insensitive strings, a Lehmer random generator, the settings that
// name the service's hosts, and the availability check whose answer gates every operation
// that talks to the service. No locks: callers serialise (the matchmaking lock of the
// transport where it is shared).
//
// The service's host names are settings whose default is empty: an empty availability host
// answers "not available" at once and sends nothing, so an unconfigured program never talks
// to the internet.

#include <cstddef>
#include <cstdint>
#include <string>

using MmElementFree = void (*)(void* element);
using MmCompare = int (*)(const void* a, const void* b);
using MmHash = int (*)(const void* element, int buckets);

struct MmArray {
  int32_t count;
  int32_t capacity;
  int32_t elementSize;
  int32_t growBy;
  MmElementFree elementFree;
  uint8_t* data;
};

// growBy 0 means 8. Null when the storage cannot be had.
MmArray* MmArrayNew(int elementSize, int growBy, MmElementFree elementFree);
void MmArrayFree(MmArray* array);
int MmArrayCount(const MmArray* array);
void* MmArrayAt(const MmArray* array, int index);
void MmArrayInsertAt(MmArray* array, const void* element, int index);
void MmArrayAppend(MmArray* array, const void* element);
void MmArrayRemoveAt(MmArray* array, int index);
void MmArrayDeleteAt(MmArray* array, int index);
void MmArrayReplaceAt(MmArray* array, const void* element, int index);
int MmArraySearch(const MmArray* array, const void* key, MmCompare compare, int start, bool sorted);
void MmArrayClear(MmArray* array);

struct MmHashTable {
  MmArray** buckets;
  int32_t bucketCount;
  MmHash hash;
  MmCompare compare;
  MmElementFree elementFree;
};

MmHashTable* MmHashTableNew(int elementSize, int buckets, int bucketCapacity, MmHash hash, MmCompare compare,
                            MmElementFree elementFree);
void MmHashTableFree(MmHashTable* table);
int MmHashTableCount(const MmHashTable* table);
void MmHashTableEnter(MmHashTable* table, const void* element);
int MmHashTableRemove(MmHashTable* table, const void* key);
void* MmHashTableFind(const MmHashTable* table, const void* key);

int MmStringHash(const char* text, int buckets);
// The pooled copy of `text` (case-insensitive), its count raised; null for null.
const char* MmStringIntern(const char* text);
void MmStringRelease(const char* pooled);
// The references of a pooled text (0 when not pooled).
int MmStringReferences(const char* text);
void MmStringPoolFreeIfEmpty();
// At most size - 1 bytes and the NUL; the length copied.
int MmCopyString(char* destination, const char* source, int size);

void MmRandomSeed(uint32_t seed);
uint32_t MmRandomNext();
int MmRandomRange(int a, int b);

// The milliseconds of the transport clock: every time-out of the client is a difference.
uint64_t MmMilliseconds();

struct MatchmakingSettings {
  std::string availabilityHost;  // empty: no service
  uint16_t availabilityPort = 27900;
  std::string negotiationHosts[3];
  uint16_t negotiationPort = 27901;
  // The master host of the session announcement: "%s" stands for the game name; empty: none.
  std::string masterHostPattern;
  uint16_t masterPort = 27900;
  // The key of the client's registration in the program's key store (the user's part).
  std::string registrationKey = "Software\\Matchmaking\\Registration";
};
extern MatchmakingSettings GMatchmakingSettings;

// The machine's identifier: the value "Crypt" of the registration key, made anew (19
// characters, XXXX-XXXX-XXXX-XXXX) and stored when missing or of another length; returned
// without its dashes (16 characters). The buffer is static.
const char* MachineIdGet();

// 0 no answer yet, 1 available, 2 or 3 not available.
extern int AvailabilityState;
// The game identifier the availability check stored (used by the negotiation).
const char* MatchmakingGameName();

void AvailabilityCheckStart(const char* gameName);
// 0 while waiting, else the final state (also in AvailabilityState).
int AvailabilityCheckPoll();
