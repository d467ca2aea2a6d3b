// Decoding with libsndfile into the output's one format (16-bit stereo at kOutputRate): the
// effects whole, from memory; the music a piece at a time, through the player's reader.
#pragma once

#include "Backend.h"

namespace vexa_audio {

std::shared_ptr<const Pcm> DecodeEffect(const char* bytes, std::size_t size);
std::unique_ptr<TrackDecoder> OpenTrack(std::unique_ptr<ByteSource> source);

class SndTrackDecoder final : public TrackDecoder {
 public:
  ~SndTrackDecoder() override;
  SndTrackDecoder(const SndTrackDecoder&) = delete;
  SndTrackDecoder& operator=(const SndTrackDecoder&) = delete;

  int TrackRate() const override { return m_rate; }
  std::int64_t TrackFrames() const override { return m_frames; }
  bool Read(std::size_t frames, std::vector<std::int16_t>& out, std::vector<Piece>& pieces) override;

 private:
  friend std::unique_ptr<TrackDecoder> OpenTrack(std::unique_ptr<ByteSource> source);
  SndTrackDecoder() = default;
  bool ReadTrack();  // refills m_block from the file, rewinding at its end

  struct Io;
  std::unique_ptr<Io> m_io;
  void* m_file = nullptr;  // SNDFILE*
  int m_rate = 0;
  int m_channels = 0;
  std::int64_t m_frames = 0;

  // Decoded track frames (stereo) not yet turned into output frames, from m_blockStart on.
  std::vector<std::int16_t> m_block;
  std::size_t m_blockPos = 0;  // next frame to use
  std::int64_t m_blockStart = 0;
  std::int64_t m_readPos = 0;  // track frames read since the last start
  bool m_loopStartPending = true;
  bool m_started = false;
  // The resampler's state: the frame before the next one and the phase between them.
  std::int16_t m_prev[kOutputChannels]{};
  std::int64_t m_prevFrame = 0;
  double m_phase = 0;
};

}  // namespace vexa_audio
