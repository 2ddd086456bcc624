// The call trace: how a test observes calls from the module under test into
// another one. A note-only link-time wrap (-Wl,--wrap=<symbol>, see the
// *_calls.cpp kits) notes the call's name, often with its arguments as
// "Name(a,b,...)", and either hands it on to the real routine or does only
// what the caller needs; the test then compares the trace with the sequence
// it expects.
#pragma once
#include <string>

// The trace so far: the notes separated by single spaces.
const char* CallTrace_Text(void);
void CallTrace_Clear(void);
// Notes one call; a note that would overflow the trace is dropped.
void CallTrace_Note(const char* name);
// Notes a call with its arguments, printf-style (at most 159 characters).
void CallTrace_Notef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The trace as far as it is complete, readable from any thread while the
// game's thread is still noting.
std::string CallTrace_SoFar(void);
