#pragma once

// Ogg Vorbis fixtures made by the reference encoder (libvorbisenc), for the stream and wave
// tests and the decoding benchmark.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace audio_test {

// Encodes `frames` stereo frames at `rate` as Ogg Vorbis (quality 0.4, stream serial `serial`);
// `tone(i, left, right)` gives frame i. Empty when the encoder refuses the format.
template <class Tone>
std::vector<uint8_t> EncodeOggTones(int rate, int frames, int serial, Tone tone) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 2, rate, 0.4f) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  auto flush = [&](bool all) {
    ogg_page page;
    while (all ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
      out.insert(out.end(), page.header, page.header + page.header_len);
      out.insert(out.end(), page.body, page.body + page.body_len);
    }
  };
  auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&os, &packet);
        flush(false);
      }
    }
  };
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &commentPacket);
  ogg_stream_packetin(&os, &codePacket);
  flush(true);
  for (int at = 0; at < frames; at += 4096) {
    const int n = std::min(4096, frames - at);
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; i++) tone(at + i, &buffer[0][i], &buffer[1][i]);
    vorbis_analysis_wrote(&dsp, n);
    drain();
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  flush(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// `frames` of a stereo sine at 22050 Hz.
inline std::vector<uint8_t> EncodeOgg(int frames) {
  return EncodeOggTones(22050, frames, 1, [](int i, float* left, float* right) {
    *left = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
    *right = 0.25f * std::sin(static_cast<float>(i) * 0.11f);
  });
}

}  // namespace audio_test
