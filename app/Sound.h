// Sound effects and background music on OpenAL Soft, decoded with libsndfile.
//
// Both players share one audio output, opened by the first of them that needs it (after the
// first frame: opening takes a few milliseconds on PulseAudio, and fails at once when there is
// no server and no sound card). Effects are decoded into memory once and played on one source
// straight from the UI thread; the music is streamed by a small feeder thread of its own. No
// call here waits for the device beyond that first open.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace vexa_audio {
class Output;
struct Stream;
}  // namespace vexa_audio

// True when an audio output can be opened (a running sound server, or a sound card).
bool VexaHasAudioOutput();

// The nine built-in effects ("<prefix><name>.wav") on one channel.
class TEffectPlayer : public QObject {
  Q_OBJECT
 public:
  // prefix: a resource prefix (":/sounds/") or a directory ending in '/'.
  explicit TEffectPlayer(QObject* parent = nullptr, QString prefix = QStringLiteral(":/sounds/"));
  ~TEffectPlayer() override;

  static const QStringList& Names();

  // Decodes every effect into memory and opens the audio output; called once, right after the
  // first frame is painted (all nine take about a millisecond). A second call does nothing.
  void Load();
  bool IsLoaded() const { return m_loaded; }
  // Every effect is decoded and, when there is an output, sits in its buffer ready to start.
  bool IsReady() const;
  // Starts at once, cutting off the effect still playing; never blocks. Unknown names, and
  // any name before Load(), are ignored. An effect whose file could not be decoded is tried
  // again when played.
  void Play(QStringView name);

 signals:
  // A known effect was started by Play() (whether or not a device can be heard).
  void played(const QString& name);

 private:
  struct Effect;
  bool Decode(Effect& effect) const;

  QString m_prefix;
  std::shared_ptr<vexa_audio::Output> m_output;  // null without an audio output
  std::unique_ptr<Effect[]> m_effects;           // in the order of Names()
  unsigned m_source = 0;                         // the one effect channel
  bool m_loaded = false;
};

// The background track, streamed from a file and looping without a gap; stop keeps the
// position.
//
// Open() refuses at once what can be judged before playing: no audio output, a missing file,
// anything that is not a regular non-empty readable file of sane size once symlinks are
// resolved (directories, pipes, devices, link loops), a file the decoder does not recognise
// and one that yields no sound at all. A failure found later while streaming emits failed()
// once, after which the player counts as not open.
//
// A file with a different format under the given name (say, a WAV named bg.mp3) plays if the
// decoder recognises it by content: the user chose that file as their music.
class TMusicPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TMusicPlayer(QObject* parent = nullptr);
  ~TMusicPlayer() override;

  // false at once when the file is unusable or there is no audio output; a later failure
  // emits failed() (at most once per Open()). Opening again replaces the track. On success the
  // start of the track is already decoded and queued, so the first Play() is heard at once.
  bool Open(const QString& fileName);
  bool IsOpen() const;
  // Goes on from the current position. The track repeats by itself, without a gap, until
  // Stop(). Does nothing when no track is open (or it failed): music is optional.
  void Play();
  // Pauses at the current sample; never produces a "finished" notice.
  void Stop();

  bool IsPlaying() const;   // a Play() is in effect (not stopped, not failed)
  qint64 Position() const;  // ms into the track; 0 when not open
  qint64 Duration() const;  // ms; 0 while unknown
  int Loops() const;        // times the track has started over since Open()

 signals:
  void failed();
  // false: the track failed while a Play() was in effect (always right after failed()).
  // The track loops inside the player, so a successful end is never reported: an owner that
  // answers true with Play() still works, it just never gets the call.
  void playFinished(bool successful);
  // Only for the player itself: the feeder thread's report of a failed stream, carried over
  // to the UI thread.
  void streamFailed(quint64 generation, QPrivateSignal);

 private:
  void Close();
  void Fail();

  std::shared_ptr<vexa_audio::Output> m_output;
  std::unique_ptr<vexa_audio::Stream> m_stream;
  quint64 m_generation = 0;  // of the stream whose failure reports are awaited
  bool m_open = false;
  bool m_wantPlaying = false;
};
