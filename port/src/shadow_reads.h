// What a run read of the cart's initialised data (port/src/cart_data.h)
// while memory still held the cart's bytes, and which resources and archive
// files it asked for: the report a test build of the program writes at exit
// (GMOR_CARTREADS), which holds a synthetic cart to every table the game
// reads. A byte the game or the host stores to before reading it is no
// longer the cart's and is not reported.
//
// Off unless a test build calls Port_CartReadsStart before the memory image
// is built. Then the image's copy of the data segment and each block the
// boot loads are marked kMarkUnread in place of kMarkBE: a byte's first load
// by game code takes the hooks' slow path, which notes it and marks it
// kMarkBE; a host reader notes what it reads there and leaves the mark. The
// hooks' fast paths are those of a run without the report.
#pragma once
#include <string>

#include "types.h"

// Turns the report on, to be written to `path` (kept as given: the
// environment's string) when the program exits; null for a run that takes
// it with Port_CartReadsText. Before the memory image is built.
void Port_CartReadsStart(const char* path);

// True once started. Read by the hooks' slow paths and the copies.
extern bool gPortCartReadsOn;
inline bool Port_CartReadsOn(void) { return gPortCartReadsOn; }

// Marks every big-endian byte of [addr, addr + n) in RAM kMarkUnread: the
// cart's bytes just copied or loaded there. Nothing while off.
void Port_CartReadsArm(u32 addr, u32 n);
// Notes that [a, a + n) was read (the bytes of it in the cart's data). Any
// thread.
void Port_CartReadsNoteBytes(uintptr_t a, u32 n);

// A resource id the game looked up, found or not, and an archive file it
// asked for by name (a string in game memory, up to 255 characters).
void Port_CartReadsNoteResource(s32 id);
void Port_CartReadsNoteFile(const char* name);

// The report: the rows read (cart_data.h's lines), then "resource ID" and
// "file NAME" lines, each once, ascending.
std::string Port_CartReadsText(void);
// Writes the report to the path given at the start. 0, or -1 (with one
// "cartreads: " log line) when it could not be written whole.
int Port_CartReadsWrite(void);

// Tests: forgets every note and turns the report off.
void Port_CartReadsReset(void);
