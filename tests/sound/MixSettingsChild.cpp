// A copy of the test program that reports the mixing settings OpenAL Soft runs with.
#include "MixSettingsChild.h"

#include "Sound.h"

#include <AL/alc.h>

#include <QByteArray>
#include <QFile>

#include <cstdio>

int RunMixChild() {
  // main() has decided the settings, as the program's does, before the application object.
  const QByteArray conf = qgetenv("ALSOFT_CONF");
  QFile file(QFile::decodeName(conf));
  const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  file.close();
  if (!VexaHasAudioOutput()) return 1;
  ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
  ALCint frequency = 0, refresh = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
  alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
  std::printf("conf=%s\nkept=%d\nfrequency=%d\nrefresh=%d\n---\n%s", conf.constData(),
              QFile::exists(QFile::decodeName(conf)) ? 1 : 0, frequency, refresh, text.constData());
  return 0;
}
