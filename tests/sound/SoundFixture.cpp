/*
 * Produces the clips and the packed content that the sound tests play. Tone computes samples,
 * MakeWav16 and MakeOgg turn them into file bytes in memory, and PackSoundContent writes such
 * files into an asset tree and runs the pack build over it. The Ogg path feeds libvorbis in chunks
 * and moves finished packets into Ogg pages after each one. Failures are reported through EXPECT,
 * so the encoder and the packer belong inside a running test.
 */
#include "sound/SoundFixture.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "pack/PackBuild.h"
#include "platform_bundle/Fixtures.h"

namespace quill::testing {

platform::DecodedAudio Tone(double seconds, double hertz, float amplitude, int channels,
                            int sampleRate) {
  platform::DecodedAudio audio;
  audio.channels = channels;
  audio.sampleRate = sampleRate;
  // Rounded, so that a product just under a whole number does not lose a frame.
  const auto frames = static_cast<size_t>(std::lround(seconds * sampleRate));
  for (size_t f = 0; f < frames; ++f) {
    const double phase = 2 * std::numbers::pi * hertz * static_cast<double>(f) / sampleRate;
    // A cosine starts at its peak, so the clip is loud from frame 0, which the span measurements
    // rely on. Every channel gets the same value, interleaved.
    for (int c = 0; c < channels; ++c) audio.samples.push_back(amplitude * static_cast<float>(std::cos(phase)));
  }
  return audio;
}

std::vector<uint8_t> MakeWav16(const platform::DecodedAudio& audio) {
  std::vector<uint8_t> data;
  for (float sample : audio.samples) {
    // Clamping first keeps the product within 16 bits. For example 0.5 becomes 16383.5, rounds to
    // 16384 (0x4000) and is stored low byte first as 00 40.
    const auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
    data.push_back(static_cast<uint8_t>(value & 0xFF));
    data.push_back(static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF));
  }
  return MakeWav({1, static_cast<uint16_t>(audio.channels), static_cast<uint32_t>(audio.sampleRate), 16,
                  false, data, {}, 0});
}

namespace {

// The encoder's pages appended to `out`; `flush` forces out a partly filled page.
void TakePages(ogg_stream_state& stream, std::vector<uint8_t>& out, bool flush) {
  ogg_page page;
  while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
    // The page points into the stream's own memory, so it is copied before the next call can reuse
    // it.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
}

void Drain(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::vector<uint8_t>& out) {
  while (vorbis_analysis_blockout(&dsp, &block) == 1) {
    // The null packet is deliberate: with bitrate management the packets come from
    // vorbis_bitrate_flushpacket instead.
    vorbis_analysis(&block, nullptr);
    vorbis_bitrate_addblock(&block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
      ogg_stream_packetin(&stream, &packet);
      TakePages(stream, out, false);
    }
  }
}

}  // namespace

std::vector<uint8_t> MakeOgg(const platform::DecodedAudio& audio) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  EXPECT_EQ(vorbis_encode_init_vbr(&info, audio.channels, audio.sampleRate, 0.4f), 0);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet header, commentHeader, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codebooks);
  // Vorbis requires audio to begin on a fresh page, so the three headers, queued in their fixed
  // order, are flushed out first.
  TakePages(stream, out, true);

  const size_t frames = audio.FrameCount();
  for (size_t done = 0; done < frames;) {
    // A tone of 22050 frames goes in as 21 chunks of 1024 and a last one of 546.
    const size_t count = std::min<size_t>(1024, frames - done);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
    for (size_t f = 0; f < count; ++f) {
      for (int c = 0; c < audio.channels; ++c) {
        buffer[c][f] = audio.samples[(done + f) * static_cast<size_t>(audio.channels) + static_cast<size_t>(c)];
      }
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    Drain(dsp, block, stream, out);
    done += count;
  }
  // Writing zero samples marks the end of the stream. Only then does the encoder release its last
  // blocks, so a final drain and flush must follow.
  vorbis_analysis_wrote(&dsp, 0);
  Drain(dsp, block, stream, out);
  TakePages(stream, out, true);

  // Released in reverse order of set-up, since the block refers to the dsp state and that refers
  // to the info.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

SoundContent PackSoundContent(const std::string& name) {
  const std::filesystem::path root = FreshDir(name);
  SoundContent content{root / "package", root / "persistent"};
  const auto hall = root / "Assets" / "AssetsPackage" / "Hall";
  // The mixer tests measure these clips, so a change of length, pitch or amplitude here must be
  // matched by their limits.
  WriteFile(hall / "Sound/click.wav", MakeWav16(Tone(kClickSeconds, 440, 0.5f)));
  WriteFile(hall / "Sound/theme.ogg", MakeOgg(Tone(0.5, 220, 0.4f, 2)));
  WriteFile(hall / "Sound/notes.txt", "not a sound");
  for (int i = 0; i < kBurstClips; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "Burst/fx%02d.wav", i);
    // Each burst clip has its own pitch, and the low amplitude leaves room for many to sound
    // together.
    WriteFile(hall / file, MakeWav16(Tone(0.5, 300 + 10 * i, 0.1f)));
  }
  pack::BuildOptions options;
  options.assetsRoot = root / "Assets";
  options.modules = {"Hall"};
  options.packageRoot = content.packagedRoot;
  options.resVersion = "1.0.0";
  options.appVersion = "1.0.0";
  auto built = pack::RunBuild(options);
  EXPECT_TRUE(built) << (built ? "" : built.Error().ToString());
  return content;
}

}  // namespace quill::testing
