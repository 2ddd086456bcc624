// The turn check: only one N64 thread runs game code at a time. A game thread
// that is not the running one (it lost its turn to a forced switch, or the
// thread model is frozen) stops at its next game memory access: every shadow
// hook tests the calling thread's turn flag first.
//
// The flag lives in the thread-local hook state of the thread it belongs to,
// in the word the hooks' fast paths test anyway (port/src/shadow.cpp), so the
// check adds no load and no branch of its own. The thread model keeps each
// N64 thread's flag address (Port_TurnFlag, taken on that thread) and raises
// the flag from whatever thread decides the switch.
#pragma once
#include "types.h"

// The calling thread's turn flag. Valid while the thread lives; every access
// goes through Port_TurnRaise/Port_TurnLower/Port_TurnRaised (atomic).
u32* Port_TurnFlag(void);

inline void Port_TurnRaise(u32* flag) { __atomic_store_n(flag, 1u, __ATOMIC_RELAXED); }
inline void Port_TurnLower(u32* flag) { __atomic_store_n(flag, 0u, __ATOMIC_RELAXED); }
inline bool Port_TurnRaised(const u32* flag) { return __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }

// Slow path, entered by the hooks when the flag is raised: hands the turn
// over when a switch was asked for, then waits until the calling N64 thread
// is the running one again (and lowers the flag). Returns at once on a thread
// that is not an N64 thread and while the caller holds the OS lock.
void Port_TurnWait(void);
