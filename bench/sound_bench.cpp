// What the sound delivers at the output, recorded from the sound server's monitor with parec
// (run it under scripts/with-pulse.sh, whose null sink it records; --pipewire there for
// PipeWire), for each way of driving the output the game could take:
//  - room:   the game's own players (app/sound: one libpulse asynchronous stream, our mixer);
//  - openal: OpenAL Soft 1.19 at 256 x 9 periods, as the game played before (a source per
//            channel, the music a looping buffer);
//  - cubeb:  cubeb's PulseAudio back end, one stream at the room's target (30 ms), fed by a mixer
//            like ours.
// For each: the effect latency (from the call to the first sound at the output), the music's
// start, the longest silence at the seam of a looped 0.3 s tone, the dropouts (silences of 1 ms
// or more) in a steady tone of --steady seconds, the CPU with the output open and silent, and
// the peak memory (VmHWM) with everything loaded.
//
// A sample's time at the output is estimated from when parec hands over the block holding it,
// less the samples recorded after it; the monitor's own delivery delay (parec asks for 5 ms)
// stays in, so the latencies are upper bounds.
//
//   sound_bench [--candidate room|openal|cubeb] [--plays N] [--loops N] [--steady SECONDS]
//   sound_bench --compare [room,openal,cubeb] [--plays N] [--steady SECONDS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>

#ifdef VEXA_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#endif
#ifdef VEXA_HAVE_CUBEB
#include <cubeb/cubeb.h>
#endif
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Sound.h"

namespace {

constexpr int kRate = 44100;

QByteArray ToneWav(double seconds, double hz) {
  const auto frames = static_cast<quint32>(seconds * kRate);
  QByteArray out;
  auto put = [&out](auto v) {
    char b[sizeof v];
    qToLittleEndian(v, b);
    out.append(b, sizeof v);
  };
  out.append("RIFF");
  put(quint32{36 + frames * 2});
  out.append("WAVEfmt ");
  put(quint32{16});
  put(quint16{1});
  put(quint16{1});
  put(quint32{kRate});
  put(quint32{kRate * 2});
  put(quint16{2});
  put(quint16{16});
  out.append("data");
  put(quint32{frames * 2});
  for (quint32 i = 0; i < frames; ++i)
    put(static_cast<qint16>(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / kRate))));
  return out;
}

// The monitor's samples, each block stamped with the time it arrived.
class Recorder {
 public:
  ~Recorder() {
    m_process.disconnect();
    m_process.kill();
    m_process.waitForFinished(3000);
  }
  bool Start() {
    const QString sink = qEnvironmentVariable("VEXA_PULSE_SINK");
    m_process.start(QStandardPaths::findExecutable(QStringLiteral("parec")),
                    {QStringLiteral("-d"), sink.isEmpty() ? QStringLiteral("@DEFAULT_MONITOR@") : sink + ".monitor",
                     QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                     QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    if (!m_process.waitForStarted(5000)) return false;
    m_clock.start();
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
      m_bytes += m_process.readAllStandardOutput();
      m_stamps.push_back({static_cast<qint64>(m_bytes.size() / 2), m_clock.nsecsElapsed()});
    });
    return QTest::qWaitFor([this] { return m_bytes.size() > 0; }, 5000);
  }
  qint64 NowNs() const { return m_clock.nsecsElapsed(); }
  qint64 Samples() const { return m_bytes.size() / 2; }
  qint16 At(qint64 i) const { return qFromLittleEndian(reinterpret_cast<const qint16*>(m_bytes.constData())[i]); }

  // Estimated time (ns on NowNs()'s clock) sample i was at the monitor.
  qint64 TimeOf(qint64 i) const {
    const auto it = std::lower_bound(m_stamps.begin(), m_stamps.end(), i + 1,
                                     [](const Stamp& s, qint64 v) { return s.samplesEnd < v; });
    if (it == m_stamps.end()) return -1;
    return it->arrivedNs - (it->samplesEnd - i) * 1'000'000'000LL / kRate;
  }
  // First sample at or after the one recorded at timeNs whose magnitude passes the threshold.
  qint64 FirstLoudAfter(qint64 timeNs) const {
    qint64 i = 0;
    while (i < Samples() && TimeOf(i) < timeNs) ++i;
    for (; i < Samples(); ++i)
      if (std::abs(At(i)) > 1000) return i;
    return -1;
  }

