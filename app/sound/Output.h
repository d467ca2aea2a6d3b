// The process's one audio output: a PulseAudio playback stream (libpulse's asynchronous API on
// a thread of its own), into which a small mixer of ours adds the one effect channel and the
// music as the server asks for sound.
//
// Nothing here waits for the server. The connection is made asynchronously and given up after
// a bound (TAudioOutput::kOpenBoundMs, per attempt); when the server goes away, or never
// answers, the output tries again every kRetryMs and comes back by itself once a server
// answers; closing only drops the socket.
#pragma once

#include "Decoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace vexa_audio {

// The music between its feeder (which decodes into it) and the mixer (which takes from it): a
// ring of output frames with one writer and one reader, so neither ever waits for the other,
// and the map from what the mixer has taken back to the track's position.
class MusicChannel {
 public:
  // 1.5 s of sound: the reserve against a feeder the system schedules late or a slow disk.
  static constexpr std::size_t kCapacity = 65536;

  explicit MusicChannel(int trackRate) : m_trackRate(trackRate), m_ring(kCapacity * kOutputChannels) {}

  // The feeder's side.
  std::size_t Space() const { return kCapacity - static_cast<std::size_t>(m_write - m_read.load()); }
  void Push(const std::vector<std::int16_t>& frames, const std::vector<TrackDecoder::Piece>& pieces);

  // The mixer's side: adds what is there, up to `frames`, when playing.
  void MixInto(std::int32_t* mix, std::size_t frames);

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

class Output {
 public:
  enum class Phase { NotStarted, Opening, Ready, Absent };
  // Between attempts once the server is gone: the sound is back within this of a new server.
  static constexpr int kRetryMs = 500;
  // What the stream keeps queued at the server: the delay between a mix and its sound, and
  // the reserve against a mixing thread the system schedules late.
  static constexpr int kTargetMs = 30;

  static Output& Get();  // never freed: the mixing thread may outlive everything else

  // Begins connecting, once per process; returns at once.
  void Start();
  // Closes the connection and ends the mixing thread; never waits for the server. The output
  // stays closed for the rest of the process.
  void Shutdown();

  Phase CurrentPhase();
  std::chrono::steady_clock::time_point Deadline();
  // Waits until the opening has come to an end or its deadline has passed: true with a stream.
  bool WaitOpened();
  // How many times a stream has come up: a new value after a loss means the server is back.
  std::uint64_t Epoch();
  // Called on the mixing thread whenever the phase or epoch changed; it should only post.
  void SetListener(std::function<void()> listener);

  // Starts `pcm` at once, cutting off the effect still playing; null silences the channel.
  void PlayEffect(std::shared_ptr<const Pcm> pcm);
  void SetMusic(std::shared_ptr<MusicChannel> music);

 private:
  Output() = default;

  // On the mixing thread (libpulse's callbacks), with the mainloop locked.
  void Connect();
  void Drop();
  void Lose();
  void Tell();
  void Mix(pa_stream* stream, std::size_t bytes);
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);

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
  std::shared_ptr<MusicChannel> m_music;

  // The mixing thread's own.
  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  pa_time_event* m_attempt = nullptr;  // gives up an attempt that is not answered
  pa_time_event* m_retry = nullptr;    // the next attempt
  std::shared_ptr<const Pcm> m_effect;
  std::size_t m_effectPos = 0;
  std::vector<std::int32_t> m_mix;
};

}  // namespace vexa_audio
