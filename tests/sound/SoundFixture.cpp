// Shared pieces of the sound tests: generated tracks, waiting, stall meter and sink recorder.
#include "SoundFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#ifdef _WIN32
#include <sndfile.h>
#endif

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace soundtest {

namespace {

// Builds a whole WAV file in memory: a 44-byte header, then one little-endian 16-bit sample per
// frame, whatever the byte order of the machine. The callback gets the frame index, in ascending
// order, and must return a value within -1 to 1. One second at 44100 gives 88200 data bytes and a
// file of 88244.
QByteArray Wav(quint32 frames, int rate, const std::function<double(quint32)>& sample) {
  const quint32 dataBytes = frames * 2;
  QByteArray out;
  auto u32 = [&out](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  };
  auto u16 = [&out](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
  };
  out.append("RIFF");
  // The RIFF size leaves out its own field and the tag before it: 4 bytes of "WAVE", 24 of the fmt
  // chunk and 8 of the data chunk's header make the 36.
  u32(36 + dataBytes);
  out.append("WAVEfmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<quint32>(rate));
  // Bytes per second, then bytes per frame, then bits per sample; all three follow from one 16-bit
  // channel and must change together with the sample format.
  u32(static_cast<quint32>(rate) * 2);
  u16(2);
  u16(16);
  out.append("data");
  u32(dataBytes);
  // Scaling by 32767 maps 1.0 and -1.0 to 32767 and -32767, which both fit; a larger result would
  // not fit the 16 bits. The second cast only keeps the bit pattern for u16.
  for (quint32 i = 0; i < frames; ++i) u16(static_cast<quint16>(static_cast<qint16>(std::lround(sample(i) * 32767))));
  return out;
}

}  // namespace

// The silence comes after the tone and is not part of the given seconds: 1 s of tone with 1.5 s of
// silence at 44100 is 44100 + 66150 = 110250 frames.
QByteArray SineWav(double seconds, double hz, double amplitude, int rate, double silence) {
  const auto toneFrames = static_cast<quint32>(seconds * rate);
  return Wav(toneFrames + static_cast<quint32>(silence * rate), rate, [&](quint32 i) {
    return i < toneFrames ? amplitude * std::sin(2 * std::numbers::pi * hz * i / rate) : 0.0;
  });
}

// Unlike Wav's callback, the amplitude function is given the time in seconds, not the frame index;
// its results must stay within -1 to 1.
QByteArray ShapedSineWav(double seconds, double hz, const std::function<double(double)>& amplitude, int rate) {
  return Wav(static_cast<quint32>(seconds * rate), rate, [&](quint32 i) {
    const double t = static_cast<double>(i) / rate;
    return amplitude(t) * std::sin(2 * std::numbers::pi * hz * t);
  });
}

// Replaces what the file held. A file that cannot be opened and a short write both give false.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString MakeMp3(const QString& dir, const QString& name, double seconds, double hz, QString* error) {
  return MakeMp3(dir, name, SineWav(seconds, hz), error);
}

#ifdef _WIN32
// A Windows program cannot start the build machine's lame (under wine it starts, and nothing
// comes back): there the MP3 is written by libsndfile, which encodes through LAME's library.
QString MakeMp3(const QString& dir, const QString& name, const QByteArray& wavBytes, QString* error) {
  // The source stays beside the track, "bg.mp3.src.wav" for "bg.mp3"; nothing here deletes it, so
  // the directory should be a temporary one.
  const QString wav = QDir(dir).filePath(name + QStringLiteral(".src.wav"));
  const QString mp3 = QDir(dir).filePath(name);
  if (!WriteFile(wav, wavBytes)) {
    *error = QStringLiteral("cannot write ") + wav;
    return {};
  }
  // libsndfile wants the format field zero when it opens a file for reading; it then fills in the
  // rate and channels that the target takes over below.
  SF_INFO in{};
  SNDFILE* source = sf_wchar_open(reinterpret_cast<const wchar_t*>(wav.utf16()), SFM_READ, &in);
  if (source == nullptr) {
    *error = QStringLiteral("cannot read ") + wav;
    return {};
  }
  SF_INFO out{};
  out.samplerate = in.samplerate;
  out.channels = in.channels;
  out.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* target = sf_wchar_open(reinterpret_cast<const wchar_t*>(mp3.utf16()), SFM_WRITE, &out);
  if (target == nullptr) {
    sf_close(source);
    *error = QStringLiteral("libsndfile cannot write MP3: ") + QString::fromUtf8(sf_strerror(nullptr));
    return {};
  }
  // Reads and writes are counted in frames, so the buffer needs room for 4096 samples of each
  // channel.
  std::vector<short> frames(4096 * static_cast<std::size_t>(in.channels));
  sf_count_t got = 0;
  bool ok = true;
  while (ok && (got = sf_readf_short(source, frames.data(), 4096)) > 0) {
    ok = sf_writef_short(target, frames.data(), got) == got;
  }
  sf_close(source);
  // The close stands first in the expression so that it happens even after a failed copy. Its
  // result counts because the encoder may still have data to write out at that point.
  ok = sf_close(target) == 0 && ok;
  if (!ok) {
    *error = QStringLiteral("libsndfile failed to write ") + mp3;
    return {};
  }
  return mp3;
}
#else
// Gives the track's path, or an empty string with the reason in *error, which must therefore point
// to a string.
QString MakeMp3(const QString& dir, const QString& name, const QByteArray& wavBytes, QString* error) {
  const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
  if (lame.isEmpty()) {
    *error = QStringLiteral("lame not installed");
    return {};
  }
  const QString wav = QDir(dir).filePath(name + QStringLiteral(".src.wav"));
  QString mp3 = QDir(dir).filePath(name);
  if (!WriteFile(wav, wavBytes)) {
    *error = QStringLiteral("cannot write ") + wav;
    return {};
  }
  QProcess p;
  p.start(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav, mp3});
  // A timeout, a crash and a non-zero exit code all count as failure; the exit status and code
  // mean something only once the process has finished.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *error = QStringLiteral("lame failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return {};
  }
  return mp3;
}
#endif