 private:
  struct Stamp {
    qint64 samplesEnd;
    qint64 arrivedNs;
  };
  QProcess m_process;
  QElapsedTimer m_clock;
  QByteArray m_bytes;
  std::vector<Stamp> m_stamps;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Call -> first sound, in ms, for each play that was heard; play() starts one sound.
template <typename PlayFn>
std::vector<double> MeasureLatency(const Recorder& rec, int plays, PlayFn play) {
  std::vector<double> ms;
  for (int i = 0; i < plays; ++i) {
    const qint64 t0 = rec.NowNs();
    play();
    QTest::qWait(300);
    const qint64 loud = rec.FirstLoudAfter(t0);
    if (loud >= 0) ms.push_back(static_cast<double>(rec.TimeOf(loud) - t0) / 1e6);
  }
  return ms;
}

// Silences inside the sound that starts at sample `first`: the longest, and how many last
// 1 ms or more (a sine at 440 Hz stays under the threshold for well under 0.1 ms at each zero
// crossing, so those are dropouts, not the tone).
struct Silences {
  double longestMs = 0;
  int dropouts = 0;
  double heardS = 0;
};

Silences FindSilences(const Recorder& rec, qint64 first) {
  Silences out;
  if (first < 0) return out;
  qint64 last = rec.Samples() - 1;
  while (last > first && std::abs(rec.At(last)) <= 1000) --last;
  qint64 longest = 0, run = 0;
  for (qint64 i = first; i <= last; ++i) {
    if (std::abs(rec.At(i)) <= 1000) {
      ++run;
      if (run == kRate / 1000) ++out.dropouts;
    } else {
      run = 0;
    }
    longest = std::max(longest, run);
  }
  out.longestMs = static_cast<double>(longest) * 1000.0 / kRate;
  out.heardS = static_cast<double>(last - first) / kRate;
  return out;
}

// 16-bit mono samples at kRate of a WAV that ToneWav() made.
std::vector<qint16> Samples(const QByteArray& wav) {
  std::vector<qint16> out(static_cast<std::size_t>((wav.size() - 44) / 2));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = qFromLittleEndian(reinterpret_cast<const qint16*>(wav.constData() + 44)[i]);
  return out;
}

long PeakRssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

// One way of driving the output: an effect channel (a new effect cuts off the one playing) and
// a looping track.
class Candidate {
 public:
  virtual ~Candidate() = default;
  virtual bool Open(const QString& effectsDir) = 0;  // ready to play when true
  virtual void Effect() = 0;
  virtual bool OpenMusic(const QString& wavPath) = 0;
  virtual void PlayMusic() = 0;
  virtual void StopMusic() = 0;
  virtual int Loops() = 0;
};

class RoomCandidate final : public Candidate {
 public:
  bool Open(const QString& effectsDir) override {
    if (!VexaHasAudioOutput()) return false;
    m_effects = std::make_unique<TEffectPlayer>(nullptr, effectsDir + '/');
    m_effects->Load();
    return true;
  }
  void Effect() override { m_effects->Play(u"turn"); }
  bool OpenMusic(const QString& path) override { return m_music.Open(path); }
  void PlayMusic() override { m_music.Play(); }
  void StopMusic() override { m_music.Stop(); }
  int Loops() override { return m_music.Loops(); }

 private:
  std::unique_ptr<TEffectPlayer> m_effects;
  TMusicPlayer m_music;
};

// Our kind of mixer for the candidates that pull: the effect from its start, the track looping.
class PullMixer {
 public:
  void SetEffect(std::vector<qint16> pcm) { m_effectPcm = std::move(pcm); }
  void SetTrack(std::vector<qint16> pcm) {
    std::lock_guard lock(m_mutex);
    m_track = std::move(pcm);
    m_trackPos = 0;
    m_loops = 0;
  }
  void Effect() { m_effectStart = true; }
  void Music(bool on) { m_music = on; }
  int Loops() const { return m_loops; }
  // Stereo 16-bit frames.
  void Fill(qint16* out, std::size_t frames) {
    std::lock_guard lock(m_mutex);
    if (m_effectStart.exchange(false)) m_effectPos = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      int v = 0;
      if (m_effectPos < m_effectPcm.size()) v += m_effectPcm[m_effectPos++];
      if (m_music && !m_track.empty()) {
        v += m_track[m_trackPos++];
        if (m_trackPos == m_track.size()) {
          m_trackPos = 0;
          ++m_loops;
        }
      }
      out[2 * i] = out[2 * i + 1] = static_cast<qint16>(std::clamp(v, -32768, 32767));
    }
  }

 private:
  std::mutex m_mutex;  // the bench's own: only SetTrack() takes it besides the callback
  std::vector<qint16> m_effectPcm, m_track;
  std::size_t m_effectPos = SIZE_MAX, m_trackPos = 0;
  std::atomic<bool> m_effectStart{false}, m_music{false};
  std::atomic<int> m_loops{0};
};

