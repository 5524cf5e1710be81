/*
 * Wraps libogg, libtheora and libvorbis behind plain structs, so that callers work without the
 * libraries' own types. Raw bytes go in through the sync object's Buffer and Wrote and come out of
 * PageOut as pages; a page goes to the stream with its serial number, whose packets feed a
 * decoder. Both decoders take their header packets first, then Start, then data packets, and
 * refuse data before Start. The library structures live in State objects that pair library init
 * calls with clear calls, while small flags record which later stages exist.
 */
#include "platform/video/ogg_video.hpp"


#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

namespace platform {

// The header spells these results as bare numbers so that it needs no codec includes; a library
// whose values differ stops the build here instead of making callers misread results.
static_assert(TheoraDecoder::kNotFormat == TH_ENOTFORMAT);
static_assert(TheoraDecoder::kDupFrame == TH_DUPFRAME);
static_assert(VorbisDecoder::kNotVorbis == OV_ENOTVORBIS);

namespace {

// Copies the pointers and lengths, not the bytes. The local structure also gives the library the
// non-const pointer it asks for while the caller's page stays const.
ogg_page ToOgg(const OggPage& page) {
  ogg_page out;
  out.header = page.header;
  out.header_len = page.headerBytes;
  out.body = page.body;
  out.body_len = page.bodyBytes;
  return out;
}

void FromOgg(const ogg_page& page, OggPage& out) {
  out.header = page.header;
  out.headerBytes = page.header_len;
  out.body = page.body;
  out.bodyBytes = page.body_len;
}

ogg_packet ToOgg(const OggPacket& packet) {
  ogg_packet out;
  out.packet = packet.data;
  out.bytes = packet.bytes;
  out.b_o_s = packet.beginsStream;
  out.e_o_s = packet.endsStream;
  out.granulepos = packet.granulePosition;
  out.packetno = packet.packetNumber;
  return out;
}

void FromOgg(const ogg_packet& packet, OggPacket& out) {
  out.data = packet.packet;
  out.bytes = packet.bytes;
  out.beginsStream = packet.b_o_s;
  out.endsStream = packet.e_o_s;
  out.granulePosition = packet.granulepos;
  out.packetNumber = packet.packetno;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pages

int OggPage::Serial() const {
  // A page shorter than its fixed header has no serial number to read.
  if (!header || headerBytes < 27) return -1;
  ogg_page page = ToOgg(*this);
  return ogg_page_serialno(&page);
}

bool OggPage::BeginsStream() const {
  if (!header || headerBytes < 27) return false;
  ogg_page page = ToOgg(*this);
  return ogg_page_bos(&page) != 0;
}

struct OggSync::State {
  ogg_sync_state sync;
  // Size of the area last handed out and not yet declared written. After Buffer(4096), Wrote(5000)
  // is refused and leaves the area open, while Wrote(1000) closes it, so more data needs a new
  // Buffer call first.
  long lastArea = 0;
};

OggSync::OggSync() : state_(new State) { ogg_sync_init(&state_->sync); }

// The unique_ptr frees the State itself, but the memory libogg allocated inside it has to be
// released by this call first.
OggSync::~OggSync() { ogg_sync_clear(&state_->sync); }

void OggSync::Reset() {
  ogg_sync_clear(&state_->sync);
  ogg_sync_init(&state_->sync);
  state_->lastArea = 0;
}

char* OggSync::Buffer(int bytes) {
  if (bytes <= 0) return nullptr;
  char* area = ogg_sync_buffer(&state_->sync, bytes);
  state_->lastArea = area ? bytes : 0;
  return area;
}

bool OggSync::Wrote(int bytes) {
  if (bytes < 0 || bytes > state_->lastArea) return false;
  state_->lastArea = 0;
  return ogg_sync_wrote(&state_->sync, bytes) == 0;
}

int OggSync::PageOut(OggPage& page) {
  ogg_page found;
  const int result = ogg_sync_pageout(&state_->sync, &found);
  if (result == 1) FromOgg(found, page);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Streams

struct OggStream::State {
  ogg_stream_state stream;
};

// The serial has to be the one carried by the stream's pages, as OggPage::Serial reads it, because
// libogg refuses pages with another number.
OggStream::OggStream(int serial) : state_(new State) { ogg_stream_init(&state_->stream, serial); }

OggStream::~OggStream() { ogg_stream_clear(&state_->stream); }

bool OggStream::PageIn(const OggPage& page) {
  ogg_page in = ToOgg(page);
  return ogg_stream_pagein(&state_->stream, &in) == 0;
}

int OggStream::PacketOut(OggPacket& packet) {
  ogg_packet out;
  const int result = ogg_stream_packetout(&state_->stream, &out);
  if (result == 1) FromOgg(out, packet);
  return result;
}

int OggStream::PacketPeek(OggPacket& packet) {
  ogg_packet out;
  const int result = ogg_stream_packetpeek(&state_->stream, &out);
  if (result == 1) FromOgg(out, packet);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Theora

struct TheoraDecoder::State {
  th_info info;
  th_comment comment;
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;
  // Set by the first packet that decodes to a new frame and kept from then on, so FrameOut can
  // still hand out the previous picture after a repeated frame or a failed packet.
  bool frameReady = false;
};

TheoraDecoder::TheoraDecoder() : state_(new State) {
  th_info_init(&state_->info);
  th_comment_init(&state_->comment);
}

TheoraDecoder::~TheoraDecoder() {
  if (state_->decoder) th_decode_free(state_->decoder);
  if (state_->setup) th_setup_free(state_->setup);
  th_comment_clear(&state_->comment);
  th_info_clear(&state_->info);
}

int TheoraDecoder::HeaderIn(const OggPacket& packet) {
  // Once Start has made the decoder, the header structures it was built from must no longer
  // change.
  if (state_->decoder) return TH_EINVAL;
  ogg_packet in = ToOgg(packet);
  // A result of 0 means that this packet already holds video data and was not decoded here, so the
  // same packet still has to go to PacketIn or its frame is lost.
  const int result = th_decode_headerin(&state_->info, &state_->comment, &state_->setup, &in);
  // Theora's frame size is the coded size, a multiple of 16: a picture 1080 lines high is reported
  // as 1088.
  info_.frameWidth = state_->info.frame_width;
  info_.frameHeight = state_->info.frame_height;
  info_.fpsNumerator = state_->info.fps_numerator;
  info_.fpsDenominator = state_->info.fps_denominator;
  return result;
}

bool TheoraDecoder::HeadersComplete() const { return state_->setup != nullptr; }

bool TheoraDecoder::Start() {
  if (state_->decoder) return true;
  if (!state_->setup) return false;
  state_->decoder = th_decode_alloc(&state_->info, state_->setup);
  if (!state_->decoder) return false;
  int level = 0;
  th_decode_ctl(state_->decoder, TH_DECCTL_GET_PPLEVEL_MAX, &level, sizeof(level));
  level = 0;
  th_decode_ctl(state_->decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
  return true;
}

bool TheoraDecoder::Started() const { return state_->decoder != nullptr; }

int TheoraDecoder::PacketIn(const OggPacket& packet, int64_t& granule) {
  if (!state_->decoder) return TH_EFAULT;
  ogg_packet in = ToOgg(packet);
  // ogg_int64_t and int64_t may be distinct types of the same width, so the library writes to a
  // local that is then copied back.
  ogg_int64_t position = granule;
  const int result = th_decode_packetin(state_->decoder, &in, &position);
  granule = position;
  if (result == 0) state_->frameReady = true;
  return result;
}

bool TheoraDecoder::FrameOut(VideoPlane planes[3]) {
  if (!state_->decoder || !state_->frameReady) return false;
  th_ycbcr_buffer buffer;
  if (th_decode_ycbcr_out(state_->decoder, buffer) != 0) return false;
  // The planes point into the decoder's own buffers, so they must be used or copied before the
  // next PacketIn. Chroma planes have their own size, 320x240 for a 640x480 frame in 4:2:0, and
  // rows are stride bytes apart, not width.
  for (int i = 0; i < 3; i++) {
    planes[i].data = buffer[i].data;
    planes[i].width = buffer[i].width;
    planes[i].height = buffer[i].height;
    planes[i].stride = buffer[i].stride;
  }
  return true;
}

double TheoraDecoder::GranuleTime(int64_t granule) const {
  if (!state_->decoder) return -1.0;
  return th_granule_time(state_->decoder, granule);
}

// ---------------------------------------------------------------------------------------------
// Vorbis

struct VorbisDecoder::State {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  int headers = 0;  // identification, comment and setup are all needed before synthesis
  bool dspReady = false;
  bool blockReady = false;
};

VorbisDecoder::VorbisDecoder() : state_(new State) {
  vorbis_info_init(&state_->info);
  vorbis_comment_init(&state_->comment);
}

VorbisDecoder::~VorbisDecoder() {
  // Teardown runs against the order of Start: the block refers to the synthesis state, which
  // refers to the info structure.
  if (state_->blockReady) vorbis_block_clear(&state_->block);
  if (state_->dspReady) vorbis_dsp_clear(&state_->dsp);
  vorbis_comment_clear(&state_->comment);
  vorbis_info_clear(&state_->info);
}

int VorbisDecoder::HeaderIn(const OggPacket& packet) {
  if (state_->headers >= 3) return OV_ENOTVORBIS;  // the headers are complete: no packet is one now
  ogg_packet in = ToOgg(packet);
  const int result = vorbis_synthesis_headerin(&state_->info, &state_->comment, &in);
  if (result == 0) state_->headers++;
  return result;
}

VorbisInfo VorbisDecoder::Info() const {
  VorbisInfo info;
  info.channels = state_->info.channels;
  info.rate = state_->info.rate;
  // The block sizes are known only once the identification header was read.
  info.longBlockSize = state_->info.channels > 0 ? vorbis_info_blocksize(&state_->info, 1) : 0;
  return info;
}

bool VorbisDecoder::Start() {
  // If the block could not be made earlier, a repeated call answers false here instead of
  // initialising the synthesis state a second time over live memory.
  if (state_->dspReady) return state_->blockReady;
  // Synthesis set up from missing headers would read tables that were never made.
  if (state_->headers < 3) return false;
  if (vorbis_synthesis_init(&state_->dsp, &state_->info) != 0) return false;
  state_->dspReady = true;
  if (vorbis_block_init(&state_->dsp, &state_->block) != 0) return false;
  state_->blockReady = true;
  return true;
}

bool VorbisDecoder::Started() const { return state_->blockReady; }

bool VorbisDecoder::Synthesize(const OggPacket& packet) {
  if (!state_->blockReady) return false;
  ogg_packet in = ToOgg(packet);
  if (vorbis_synthesis(&state_->block, &in) != 0) return false;
  // Overlaps the decoded block with the one before it, so the first audio packet yields no samples
  // yet. libvorbis refuses the block while earlier samples are unread; drain them with PcmOut and
  // Read first.
  return vorbis_synthesis_blockin(&state_->dsp, &state_->block) == 0;
}

int VorbisDecoder::PcmOut(float**& channels) {
  channels = nullptr;
  if (!state_->dspReady) return 0;
  float** pcm = nullptr;
  // Looking does not consume: with 1024 frames ready, Read(1000) leaves 24 for the next call, and
  // without Read the same frames come back.
  const int frames = vorbis_synthesis_pcmout(&state_->dsp, &pcm);
  if (frames <= 0) return 0;
  channels = pcm;
  return frames;
}

void VorbisDecoder::Read(int frames) {
  if (state_->dspReady && frames > 0) vorbis_synthesis_read(&state_->dsp, frames);
}

}  // namespace platform
