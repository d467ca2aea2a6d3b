// A copy of the test program started with no way to reach a sound server: music must be
// refused at once and effects must stay harmless. Reports on stdout; exit code 0 when all held.
#include "NoAudioChild.h"

#include "Sound.h"
#include "SoundFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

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
