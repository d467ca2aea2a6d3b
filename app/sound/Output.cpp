// The audio output on libpulse's asynchronous API, its mixer, and the UI thread's view of it.
#include "Output.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "Sound.h"

namespace vexa_audio {

void MusicChannel::Push(const std::vector<std::int16_t>& frames, const std::vector<TrackDecoder::Piece>& pieces) {
  const std::size_t count = frames.size() / kOutputChannels;
  {
    // The marks go in before the samples are published, so the mixer can never have taken frames
    // that the position map does not cover yet.
    std::lock_guard lock(m_marksMutex);
    for (const TrackDecoder::Piece& piece : pieces)
      m_marks.push_back({m_write + piece.outputOffset, piece.trackFrame, piece.loopStart});
    Prune();
  }
  for (std::size_t i = 0; i < count; ++i) {
    // m_write only grows and is wrapped here alone: running frame 65540 lands in slot 4 of the
    // 65536.
    const std::size_t at = static_cast<std::size_t>((m_write + i) % kCapacity) * kOutputChannels;
    m_ring[at] = frames[i * 2];
    m_ring[at + 1] = frames[i * 2 + 1];
  }
  m_write += count;
  m_written.store(m_write, std::memory_order_release);
}

void MusicChannel::MixInto(std::int32_t* mix, std::size_t frames) {
  // While stopped, m_read stays where it is, so playing resumes at the same frame.
  if (!playing.load(std::memory_order_acquire)) return;
  const std::uint64_t read = m_read.load(std::memory_order_relaxed);
  const std::uint64_t available = m_written.load(std::memory_order_acquire) - read;
  // When the feeder is behind, only what is there is added; the rest of the mix keeps what it
  // already holds.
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
  while (m_marks.size() > 1 && m_marks[1].outputFrame <= read) {
    m_marks.pop_front();
    // A pass is counted when the mixer enters its mark, not when the feeder queues it. The first
    // mark put into the empty queue is never entered this way, so the track's first start is not a
    // loop.
    if (m_marks.front().loopStart) ++m_loopsPassed;
  }
}

std::int64_t MusicChannel::PositionMs() const {
  std::lock_guard lock(m_marksMutex);
  Prune();
  if (m_marks.empty()) return 0;
  const Mark& mark = m_marks.front();
  const std::uint64_t read = m_read.load(std::memory_order_acquire);
  // The comparison keeps the unsigned difference from wrapping round to a huge position.
  const auto since = static_cast<std::int64_t>(read > mark.outputFrame ? read - mark.outputFrame : 0);
  return (mark.trackFrame + since * m_trackRate / kOutputRate) * 1000 / m_trackRate;
}

int MusicChannel::Loops() const {
  std::lock_guard lock(m_marksMutex);
  Prune();
  return m_loopsPassed;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Must match what Mix() writes: two 16-bit samples, 4 bytes a frame.
constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, kOutputRate, kOutputChannels};

// Sets the event to fire once, ms from now; arming it again replaces the earlier time. Call it on
// the loop's thread or with the loop locked.
void Arm(pa_threaded_mainloop* loop, pa_time_event* event, int ms) {
  timeval when{};
  pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  api->time_restart(event, &when);
}

// A null time switches the event off but keeps it, so that Arm() can use it again.
void Disarm(pa_threaded_mainloop* loop, pa_time_event* event) {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  api->time_restart(event, nullptr);
}

}  // namespace

Output& Output::Get() {
  static auto* const output = new Output;  // never freed: see the header
  return *output;
}

void Output::Start() {
  {
    std::lock_guard lock(m_mutex);
    if (m_started) return;
    // Set together with the deadline under one lock, so whoever sees the output started also sees
    // its deadline.
    m_started = true;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TAudioOutput::kOpenBoundMs);
  }
  m_loop = pa_threaded_mainloop_new();
  if (m_loop == nullptr || pa_threaded_mainloop_start(m_loop) < 0) {
    if (m_loop != nullptr) pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
    std::lock_guard lock(m_mutex);
    // Without a loop there is no retry either: closed makes the phase Absent for good and wakes
    // anyone in WaitOpened().
    m_closed = true;
    m_changed.notify_all();
    return;
  }
  // The loop's thread is already running; the lock keeps it out until both events exist and the
  // first attempt is under way.
  pa_threaded_mainloop_lock(m_loop);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  m_attempt = api->time_new(
      api, nullptr,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        // Not answered in time: the socket is dropped and the server asked again later.
        auto* output = static_cast<Output*>(self);
        output->Lose();
      },
      this);
  // Both events are created switched off, and before Connect(), which disarms this one and arms
  // the other.
  m_retry = api->time_new(
      api, nullptr,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) { static_cast<Output*>(self)->Connect(); },
      this);
  Connect();
  pa_threaded_mainloop_unlock(m_loop);
}

