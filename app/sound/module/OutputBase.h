// What every platform's output shares: the opening's bookkeeping (its phase, bound and epoch, the
// listener) and the mixer, which adds the one effect channel and the music into each period the
// system asks for.
#pragma once

#include <condition_variable>
#include <mutex>

#include "Backend.h"

namespace vexa_audio {

class OutputBase : public Output {
 public:
  Phase CurrentPhase() override;
  std::chrono::steady_clock::time_point Deadline() override;
  bool WaitOpened(int boundMs) override;
  std::uint64_t Epoch() override;
  void SetListener(std::function<void()> listener) override;
  void PlayEffect(std::shared_ptr<const Pcm> pcm) override;
  void SetMusic(std::shared_ptr<MusicSource> music) override;

 protected:
  OutputBase() = default;
  ~OutputBase() = default;

  // Start's first step: false when the output was started before; else the deadline is set.
  bool BeginStart(int boundMs);
  // The output cannot run at all (its thread did not start): closed for good.
  void MarkBroken();
  // A stream is up: a new epoch; the listener is told.
  void MarkReady();
  // An attempt failed, went unanswered, or the stream was lost. True when that changed what
  // the UI thread sees, and the listener should be told (after the caller's own clean-up).
  bool MarkLost();
  // Shutdown's first step: false when closed before. The listener is dropped.
  bool BeginShutdown();
  void Tell();

  // The output's thread: fills `frames` frames at `out` with the effect and the music.
  void Mix(std::int16_t* out, std::size_t frames);

 private:
  std::mutex m_mutex;  // the state below; held briefly by any thread
  std::condition_variable m_changed;
  bool m_started = false;
  bool m_closed = false;
  bool m_ready = false;
  bool m_failedOnce = false;  // an attempt failed or went unanswered: no longer opening
  std::uint64_t m_epoch = 0;
  std::chrono::steady_clock::time_point m_deadline;
  std::function<void()> m_listener;

  std::mutex m_mixMutex;  // what the mixer takes from the UI thread; held for a pointer swap
  std::shared_ptr<const Pcm> m_nextEffect;
  bool m_effectPending = false;
  std::shared_ptr<MusicSource> m_music;

  // The output thread's own.
  std::shared_ptr<const Pcm> m_effect;
  std::size_t m_effectPos = 0;
  std::vector<std::int32_t> m_mix;
};

// The platform's output (libpulse on Linux, WASAPI on Windows), made on the first call.
Output& PlatformOutput();

}  // namespace vexa_audio
