// The renderer's readers of game memory. A word may still hold the cart's
// big-endian bytes or may have been converted by the game; the shadow marks
// say which, and its one inline reader decides.
#pragma once
#include <cstring>

#include "port/src/shadow.h"
#include "types.h"

// Through the shadow's one inline reader: its marks read before and after
// the value, so a value the game converts meanwhile is never torn.
inline u32 rd32(const void* p) { return Port_RdValue<u32>(p); }

inline u16 rd16(const void* p) { return u16(Port_RdValue<u16>(p)); }

inline s16 rds16(const void* p) { return static_cast<s16>(rd16(p)); }

inline u8 rd8(const void* p) { return Port_Rd8(p); }
