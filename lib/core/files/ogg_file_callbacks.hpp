#pragma once

// The read callbacks through which the Ogg Vorbis decoder reads a sound file: plain functions
// with the decoder's callback signatures, over a QIStream passed as the data source (a stream
// opened on a file-server handle or a bank file). The stream stays the caller's: the close
// callback does nothing.
//
// Thread affinity: whichever thread decodes; the stream allows one reader at a time.

#include <cstddef>
#include <cstdint>

// Copies item size * item count bytes, at most what is left of the stream; returns the bytes
// copied.
size_t OggStreamRead(void* destination, size_t itemSize, size_t itemCount, void* stream);
// Only the low 32 bits of the offset are used (signed). whence 0: from the start, 1: from the
// position, 2: from the end; the stream clamps the result to its size. 0, or -1 for another
// whence or a null stream.
int OggStreamSeek(void* stream, int64_t offset, int whence);
// The stream belongs to the caller: nothing to close. Returns 0.
int OggStreamClose(void* stream);
// The read position: the current buffer's start plus the offset inside it; -1 for null.
long OggStreamTell(void* stream);

// The four callbacks in the order the decoder's callback table takes them.
struct OggFileCallbacks {
  size_t (*read)(void* destination, size_t itemSize, size_t itemCount, void* stream);
  int (*seek)(void* stream, int64_t offset, int whence);
  int (*close)(void* stream);
  long (*tell)(void* stream);
};
OggFileCallbacks GetOggFileCallbacks();