#ifdef VEXA_HAVE_OPENAL
class OpenAlCandidate final : public Candidate {
 public:
  ~OpenAlCandidate() override {
    if (m_context == nullptr) return;
    alDeleteSources(2, m_sources.data());
    alDeleteBuffers(2, m_buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
  }
  bool Open(const QString& effectsDir) override {
    // The periods the game gave OpenAL Soft: 256 frames x 9.
    m_conf.setFileTemplate(QDir::temp().filePath("sound_bench-XXXXXX.conf"));
    if (!m_conf.open() || m_conf.write("[general]\nperiod_size = 256\nperiods = 9\n") <= 0) return false;
    m_conf.close();
    qputenv("ALSOFT_CONF", QFile::encodeName(m_conf.fileName()));
    m_device = alcOpenDevice(nullptr);
    if (m_device == nullptr) return false;
    constexpr std::array<ALCint, 3> attributes{0x20003 /* ALC_MAX_AUXILIARY_SENDS */, 0, 0};
    m_context = alcCreateContext(m_device, attributes.data());
    if (m_context == nullptr || alcMakeContextCurrent(m_context) == ALC_FALSE) return false;
    alGenSources(2, m_sources.data());
    alGenBuffers(2, m_buffers.data());
    for (ALuint source : m_sources) alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    QFile effect(effectsDir + "/turn.wav");
    if (!effect.open(QIODevice::ReadOnly)) return false;
    const std::vector<qint16> pcm = Samples(effect.readAll());
    alBufferData(m_buffers[0], AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), kRate);
    alSourcei(m_sources[0], AL_BUFFER, static_cast<ALint>(m_buffers[0]));
    return alGetError() == AL_NO_ERROR;
  }
  void Effect() override {
    alSourceStop(m_sources[0]);
    alSourcePlay(m_sources[0]);
  }
  bool OpenMusic(const QString& path) override {
    QFile track(path);
    if (!track.open(QIODevice::ReadOnly)) return false;
    const std::vector<qint16> pcm = Samples(track.readAll());
    m_trackMs = static_cast<qint64>(pcm.size()) * 1000 / kRate;
    alSourceStop(m_sources[1]);
    alSourcei(m_sources[1], AL_BUFFER, 0);
    alBufferData(m_buffers[1], AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), kRate);
    alSourcei(m_sources[1], AL_BUFFER, static_cast<ALint>(m_buffers[1]));
    alSourcei(m_sources[1], AL_LOOPING, AL_TRUE);
    m_playedMs = 0;
    return alGetError() == AL_NO_ERROR;
  }
  void PlayMusic() override {
    m_playing.start();
    alSourcePlay(m_sources[1]);
  }
  void StopMusic() override {
    m_playedMs += m_playing.elapsed();
    m_playing.invalidate();
    alSourcePause(m_sources[1]);
  }
  int Loops() override {
    return static_cast<int>((m_playedMs + (m_playing.isValid() ? m_playing.elapsed() : 0)) /
                            std::max<qint64>(1, m_trackMs));
  }

 private:
  QTemporaryFile m_conf;
  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  std::array<ALuint, 2> m_sources{}, m_buffers{};
  qint64 m_trackMs = 1, m_playedMs = 0;
  QElapsedTimer m_playing;
};
#endif

#ifdef VEXA_HAVE_CUBEB
class CubebCandidate final : public Candidate {
 public:
  ~CubebCandidate() override {
    if (m_stream != nullptr) {
      cubeb_stream_stop(m_stream);
      cubeb_stream_destroy(m_stream);
    }
    if (m_context != nullptr) cubeb_destroy(m_context);
  }
  bool Open(const QString& effectsDir) override {
    if (cubeb_init(&m_context, "sound_bench", "pulse") != CUBEB_OK) return false;
    QFile effect(effectsDir + "/turn.wav");
    if (!effect.open(QIODevice::ReadOnly)) return false;
    m_mixer.SetEffect(Samples(effect.readAll()));
    cubeb_stream_params params{};
    params.format = CUBEB_SAMPLE_S16LE;
    params.rate = kRate;
    params.channels = 2;
    params.layout = CUBEB_LAYOUT_STEREO;
    params.prefs = CUBEB_STREAM_PREF_NONE;
    // The room's target (30 ms), so that the two differ in their library only.
    const uint32_t latencyFrames = kRate * 30 / 1000;
    if (cubeb_stream_init(
            m_context, &m_stream, "sound_bench", nullptr, nullptr, nullptr, &params, latencyFrames,
            [](cubeb_stream*, void* user, const void*, void* out, long frames) {
              static_cast<PullMixer*>(user)->Fill(static_cast<qint16*>(out), static_cast<std::size_t>(frames));
              return frames;
            },
            [](cubeb_stream*, void*, cubeb_state) {}, &m_mixer) != CUBEB_OK)
      return false;
    return cubeb_stream_start(m_stream) == CUBEB_OK;
  }
  void Effect() override { m_mixer.Effect(); }
  bool OpenMusic(const QString& path) override {
    QFile track(path);
    if (!track.open(QIODevice::ReadOnly)) return false;
    m_mixer.Music(false);
    m_mixer.SetTrack(Samples(track.readAll()));
    return true;
  }
  void PlayMusic() override { m_mixer.Music(true); }
  void StopMusic() override { m_mixer.Music(false); }
  int Loops() override { return m_mixer.Loops(); }

