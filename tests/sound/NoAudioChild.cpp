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
  check(stall.MaxGapMs() < 300, "the UI thread stalled");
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
  check(stall.MaxGapMs() < 1000, "the UI thread stalled");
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
  std::printf("late-output child: the effect was %s\n", effectWhileOpening ? "asked for while opening" : "not asked for");
  check(failed.count() == 0, "the track failed");
  check(effects.IsReady(), "the effects were not loaded once the output came");
  std::printf("late-output child: %s (heard %.0f ms)\n", errors ? "failed" : "ok", heardMs);
  return errors ? 1 : 0;
}
