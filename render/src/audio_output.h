// The sound card behind the game's mixer: the one piece of sound that differs per platform. The
// mixer (audio.h) makes every sample; an output only plays them, asking the mixer for more from
// its own thread (SDL's audio thread, a browser's audio callback).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace hl {

class AudioOutput {
 public:
  // Fills `frames` mono samples in -1..1 at the output's rate.
  using Mix = std::function<void(float* out, int frames)>;

  virtual ~AudioOutput() = default;
  // Opens the default output at about `rate` samples a second and starts asking `mix` for
  // samples; false (and silence) when the machine has none, with the reason in `error`.
  virtual bool open(int rate, Mix mix, std::string& error) = 0;
  // The rate the output really plays at, once open.
  [[nodiscard]] virtual int rate() const = 0;
  // Runs `change` while `mix` is not running, so that the main thread can change what it reads.
  virtual void while_silent(const std::function<void()>& change) = 0;
  // Stops asking for samples while the app is in the background (true), and starts again.
  virtual void set_paused(bool paused) = 0;
};

// The desktop's output, on SDL2's audio device.
std::unique_ptr<AudioOutput> make_sdl_audio_output();
// The browser's, on Web Audio: silent until the player's first gesture lets the page play sound.
std::unique_ptr<AudioOutput> make_browser_audio_output();

}  // namespace hl
