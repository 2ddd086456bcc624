// The host's audio: the audio-task interpreter and the sound output with its
// WAV capture. The AI calls of the system library and the RCP task hand-over
// forward here.
#pragma once
#include "ultra64.h"
#include "types.h"

// Once, on the host main thread after SDL is initialised and before the game
// boots: creates the output's lock, opens the GMOR_WAVOUT capture when that
// variable is set and registers audioAtExit. Opens no device.
void Port_AudioInit(void);
// (Re)opens the output at freq Hz; the same rate while a device is open
// changes nothing, another rate discards what was queued. N64 threads only.
void Port_AudioSetFrequency(u32 freq);
// Appends one buffer of interleaved big-endian s16 stereo samples that lies in
// game RAM (bytes rounded down to whole stereo frames). Never blocks.
void Port_AudioQueue(const void* buf, u32 bytes);
// Bytes still to play of the oldest buffer not yet played; 0 when none.
u32 Port_AudioQueuedBytes(void);
// Interprets one audio task's command list at once on the calling thread.
void Port_AudioRunTask(const OSTask* task);
// Exit handler: logs the output's statistics and completes the capture.
void audioAtExit(void);
