// The turn check: only one N64 thread runs game code at a time. A game thread
// that is not the running one (it lost its turn to a forced switch, or the
// thread model is frozen) stops at its next game memory access: every shadow
// hook calls Port_TurnCheck first.
#pragma once
#include <atomic>

struct PortTurn {
    std::atomic<int> mustWait;  // set by the thread model: stop at the next access
};

// The calling host thread's turn record; null on threads that are not N64
// threads. `__thread` rather than `thread_local`: no dynamic initialisation, so
// every read is one direct thread-local load (no wrapper call).
extern __thread PortTurn* tPortTurn;

// Slow path: hands the turn over when a switch was asked for, then waits until
// the calling N64 thread is the running one again.
void Port_TurnWait(void);

inline void Port_TurnCheck(void) {
    PortTurn* t = tPortTurn;
    if (t && __builtin_expect(t->mustWait.load(std::memory_order_relaxed), 0)) Port_TurnWait();
}