 private:
  PullMixer m_mixer;
  cubeb* m_context = nullptr;
  cubeb_stream* m_stream = nullptr;
};
#endif

std::unique_ptr<Candidate> MakeCandidate(const std::string& name) {
  if (name == "room") return std::make_unique<RoomCandidate>();
#ifdef VEXA_HAVE_OPENAL
  if (name == "openal") return std::make_unique<OpenAlCandidate>();
#endif
#ifdef VEXA_HAVE_CUBEB
  if (name == "cubeb") return std::make_unique<CubebCandidate>();
#endif
  return nullptr;
}

int RunCandidate(const std::string& name, int plays, int loops, int steadySeconds) {
  QTemporaryDir dir;
  for (const QString& effect : TEffectPlayer::Names()) {
    QFile f(dir.filePath(effect + ".wav"));
    if (!f.open(QIODevice::WriteOnly) || f.write(ToneWav(0.1, 660)) <= 0) return 1;
  }
  const QString loopTrack = dir.filePath("loop.wav"), steadyTrack = dir.filePath("steady.wav");
  for (const auto& [path, seconds] : {std::pair{loopTrack, 0.3}, std::pair{steadyTrack, 1.0}}) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ToneWav(seconds, 440)) <= 0) return 1;
  }

  std::unique_ptr<Candidate> candidate = MakeCandidate(name);
  if (!candidate) {
    std::fprintf(stderr, "sound_bench: no candidate %s in this build\n", name.c_str());
    return 2;
  }
  QElapsedTimer opening;
  opening.start();
  if (!candidate->Open(dir.path())) {
    std::fprintf(stderr, "sound_bench: %s: no audio output (run it under scripts/with-pulse.sh)\n", name.c_str());
    return 1;
  }
  const qint64 openMs = opening.elapsed();
  // The output open and silent, nothing else running in the process: what the mixing costs a
  // game that sits idle.
  double idleCpuPercent = NAN;
  if (steadySeconds > 0) {
    constexpr double kIdleSeconds = 10;
    const double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    idleCpuPercent = 100 * (CpuSeconds() - before) / kIdleSeconds;
  }

  Recorder rec;
  if (!rec.Start()) {
    std::fprintf(stderr, "sound_bench: parec delivers nothing\n");
    return 1;
  }
  QTest::qWait(3000);  // a fresh output stream may be silent at first; that is start-up, not latency

  const std::vector<double> effectMs = MeasureLatency(rec, plays, [&] { candidate->Effect(); });
  QTest::qWait(300);

  if (!candidate->OpenMusic(loopTrack)) {
    std::fprintf(stderr, "sound_bench: the track was refused\n");
    return 1;
  }
  qint64 t0 = rec.NowNs();
  candidate->PlayMusic();
  if (!QTest::qWaitFor([&] { return candidate->Loops() >= loops; }, 60000)) {
    std::fprintf(stderr, "sound_bench: the loop stopped\n");
    return 1;
  }
  candidate->StopMusic();
  QTest::qWait(300);
  const qint64 first = rec.FirstLoudAfter(t0);
  const double musicStartMs = first < 0 ? NAN : static_cast<double>(rec.TimeOf(first) - t0) / 1e6;
  const Silences loop = FindSilences(rec, first);

  Silences steady;
  if (steadySeconds > 0) {
    if (!candidate->OpenMusic(steadyTrack)) return 1;
    t0 = rec.NowNs();
    candidate->PlayMusic();
    QTest::qWait(steadySeconds * 1000);
    candidate->StopMusic();
    QTest::qWait(300);
    steady = FindSilences(rec, rec.FirstLoudAfter(t0));
  }
  const long peakKb = PeakRssKb();

  const double median = Percentile(effectMs, 0.5), p90 = Percentile(effectMs, 0.9);
  std::printf("sound through %s: %zu of %d effects heard, output open in %lld ms\n", name.c_str(), effectMs.size(),
              plays, static_cast<long long>(openMs));
  std::printf("  effect call -> first sound at the output: median %.1f ms, p90 %.1f ms\n", median, p90);
  std::printf("  music Play() -> first sound: %.1f ms\n", musicStartMs);
  std::printf("  loop of a 0.3 s tone (%.1f s heard): longest silence %.2f ms\n", loop.heardS, loop.longestMs);
  if (steadySeconds > 0) {
    std::printf("  steady tone, %.1f s heard: %d dropouts, longest silence %.2f ms\n", steady.heardS, steady.dropouts,
                steady.longestMs);
    std::printf("  CPU with the output open and silent: %.2f %% of one core\n", idleCpuPercent);
  }
  std::printf("  peak memory: %.1f MiB\n", static_cast<double>(peakKb) / 1024);
  std::printf(
      "RESULT sound %s effects_heard=%zu effects_played=%d effect_median_ms=%.1f effect_p90_ms=%.1f "
      "music_start_ms=%.1f loop_gap_ms=%.2f steady_s=%.1f dropouts=%d steady_gap_ms=%.2f idle_cpu_percent=%.2f "
      "peak_rss_kb=%ld open_ms=%lld\n",
      name.c_str(), effectMs.size(), plays, median, p90, musicStartMs, loop.longestMs, steady.heardS, steady.dropouts,
      steady.longestMs, idleCpuPercent, peakKb, static_cast<long long>(openMs));
  return 0;
}

