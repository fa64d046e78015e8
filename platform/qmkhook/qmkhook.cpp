// The do-nothing hook library (see qmkhook.h).
#include "platform/qmkhook/qmkhook.h"

extern "C" int InstallMouseHook(uint32_t, uint32_t, int) { return 0; }