#ifdef _WIN32

// The output on Windows is the system's audio device, not a server at a socket of the test's
// choosing: there is no server to stand in for, stop or start again.
SilentServer::~SilentServer() = default;

bool SilentServer::Start(const QString&, QString* error) {
  *error = QString::fromLatin1(kNoServerOnWindows);
  return false;
}

bool PrivateServer::Start(QString* error) {
  *error = QString::fromLatin1(kNoServerOnWindows);
  return false;
}

void PrivateServer::Kill() {}

void PrivateServer::Pause(bool) {}

#else

SilentServer::~SilentServer() {
  if (m_fd >= 0) ::close(m_fd);
  // The path is set only once Start() has succeeded, so a failed start never removes a file that
  // something else had put there.
  if (!m_path.isEmpty()) QFile::remove(m_path);
}

// Listens but never accepts: the system completes the connections and keeps them in the queue, so
// a client gets connected, can send its greeting and then waits for a reply that does not come.
bool SilentServer::Start(const QString& path, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name must be shorter than the array, not just as long, so that the zeroed address keeps a
  // terminating zero behind it.
  if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
    *error = QStringLiteral("socket path too long: ") + path;
    return false;
  }
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  // Close-on-exec keeps the child programs the test starts from inheriting the listening socket.
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_fd, 64) != 0) {
    *error = QStringLiteral("silent server: ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  m_path = path;
  return true;
}

// Can be called again after Kill(): the directory and the socket path stay the same, so clients
// find the new server at the old address. True means that the server has answered a client, not
// merely that its process runs.
bool PrivateServer::Start(QString* error) {
  const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (pulseaudio.isEmpty()) {
    *error = QStringLiteral("pulseaudio not installed");
    return false;
  }
  QDir().mkpath(m_dir + QStringLiteral("/home"));
  // A killed server leaves its socket file behind; it has to go before the next one takes the same
  // path.
  QFile::remove(m_dir + QStringLiteral("/native"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), m_dir + QStringLiteral("/home"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir);
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir);
  env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir + QStringLiteral("/home"));
  // The caller may already have pointed PULSE_SERVER at this very server, as the server-comes-back
  // child does before its second start; that setting is for clients, not for the daemon.
  env.remove(QStringLiteral("PULSE_SERVER"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  m_process.setProcessEnvironment(env);
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process.setStandardOutputFile(QProcess::nullDevice());
  // Staying in the foreground keeps the daemon the direct child whose process id Kill() and
  // Pause() signal. With -n no default script is loaded, so the null sink and the socket are all
  // it offers, and no sound hardware is needed. The idle time of -1 keeps it alive while no client
  // is connected.
  m_process.start(pulseaudio,
                  {QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("-n"), QStringLiteral("--log-level=error"),
                   QStringLiteral("--load=module-null-sink sink_name=vexa_null rate=44100 channels=2"),
                   QStringLiteral("--load=module-native-protocol-unix socket=") + m_dir +
                       QStringLiteral("/native auth-anonymous=1")});
  if (!m_process.waitForStarted(5000)) {
    *error = QStringLiteral("pulseaudio did not start");
    return false;
  }
  QProcessEnvironment client = QProcessEnvironment::systemEnvironment();
  client.insert(QStringLiteral("PULSE_SERVER"), Address());
  // A started process may not have its socket yet, so pactl is asked until it succeeds. When it
  // fails at once, the 100 rounds last about 10 seconds; a pactl that hangs can take up to 5
  // seconds of each round.
  for (int i = 0; i < 100; ++i) {
    QProcess info;
    info.setProcessEnvironment(client);
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (info.waitForFinished(5000) && info.exitCode() == 0) return true;
    Spin(100);
  }
  *error = QStringLiteral("the private server never answered");
  return false;
}

// Ends the server abruptly, with no chance to say goodbye to its clients. One stopped by
// Pause(true) is continued first. Waiting for the end lets m_process be started again.
void PrivateServer::Kill() {
  if (m_process.state() == QProcess::NotRunning) return;
  ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
  m_process.kill();
  m_process.waitForFinished(5000);
}

// A stopped server keeps its sockets open, so clients stay connected but get no answers until
// Pause(false) continues it.
void PrivateServer::Pause(bool stopped) {
  if (m_process.state() != QProcess::NotRunning)
    ::kill(static_cast<pid_t>(m_process.processId()), stopped ? SIGSTOP : SIGCONT);
}

#endif

// Counts over the whole log, so only the difference between two calls says what happened in
// between. With no log to read the result is -1, which is not the same as no underruns.
int ServerUnderruns() {
  const QString log = qEnvironmentVariable("VEXA_PULSE_LOG");
  QFile file(log);
  if (log.isEmpty() || !file.open(QIODevice::ReadOnly)) return -1;
  // protocol-native.c: "Implicit underrun of '<stream>'" and "Actually underrun of '<stream>'".
  return static_cast<int>(file.readAll().count("underrun of '"));
}

// Runs the attempt with its failures held back. If it failed and the server logged underruns
// meanwhile, it runs once more; otherwise the failures are reported as they were. The attempt may
// thus run twice and must set up afresh whatever it uses.
void OnceMoreAfterAnUnderrun(const std::function<void()>& attempt) {
  const int before = ServerUnderruns();
  ::testing::TestPartResultArray results;
  {
    // Holds back results until the end of this block, and only those of the current thread;
    // failures raised on other threads are reported directly.
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    attempt();
  }
  // Without a log at the start the count is taken as 0, so a failure is never retried. With 3
  // before and 5 after, 2 belong to this attempt.
  const int underruns = before < 0 ? 0 : ServerUnderruns() - before;
  bool failed = false;
  for (int i = 0; i < results.size(); ++i) failed = failed || results.GetTestPartResult(i).failed();
  if (failed && underruns > 0) {
    std::printf("[ UNDERRUN ] the sound server reported %d underrun(s) during this case, which failed:\n", underruns);
    for (int i = 0; i < results.size(); ++i) std::printf("%s\n", results.GetTestPartResult(i).message());
    std::printf("[ UNDERRUN ] a dropout, not necessarily a fault: running the case once more\n");
    std::fflush(stdout);
    // Outside the interception now: this run's results count as they come, and a further underrun
    // brings no third run.
    attempt();
    return;
  }
  if (underruns > 0) std::printf("[ UNDERRUN ] %d underrun(s) during this case; it passed all the same\n", underruns);
  // Held-back failures are reported again under their own file and line. They all come out as
  // non-fatal ones, so the caller's code after this goes on.
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& result = results.GetTestPartResult(i);
    if (result.failed())
      ADD_FAILURE_AT(result.file_name() != nullptr ? result.file_name() : "?", result.line_number())
          << result.message();
  }
}

// Runs the event loop while waiting, so signals and timers are delivered, and returns true as soon
// as the condition holds.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return QTest::qWaitFor(pred, timeoutMs); }

// Unlike a plain sleep this keeps the event loop running; a sleep would show up in a StallMeter as
// a stall.
void Spin(int ms) { QTest::qWait(ms); }

// Starts the same executable with no arguments; the variables in the environment alone choose what
// the child does. The calling thread is blocked until the child ends or the time is up.
ChildRun RunThisProgram(const QProcessEnvironment& env, int timeoutMs, const QString& workDir) {
  QProcess child;
  child.setProcessEnvironment(env);
  if (!workDir.isEmpty()) child.setWorkingDirectory(workDir);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {});
  ChildRun run;
  // Also false when the program could not be started. The status, code and output are filled in
  // either way, so callers look at finished first.
  run.finished = child.waitForFinished(timeoutMs);
  if (!run.finished) {
    child.kill();
    child.waitForFinished(5000);
  }
  run.status = child.exitStatus();
  run.code = child.exitCode();
  run.out = QString::fromLocal8Bit(child.readAll());
  std::printf("%s", run.out.toLocal8Bit().constData());
  return run;
}

