// The turn check: only one N64 thread runs game code at a time. A game thread
// that has lost its turn (a forced switch) stops at its next game memory
// access: every shadow hook calls Port_TurnCheck first.
#pragma once
#include <atomic>

struct PortTurn {
    std::atomic<int> mustWait;  // set by the thread model when this thread lost its turn
};

// The calling host thread's turn record; null on threads that are not N64 threads.
extern thread_local PortTurn* tPortTurn;

// Slow path: waits until the calling N64 thread runs again.
void Port_TurnWait(void);

inline void Port_TurnCheck(void) {
    PortTurn* t = tPortTurn;
    if (t && __builtin_expect(t->mustWait.load(std::memory_order_relaxed), 0)) Port_TurnWait();
}
