// Controller Pak images.
#pragma once
#include "types.h"

// 1 when a pak is inserted in the controller on that channel.
int Port_PakPresent(s32 channel);