// Measures on the thread that creates it: a 10 ms timer notes the longest time between two ticks,
// and a blocked event loop delays the tick by as long as it is blocked. The handler keeps this
// object's address, so the meter must stay where it was made.
StallMeter::StallMeter() {
  m_clock.start();
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(10);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    const qint64 now = m_clock.elapsed();
    m_maxGap = std::max(m_maxGap, now - m_last);
    m_last = now;
  });
  m_timer.start();
}

// Right after a blocking call the late tick has not run yet. With the last tick at 1200 ms, the
// clock at 1500 and an earlier maximum of 12, the answer is 300.
qint64 StallMeter::MaxGapMs() const {
  // A stall still going on counts too.
  return std::max(m_maxGap, m_clock.elapsed() - m_last);
}

SinkRecorder::~SinkRecorder() { Stop(); }

// Records what the sink plays, through its monitor source, as mono 16-bit samples: two bytes each,
// which Mark() and the measuring methods rely on. True only once samples really arrive.
bool SinkRecorder::Start(QString* error) {
  QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
#ifdef _WIN32
  // Under wine the sound goes to the host's PulseAudio server, whose recorder wine starts as it
  // would a Windows program, from the host's folders (Z: is the host's root).
  if (parec.isEmpty() && QFile::exists(QStringLiteral("Z:/usr/bin/parec"))) parec = QStringLiteral("Z:/usr/bin/parec");
#endif
  if (parec.isEmpty()) {
    *error = QStringLiteral("parec not installed (pulseaudio-utils)");
    return false;
  }
  QString sink = qEnvironmentVariable("VEXA_PULSE_SINK");
  const QString device = sink.isEmpty() ? QStringLiteral("@DEFAULT_MONITOR@") : sink + QStringLiteral(".monitor");
  m_process.start(
      parec, {QStringLiteral("-d"), device, QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
              QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
  if (!m_process.waitForStarted(5000)) {
    *error = QStringLiteral("parec did not start");
    return false;
  }
  QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                   [this] { m_data += m_process.readAllStandardOutput(); });
  // The monitor source only delivers once the stream is connected.
  if (!WaitFor([this] { return !m_data.isEmpty(); }, 5000)) {
    *error = QStringLiteral("parec delivers no samples: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
    Stop();
    return false;
  }
  // What came in while waiting is dropped, so position 0 lies after the recorder has proved to
  // work.
  m_data.clear();
  return true;
}

void SinkRecorder::Stop() {
  if (m_process.state() == QProcess::NotRunning) return;
  // Takes what has already arrived before the handler is disconnected; the samples stay available
  // for measuring after the stop.
  m_data += m_process.readAllStandardOutput();
  m_process.disconnect();
  m_process.terminate();
  if (!m_process.waitForFinished(3000)) {
    m_process.kill();
    m_process.waitForFinished(3000);
  }
}

// A position in samples, for use as from or to below: 88200 bytes received give 44100, one second.
// The pipe is emptied first, so the mark does not depend on when the event loop last ran.
qint64 SinkRecorder::Mark() {
  if (m_process.state() != QProcess::NotRunning) m_data += m_process.readAllStandardOutput();
  return m_data.size() / 2;
}

// Gives the loudest window's RMS, with 1.0 as full scale; a negative end means all that was
// recorded. A steady sine of amplitude 0.3 gives about 0.21. A remainder shorter than a window is
// left out, and a range with no full window gives 0.
double SinkRecorder::PeakRms(qint64 from, qint64 to) const {
  const auto* s = reinterpret_cast<const qint16*>(m_data.constData());
  const qint64 n = to < 0 ? m_data.size() / 2 : std::min<qint64>(to, m_data.size() / 2);
  constexpr qint64 kWindow = kRate / 20;
  double peak = 0;
  for (qint64 start = std::max<qint64>(from, 0); start + kWindow <= n; start += kWindow) {
    double sum = 0;
    for (qint64 i = start; i < start + kWindow; ++i) {
      const double v = qFromLittleEndian(s[i]) / 32768.0;
      sum += v * v;
    }
    peak = std::max(peak, std::sqrt(sum / kWindow));
  }
  return peak;
}

// Element i covers the kRmsWindow samples from from + i * kRmsWindow, with a negative from taken
// as 0, so an index can be turned back into a time. A range shorter than one window gives an empty
// list.
std::vector<double> SinkRecorder::WindowRms(qint64 from, qint64 to) const {
  const auto* s = reinterpret_cast<const qint16*>(m_data.constData());
  const qint64 n = to < 0 ? m_data.size() / 2 : std::min<qint64>(to, m_data.size() / 2);
  std::vector<double> rms;
  for (qint64 start = std::max<qint64>(from, 0); start + kRmsWindow <= n; start += kRmsWindow) {
    double sum = 0;
    for (qint64 i = start; i < start + kRmsWindow; ++i) {
      const double v = qFromLittleEndian(s[i]) / 32768.0;
      sum += v * v;
    }
    rms.push_back(std::sqrt(sum / kRmsWindow));
  }
  return rms;
}

// Joins neighbouring windows that reach the threshold into stretches of sound; a single quiet
// window ends a stretch. With windows of length W that are quiet, loud, loud, quiet, loud, the
// result is W to 3W and 4W to 5W, counted from the start.
std::vector<SinkRecorder::Run> SinkRecorder::Runs(qint64 from, qint64 to, double threshold) const {
  const auto* s = reinterpret_cast<const qint16*>(m_data.constData());
  const qint64 n = to < 0 ? m_data.size() / 2 : std::min<qint64>(to, m_data.size() / 2);
  // At 44100 samples a second this is 220 samples, about 5 ms: fine enough to time the edges, yet
  // more than two periods of a 440 Hz tone, so a steady tone does not seem to pause at its zero
  // crossings.
  constexpr qint64 kWindow = kRate / 200;
  std::vector<Run> runs;
  bool inRun = false;
  for (qint64 start = std::max<qint64>(from, 0); start + kWindow <= n; start += kWindow) {
    double sum = 0;
    for (qint64 i = start; i < start + kWindow; ++i) {
      const double v = qFromLittleEndian(s[i]) / 32768.0;
      sum += v * v;
    }
    const bool loud = std::sqrt(sum / kWindow) >= threshold;
    // The first loud window opens the stretch before the next line extends it, so back() always
    // has an element.
    if (loud && !inRun) runs.push_back({start, start + kWindow});
    if (loud) runs.back().end = start + kWindow;
    inRun = loud;
  }
  return runs;
}

}  // namespace soundtest
