// The UI thread's view of the audio output: the module loaded at the first opening, the
// opening's bound, and the server coming back.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "Module.h"
#include "Sound.h"

using vexa_audio::Output;
using vexa_audio::TheOutput;

TAudioOutput& TAudioOutput::Instance() {
  // One per application object, dying with it; the output itself is the process's.
  static QPointer<TAudioOutput> instance;
  if (instance.isNull()) instance = new TAudioOutput(QCoreApplication::instance());
  return *instance;
}

TAudioOutput::TAudioOutput(QObject* parent) : QObject(parent) {
  // Closed while everything is still there: the quit is the last moment the program's objects
  // are all alive, and closing does not wait for the server.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TAudioOutput::Shutdown);
}

TAudioOutput::~TAudioOutput() {
  TheOutput().SetListener(nullptr);
  Shutdown();
}

void TAudioOutput::Shutdown() { TheOutput().Shutdown(); }

void TAudioOutput::Open() {
  // The first opening is the first need of the sound's libraries: the module comes now, after
  // the first frame.
  if (!m_listening && vexa_audio::LoadBackend() != nullptr) {
    m_listening = true;
    TheOutput().SetListener([this] {
      // On the output's thread, under the output's lock, which the destructor takes to clear
      // this before anything of the object is gone.
      QMetaObject::invokeMethod(this, &TAudioOutput::Update, Qt::QueuedConnection);
    });
  }
  Output& output = TheOutput();
  output.Start(kOpenBoundMs);
  // The bound, kept on the UI thread: past it the opening counts as failed, whatever the
  // connection is doing.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(output.Deadline() - std::chrono::steady_clock::now());
  QTimer::singleShot(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, kOpenBoundMs) + 1, Qt::PreciseTimer,
                     this, &TAudioOutput::Update);
  Update();
}

TAudioOutput::State TAudioOutput::CurrentState() {
  switch (TheOutput().CurrentPhase()) {
    case Output::Phase::NotStarted: return State::NotStarted;
    case Output::Phase::Opening: return State::Opening;
    case Output::Phase::Ready: return State::Ready;
    case Output::Phase::Absent: break;
  }
  return State::Absent;
}

void TAudioOutput::Update() {
  const State state = CurrentState();
  const std::uint64_t epoch = TheOutput().Epoch();
  if (!m_reported) {
    if (state == State::NotStarted || state == State::Opening) return;
    m_reported = true;
    m_epoch = epoch;
    emit settled(state == State::Ready);
    return;
  }
  // A stream that came up after the opening settled: the server is back (or came at last).
  if (epoch != m_epoch && state == State::Ready) {
    m_epoch = epoch;
    emit restored();
  }
}

bool VexaHasAudioOutput() {
  TAudioOutput::Instance().Open();
  return TheOutput().WaitOpened(TAudioOutput::kOpenBoundMs);
}

void VexaSetSoundModule(const QString& path) { vexa_audio::SetModulePath(path); }
