// Helpers for the sound tests: generated audio files, an event-loop stall detector and a
// recorder for the sound server's null sink.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

namespace soundtest {

// 16-bit mono PCM WAV bytes holding a sine tone, followed by `silence` seconds of silence.
QByteArray SineWav(double seconds, double hz, double amplitude = 0.5, int rate = 44100, double silence = 0);
// A sine tone whose amplitude at t seconds is amplitude(t), as 16-bit mono PCM WAV bytes.
QByteArray ShapedSineWav(double seconds, double hz, const std::function<double(double)>& amplitude, int rate = 44100);
bool WriteFile(const QString& path, const QByteArray& bytes);
// Encodes WAV bytes to MP3 with lame; empty string (and a message) when lame is missing.
QString MakeMp3(const QString& dir, const QString& name, const QByteArray& wav, QString* error);
// The same for a plain sine tone.
QString MakeMp3(const QString& dir, const QString& name, double seconds, double hz, QString* error);

// Why the tests of a server that goes away skip on Windows.
inline constexpr char kNoServerOnWindows[] =
    "on Windows the output is the system's audio device (WASAPI): there is no sound server at a socket to "
    "stand in for, stop or restart";

// Why the tests that record the sink skip on Windows: wine plays into the host's server, but a
// recorder started from the Windows side gets no pipe back to the test.
inline constexpr char kNoRecorderOnWindows[] =
    "under wine the sound reaches the host's server, but the host's recorder (parec), started from the "
    "Windows side, sends nothing back through its pipe";

// A sound server that accepts connections and never answers, as a wedged one does: a listening
// Unix socket that nobody reads (the system completes the connections on its own).
class SilentServer {
 public:
  SilentServer() = default;
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  ~SilentServer();
  bool Start(const QString& path, QString* error);
  // For PULSE_SERVER.
  QString Address() const { return QStringLiteral("unix:") + m_path; }

 private:
  int m_fd = -1;
  QString m_path;
};

// A PulseAudio server of the test's own with one null sink, at a socket path of its choosing:
// to be killed, stopped and started again under a running player.
class PrivateServer {
 public:
  explicit PrivateServer(QString dir) : m_dir(std::move(dir)) {}
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  ~PrivateServer() { Kill(); }
  bool Start(QString* error);  // returns once it answers
  void Kill();                 // SIGKILL, as a crash
  void Pause(bool stopped);    // SIGSTOP / SIGCONT
  QString Address() const { return QStringLiteral("unix:") + m_dir + QStringLiteral("/native"); }

 private:
  QString m_dir;
  QProcess m_process;
};

// The underruns the sound server has logged so far (a playback stream ran dry: what it plays has
// a dropout there, the machine's doing, not the player's), or -1 when its log cannot be read
// (a server not started by scripts/with-pulse.sh).
int ServerUnderruns();

// Runs one case of real sound. When it fails and the sound server reported an underrun
// meanwhile, the failure may be a dropout of a busy machine: the case runs once more, saying so
// on the output, and only the second run counts. A failure without an underrun stands.
void OnceMoreAfterAnUnderrun(const std::function<void()>& attempt);

// Runs the event loop until pred() holds or timeoutMs passes.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs);
void Spin(int ms);

// This test program started again as a child (with `env`, in `workDir` when given), which then
// runs the part its environment names; its output is printed and returned once it has ended.
struct ChildRun {
  bool finished = false;  // within `timeoutMs`
  QProcess::ExitStatus status = QProcess::CrashExit;
  int code = -1;
  QString out;
};
ChildRun RunThisProgram(const QProcessEnvironment& env, int timeoutMs, const QString& workDir = {});

// A UI thread that went this long without serving its timer was held (a read, a server, a lock),
// not slowed by a busy machine, where a sanitized build beside others can miss a few hundred
// milliseconds. How short the gaps are is bench/'s to measure.
inline constexpr qint64 kHeldMs = 1000;

// Measures how long the UI thread goes without serving a 10 ms timer.
class StallMeter {
 public:
  StallMeter();
  qint64 MaxGapMs() const;

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_maxGap = 0;
};

// Records the monitor of the sound server's sink (the private null sink under
// scripts/with-pulse.sh) with parec, as 16-bit mono samples at 44.1 kHz.
//
// Keep one recorder running for a whole test: its low-latency stream also makes the null
// sink render in small blocks. Without it the sink mixes up to two seconds ahead, and audio
// that a player has already stopped still comes out of the monitor later.
class SinkRecorder {
 public:
  static constexpr int kRate = 44100;
  ~SinkRecorder();
  bool Start(QString* error);  // returns once samples are flowing
  void Stop();
  // Samples recorded so far: a mark to measure from.
  qint64 Mark();
  // Highest RMS over 50 ms windows of samples [from, to), 0..1 of full scale; 0 when none.
  double PeakRms(qint64 from = 0, qint64 to = -1) const;

  // The stretches of sound in samples [from, to): runs of 5 ms windows whose RMS reaches
  // `threshold`, as [begin, end) sample ranges, exact to a window.
  struct Run {
    qint64 begin, end;
    double Ms() const { return static_cast<double>(end - begin) * 1000.0 / kRate; }
  };
  std::vector<Run> Runs(qint64 from = 0, qint64 to = -1, double threshold = 0.02) const;
  // The RMS of each 5 ms window of samples [from, to), 0..1 of full scale.
  static constexpr qint64 kRmsWindow = kRate / 200;
  std::vector<double> WindowRms(qint64 from = 0, qint64 to = -1) const;
  static double Ms(qint64 samples) { return static_cast<double>(samples) * 1000.0 / kRate; }

 private:
  QProcess m_process;
  QByteArray m_data;
};

}  // namespace soundtest
