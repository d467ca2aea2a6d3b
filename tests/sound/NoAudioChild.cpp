// Copies of the test program started where sound never comes: with no way to reach a sound
// server, music must be refused at once and effects must stay harmless; with a server that never
// answers, the players wait beside the UI thread, give up after the bound, and the program ends
// without waiting for the opening. Report on stdout; exit code 0 when all held.
#include "NoAudioChild.h"

#include "Sound.h"
#include "SoundFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

using namespace soundtest;

int RunNoAudioChild() {
  int errors = 0;
  auto check = [&errors](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "no-audio child: FAILED: %s\n", what);
      ++errors;
    }
  };
  QTemporaryDir dir;
  check(dir.isValid(), "temporary directory");
  const QString music = dir.filePath(QStringLiteral("bg.mp3"));
  WriteFile(music, SineWav(1, 440));
  for (const QString& name : TEffectPlayer::Names())
    WriteFile(dir.filePath(name + QStringLiteral(".wav")), SineWav(0.2, 660));

  check(!VexaHasAudioOutput(), "an audio output is visible");
  StallMeter stall;
  TMusicPlayer player;
  QSignalSpy failed(&player, &TMusicPlayer::failed);
  check(!player.Open(music), "Open() succeeded without an audio output");
  player.Play();

  TEffectPlayer effects(nullptr, dir.path() + QLatin1Char('/'));
  QSignalSpy played(&effects, &TEffectPlayer::played);
  effects.Load();
  for (int i = 0; i < 20; ++i) {
    effects.Play(u"turn");
    Spin(50);
  }
  Spin(500);
  check(failed.count() == 0, "failed() although Open() already said no");
  check(played.count() == 20, "plays were not reported");
  check(stall.MaxGapMs() < kHeldMs, "the UI thread stalled");
  std::printf("no-audio child: %s (stall %lld ms)\n", errors ? "failed" : "ok",
              static_cast<long long>(stall.MaxGapMs()));
  return errors ? 1 : 0;
}

int RunSilentServerChild() {
  int errors = 0;
  auto check = [&errors](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "silent-server child: FAILED: %s\n", what);
      ++errors;
    }
  };
  const bool playOn = qgetenv(kSilentServerChildVar) == "play-on";
  QTemporaryDir dir;
  check(dir.isValid(), "temporary directory");
  const QString music = dir.filePath(QStringLiteral("bg.mp3"));
  WriteFile(music, SineWav(1, 440));
  for (const QString& name : TEffectPlayer::Names())
    WriteFile(dir.filePath(name + QStringLiteral(".wav")), SineWav(0.2, 660));

  // As the main window does after its first frame, with no waiting for the output.
  StallMeter stall;
  QElapsedTimer sinceAsked;
  sinceAsked.start();
  TEffectPlayer effects(nullptr, dir.path() + QLatin1Char('/'));
  QSignalSpy played(&effects, &TEffectPlayer::played);
  effects.Load();
  TMusicPlayer player;
  QSignalSpy failed(&player, &TMusicPlayer::failed);
  QSignalSpy finished(&player, &TMusicPlayer::playFinished);
  check(player.Open(music), "a good track was refused while the output was opening");
  player.Play();
  effects.Play(u"turn");
  check(TAudioOutput::CurrentState() == TAudioOutput::State::Opening, "the opening did not wait for the server");
  check(played.count() == 1, "an effect asked for while the output opened was not reported");
  if (playOn) {
    // Effects meanwhile are dropped quietly; the track gives up once, when the bound has passed.
    for (int i = 0; i < 10; ++i) {
      effects.Play(u"down");
      Spin(50);
    }
    check(WaitFor([&] { return failed.count() > 0; }, 10000), "the track never gave up");
    check(sinceAsked.elapsed() >= TAudioOutput::kOpenBoundMs - 100, "gave up before the bound");
    Spin(300);
    check(failed.count() == 1, "failed() more than once");
    check(finished.count() == 1 && !finished.at(0).at(0).toBool(), "no unsuccessful end of the play request");
    check(TAudioOutput::CurrentState() == TAudioOutput::State::Absent, "the output is not given up");
    check(!player.IsOpen() && !player.IsPlaying(), "the track still counts as open");
    check(!player.Open(music), "a track was taken after the output was given up");
    effects.Play(u"xc");
    check(played.count() == 12, "plays were not reported");
    check(effects.IsReady(), "the effects were not decoded once the output was given up");
    QElapsedTimer asking;
    asking.start();
    check(!VexaHasAudioOutput(), "an output appeared");
    check(asking.elapsed() < 1000, "asking again waited for the server");
  }
  check(stall.MaxGapMs() < kHeldMs, "the UI thread stalled");
  std::printf("silent-server child: %s (stall %lld ms, output %s)\n", errors ? "failed" : "ok",
              static_cast<long long>(stall.MaxGapMs()),
              TAudioOutput::CurrentState() == TAudioOutput::State::Opening ? "still opening" : "given up");
  std::fflush(stdout);
  // Returns from main() with the connection still unanswered.
  return errors ? 1 : 0;
}

