// The module's one door: the factory the game looks up by name once it has loaded the module.
#include "Decoder.h"
#include "OutputBase.h"

namespace vexa_audio {
namespace {

class ModuleBackend final : public Backend {
 public:
  Output& TheOutput() override { return PlatformOutput(); }
  std::shared_ptr<const Pcm> DecodeEffect(const char* bytes, std::size_t size) override {
    return vexa_audio::DecodeEffect(bytes, size);
  }
  std::unique_ptr<TrackDecoder> OpenTrack(std::unique_ptr<ByteSource> file) override {
    return vexa_audio::OpenTrack(std::move(file));
  }
};

}  // namespace
}  // namespace vexa_audio

#ifdef _WIN32
#define VEXA_SOUND_EXPORT __declspec(dllexport)
#else
#define VEXA_SOUND_EXPORT __attribute__((visibility("default")))
#endif

// Named as kBackendEntryName says.
extern "C" VEXA_SOUND_EXPORT vexa_audio::Backend* vexa_sound_backend_1() {
  static vexa_audio::ModuleBackend backend;
  return &backend;
}
