// The desktop's sound card: SDL2's default audio device, mono 32-bit float samples.
#include <SDL.h>

#include "audio_output.h"

namespace hl {
namespace {

// Lets SDL pull samples from the mix on its audio thread. The device holds a pointer to this
// object as its user data, so the object must stay at one address while the device is open.
class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override {
    // Closing ends the callbacks before mix_ is destroyed.
    if (device_) SDL_CloseAudioDevice(device_);
  }

  bool open(int rate, Mix mix, std::string& error) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    // Stored before the device starts, since the callback calls it at once.
    mix_ = std::move(mix);
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert where the hardware differs, so the callback still gets
    // mono floats.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
      error = SDL_GetError();
      return false;
    }
    rate_ = have.freq;
    // SDL opens devices paused.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  [[nodiscard]] int rate() const override { return rate_; }

  void set_paused(bool paused) override {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  }

  void while_silent(const std::function<void()>& change) override {
    if (!device_) {
      change();
      return;
    }
    // The lock holds the callback off, so `change` should be short or the sound breaks up.
    SDL_LockAudioDevice(device_);
    change();
    SDL_UnlockAudioDevice(device_);
  }

 private:
  static void callback(void* self, Uint8* stream, int len) {
    auto* out = static_cast<SdlAudioOutput*>(self);
    // SDL counts bytes: 4096 of them are 1024 samples.
    out->mix_(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
  }

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  Mix mix_;
};

}  // namespace

std::unique_ptr<AudioOutput> make_sdl_audio_output() { return std::make_unique<SdlAudioOutput>(); }

}  // namespace hl
