// What the sound layer delivers at the output, recorded from the sound server's monitor with
// parec (run it under scripts/with-pulse.sh, whose null sink it records):
//  - effect latency: from the call to TEffectPlayer::Play() to the first sound at the output;
//  - music start latency: from the first TMusicPlayer::Play() to the first sound;
//  - loop gap: the longest silence inside a short continuous tone looped by the music player;
//  - with --steady S: the dropouts (silences of 1 ms or more) in a steady tone of S seconds
//    played by the music player, and the CPU the process spends with the output open and
//    silent (before anything plays).
//
// --curve runs itself once per mixing setting (OpenAL Soft's period size x period count, given to
// each run through ALSOFT_CONF) and prints the table of latency, dropouts and idle CPU, then the
// same latency for a raw PulseAudio stream with small buffers: the limit of this sound stack.
// Run it under load (say, a busy loop on every core) to see which settings stay clean.
//
// A sample's time at the output is estimated from when parec hands over the block holding it,
// less the samples recorded after it; the monitor's own delivery delay (parec asks for 5 ms)
// stays in, so the latencies are upper bounds.
//
//   sound_bench [--plays N] [--loops N] [--steady SECONDS] [--label NAME]
//   sound_bench --curve [POINTS] [--plays N] [--steady SECONDS]   (POINTS: 1024x3,512x4,...)
//   sound_bench --raw-pulse [--plays N]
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

#include <AL/alc.h>
#ifdef VEXA_HAVE_PULSE_SIMPLE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "AudioSettings.h"
#include "Sound.h"

