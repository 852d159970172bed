// The browser's loop, for the window's own use: a hidden page gets no display frames, so the
// window plays the frame that tells the game it went to the background itself.
#pragma once

namespace hl {

// Plays one frame of the running loop now, if there is one.
void play_frame_now();

}  // namespace hl
