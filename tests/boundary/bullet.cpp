// Compiled as a game file: this include must not be found.
#include <btBulletDynamicsCommon.h>