// "key=value" fields of the RESULT line in a run's output.
std::string Field(const QString& output, const QString& key) {
  for (const QString& line : output.split('\n'))
    if (line.startsWith("RESULT "))
      for (const QString& item : line.split(' '))
        if (item.startsWith(key + '=')) return item.mid(key.size() + 1).toStdString();
  return "?";
}

// Each candidate in a process of its own, one after the other, on the same server.
int RunCompare(const QString& names, int plays, int steadySeconds) {
  std::printf("%-8s %8s %8s %8s %9s %9s %9s %9s %10s\n", "output", "median", "p90", "heard", "dropouts", "music",
              "seam", "idle CPU", "peak RSS");
  std::fflush(stdout);
  int status = 0;
  std::vector<QString> results;
  for (const QString& name : names.split(',', Qt::SkipEmptyParts)) {
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QCoreApplication::applicationFilePath(),
              {"--candidate", name, "--plays", QString::number(plays), "--steady", QString::number(steadySeconds)});
    if (!run.waitForFinished((steadySeconds + 180) * 1000) || run.exitCode() != 0) {
      std::printf("%-8s failed\n", qPrintable(name));
      status = 1;
      continue;
    }
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    const double peakMiB = std::atof(Field(out, "peak_rss_kb").c_str()) / 1024;
    std::printf("%-8s %5s ms %5s ms %3s of %-3s %9s %6s ms %6s ms %7s %% %6.1f MiB\n", qPrintable(name),
                Field(out, "effect_median_ms").c_str(), Field(out, "effect_p90_ms").c_str(),
                Field(out, "effects_heard").c_str(), Field(out, "effects_played").c_str(),
                Field(out, "dropouts").c_str(), Field(out, "music_start_ms").c_str(), Field(out, "loop_gap_ms").c_str(),
                Field(out, "idle_cpu_percent").c_str(), peakMiB);
    std::fflush(stdout);
    for (const QString& line : out.split('\n'))
      if (line.startsWith("RESULT ")) results.push_back(line);
  }
  for (const QString& line : results) std::printf("%s\n", qPrintable(line));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  VexaSetSoundModule(QStringLiteral(VEXA_SOUND_MODULE_PATH));  // the build's, beside no program
  int plays = 40, loops = 20, steady = 0;
  std::string candidate = "room";
  QString compare;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc && argv[i + 1][0] != '-';
    if (arg == "--compare")
      compare = hasValue ? QString::fromLocal8Bit(argv[i + 1]) : QStringLiteral("room,openal,cubeb");
    if (!hasValue) continue;
    if (arg == "--plays") plays = std::atoi(argv[i + 1]);
    if (arg == "--loops") loops = std::atoi(argv[i + 1]);
    if (arg == "--steady") steady = std::atoi(argv[i + 1]);
    if (arg == "--candidate") candidate = argv[i + 1];
    ++i;
  }
  if (!compare.isEmpty()) return RunCompare(compare, plays, std::max(steady, 10));
  return RunCandidate(candidate, plays, loops, steady);
}
