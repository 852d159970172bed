// Compiled as a game file: the engine's public headers and the game's own are all it may include.
#include "cargo/GamePlay.h"
#include "hl/engine.h"
#include "hl/reflect.h"
#include "state/progress_keys.h"

int boundary_allowed() { return hl::Engine::exists() ? 1 : 0; }
