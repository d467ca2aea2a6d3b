// Decoding with libsndfile into the output's one format (16-bit stereo at kOutputRate): the
// effects whole, from memory; the music a piece at a time, from a file descriptor.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa_audio {

// What the output plays; everything is converted to it on the way in, so the mixer only adds.
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

// Interleaved stereo frames at kOutputRate.
struct Pcm {
  std::vector<std::int16_t> samples;
  std::size_t Frames() const { return samples.size() / kOutputChannels; }
};

// A whole effect file's bytes decoded; null when the decoder takes no sound from them (not a
// sound file, more than two channels, no samples). Bounded to 30 s of sound.
std::shared_ptr<const Pcm> DecodeEffect(const QByteArray& bytes);

// A track read from an open file descriptor, turned into output frames piece by piece, looping:
// at its end it starts again from its first frame, the wave running on across the seam.
class TrackDecoder {
 public:
  // Takes the descriptor (closed with the decoder). Null when the decoder does not take the file.
  static std::unique_ptr<TrackDecoder> Open(int fd);
  ~TrackDecoder();
  TrackDecoder(const TrackDecoder&) = delete;
  TrackDecoder& operator=(const TrackDecoder&) = delete;

  int TrackRate() const { return m_rate; }
  // Frames of the track at its own rate; 0 when the file does not say.
  std::int64_t TrackFrames() const { return m_frames; }

  // Appends up to `frames` output frames to `out`, and for each stretch the track frame it
  // began at (so the player can tell its position). False when the track yields nothing any
  // more: a read failed, or a whole pass from its first frame gave no sound.
  struct Piece {
    std::size_t outputOffset;  // into what was appended
    std::int64_t trackFrame;
    bool loopStart;  // the track starts over here
  };
  bool Read(std::size_t frames, std::vector<std::int16_t>& out, std::vector<Piece>& pieces);

 private:
  TrackDecoder() = default;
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

// For tests: while held, every read of a music file waits until released (as a read from a
// disk that has stopped answering would). Reads of the effects are not affected.
void HoldMusicReads(bool hold);

}  // namespace vexa_audio
