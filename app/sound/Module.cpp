// Loading the sound's module, and the output the game has without it.
#include "Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <atomic>
#include <mutex>

namespace vexa_audio {

namespace {

// Stands in for the output while no module is loaded: it opens nothing, and once asked to it
// counts as given up, as an output with no sound server does.
class NoOutput final : public Output {
 public:
  void Start(int) override { m_started = true; }
  void Shutdown() override {
    m_started = true;
    m_closed = true;
  }
  bool Closed() const { return m_closed; }
  Phase CurrentPhase() override { return m_started ? Phase::Absent : Phase::NotStarted; }
  std::chrono::steady_clock::time_point Deadline() override { return {}; }
  bool WaitOpened(int boundMs) override {
    Start(boundMs);
    return false;
  }
  std::uint64_t Epoch() override { return 0; }
  void SetListener(std::function<void()>) override {}
  void PlayEffect(std::shared_ptr<const Pcm>) override {}
  void SetMusic(std::shared_ptr<MusicSource>) override {}

 private:
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_closed{false};
};

NoOutput& TheNoOutput() {
  static auto* const output = new NoOutput;  // never freed, like the module's
  return *output;
}

std::atomic<Backend*> loaded{nullptr};

#ifndef VEXA_SOUND_LINKED
bool tried = false;  // the UI thread's

QString& PathOverride() {
  static QString path;
  return path;
}
#endif

}  // namespace

#ifdef VEXA_SOUND_LINKED

extern "C" Backend* vexa_sound_backend_1();

// Linked into the game: the same factory, called directly.
QString ModulePath() { return {}; }

void SetModulePath(const QString&) {}

Backend* LoadBackend() {
  if (TheNoOutput().Closed()) return loaded.load();
  loaded = vexa_sound_backend_1();
  return loaded.load();
}

#else

QString ModulePath() {
  if (!PathOverride().isEmpty()) return PathOverride();
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" VEXA_SOUND_MODULE));
}

void SetModulePath(const QString& path) { PathOverride() = path; }

Backend* LoadBackend() {
  // Once the output was closed (the program ending) there is nothing left to load it for.
  if (tried || TheNoOutput().Closed()) return loaded.load();
  tried = true;
  // Kept loaded for the rest of the process: its thread and its objects outlive everything.
  static QLibrary module;
  module.setFileName(ModulePath());
  module.setLoadHints(QLibrary::PreventUnloadHint);
  const auto entry = reinterpret_cast<BackendEntry>(module.resolve(kBackendEntryName));
  Backend* backend = entry != nullptr ? entry() : nullptr;
  if (backend == nullptr) {
    qWarning("No sound: %s", qUtf8Printable(module.errorString()));
    return nullptr;
  }
  loaded = backend;
  return backend;
}

#endif

Output& TheOutput() {
  Backend* backend = loaded.load();
  return backend != nullptr ? backend->TheOutput() : TheNoOutput();
}

}  // namespace vexa_audio