namespace {

constexpr int kRate = 44100;
// The settings --curve tries by default: OpenAL Soft's own first.
constexpr char kCurvePoints[] = "1024x3,512x4,512x3,384x4,384x6,256x4,256x6,256x8,256x9";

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

// The players through OpenAL Soft, with whatever configuration this process was given.
int RunPlayers(int plays, int loops, int steadySeconds, const std::string& label) {
  if (!VexaHasAudioOutput()) {
    std::fprintf(stderr, "sound_bench: no audio output (run it under scripts/with-pulse.sh)\n");
    return 1;
  }
  ALCint refresh = 0, frequency = 0;
  ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
  alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
  const QByteArray conf = qgetenv("ALSOFT_CONF");

  QTemporaryDir dir;
  for (const QString& name : TEffectPlayer::Names()) {
    QFile f(dir.filePath(name + ".wav"));
    if (!f.open(QIODevice::WriteOnly) || f.write(ToneWav(0.1, 660)) <= 0) return 1;
  }
  QFile track(dir.filePath("loop.wav"));
  if (!track.open(QIODevice::WriteOnly) || track.write(ToneWav(0.3, 440)) <= 0) return 1;
  track.close();
  QFile steadyTrack(dir.filePath("steady.wav"));
  if (!steadyTrack.open(QIODevice::WriteOnly) || steadyTrack.write(ToneWav(1.0, 440)) <= 0) return 1;
  steadyTrack.close();

  TEffectPlayer effects(nullptr, dir.path() + '/');
  effects.Load();
  // The output open and silent, nothing else running in the process: what the mixing costs
  // a game that sits idle.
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
  QTest::qWait(3000);  // a fresh output stream is silent at first; that is start-up, not latency

  const std::vector<double> effectMs = MeasureLatency(rec, plays, [&] { effects.Play(u"turn"); });
  QTest::qWait(300);

  TMusicPlayer music;
  if (!music.Open(track.fileName())) {
    std::fprintf(stderr, "sound_bench: the music player refused the track\n");
    return 1;
  }
  qint64 t0 = rec.NowNs();
  music.Play();
  if (!QTest::qWaitFor([&] { return music.Loops() >= loops; }, 60000)) {
    std::fprintf(stderr, "sound_bench: the loop stopped\n");
    return 1;
  }
  music.Stop();
  QTest::qWait(300);
  const qint64 first = rec.FirstLoudAfter(t0);
  const double musicStartMs = first < 0 ? NAN : static_cast<double>(rec.TimeOf(first) - t0) / 1e6;
  const Silences loop = FindSilences(rec, first);

  Silences steady;
  if (steadySeconds > 0) {
    if (!music.Open(steadyTrack.fileName())) return 1;
    t0 = rec.NowNs();
    music.Play();
    QTest::qWait(steadySeconds * 1000);
    music.Stop();
    QTest::qWait(300);
    steady = FindSilences(rec, rec.FirstLoudAfter(t0));
  }

  const double median = Percentile(effectMs, 0.5), p90 = Percentile(effectMs, 0.9);
  std::printf("sound on %s (%s; mixing at %d Hz, %d periods a second): %zu of %d effects heard\n", label.c_str(),
              conf.isEmpty() ? "OpenAL Soft's own configuration" : conf.constData(), frequency, refresh,
              effectMs.size(), plays);
  std::printf("  effect call -> first sound at the output: median %.1f ms, p90 %.1f ms\n", median, p90);
  std::printf("  music Play() -> first sound: %.1f ms\n", musicStartMs);
  std::printf("  loop of a 0.3 s tone, %d times (%.1f s heard): longest silence %.2f ms\n", music.Loops(), loop.heardS,
              loop.longestMs);
  if (steadySeconds > 0) {
    std::printf("  steady tone, %.1f s heard: %d dropouts, longest silence %.2f ms\n", steady.heardS, steady.dropouts,
                steady.longestMs);
    std::printf("  CPU with the output open and silent: %.2f %% of one core\n", idleCpuPercent);
  }
  std::printf(
      "RESULT sound %s effects_heard=%zu effects_played=%d effect_median_ms=%.1f effect_p90_ms=%.1f "
      "music_start_ms=%.1f loop_gap_ms=%.2f loops=%d refresh_hz=%d steady_s=%.1f dropouts=%d "
      "steady_gap_ms=%.2f idle_cpu_percent=%.2f\n",
      label.c_str(), effectMs.size(), plays, median, p90, musicStartMs, loop.longestMs, music.Loops(), refresh,
      steady.heardS, steady.dropouts, steady.longestMs, idleCpuPercent);
  return 0;
}

// A plain PulseAudio playback stream that asks the server for `targetMs` of buffering in all,
// fed silence in 1 ms blocks until a sound is asked for: how soon this stack can sound at all.
int RunRawPulse(int plays) {
#ifdef VEXA_HAVE_PULSE_SIMPLE
  Recorder rec;
  if (!rec.Start()) {
    std::fprintf(stderr, "sound_bench: parec delivers nothing\n");
    return 1;
  }
  const QByteArray sink = qgetenv("VEXA_PULSE_SINK");
  for (const int targetMs : {5, 10, 20}) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(targetMs) * 1000, &format));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(1000, &format));
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "sound_bench", PA_STREAM_PLAYBACK, sink.isEmpty() ? nullptr : sink.constData(), "raw",
                      &format, nullptr, &attr, &error);
    if (stream == nullptr) {
      std::fprintf(stderr, "sound_bench: no raw PulseAudio stream: %s\n", pa_strerror(error));
      return 1;
    }
    std::atomic<int> toneBlocks{0};
    std::atomic<bool> quit{false};
    std::thread writer([&] {
      constexpr int kBlock = kRate / 1000;
      std::array<qint16, kBlock> block{};
      std::int64_t phase = 0;
      while (!quit) {
        const bool tone = toneBlocks > 0;
        for (int i = 0; i < kBlock; ++i, ++phase)
          block[static_cast<std::size_t>(i)] =
              tone ? static_cast<qint16>(
                         std::lround(16000 * std::sin(2 * std::numbers::pi * 660 * static_cast<double>(phase) / kRate)))
                   : qint16{0};
        if (tone) --toneBlocks;
        if (pa_simple_write(stream, block.data(), sizeof block, nullptr) < 0) break;
      }
    });
    QTest::qWait(3000);
    const std::vector<double> ms = MeasureLatency(rec, plays, [&] { toneBlocks = 100; });
    quit = true;
    writer.join();
    pa_simple_free(stream);
    const double median = Percentile(ms, 0.5), p90 = Percentile(ms, 0.9);
    std::printf("raw PulseAudio stream, %d ms buffered: %zu of %d heard, median %.1f ms, p90 %.1f ms\n", targetMs,
                ms.size(), plays, median, p90);
    std::printf("RESULT rawpulse %dms heard=%zu played=%d median_ms=%.1f p90_ms=%.1f\n", targetMs, ms.size(), plays,
                median, p90);
  }
  return 0;
