// The music between its feeder (which decodes into it) and the output's mixer (which takes from
// it): a ring of output frames with one writer and one reader, so neither ever waits for the
// other, and the map from what the mixer has taken back to the track's position.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "Backend.h"

namespace vexa_audio {

class MusicChannel final : public MusicSource {
 public:
  // 1.5 s of sound: the reserve against a feeder the system schedules late or a slow disk.
  static constexpr std::size_t kCapacity = 65536;

  explicit MusicChannel(int trackRate) : m_trackRate(trackRate), m_ring(kCapacity * kOutputChannels) {}
  ~MusicChannel() = default;

  // The feeder's side.
  std::size_t Space() const { return kCapacity - static_cast<std::size_t>(m_write - m_read.load()); }
  void Push(const std::vector<std::int16_t>& frames, const std::vector<TrackDecoder::Piece>& pieces);

  // The mixer's side: adds what is there, up to `frames`, when playing.
  void MixInto(std::int32_t* mix, std::size_t frames) override;

  // The UI thread's side.
  std::atomic<bool> playing{false};
  std::int64_t PositionMs() const;
  int Loops() const;

 private:
  struct Mark {
    std::uint64_t outputFrame;  // the ring's running frame count where the stretch begins
    std::int64_t trackFrame;
    bool loopStart;
  };
  // Drops marks the mixer has passed, all but the one it stands in. With m_marksMutex held.
  void Prune() const;

  const int m_trackRate;
  std::vector<std::int16_t> m_ring;
  std::uint64_t m_write = 0;  // the feeder's only
  std::atomic<std::uint64_t> m_read{0};
  std::atomic<std::uint64_t> m_written{0};  // m_write as the mixer may see it
  mutable std::mutex m_marksMutex;          // held for a few instructions, never across a read
  mutable std::deque<Mark> m_marks;
  mutable int m_loopsPassed = 0;
};

}  // namespace vexa_audio
