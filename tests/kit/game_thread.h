// Runs test code as game code runs: on a thread whose stack lies below 4 GB,
// so that game records on the stack have 32-bit addresses.
#pragma once
#include <functional>

// Runs fn on a fresh thread with a low 4 MiB stack and waits for it.
void RunOnGameStack(const std::function<void()>& fn);
