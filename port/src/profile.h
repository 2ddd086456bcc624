// The sampling profiler.
#pragma once

// Start-up: with GMOR_PROFILE set, starts the sampler and registers the
// profile's writer as an exit handler; otherwise nothing.
void Port_ProfileStart(void);
