// Functions of the block the game loads at run time, reached by code address.
#pragma once
#include "types.h"

u32 Ovl_ReturnArg(u32 arg);
void Ovl_AppendDl(void);
void Ovl_ResLoadAlloc(void);
