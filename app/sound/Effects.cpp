// The nine effects on one channel: decoded into memory once, started from the UI thread.
#include <QFile>
#include <QFileInfo>

#include "Module.h"
#include "Sound.h"

namespace {

// An effect file larger than this is not one of ours (the longest built-in one is 140 KB); it is
// left undecoded rather than read into memory.
constexpr qint64 kMaxEffectBytes = 8 << 20;

}  // namespace

TEffectPlayer::TEffectPlayer(QObject* parent, QString prefix) : QObject(parent), m_prefix(std::move(prefix)) {}

TEffectPlayer::~TEffectPlayer() = default;

const QStringList& TEffectPlayer::Names() {
  static const QStringList names{QStringLiteral("start"), QStringLiteral("pause"), QStringLiteral("turn"),
                                 QStringLiteral("down"),  QStringLiteral("xc"),    QStringLiteral("next"),
                                 QStringLiteral("lose"),  QStringLiteral("xa"),    QStringLiteral("ct")};
  return names;
}

std::shared_ptr<const vexa_audio::Pcm> TEffectPlayer::Decode(const QString& name) const {
  // Through QFile, so that resources and plain files read alike; a file's type is checked
  // first, since opening a named pipe would block.
  const QString path = m_prefix + name + QStringLiteral(".wav");
  if (!path.startsWith(QLatin1Char(':'))) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxEffectBytes) return nullptr;
  }
  vexa_audio::Backend* backend = vexa_audio::LoadBackend();
  QFile file(path);
  if (backend == nullptr || !file.open(QIODevice::ReadOnly) || file.size() > kMaxEffectBytes) return nullptr;
  const QByteArray bytes = file.readAll();
  return backend->DecodeEffect(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void TEffectPlayer::Load() {
  if (m_loaded) return;
  m_loaded = true;
  TAudioOutput::Instance().Open();
  for (const QString& name : Names()) m_effects.push_back(Decode(name));
}

bool TEffectPlayer::IsReady() const {
  if (!m_loaded || TAudioOutput::CurrentState() == TAudioOutput::State::Opening) return false;
  return std::all_of(m_effects.begin(), m_effects.end(), [](const auto& pcm) { return pcm != nullptr; });
}

void TEffectPlayer::Play(QStringView name) {
  if (!m_loaded) return;
  const qsizetype index = Names().indexOf(name);
  if (index < 0) return;
  auto& effect = m_effects[static_cast<std::size_t>(index)];
  if (!effect) effect = Decode(Names()[index]);
  // Only to a stream that is up: one still opening or coming back would sound it late, out of
  // step with the game.
  if (effect && TAudioOutput::CurrentState() == TAudioOutput::State::Ready) vexa_audio::TheOutput().PlayEffect(effect);
  emit played(Names()[index]);
}
