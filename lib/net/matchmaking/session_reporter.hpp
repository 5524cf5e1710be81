#pragma once

// The session announcement: a hosted session tells the service's master host that it exists
// (heartbeats, keep-alives, the answer to the master's challenge) and answers the status
// queries of browsers that arrive on the game's own UDP socket. The values come from the
// program through callbacks. Plain style: the program uses the one built-in reporter (pass
// null), integer results (0 = success), callbacks with the user data last.
//
// Datagrams that arrive begin FE FD, a type byte and a 4-byte key; those that leave begin with
// the type and the key. Master datagrams (challenge, echo, error, client message) count only
// from the resolved master address and port. Query and query-challenge answers go to one source
// address at most a few times a second. With an empty master host nothing is sent.
//
// Threads: SessionReporterProcessPacket runs on the transport's receive thread, the rest on the
// main thread; every operation takes the matchmaking lock (MatchmakingLock of the transport),
// which guards the reporter's state and the key callbacks it calls.

#include <cstdint>

#include "net/transport/transport_support.hpp"

constexpr int kReportBufferBytes = 1400;
constexpr int kReportKeyCount = 254;
constexpr uint16_t kMasterPort = 27900;

struct ReportBuffer {
  uint8_t data[kReportBufferBytes];
  int length = 0;
};

struct KeyList {
  uint8_t keys[kReportKeyCount];
  int count = 0;
};

// 1, or 0 when the buffer is full; a text longer than the room left is cut so that the buffer
// ends with its NUL.
int ReportBufferAddString(ReportBuffer* buffer, const char* text);
int ReportBufferAddInt(ReportBuffer* buffer, int value);
// Ids 1-253 while fewer than 254 are listed: 1, else 0.
int KeyListAdd(KeyList* list, int key);
// Names ids 50-253 (the text is not copied); other ids are ignored.
void ReportKeyRegister(int key, const char* name);
// The name of a key id; "unknown" for one without a name.
const char* ReportKeyName(int key);

using ReportServerKeyCallback = void (*)(int key, ReportBuffer* buffer, void* userData);
using ReportIndexedKeyCallback = void (*)(int key, int index, ReportBuffer* buffer, void* userData);
// kind 0 server, 1 player, 2 team.
using ReportKeyListCallback = void (*)(int kind, KeyList* list, void* userData);
using ReportCountCallback = int (*)(int kind, void* userData);
using ReportErrorCallback = void (*)(int code, const char* text, void* userData);
using ReportNatCookieCallback = void (*)(uint32_t cookie, void* userData);
// The address in network order, the port in host order.
using ReportPublicAddressCallback = void (*)(uint32_t ip, uint16_t port, void* userData);

struct SessionReporter;

// The master host: empty uses the service's host for the game, `masterHostPattern` of the
// matchmaking settings with "%s" standing for the game name.
void SessionReporterSetMasterHost(const char* host);
// 0, or 3 when the master host does not resolve (a public reporter only).
int SessionReporterInit(SessionReporter* reporter, int gameSocket, int queryPort, const char* gameName,
                        const char* secretKey, bool isPublic, bool natNegotiation, ReportServerKeyCallback serverKey,
                        ReportIndexedKeyCallback playerKey, ReportIndexedKeyCallback teamKey,
                        ReportKeyListCallback keyList, ReportCountCallback count, ReportErrorCallback error,
                        void* userData);
void SessionReporterSetNatCookieCallback(SessionReporter* reporter, ReportNatCookieCallback callback);
void SessionReporterSetPublicAddressCallback(SessionReporter* reporter, ReportPublicAddressCallback callback);
// Answers per second one source address gets to queries and query challenges.
void SessionReporterSetAnswersPerSecond(SessionReporter* reporter, int answers);
void SessionReporterThink(SessionReporter* reporter);
void SessionReporterStateChanged(SessionReporter* reporter);
void SessionReporterShutdown(SessionReporter* reporter);
void SessionReporterProcessPacket(SessionReporter* reporter, const uint8_t* bytes, int size, const NetAddress& from);

// The challenge response: `text` enciphered with `key` and written in Base64 (a last group of
// fewer than three bytes filled with zero bytes, no padding characters), NUL-terminated.
// `out` holds at least 4 * ((n + 2) / 3) + 1 bytes.
void ReportChallengeResponse(const uint8_t* text, int n, const char* key, char* out);

// The game's secret key for the service (6 characters), built into a static buffer on each call.
const char* MatchmakingSecretKey();
