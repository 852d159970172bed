// The browser's sound card: a Web Audio context whose processor node asks the mixer for each
// block of samples. Browsers start a page's sound only after a gesture of the player's, so the
// context is resumed on the first press, touch or key. Everything runs on the page's one thread:
// the mixer is never running while the game changes what it reads.
#include <emscripten.h>

#include <vector>

#include "audio_output.h"

namespace hl {
namespace {

constexpr int kBlock = 2048;  // samples a block: about 46 ms at 44.1 kHz

// clang-format off
EM_JS(int, hl_audio_start, (void* self, int rate, float* block, int frames), {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return 0;
  let ctx;
  try {
    ctx = new Context({sampleRate: rate});
  } catch (e) {
    try { ctx = new Context(); } catch (e2) { return 0; }
  }
  const node = ctx.createScriptProcessor(frames, 0, 1);
  node.onaudioprocess = (e) => {
    const out = e.outputBuffer.getChannelData(0);
    _hl_audio_mix(self, out.length);
    out.set(HEAPF32.subarray(block >> 2, (block >> 2) + out.length));
  };
  node.connect(ctx.destination);
  let paused = false;
  const resume = () => { if (!paused && ctx.state !== "running") ctx.resume(); };
  const gestures = ["pointerdown", "touchend", "mousedown", "keydown"];
  for (const type of gestures) window.addEventListener(type, resume, {capture: true});
  Module.hlAudioPause = (pause) => {
    paused = pause;
    if (pause) ctx.suspend(); else resume();
  };
  Module.hlAudioStop = () => {
    node.onaudioprocess = null;
    node.disconnect();
    for (const type of gestures) window.removeEventListener(type, resume, {capture: true});
    ctx.close();
  };
  return ctx.sampleRate;
});

// The game stands still in the background: the context is suspended until it plays on.
EM_JS(void, hl_audio_pause, (int paused), {
  if (Module.hlAudioPause) Module.hlAudioPause(!!paused);
});

// The mixer is going: the node asks it for nothing more.
EM_JS(void, hl_audio_stop, (), {
  if (Module.hlAudioStop) Module.hlAudioStop();
  Module.hlAudioStop = null;
});
// clang-format on

class BrowserAudioOutput final : public AudioOutput {
 public:
  ~BrowserAudioOutput() override {
    if (rate_ > 0) hl_audio_stop();
  }
  bool open(int rate, Mix mix, std::string& error) override {
    mix_ = std::move(mix);
    block_.assign(kBlock, 0.0f);
    const int got = hl_audio_start(this, rate, block_.data(), kBlock);
    if (got <= 0) {
      error = "this browser has no Web Audio";
      return false;
    }
    rate_ = got;
    return true;
  }
  [[nodiscard]] int rate() const override { return rate_ > 0 ? rate_ : 44100; }
  void while_silent(const std::function<void()>& change) override { change(); }
  void set_paused(bool paused) override {
    if (rate_ > 0) hl_audio_pause(paused ? 1 : 0);
  }

  void mix(int frames) {
    if (frames > static_cast<int>(block_.size())) frames = static_cast<int>(block_.size());
    mix_(block_.data(), frames);
  }

 private:
  Mix mix_;
  std::vector<float> block_;
  int rate_ = 0;  // once open
};

}  // namespace

std::unique_ptr<AudioOutput> make_browser_audio_output() { return std::make_unique<BrowserAudioOutput>(); }

}  // namespace hl

// Called by the processor node for each block.
extern "C" EMSCRIPTEN_KEEPALIVE void hl_audio_mix(void* self, int frames) {
  static_cast<hl::BrowserAudioOutput*>(self)->mix(frames);
}
