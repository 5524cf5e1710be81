#pragma once

// Shared pieces of the editable model readers (shape_editable.cpp reads one level,
// model_editable.cpp the file around the levels).
//
// The editable level layout, all numbers little-endian:
//   head      "T3DM" / "ST3X": magic, head size (u32, from the level start), version (u32; 0x100
//             for "T3DM"), point count, normal count, face count (i32 each), one unused u32;
//             "ST3D": magic, point count, normal count, face count (16 bytes).
//   points    x, y, z (f32) and, except "ST3D", the point flags (u32).
//   normals   x, y, z (f32).
//   faces     "T3DM": corner count (i32), four corners {point i32, normal i32, u f32, v f32},
//             face flags (u32), texture and material names (zero-terminated texts);
//             "ST3X": texture name (32 bytes), corner count, four corners, face flags;
//             "ST3D": as "ST3X" without the face flags.
//   tags      "TAGG", then tags {head, body} until "#EndOfFile#" (see ReadEditableTagHead).
//   resolution f32.

#include <cstdint>
#include <string>

class QIStream;

namespace editable {

// The special-level treatment of a level by its resolution: 3 for the geometry-type special
// levels (normals up, texture coordinates do not matter), 2 for shadow volumes, 1 for shadow
// buffers, 0 otherwise (visual levels among them).
int TreatmentOf(float resolution);

// A zero-terminated text: at most 4095 characters are kept ("String overflow: %s" for every
// further one); the data ending first logs "File read error" and keeps what was read.
std::string ReadZeroText(QIStream& in);

// A tag head: the new form (a byte 1, the name as a zero-terminated text of at most 1024 kept
// characters, the body size u32) or the old form (the name in a 64-byte field, the body size).
// False at the end of the data or when the stream has failed.
bool ReadEditableTagHead(QIStream& in, std::string& name, uint32_t& size);

// The largest point count a level can hold: every point takes the vertex of its own index and
// vertex indices are 16-bit with 32767 reserved.
constexpr int kMaxPoints = 32767;

}  // namespace editable
