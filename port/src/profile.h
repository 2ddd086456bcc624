// The sampling profiler.
#pragma once
#include "types.h"

// Start-up: with GMOR_PROFILE set, starts the sampler and registers the
// profile's writer as an exit handler; otherwise nothing.
void Port_ProfileStart(void);

// Tests. The sampler started or stopped without the exit handler: start
// samples every thread of the process but the caller's own sampler into
// fresh tables; stop ends it and writes the profile to path (nothing when
// the file cannot be opened). True when the sampler started.
bool Port_ProfileTestStart(const char* path);
void Port_ProfileTestStop(void);
// The interval generator: the next value 0 to 999 (microseconds added to
// the 250 µs floor) from the state, which it advances.
u32 Port_ProfileNextRandom(u32* state);
// The address table: counts addr and returns its slot, or -1 when 64
// probes from its home slot found neither it nor a free slot (the sample
// is then counted as lost). Reset clears both tables and the counts.
s32 Port_ProfileCountAddress(u64 addr);
u32 Port_ProfileSlotCount(u32 slot);
u32 Port_ProfileLost(void);
void Port_ProfileTestReset(void);
// The asks of the last run to the thread of that id that got no answer in
// time (each cost the sampler its wait).
u32 Port_ProfileTimeoutsOf(int tid);

// What one look at a thread finds from the text of its /proc status: gone
// (a zombie or dead), asleep (S or D: counted as in a system call, never
// signalled), unreachable (SIGPROF blocked, or one still pending: counted as
// not sampled, never waited for), or running (it is asked for its registers).
enum : int { kProfileGone, kProfileAsleep, kProfileUnreachable, kProfileRunning };
int Port_ProfileLookAt(const char* status);
