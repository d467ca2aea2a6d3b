// The outputs' shared bookkeeping and mixer.
#include "OutputBase.h"

#include <algorithm>

namespace vexa_audio {

bool OutputBase::BeginStart(int boundMs) {
  std::lock_guard lock(m_mutex);
  if (m_started) return false;
  m_started = true;
  m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  return true;
}

void OutputBase::MarkBroken() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_changed.notify_all();
}

void OutputBase::MarkReady() {
  {
    std::lock_guard lock(m_mutex);
    m_ready = true;
    // The count only grows, so once a stream has been up CurrentPhase reports a later loss as
    // Absent, not Opening.
    ++m_epoch;
  }
  m_changed.notify_all();
  Tell();
}

bool OutputBase::MarkLost() {
  bool changed = false;
  {
    std::lock_guard lock(m_mutex);
    // True on the first failure or on losing a ready stream; repeated failed retries give false
    // until MarkReady runs again.
    changed = m_ready || !m_failedOnce;
    m_ready = false;
    m_failedOnce = true;
  }
  m_changed.notify_all();
  return changed;
}

bool OutputBase::BeginShutdown() {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_closed = true;
    // Makes a later BeginStart refuse, and CurrentPhase say Absent even if nothing was ever
    // started.
    m_started = true;
    m_ready = false;
    m_listener = nullptr;
  }
  m_changed.notify_all();
  return true;
}

void OutputBase::Tell() {
  // The listener runs with m_mutex held, so it must not call back into methods that lock it, such
  // as CurrentPhase.
  std::lock_guard lock(m_mutex);
  if (m_listener) m_listener();
}

Output::Phase OutputBase::CurrentPhase() {
  std::lock_guard lock(m_mutex);
  if (!m_started) return Phase::NotStarted;
  if (m_ready) return Phase::Ready;
  if (!m_closed && !m_failedOnce && m_epoch == 0 && std::chrono::steady_clock::now() < m_deadline)
    return Phase::Opening;
  return Phase::Absent;
}

std::chrono::steady_clock::time_point OutputBase::Deadline() {
  std::lock_guard lock(m_mutex);
  return m_deadline;
}

bool OutputBase::WaitOpened(int boundMs) {
  // Does nothing if already started, and the first deadline stands: WaitOpened(2000) called 300 ms
  // after Start(500) waits at most about 200 ms.
  Start(boundMs);
  std::unique_lock lock(m_mutex);
  return m_changed.wait_until(lock, m_deadline, [this] { return m_ready || m_closed || m_failedOnce; }) && m_ready;
}

std::uint64_t OutputBase::Epoch() {
  std::lock_guard lock(m_mutex);
  return m_epoch;
}

void OutputBase::SetListener(std::function<void()> listener) {
  std::lock_guard lock(m_mutex);
  if (!m_closed) m_listener = std::move(listener);
}

void OutputBase::PlayEffect(std::shared_ptr<const Pcm> pcm) {
  std::lock_guard lock(m_mixMutex);
  // One slot: a second effect before the next Mix replaces the first, and a null one silences what
  // is playing.
  m_nextEffect = std::move(pcm);
  m_effectPending = true;
}

void OutputBase::SetMusic(std::shared_ptr<MusicSource> music) {
  std::lock_guard lock(m_mixMutex);
  m_music = std::move(music);
}

void OutputBase::Mix(std::int16_t* out, std::size_t frames) {
  std::shared_ptr<MusicSource> music;
  {
    std::lock_guard lock(m_mixMutex);
    if (m_effectPending) {
      m_effect = std::move(m_nextEffect);
      m_effectPos = 0;
      m_effectPending = false;
    }
    // The copy keeps the source alive while MixInto runs outside the lock, even if SetMusic swaps
    // it meanwhile.
    music = m_music;
  }
  m_mix.assign(frames * kOutputChannels, 0);
  if (m_effect) {
    // With 1000 frames, position 900 and 480 asked for, n is 100; the rest stays zero.
    const std::size_t n = std::min(frames, m_effect->Frames() - m_effectPos);
    const std::int16_t* from = m_effect->samples.data() + m_effectPos * kOutputChannels;
    for (std::size_t i = 0; i < n * kOutputChannels; ++i) m_mix[i] += from[i];
    m_effectPos += n;
    if (m_effectPos >= m_effect->Frames()) m_effect.reset();
  }
  if (music) music->MixInto(m_mix.data(), frames);
  // Sums are held in 32 bits and clamped only here: 30000 + 10000 becomes 32767 instead of
  // wrapping.
  for (std::size_t i = 0; i < frames * kOutputChannels; ++i)
    out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(m_mix[i], -32768, 32767));
}

}  // namespace vexa_audio
