// Encoding PCM as Ogg Vorbis with libvorbisenc, for morowa-kit and the sound benchmark (the game
// only decodes). The same input always gives the same bytes.
#pragma once

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends to out an Ogg Vorbis file of samples (interleaved, -1..1, whole frames of channels) with
// the "LOOPSTART" and "LOOPLENGTH" comments when given. False with a one-line reason when the
// encoder does not take the rate, channel count or quality, or memory runs out.
inline bool EncodeOggVorbis(const std::vector<float>& samples, int channels, int rate, double quality,
                            const char* loopStart, const char* loopLength, std::vector<uint8_t>* out,
                            std::string* error) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, float(quality)) != 0) {
    vorbis_info_clear(&info);
    *error = "the encoder does not take this rate, channel count or quality";
    return false;
  }
  vorbis_comment comments;
  vorbis_comment_init(&comments);
  vorbis_comment_add_tag(&comments, "ENCODER", "morowa-kit");
  if (loopStart) vorbis_comment_add_tag(&comments, "LOOPSTART", loopStart);
  if (loopLength) vorbis_comment_add_tag(&comments, "LOOPLENGTH", loopLength);

  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x6B6F6D);  // a fixed serial: the same input gives the same file

  bool ok = true;
  auto writePage = [&](const ogg_page& page) {
    if (!ok) return;
    try {
      out->insert(out->end(), page.header, page.header + page.header_len);
      out->insert(out->end(), page.body, page.body + page.body_len);
    } catch (...) {
      ok = false;
    }
  };
  ogg_packet header, headerComments, headerCode;
  vorbis_analysis_headerout(&dsp, &comments, &header, &headerComments, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComments);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) writePage(page);

  const size_t frames = samples.size() / size_t(channels);
  size_t done = 0;
  bool end = false;
  while (!end) {
    size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffers = vorbis_analysis_buffer(&dsp, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffers[c][i] = samples[(done + i) * size_t(channels) + size_t(c)];
      vorbis_analysis_wrote(&dsp, int(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) {
          writePage(page);
          if (ogg_page_eos(&page)) end = true;
        }
      }
    }
    if (n == 0 && !end) {
      while (ogg_stream_flush(&stream, &page)) writePage(page);
      end = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comments);
  vorbis_info_clear(&info);
  if (!ok) *error = "out of memory";
  return ok;
}