// One attempt from a clean start: whatever the last one left behind is dropped first. It runs on
// the loop's thread for a retry, and under the loop's lock when called from Start().
void Output::Connect() {
  Disarm(m_loop, m_retry);
  Drop();
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Vexa");
  if (m_context == nullptr) {
    Lose();
    return;
  }
  pa_context_set_state_callback(m_context, &Output::OnContextState, this);
  // This bound covers the whole attempt, context and stream together; it is lifted only when the
  // stream is ready or the attempt is lost.
  Arm(m_loop, m_attempt, TAudioOutput::kOpenBoundMs);
  // Never starts a server of its own: the player's session has one or the game plays silently.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Lose();
}

void Output::OnContextState(pa_context* context, void* self) {
  auto* output = static_cast<Output*>(self);
  switch (pa_context_get_state(context)) {
    // The stream can be made only now that the server has accepted the context. Its callbacks are
    // set before it connects, so no state change or request for sound is missed.
    case PA_CONTEXT_READY: {
      pa_stream* stream = pa_stream_new(context, "Vexa", &kSpec, nullptr);
      if (stream == nullptr) {
        output->Lose();
        return;
      }
      output->m_stream = stream;
      pa_stream_set_state_callback(stream, &Output::OnStreamState, output);
      pa_stream_set_write_callback(stream, &Output::OnWrite, output);
      pa_buffer_attr attr{};
      attr.maxlength = static_cast<std::uint32_t>(-1);
      // The only size asked for; the fields set to -1 are left to the server. Each 10 ms of target
      // is 441 frames, or 1764 bytes.
      attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetMs * PA_USEC_PER_MSEC, &kSpec));
      attr.prebuf = static_cast<std::uint32_t>(-1);
      attr.minreq = static_cast<std::uint32_t>(-1);
      attr.fragsize = static_cast<std::uint32_t>(-1);
      // The target is the whole way to the speaker: the server sets its own buffer to match.
      if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
        output->Lose();
      return;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: output->Lose(); return;
    default: return;
  }
}

void Output::OnStreamState(pa_stream* stream, void* self) {
  auto* output = static_cast<Output*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY: {
      // The attempt has been answered; left armed, its timer would tear down a working stream.
      Disarm(output->m_loop, output->m_attempt);
      {
        std::lock_guard lock(output->m_mutex);
        output->m_ready = true;
        ++output->m_epoch;
      }
      output->m_changed.notify_all();
      // Tell() takes m_mutex itself, so it is called after the block above has let go of it.
      output->Tell();
      return;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: output->Lose(); return;
    default: return;
  }
}

// The common end of a failed attempt and of a lost stream: it books the next attempt and marks the
// output not ready. A second call for the same loss only sets the retry's time anew.
void Output::Lose() {
  // The objects are dropped by the next attempt, outside the callback that reported the loss.
  Disarm(m_loop, m_attempt);
  Arm(m_loop, m_retry, kRetryMs);
  bool changed = false;
  {
    std::lock_guard lock(m_mutex);
    // Only the first failure or the loss of a working stream is news; the retries that fail after
    // it tell the listener nothing.
    changed = m_ready || !m_failedOnce;
    m_ready = false;
    m_failedOnce = true;
  }
  m_changed.notify_all();
  // The dead objects stay until Drop(), so their callbacks are taken off now and cannot report the
  // same loss again.
  if (m_context != nullptr) pa_context_set_state_callback(m_context, nullptr, nullptr);
  if (m_stream != nullptr) {
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
  }
  if (changed) Tell();
}

// Lets go of the stream before the context it belongs to. The callbacks come off first, because
// disconnecting changes the state and would otherwise lead back into Lose(). With nothing open it
// does nothing.
void Output::Drop() {
  if (m_stream != nullptr) {
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
  }
  if (m_context != nullptr) {
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
  }
}