int RunLateOutputChild() {
  int errors = 0;
  auto check = [&errors](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "late-output child: FAILED: %s\n", what);
      ++errors;
    }
  };
  QTemporaryDir dir;
  check(dir.isValid(), "temporary directory");
  // Effects of three seconds: one heard late would outlast the track's one second of tone.
  for (const QString& name : TEffectPlayer::Names())
    WriteFile(dir.filePath(name + QStringLiteral(".wav")), SineWav(3, 660));
  QString error;
  const QString music = MakeMp3(dir.path(), QStringLiteral("bg.mp3"), SineWav(1, 440, 0.5, 44100, 1.5), &error);
  check(!music.isEmpty(), "no track (lame)");
  SinkRecorder sink;
  check(sink.Start(&error), "no recording of the sink");
  const qint64 from = sink.Mark();

  // As the main window does after its first frame, and a player quick on the keys.
  // The connection takes the server a few round trips, which a quick server may finish while
  // the effects are decoded: then the effect is heard, at once, and only the music is judged.
  TEffectPlayer effects(nullptr, dir.path() + QLatin1Char('/'));
  effects.Load();
  const bool effectWhileOpening = TAudioOutput::CurrentState() == TAudioOutput::State::Opening;
  if (effectWhileOpening) effects.Play(u"turn");
  TMusicPlayer player;
  QSignalSpy failed(&player, &TMusicPlayer::failed);
  check(player.Open(music), "the track was refused while the output was opening");
  player.Play();
  check(WaitFor([&] { return player.Position() > 0; }, 5000), "the music never started");
  Spin(2000);
  const std::vector<SinkRecorder::Run> runs = sink.Runs(from, sink.Mark());
  double heardMs = 0;
  for (const SinkRecorder::Run& run : runs) heardMs += run.Ms();
  // The whole second of tone and nothing more: from the beginning, and without the effect.
  check(heardMs > 950 && heardMs < 1050, "not the track's second of tone from its beginning, alone");
  std::printf("late-output child: the effect was %s\n",
              effectWhileOpening ? "asked for while opening" : "not asked for");
  check(failed.count() == 0, "the track failed");
  check(effects.IsReady(), "the effects were not loaded once the output came");
  std::printf("late-output child: %s (heard %.0f ms)\n", errors ? "failed" : "ok", heardMs);
  return errors ? 1 : 0;
}

// In a process of its own (the output is once per process), on a server of its own: the server
// is killed mid-game and a new one starts at the same socket.
int RunServerComesBackChild() {
  int errors = 0;
  auto check = [&errors](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "server-comes-back child: FAILED: %s\n", what);
      ++errors;
    }
    return ok;
  };
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("run"));
  QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  PrivateServer server(dir.filePath(QStringLiteral("run")));
  QString error;
  if (!check(server.Start(&error), "no private server")) return 1;
  qputenv("PULSE_SERVER", server.Address().toLocal8Bit());
  for (const QString& name : TEffectPlayer::Names())
    WriteFile(dir.filePath(name + QStringLiteral(".wav")), SineWav(0.3, 660));
  const QString track = dir.filePath(QStringLiteral("bg.wav"));
  WriteFile(track, SineWav(3, 440, 0.3));

  TEffectPlayer effects(nullptr, dir.path() + QLatin1Char('/'));
  effects.Load();
  TMusicPlayer music;
  QSignalSpy failed(&music, &TMusicPlayer::failed);
  QSignalSpy restored(&TAudioOutput::Instance(), &TAudioOutput::restored);
  if (!check(VexaHasAudioOutput(), "no output on the private server")) return 1;
  check(music.Open(track), "the track was refused");
  music.Play();
  check(WaitFor([&] { return music.Position() > 1000; }, 5000), "the music did not play");

  server.Kill();
  check(WaitFor([] { return TAudioOutput::CurrentState() != TAudioOutput::State::Ready; }, 5000),
        "the output did not notice the server going");
  effects.Play(u"turn");  // silently
  Spin(700);              // a few attempts at nothing
  check(music.IsPlaying(), "the music stopped counting as playing");

  check(server.Start(&error), "no second server");
  QElapsedTimer back;
  back.start();
  check(WaitFor([] { return TAudioOutput::CurrentState() == TAudioOutput::State::Ready; }, 5000),
        "the sound never came back");
  const qint64 backMs = back.elapsed();
  check(backMs < 2500, "the sound came back late");
  check(WaitFor([&] { return restored.count() > 0; }, 1000), "no word that the server is back");
  check(music.IsOpen() && music.Position() < 1000, "the music did not start again from the beginning");

  SinkRecorder sink;
  check(sink.Start(&error), "no recording of the new server's sink");
  check(WaitFor([&] { return music.Position() > 300; }, 3000), "the music did not go on");
  const qint64 musicFrom = sink.Mark();
  Spin(400);
  check(sink.PeakRms(musicFrom, sink.Mark()) > 0.1, "the music is not heard on the new server");
  music.Stop();
  Spin(400);
  const qint64 effectFrom = sink.Mark();
  effects.Play(u"turn");
  Spin(600);
  check(sink.PeakRms(effectFrom, sink.Mark()) > 0.1, "the effect is not heard on the new server");
  check(failed.count() == 0, "the music reported a failure");
  check(restored.count() == 1, "more than one word of the server's return");
  std::printf("server-comes-back child: %s (back in %lld ms)\n", errors ? "failed" : "ok",
              static_cast<long long>(backMs));
  std::fflush(stdout);
  return errors ? 1 : 0;
}
