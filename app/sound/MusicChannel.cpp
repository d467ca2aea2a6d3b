// The music channel: the feeder fills it, the output's mixer drains it.
#include "MusicChannel.h"

#include <algorithm>

namespace vexa_audio {

// The caller must have checked Space() first, since nothing here stops the writer from running
// over frames the mixer has not taken yet.
void MusicChannel::Push(const std::vector<std::int16_t>& frames, const std::vector<TrackDecoder::Piece>& pieces) {
  const std::size_t count = frames.size() / kOutputChannels;
  {
    std::lock_guard lock(m_marksMutex);
    for (const TrackDecoder::Piece& piece : pieces)
      m_marks.push_back({m_write + piece.outputOffset, piece.trackFrame, piece.loopStart});
    Prune();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>((m_write + i) % kCapacity) * kOutputChannels;
    m_ring[at] = frames[i * 2];
    m_ring[at + 1] = frames[i * 2 + 1];
  }
  m_write += count;
  // Published last: the release pairs with the acquire in MixInto(), so the mixer sees the new
  // count only once the samples behind it are in the ring.
  m_written.store(m_write, std::memory_order_release);
}

void MusicChannel::MixInto(std::int32_t* mix, std::size_t frames) {
  if (!playing.load(std::memory_order_acquire)) return;
  const std::uint64_t read = m_read.load(std::memory_order_relaxed);
  const std::uint64_t available = m_written.load(std::memory_order_acquire) - read;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(available, frames));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = static_cast<std::size_t>((read + i) % kCapacity) * kOutputChannels;
    mix[i * 2] += m_ring[at];
    mix[i * 2 + 1] += m_ring[at + 1];
  }
  m_read.store(read + n, std::memory_order_release);
}

void MusicChannel::Prune() const {
  const std::uint64_t read = m_read.load(std::memory_order_acquire);
  // A mark is passed once the next one has been reached: with marks at 0 and 2048, the first goes
  // when read is 2048, not at 2047.
  while (m_marks.size() > 1 && m_marks[1].outputFrame <= read) {
    m_marks.pop_front();
    if (m_marks.front().loopStart) ++m_loopsPassed;
  }
}

std::int64_t MusicChannel::PositionMs() const {
  std::lock_guard lock(m_marksMutex);
  Prune();
  if (m_marks.empty()) return 0;
  const Mark& mark = m_marks.front();
  const std::uint64_t read = m_read.load(std::memory_order_acquire);
  const auto since = static_cast<std::int64_t>(read > mark.outputFrame ? read - mark.outputFrame : 0);
  // At a track rate of 48000, with a mark at track frame 48000 and 22050 output frames taken
  // since, this gives 48000 + 24000 = 72000 track frames, or 1500 ms.
  return (mark.trackFrame + since * m_trackRate / kOutputRate) * 1000 / m_trackRate;
}

int MusicChannel::Loops() const {
  std::lock_guard lock(m_marksMutex);
  Prune();
  return m_loopsPassed;
}

}  // namespace vexa_audio