// The listener runs with m_mutex held, so it must not call back into the output. In return, once
// SetListener() has replaced a listener, the old one is no longer running.
void Output::Tell() {
  std::lock_guard lock(m_mutex);
  if (m_listener) m_listener();
}

void Output::OnWrite(pa_stream* stream, std::size_t bytes, void* self) {
  static_cast<Output*>(self)->Mix(stream, bytes);
}

// Runs on the loop's thread each time the server wants more sound. The mix mutex is held only to
// pick up what the UI thread left, never while mixing; m_effect and m_effectPos are used here
// alone and need no lock.
void Output::Mix(pa_stream* stream, std::size_t bytes) {
  std::shared_ptr<MusicChannel> music;
  {
    std::lock_guard lock(m_mixMutex);
    // The flag is separate from the pointer because a null effect is a request too: it silences
    // the channel.
    if (m_effectPending) {
      m_effect = std::move(m_nextEffect);
      m_effectPos = 0;
      m_effectPending = false;
    }
    // This copy keeps the channel alive through the mix, even if SetMusic() replaces it meanwhile.
    music = m_music;
  }
  void* data = nullptr;
  if (pa_stream_begin_write(stream, &data, &bytes) < 0 || data == nullptr) return;
  // Counted after pa_stream_begin_write(), which may lower bytes to the room it really gives.
  const std::size_t frames = bytes / (sizeof(std::int16_t) * kOutputChannels);
  m_mix.assign(frames * kOutputChannels, 0);
  if (m_effect) {
    // An effect of 3000 frames mixed into buffers of 2205 gives 2205 and then 795; the rest of the
    // second buffer gets no effect, and the effect is released.
    const std::size_t n = std::min(frames, m_effect->Frames() - m_effectPos);
    const std::int16_t* from = m_effect->samples.data() + m_effectPos * kOutputChannels;
    for (std::size_t i = 0; i < n * kOutputChannels; ++i) m_mix[i] += from[i];
    m_effectPos += n;
    if (m_effectPos >= m_effect->Frames()) m_effect.reset();
  }
  if (music) music->MixInto(m_mix.data(), frames);
  auto* out = static_cast<std::int16_t*>(data);
  // The sum is kept in 32 bits and limited only here: 30000 + 10000 becomes 32767 instead of
  // wrapping to a negative sample.
  for (std::size_t i = 0; i < frames * kOutputChannels; ++i)
    out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(m_mix[i], -32768, 32767));
  pa_stream_write(stream, data, frames * sizeof(std::int16_t) * kOutputChannels, nullptr, 0, PA_SEEK_RELATIVE);
}

void Output::Shutdown() {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return;
    m_closed = true;
    // Marking it started makes a later Start() do nothing, so a closed output is not opened again.
    m_started = true;
    m_ready = false;
    m_listener = nullptr;
  }
  m_changed.notify_all();
  if (m_loop == nullptr) return;
  // Dropping the socket is all the server is told: nothing here waits for an answer, so a
  // stopped or wedged server cannot hold the program's end.
  pa_threaded_mainloop_lock(m_loop);
  Drop();
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  // The events belong to the loop and go before it, while the lock still keeps its thread out.
  api->time_free(m_attempt);
  api->time_free(m_retry);
  pa_threaded_mainloop_unlock(m_loop);
  // Stopping waits for the loop's thread to end, so the lock must be released first or the two
  // would wait for each other.
  pa_threaded_mainloop_stop(m_loop);
  pa_threaded_mainloop_free(m_loop);
  m_loop = nullptr;
}

Output::Phase Output::CurrentPhase() {
  std::lock_guard lock(m_mutex);
  if (!m_started) return Phase::NotStarted;
  if (m_ready) return Phase::Ready;
  // Opening means the first attempt only: after a failure, a lost stream or the deadline, the
  // phase is Absent until a stream is ready, even while a retry is under way.
  if (!m_closed && !m_failedOnce && m_epoch == 0 && std::chrono::steady_clock::now() < m_deadline)
    return Phase::Opening;
  return Phase::Absent;
}

std::chrono::steady_clock::time_point Output::Deadline() {
  std::lock_guard lock(m_mutex);
  return m_deadline;
}

bool Output::WaitOpened() {
  Start();
  std::unique_lock lock(m_mutex);
  // A failed first attempt ends the wait early. The lock is held again when the wait returns, so
  // m_ready is read under it.
  return m_changed.wait_until(lock, m_deadline, [this] { return m_ready || m_closed || m_failedOnce; }) && m_ready;
}

