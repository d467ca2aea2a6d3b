// The output on Linux: a PulseAudio playback stream (libpulse's asynchronous API on a thread of
// its own, which PipeWire's PulseAudio server takes as well), written by the mixer as the
// server asks for sound.
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include "OutputBase.h"

namespace vexa_audio {

namespace {

// What the stream keeps queued at the server: the delay between a mix and its sound, and the
// reserve against a mixing thread the system schedules late.
constexpr int kTargetMs = 30;

constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, kOutputRate, kOutputChannels};

void Arm(pa_threaded_mainloop* loop, pa_time_event* event, int ms) {
  timeval when{};
  pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  api->time_restart(event, &when);
}

void Disarm(pa_threaded_mainloop* loop, pa_time_event* event) {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  api->time_restart(event, nullptr);
}

class PulseOutput final : public OutputBase {
 public:
  void Start(int boundMs) override;
  void Shutdown() override;

 private:
  // On the mainloop's thread (libpulse's callbacks), with the mainloop locked.
  void Connect();
  void Drop();
  void Lose();
  void Write(pa_stream* stream, std::size_t bytes);
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);

  int m_boundMs = 0;
  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  pa_time_event* m_attempt = nullptr;  // gives up an attempt that is not answered
  pa_time_event* m_retry = nullptr;    // the next attempt
};

void PulseOutput::Start(int boundMs) {
  if (!BeginStart(boundMs)) return;
  m_boundMs = boundMs;
  m_loop = pa_threaded_mainloop_new();
  if (m_loop == nullptr || pa_threaded_mainloop_start(m_loop) < 0) {
    if (m_loop != nullptr) pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
    MarkBroken();
    return;
  }
  pa_threaded_mainloop_lock(m_loop);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  m_attempt = api->time_new(
      api, nullptr,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        // Not answered in time: the socket is dropped and the server asked again later.
        static_cast<PulseOutput*>(self)->Lose();
      },
      this);
  m_retry = api->time_new(
      api, nullptr,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) { static_cast<PulseOutput*>(self)->Connect(); },
      this);
  Connect();
  pa_threaded_mainloop_unlock(m_loop);
}

void PulseOutput::Connect() {
  Disarm(m_loop, m_retry);
  Drop();
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Vexa");
  if (m_context == nullptr) {
    Lose();
    return;
  }
  pa_context_set_state_callback(m_context, &PulseOutput::OnContextState, this);
  Arm(m_loop, m_attempt, m_boundMs);
  // Never starts a server of its own: the player's session has one or the game plays silently.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Lose();
}

void PulseOutput::OnContextState(pa_context* context, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      pa_stream* stream = pa_stream_new(context, "Vexa", &kSpec, nullptr);
      if (stream == nullptr) {
        output->Lose();
        return;
      }
      output->m_stream = stream;
      pa_stream_set_state_callback(stream, &PulseOutput::OnStreamState, output);
      pa_stream_set_write_callback(
          stream, [](pa_stream* s, std::size_t bytes, void* me) { static_cast<PulseOutput*>(me)->Write(s, bytes); },
          output);
      pa_buffer_attr attr{};
      attr.maxlength = static_cast<std::uint32_t>(-1);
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

void PulseOutput::OnStreamState(pa_stream* stream, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      Disarm(output->m_loop, output->m_attempt);
      output->MarkReady();
      return;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: output->Lose(); return;
    default: return;
  }
}

void PulseOutput::Lose() {
  // The objects are dropped by the next attempt, outside the callback that reported the loss.
  Disarm(m_loop, m_attempt);
  Arm(m_loop, m_retry, kRetryMs);
  const bool changed = MarkLost();
  if (m_context != nullptr) pa_context_set_state_callback(m_context, nullptr, nullptr);
  if (m_stream != nullptr) {
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
  }
  if (changed) Tell();
}

void PulseOutput::Drop() {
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

void PulseOutput::Write(pa_stream* stream, std::size_t bytes) {
  void* data = nullptr;
  if (pa_stream_begin_write(stream, &data, &bytes) < 0 || data == nullptr) return;
  const std::size_t frames = bytes / (sizeof(std::int16_t) * kOutputChannels);
  Mix(static_cast<std::int16_t*>(data), frames);
  pa_stream_write(stream, data, frames * sizeof(std::int16_t) * kOutputChannels, nullptr, 0, PA_SEEK_RELATIVE);
}

void PulseOutput::Shutdown() {
  if (!BeginShutdown() || m_loop == nullptr) return;
  // Dropping the socket is all the server is told: nothing here waits for an answer, so a
  // stopped or wedged server cannot hold the program's end.
  pa_threaded_mainloop_lock(m_loop);
  Drop();
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  api->time_free(m_attempt);
  api->time_free(m_retry);
  pa_threaded_mainloop_unlock(m_loop);
  pa_threaded_mainloop_stop(m_loop);
  pa_threaded_mainloop_free(m_loop);
  m_loop = nullptr;
}

}  // namespace

Output& PlatformOutput() {
  static auto* const output = new PulseOutput;  // never freed: see Backend::TheOutput
  return *output;
}

}  // namespace vexa_audio
