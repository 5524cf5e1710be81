#pragma once

// NAT negotiation: both sides of a connection ask the service's three negotiation hosts to
// introduce them (INIT), wait for the partner (CONNECT), then ping each other from the
// sockets they will play on until each has heard that the other heard it. A negotiation is
// named by a 32-bit cookie. Datagrams begin with FD FC 1E 66 6A B2, version 4, a type byte
// and the cookie (big-endian): 12 bytes of header.
//
// Safe form: answers of the service (INIT acknowledgement, address test, CONNECT, REPORT
// acknowledgement) are taken only from the resolved negotiation hosts, and a PING only from
// the address and port the CONNECT named, so a guessed cookie redirects nothing. Cancelling
// one negotiation frees only that one.
//
// Callers serialise every call with the matchmaking lock (MatchmakingLock of the transport).

#include <cstdint>

#include "net/transport/transport_support.hpp"

// Progress: the state reached (3 waiting for the partner, 4 pinging).
using NNProgressCallback = void (*)(int state, void* userData);
// Result 0 connected, 1 no partner / service error 1, 2 INIT unanswered / service error 2,
// 3 the peer never confirmed, 4 another service error; the socket it ran on and the peer.
using NNCompletedCallback = void (*)(int result, int socket, const NetAddress& peer, void* userData);

constexpr int kNatHeaderBytes = 12;
constexpr uint8_t kNatMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

// 0 started, 1 out of memory, 2 the service is not available or no socket of its own, 3 the
// negotiation hosts do not resolve. gameSocket -1: the negotiation's own socket only.
int NNBeginNegotiationWithSocket(int gameSocket, uint32_t cookie, int clientIndex, NNProgressCallback progress,
                                 NNCompletedCallback completed, void* userData);
void NNThink();
// One datagram from a game socket (or an own socket); true when it was a negotiation's.
bool NatNegotiationProcessPacket(const uint8_t* bytes, int size, const NetAddress& from);
// Ends the negotiation of that cookie (and client index) alone, without its callbacks.
void NNCancelNegotiation(uint32_t cookie, int clientIndex);
// Ends every negotiation at once, without callbacks.
void NatNegotiationFreeAll();
// Negotiations not yet removed (tests and diagnostics).
int NNNegotiationCount();
// Whether a datagram begins as a negotiation datagram.
bool IsNatNegotiationDatagram(const uint8_t* bytes, int size);
