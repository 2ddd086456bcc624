// The host audio output and the audio-task interpreter.
#pragma once
#include "ultra64.h"

// (Re)opens the output at this rate in Hz; the same rate changes nothing.
void Port_AudioSetFrequency(u32 freq);
// Queues one stereo 16-bit buffer that lies in game memory; never blocks.
void Port_AudioQueue(const void* buf, u32 bytes);
// Bytes still to play of the buffer playing now (0 when nothing is queued).
u32 Port_AudioQueuedBytes(void);
// Interprets one audio task's command list at once on the calling thread.
void Port_AudioRunTask(const OSTask* task);
