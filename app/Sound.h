// Sound effects and background music.
//
// Both players only ever queue work for the multimedia back end: nothing here waits for a
// device, a decoder or a file to answer, so calling them from the UI thread is always safe.
// One cost is unavoidable: the first Open() of the process starts GStreamer (about 0.1 s,
// up to half a second when its plugin registry is rebuilt), hence after the first frame.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

class QAudioOutput;
class QMediaPlayer;
class QSoundEffect;

// True when the system offers at least one audio output (a running sound server on Linux).
bool VexaHasAudioOutput();

// The nine built-in effects ("<prefix><name>.wav") on one channel.
class TEffectPlayer : public QObject {
  Q_OBJECT
 public:
  // prefix: a resource prefix (":/sounds/") or a directory ending in '/'.
  explicit TEffectPlayer(QObject* parent = nullptr, QString prefix = QStringLiteral(":/sounds/"));
  ~TEffectPlayer() override;

  static const QStringList& Names();

  // Creates and starts loading every effect; called once, right after the first frame is
  // painted. Loading runs in the background; a second call does nothing.
  void Load();
  bool IsLoaded() const { return m_loaded; }
  // Every effect has its sample decoded and can start without delay.
  bool IsReady() const;
  // Starts at once, cutting off the effect still playing; never blocks. Unknown names, and
  // any name before Load(), are ignored. An effect that broke is rebuilt before it plays.
  void Play(QStringView name);

 signals:
  // A known effect was started by Play() (whether or not a device can be heard).
  void played(const QString& name);

 private:
  struct Effect {
    QSoundEffect* sound = nullptr;
    QElapsedTimer age;  // since the current QSoundEffect started loading
  };
  void Create(const QString& name, Effect& effect);

  QString m_prefix;
  QHash<QString, Effect> m_effects;
  QSoundEffect* m_current = nullptr;
  bool m_loaded = false;
};

// The background track: one media player on a file, looping, stop keeps the position.
//
// Open() refuses at once what can be judged without reading the file: no audio output, a
// missing file, anything that is not a regular non-empty readable file once symlinks are
// resolved (directories, pipes, devices, link loops). A file that the decoder rejects later
// emits failed() once, after which the player counts as not open.
//
// A file with a different format under the given name (say, a WAV named bg.mp3) plays if the
// decoder recognises it by content: the user chose that file as their music.
class TMusicPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TMusicPlayer(QObject* parent = nullptr);
  ~TMusicPlayer() override;

  // false at once when the file is unusable or there is no audio output; a later asynchronous
  // failure emits failed() (at most once per Open()). Opening again replaces the track.
  bool Open(const QString& fileName);
  bool IsOpen() const;
  // From the current position; from the start when the track stands at its end.
  // Does nothing when no track is open (or it failed): music is optional.
  void Play();
  // Keeps the position; never produces a "finished" notice; does nothing when not playing.
  void Stop();

  bool IsPlaying() const;   // a Play() is in effect (not stopped, not failed)
  qint64 Position() const;  // ms; 0 when not open
  qint64 Duration() const;  // ms; 0 while unknown

 signals:
  void failed();
  // true: the track played to its end (the owner restarts it with Play() to loop).
  // false: the track failed while a Play() was in effect (always right after failed()).
  void playFinished(bool successful);

 private:
  void Close();
  void Fail();
  bool AtEnd() const;

  QMediaPlayer* m_player = nullptr;
  QAudioOutput* m_output = nullptr;
  bool m_open = false;
  bool m_wantPlaying = false;
  bool m_atEnd = false;
};