std::uint64_t Output::Epoch() {
  std::lock_guard lock(m_mutex);
  return m_epoch;
}

void Output::SetListener(std::function<void()> listener) {
  std::lock_guard lock(m_mutex);
  // Ignored after closing, so a closed output never holds a listener.
  if (!m_closed) m_listener = std::move(listener);
}

void Output::PlayEffect(std::shared_ptr<const Pcm> pcm) {
  std::lock_guard lock(m_mixMutex);
  // Only left here for the next Mix(); of two effects started before it runs, the later one is
  // heard.
  m_nextEffect = std::move(pcm);
  m_effectPending = true;
}

void Output::SetMusic(std::shared_ptr<MusicChannel> music) {
  std::lock_guard lock(m_mixMutex);
  m_music = std::move(music);
}

}  // namespace vexa_audio

// ---------------------------------------------------------------------------------------------

using vexa_audio::Output;

TAudioOutput& TAudioOutput::Instance() {
  // One per application object, dying with it; the output itself is the process's.
  static QPointer<TAudioOutput> instance;
  // The pointer clears itself when the application object deletes its child, so a later
  // application gets a new instance.
  if (instance.isNull()) instance = new TAudioOutput(QCoreApplication::instance());
  return *instance;
}

TAudioOutput::TAudioOutput(QObject* parent) : QObject(parent) {
  // Closed while everything is still there: the quit is the last moment the program's objects
  // are all alive, and closing does not wait for the server.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TAudioOutput::Shutdown);
  Output::Get().SetListener([this] {
    // On the mixing thread, under the output's lock, which the destructor takes to clear this
    // before anything of the object is gone.
    QMetaObject::invokeMethod(this, &TAudioOutput::Update, Qt::QueuedConnection);
  });
}

TAudioOutput::~TAudioOutput() {
  // Waits for a listener call in progress, after which nothing on the mixing thread can reach this
  // object.
  Output::Get().SetListener(nullptr);
  Shutdown();
}

void TAudioOutput::Shutdown() { Output::Get().Shutdown(); }

// May be called again for every track: Start() acts only once, and Update() reports only what is
// new.
void TAudioOutput::Open() {
  Output& output = Output::Get();
  output.Start();
  // The bound, kept on the UI thread: past it the opening counts as failed, whatever the
  // connection is doing.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(output.Deadline() - std::chrono::steady_clock::now());
  // The cast cuts off part of a millisecond, so one is added: with 99.6 ms left the timer is set
  // to 100, not 99, and fires past the deadline.
  QTimer::singleShot(std::max<std::chrono::milliseconds::rep>(0, left.count()) + 1, Qt::PreciseTimer, this,
                     &TAudioOutput::Update);
  // Covers an opening that has already ended, for which the listener may not be called again.
  Update();
}

TAudioOutput::State TAudioOutput::CurrentState() {
  switch (Output::Get().CurrentPhase()) {
    case Output::Phase::NotStarted: return State::NotStarted;
    case Output::Phase::Opening: return State::Opening;
    case Output::Phase::Ready: return State::Ready;
    case Output::Phase::Absent: break;
  }
  return State::Absent;
}

// Turns phase and epoch into signals: settled once, when the opening ends either way, then
// restored for each new stream noticed after that.
void TAudioOutput::Update() {
  const State state = CurrentState();
  const std::uint64_t epoch = Output::Get().Epoch();
  if (!m_reported) {
    if (state == State::NotStarted || state == State::Opening) return;
    m_reported = true;
    // The epoch is noted at settling, so the stream that settled the opening is not also reported
    // as restored. After a failure it is usually 0, and the first stream to come up, epoch 1, is.
    m_epoch = epoch;
    emit settled(state == State::Ready);
    return;
  }
  // A stream that came up after the opening settled: the server is back (or came at last).
  if (epoch != m_epoch && state == State::Ready) {
    // Stored before the signal: the music player answers restored by opening its track again,
    // which comes back into Update() and must find nothing new.
    m_epoch = epoch;
    emit restored();
  }
}

// Starts the opening if need be and blocks the caller until it ends, at the latest at the
// deadline.
bool VexaHasAudioOutput() { return Output::Get().WaitOpened(); }
