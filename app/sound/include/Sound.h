// Sound effects and background music: the one header of the sound for the rest of the program.
//
// Both players share one audio output, a stream to the desktop's sound server (on Windows, the
// default audio device) opened once by the first of them that needs it (after the first frame). Nothing here waits for
// the server: the connection is made beside the UI thread and given up after TAudioOutput::kOpenBoundMs, so until there
// is an output the game plays silently; when the server goes away mid-game the game plays on silently and the sound
// comes back by itself when a server is there again. Effects are decoded into memory once and started from the UI
// thread; the music is decoded by a feeder thread of its own, outside every lock the UI thread takes.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

namespace vexa_audio {
struct Pcm;
struct Feed;
}  // namespace vexa_audio

// The process's one audio output, as the UI thread sees it: the opening's progress and its
// outcome, and the server coming back. Lives on the UI thread (one per application object),
// which closes the output when the application quits.
class TAudioOutput final : public QObject {
  Q_OBJECT
 public:
  enum class State { NotStarted, Opening, Ready, Absent };
  // An opening that has not answered in this time is given up: the program goes on without
  // sound until a server answers a later attempt. A server that answers at all answers within
  // some milliseconds.
  static constexpr int kOpenBoundMs = 2000;

  // Needs the application object; on the UI thread only.
  static TAudioOutput& Instance();
  // Starts the opening beside the UI thread, once per process; returns at once.
  void Open();
  // Ready while a stream to a server is up; Absent once the opening failed or was given up,
  // and while the server is gone.
  static State CurrentState();
  // Closes the output for the rest of the process, never waiting for the server. Called when
  // the application quits; the players go silent.
  static void Shutdown();

 signals:
  // Once, on the UI thread, when the opening has come to an end: true with an output.
  void settled(bool ready);
  // A stream came up again after the server went away (or came at last after the opening
  // failed): what was playing has to be started anew.
  void restored();

 private:
  explicit TAudioOutput(QObject* parent);
  ~TAudioOutput() override;
  void Update();
  bool m_listening = false;  // the listener is set on the loaded module's output
  bool m_reported = false;
  quint64 m_epoch = 0;  // of the stream last reported
};

// Starts opening the audio output when that has not begun, and waits for the outcome (at most
// TAudioOutput::kOpenBoundMs): true with an output. For tests and tools, which want the
// output there before they play; the game never waits for it.
bool VexaHasAudioOutput();

// The nine built-in effects ("<prefix><name>.wav") on one channel.
class TEffectPlayer : public QObject {
  Q_OBJECT
 public:
  // prefix: a resource prefix (":/sounds/") or a directory ending in '/'.
  explicit TEffectPlayer(QObject* parent = nullptr, QString prefix = QStringLiteral(":/sounds/"));
  ~TEffectPlayer() override;

  static const QStringList& Names();

  // Starts opening the audio output and decodes every effect into memory; called once, right
  // after the first frame is painted (all nine take about a millisecond). A second call does
  // nothing.
  void Load();
  bool IsLoaded() const { return m_loaded; }
  // Every effect is decoded and ready to start. False while the output is still opening.
  bool IsReady() const;
  // Starts at once, cutting off the effect still playing; never blocks. Unknown names, and
  // any name before Load(), are ignored; an effect asked for while the output is still opening
  // is not heard (it would come late, out of step with the game). An effect whose file could
  // not be decoded is tried again when played.
  void Play(QStringView name);

 signals:
  // A known effect was started by Play() (whether or not a device can be heard).
  void played(const QString& name);

 private:
  std::shared_ptr<const vexa_audio::Pcm> Decode(const QString& name) const;

  QString m_prefix;
  std::vector<std::shared_ptr<const vexa_audio::Pcm>> m_effects;  // in the order of Names()
  bool m_loaded = false;
};

// The background track, streamed from a file and looping without a gap; stop keeps the
// position.
//
// Open() refuses at once what can be judged before playing: no audio output, a missing file,
// anything that is not a regular non-empty readable file of sane size once symlinks are
// resolved (directories, pipes, devices, link loops), a file the decoder does not recognise
// and one that yields no sound at all. While the output is still opening, a track the decoder
// takes counts as open: it plays when the output comes, and Play() asked for meanwhile starts
// it then, from the beginning. A failure found later (the output never came, the file gave out)
// emits failed() once, after which the player counts as not open. When the sound server goes
// away the track plays on silently; when a server is back, it starts again from the beginning.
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
  // The server came back: the track starts again from its beginning, playing if it was.
  void Restart();

  QString m_fileName;
  std::shared_ptr<vexa_audio::Feed> m_feed;  // shared with the feeder thread
  QMetaObject::Connection m_waitForOutput;
  quint64 m_generation = 0;  // of the stream whose failure reports are awaited
  qint64 m_duration = 0;
  bool m_open = false;
  bool m_wantPlaying = false;
};

// The sound's libraries are in a module of their own (vexa-sound), loaded by the first opening
// of the output from a fixed place beside the program; without it the game plays silently. For
// tests and tools, which are not in the program's folder: the module to load instead.
void VexaSetSoundModule(const QString& path);

// For tests: while held, every read of a music file waits until released, as a read from a
// disk that has stopped answering does. The game goes on meanwhile.
void VexaHoldMusicReads(bool hold);
