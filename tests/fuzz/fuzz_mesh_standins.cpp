// Fuzz builds of the collision mesh: there is no shadow, so the input is
// already in host order and conversion has nothing to do.
#include "port/src/ram.h"

void Port_Convert(void*, u32, u32) {}