#else
  (void)plays;
  std::fprintf(stderr, "sound_bench: built without libpulse-simple (scripts/setup.sh --test installs it)\n");
  return 1;
#endif
}

// "key=value" fields of the RESULT line in a run's output.
std::string Field(const QString& output, const QString& key) {
  for (const QString& line : output.split('\n'))
    if (line.startsWith("RESULT "))
      for (const QString& item : line.split(' '))
        if (item.startsWith(key + '=')) return item.mid(key.size() + 1).toStdString();
  return "?";
}

int RunCurve(const QString& points, int plays, int steadySeconds) {
  std::printf("mixing setting -> effect latency, dropouts in a steady tone of %d s, CPU with the output silent\n",
              steadySeconds);
  std::printf("%-10s %8s %8s %12s %9s %9s %12s %8s\n", "setting", "median", "p90", "heard", "dropouts", "longest",
              "idle CPU", "refresh");
  std::fflush(stdout);
  int status = 0;
  for (const QString& point : points.split(',', Qt::SkipEmptyParts)) {
    const QStringList parts = point.split('x');
    if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0) {
      std::fprintf(stderr, "sound_bench: a setting is FRAMESxCOUNT, not %s\n", qPrintable(point));
      return 2;
    }
    QTemporaryFile conf(QDir::temp().filePath("sound_bench-XXXXXX.conf"));
    if (!conf.open() || conf.write(vexa_audio::MixConfig({parts[0].toInt(), parts[1].toInt()})) <= 0) return 1;
    conf.close();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ALSOFT_CONF", conf.fileName());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QCoreApplication::applicationFilePath(),
              {"--plays", QString::number(plays), "--steady", QString::number(steadySeconds), "--label", point});
    if (!run.waitForFinished((steadySeconds + 120) * 1000) || run.exitCode() != 0) {
      std::printf("%-10s failed\n", qPrintable(point));
      status = 1;
      continue;
    }
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    std::printf("%-10s %5s ms %5s ms %5s of %-4s %9s %6s ms %10s %% %5s Hz\n", qPrintable(point),
                Field(out, "effect_median_ms").c_str(), Field(out, "effect_p90_ms").c_str(),
                Field(out, "effects_heard").c_str(), Field(out, "effects_played").c_str(),
                Field(out, "dropouts").c_str(), Field(out, "steady_gap_ms").c_str(),
                Field(out, "idle_cpu_percent").c_str(), Field(out, "refresh_hz").c_str());
    for (const QString& line : out.split('\n'))
      if (line.startsWith("RESULT ")) std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
  }
  QProcess raw;
  raw.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  raw.start(QCoreApplication::applicationFilePath(), {"--raw-pulse", "--plays", QString::number(plays)});
  if (!raw.waitForFinished(120000) || raw.exitCode() != 0) return 1;
  std::printf("the limit of this stack, a raw PulseAudio stream on the same recording:\n%s",
              raw.readAllStandardOutput().constData());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // As the game does: its own periods unless this run was given a configuration.
  vexa_audio::UseOwnMixSettings();
  QCoreApplication app(argc, argv);
  int plays = 40, loops = 20, steady = 0;
  std::string label = "pulse";
  QString curve;
  bool rawPulse = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc && argv[i + 1][0] != '-';
    if (arg == "--raw-pulse") rawPulse = true;
    if (arg == "--curve") curve = hasValue ? QString::fromLocal8Bit(argv[i + 1]) : QString::fromLatin1(kCurvePoints);
    if (!hasValue) continue;
    if (arg == "--plays") plays = std::atoi(argv[i + 1]);
    if (arg == "--loops") loops = std::atoi(argv[i + 1]);
    if (arg == "--steady") steady = std::atoi(argv[i + 1]);
    if (arg == "--label") label = argv[i + 1];
    ++i;
  }
  if (rawPulse) return RunRawPulse(plays);
  if (!curve.isEmpty()) return RunCurve(curve, plays, std::max(steady, 10));
  return RunPlayers(plays, loops, steady, label);
}
