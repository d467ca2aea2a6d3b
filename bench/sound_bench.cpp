// What the sound layer delivers at the output, recorded from the sound server's monitor with
// parec (run it under scripts/with-pulse.sh, whose null sink it records):
//  - effect latency: from the call to TEffectPlayer::Play() to the first sound at the output;
//  - music start latency: from the first TMusicPlayer::Play() to the first sound;
//  - loop gap: the longest silence inside a short continuous tone looped by the music player.
//
// A sample's time at the output is estimated from when parec hands over the block holding it,
// less the samples recorded after it; the monitor's own delivery delay (parec asks for 5 ms)
// stays in, so the latencies are upper bounds.
//
//   sound_bench [--plays N] [--loops N] [--label NAME]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int plays = 40, loops = 20;
  std::string label = "pulse";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--plays") plays = std::atoi(argv[i + 1]);
    if (arg == "--loops") loops = std::atoi(argv[i + 1]);
    if (arg == "--label") label = argv[i + 1];
  }
  if (!VexaHasAudioOutput()) {
    std::fprintf(stderr, "sound_bench: no audio output (run it under scripts/with-pulse.sh)\n");
    return 1;
  }
  QTemporaryDir dir;
  for (const QString& name : TEffectPlayer::Names()) {
    QFile f(dir.filePath(name + ".wav"));
    if (!f.open(QIODevice::WriteOnly) || f.write(ToneWav(0.1, 660)) <= 0) return 1;
  }
  QFile track(dir.filePath("loop.wav"));
  if (!track.open(QIODevice::WriteOnly) || track.write(ToneWav(0.3, 440)) <= 0) return 1;
  track.close();

  Recorder rec;
  if (!rec.Start()) {
    std::fprintf(stderr, "sound_bench: parec delivers nothing\n");
    return 1;
  }
  TEffectPlayer effects(nullptr, dir.path() + '/');
  effects.Load();
  QTest::qWait(3000);  // a fresh output stream is silent at first; that is start-up, not latency

  std::vector<double> effectMs;
  for (int i = 0; i < plays; ++i) {
    const qint64 t0 = rec.NowNs();
    effects.Play(u"turn");
    QTest::qWait(300);
    const qint64 loud = rec.FirstLoudAfter(t0);
    if (loud >= 0) effectMs.push_back(static_cast<double>(rec.TimeOf(loud) - t0) / 1e6);
  }
  QTest::qWait(300);

  TMusicPlayer music;
  if (!music.Open(track.fileName())) {
    std::fprintf(stderr, "sound_bench: the music player refused the track\n");
    return 1;
  }
  const qint64 t0 = rec.NowNs();
  music.Play();
  if (!QTest::qWaitFor([&] { return music.Loops() >= loops; }, 60000)) {
    std::fprintf(stderr, "sound_bench: the loop stopped\n");
    return 1;
  }
  music.Stop();
  QTest::qWait(300);
  const qint64 first = rec.FirstLoudAfter(t0);
  const double musicStartMs = first < 0 ? NAN : static_cast<double>(rec.TimeOf(first) - t0) / 1e6;
  // The longest run of near-silent samples between the first and the last sound of the loop
  // (a sine crosses zero briefly every half period: 1.1 ms at 440 Hz).
  qint64 last = rec.Samples() - 1;
  while (last > first && std::abs(rec.At(last)) <= 1000) --last;
  qint64 longest = 0, run = 0;
  for (qint64 i = first; first >= 0 && i <= last; ++i) {
    run = std::abs(rec.At(i)) <= 1000 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const double gapMs = static_cast<double>(longest) * 1000.0 / kRate;
  const double heardS = static_cast<double>(last - first) / kRate;

  const double median = Percentile(effectMs, 0.5), p90 = Percentile(effectMs, 0.9);
  std::printf("sound on %s: %zu of %d effects heard\n", label.c_str(), effectMs.size(), plays);
  std::printf("  effect call -> first sound at the output: median %.1f ms, p90 %.1f ms\n", median, p90);
  std::printf("  music Play() -> first sound: %.1f ms\n", musicStartMs);
  std::printf("  loop of a 0.3 s tone, %d times (%.1f s heard): longest silence %.2f ms\n", music.Loops(), heardS,
              gapMs);
  std::printf(
      "RESULT sound %s effects_heard=%zu effects_played=%d effect_median_ms=%.1f effect_p90_ms=%.1f "
      "music_start_ms=%.1f loop_gap_ms=%.2f loops=%d\n",
      label.c_str(), effectMs.size(), plays, median, p90, musicStartMs, gapMs, music.Loops());
  return 0;
}
