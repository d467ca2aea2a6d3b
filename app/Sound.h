// Sound effects and background music.
// PLACEHOLDER interface: the sound work fills this in (keep the public shape or tell the lead).
#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

// The nine built-in effects (":/sounds/<name>.wav") on one channel.
class TEffectPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TEffectPlayer(QObject* parent = nullptr);
  // Loads every effect; called once, right after the first frame is painted.
  void Load();
  // Starts at once, cutting off the effect still playing; never blocks. Unknown names are ignored.
  void Play(QStringView name);
};

// The background track: one media player on a file, looping, stop keeps the position.
class TMusicPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TMusicPlayer(QObject* parent = nullptr);
  // false at once when the file is unusable or there is no audio output; a later asynchronous
  // failure emits failed() (at most once per player).
  bool Open(const QString& fileName);
  bool IsOpen() const;
  void Play();  // from the current position; from the start when the track stands at its end
  void Stop();  // keeps the position; never produces a "finished" notice
 signals:
  void failed();
  // The track played to its end (true), or a play request ended otherwise (false).
  void playFinished(bool successful);
};
