// Compiled as a game file: this include must not be found.
#include "hl/desktop.h"
