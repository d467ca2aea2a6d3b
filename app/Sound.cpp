// Sound effects on one channel and the looping background track, on Qt Multimedia.
#include "Sound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

#include <utility>

namespace {

// An effect still loading after this long is assumed stuck (a QSoundEffect can stay in
// Loading for good) and is rebuilt on the next Play().
constexpr qint64 kStuckLoadingMs = 3000;
// A broken effect is rebuilt at most this often: a file that is really missing must not
// cost a reload (and a warning) on every Play().
constexpr qint64 kRetryBrokenMs = 500;

// Within this distance of the end a paused track counts as finished, so Play() restarts it
// rather than playing a few milliseconds and ending again.
constexpr qint64 kEndSlackMs = 50;

// Qt keeps every sample it has loaded in a process-wide cache keyed by URL, failed ones
// included: a new QSoundEffect on the URL of a failed load waits for that load for ever. A
// rebuilt effect therefore gets a URL of its own, made unique by a fragment that does not
// change which file is read.
QUrl EffectUrl(const QString& prefix, const QString& name, bool fresh) {
  static int rebuilds = 0;
  const QString path = prefix + name + QStringLiteral(".wav");
  QUrl url = path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
  if (fresh) url.setFragment(QStringLiteral("r%1").arg(++rebuilds));
  return url;
}

}  // namespace

bool VexaHasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

// ---------------------------------------------------------------------------------------------

TEffectPlayer::TEffectPlayer(QObject* parent, QString prefix) : QObject(parent), m_prefix(std::move(prefix)) {}

TEffectPlayer::~TEffectPlayer() = default;  // the effects are children

const QStringList& TEffectPlayer::Names() {
  static const QStringList names{QStringLiteral("start"), QStringLiteral("pause"), QStringLiteral("turn"),
                                 QStringLiteral("down"),  QStringLiteral("xc"),    QStringLiteral("next"),
                                 QStringLiteral("lose"),  QStringLiteral("xa"),    QStringLiteral("ct")};
  return names;
}

void TEffectPlayer::Create(const QString& name, Effect& effect) {
  const bool rebuild = effect.sound != nullptr;
  if (rebuild) {
    if (m_current == effect.sound) m_current = nullptr;
    effect.sound->stop();
    // Not deleted in place: Play() may be running inside one of its signals.
    effect.sound->deleteLater();
  }
  effect.sound = new QSoundEffect(this);
  effect.sound->setSource(EffectUrl(m_prefix, name, rebuild));  // decoded on Qt's loader thread
  effect.age.start();
}

void TEffectPlayer::Load() {
  if (m_loaded) return;
  m_loaded = true;
  // All at once and early: loading takes a while, and the first Play() should be heard.
  for (const QString& name : Names()) Create(name, m_effects[name]);
}

bool TEffectPlayer::IsReady() const {
  if (!m_loaded) return false;
  for (const Effect& effect : m_effects)
    if (effect.sound->status() != QSoundEffect::Ready) return false;
  return true;
}

void TEffectPlayer::Play(QStringView name) {
  if (!m_loaded) return;
  const auto it = m_effects.find(name.toString());
  if (it == m_effects.end()) return;
  Effect& effect = it.value();

  // A QSoundEffect in error never recovers, and one can hang in Loading: both are rebuilt.
  // Play() on the new one is queued by Qt until its sample is ready.
  const QSoundEffect::Status status = effect.sound->status();
  const qint64 age = effect.age.elapsed();
  if (((status == QSoundEffect::Error || status == QSoundEffect::Null) && age >= kRetryBrokenMs) ||
      (status == QSoundEffect::Loading && age >= kStuckLoadingMs))
    Create(it.key(), effect);

  if (m_current && m_current != effect.sound) m_current->stop();
  effect.sound->stop();  // the same effect again starts over
  effect.sound->play();
  m_current = effect.sound;
  emit played(it.key());
}

// ---------------------------------------------------------------------------------------------

TMusicPlayer::TMusicPlayer(QObject* parent) : QObject(parent) {}

TMusicPlayer::~TMusicPlayer() { Close(); }

void TMusicPlayer::Close() {
  m_open = false;
  m_wantPlaying = false;
  m_atEnd = false;
  if (m_player) {
    // A discarded player must not report anything more (GStreamer sends errors late and
    // twice); deleteLater because we may be inside one of its signals. No stop() first: on
    // a pipeline in error it blocks the thread for about a second.
    m_player->disconnect(this);
    m_player->deleteLater();
    m_output->deleteLater();
    m_player = nullptr;
    m_output = nullptr;
  }
}

bool TMusicPlayer::Open(const QString& fileName) {
  Close();

  if (!VexaHasAudioOutput()) return false;

  // Only stat() here, never open(): opening a FIFO blocks until a writer appears, and a
  // device such as /dev/zero would feed the decoder forever. canonicalFilePath() resolves
  // every link and is empty for dangling links and loops.
  const QString path = QFileInfo(fileName).canonicalFilePath();
  if (path.isEmpty()) return false;
  const QFileInfo target(path);
  if (!target.isFile() || !target.isReadable() || target.size() <= 0) return false;

  m_player = new QMediaPlayer(this);
  m_output = new QAudioOutput(this);
  m_player->setAudioOutput(m_output);

  connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
    if (error != QMediaPlayer::NoError) Fail();
  });
  connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) {
      Fail();
    } else if (status == QMediaPlayer::EndOfMedia) {
      m_atEnd = true;
      // After Stop() the end may still arrive from the pipeline; it then only marks
      // the position, so the next Play() starts over, and nothing restarts now.
      if (m_wantPlaying) {
        m_wantPlaying = false;
        emit playFinished(true);
      }
    }
  });

  // The back end opens and probes the file on its own threads; errors come back as signals.
  m_player->setSource(QUrl::fromLocalFile(path));
  m_open = true;
  return true;
}

void TMusicPlayer::Fail() {
  if (!m_open) return;
  const bool wasPlaying = m_wantPlaying;
  Close();
  emit failed();
  if (wasPlaying) emit playFinished(false);
}

bool TMusicPlayer::IsOpen() const { return m_open; }

bool TMusicPlayer::IsPlaying() const { return m_open && m_wantPlaying; }

qint64 TMusicPlayer::Position() const { return m_player ? m_player->position() : 0; }

qint64 TMusicPlayer::Duration() const { return m_player ? m_player->duration() : 0; }

bool TMusicPlayer::AtEnd() const {
  if (m_atEnd || m_player->mediaStatus() == QMediaPlayer::EndOfMedia) return true;
  const qint64 duration = m_player->duration();
  return duration > 0 && m_player->position() >= duration - kEndSlackMs;
}

void TMusicPlayer::Play() {
  if (!m_open || m_wantPlaying) return;
  if (AtEnd()) m_player->setPosition(0);
  m_atEnd = false;
  m_wantPlaying = true;
  m_player->play();
}

void TMusicPlayer::Stop() {
  if (!m_open || !m_wantPlaying) return;
  m_wantPlaying = false;
  // pause(), not stop(): the game resumes the track where it stood.
  m_player->pause();
}
