/*
 * Runs the controller ports over the serial interface and wraps Controller Pak calls. Reads are
 * asynchronous: StartRead requests one, ReadCycle waits for its message on gSiMesgQueue and turns
 * the raw data into gControllers, and Pad_LatchAll copies those records for game logic.
 * Pad_InitAll must come first, since it creates the queue that reads and motor calls share. Rumble
 * advances one step per completed read, inside Pad_Update. Most pak wrappers depend on gPakReady,
 * which Pak_Init sets for port 0.
 */
#include "game/core/pads.h"

#include "game/core/clock.h"
#include "port/src/os.h"
#include "port/src/os_hw.h"
#include "src/libc/convert.h"

namespace {
// Counts of the system clock (46.875 MHz) after which a rumbling motor is
// initialised again and an idle one is stopped again, compared as counts x 64
// against nanosecond-like limits: just over 1 s and just over 0.1 s.
constexpr u64 kRestartLimit = 3000002999ull;
// For example, 0.1 s is 4,687,500 counts, and x 64 that is 300,000,000, just below this limit.
constexpr u64 kIdleStopLimit = 300002999ull;

// A read was started and its completion message not yet taken. The read
// cycle starts one itself when the queue is empty and none is outstanding,
// so that a missed start cannot leave the game polling for ever.
bool sReadOutstanding;

bool ValidChannel(s32 ch) { return ch >= 0 && ch < 4; }

// motorOn records the last command sent, so Pad_Update need not repeat it on each step.
void MotorOff(Controller* c) {
    __osMotorAccess(&c->pfs, 0);
    c->motorOn = 0;
}

void StartRead() {
    osContStartReadData(&gSiMesgQueue);
    sReadOutstanding = true;
}

// Callers pass their own pending flag; a set flag forces one start and is then cleared. Returns
// only once a completion message has been taken.
void ReadCycle(s32* startPending) {
    if (*startPending) {
        StartRead();
        *startPending = 0;
    }
    OSMesg m;
    while (osRecvMesg(&gSiMesgQueue, &m, OS_MESG_NOBLOCK) == -1) {
        if (!sReadOutstanding) StartRead();
        Port_SafePoint();
    }
    sReadOutstanding = false;
    osContGetReadData(gContPads);
    gNumControllers = 0;
    for (s32 ch = 0; ch < 4; ch++) {
        // Bit ch of the pattern marks a port in use: 0b0101 means ports 0 and 2. A port that is
        // absent or reports an error is cleared, so no button stays held after a lost connection.
        if ((gContPattern >> ch & 1) && gContPads[ch].errnum == 0) {
            gNumControllers++;
            Pad_Update(ch);
        } else {
            Pad_Clear(ch);
        }
    }
}

bool PakReady(s32 ch) { return ValidChannel(ch) && gPakReady[ch] != 0; }
}  // namespace

void Pad_InitAll(void) {
    // The queue must exist before the event is bound to it and before osContInit waits on it.
    osCreateMesgQueue(&gSiMesgQueue, sSiMesgBuf, 4);
    osSetEventMesg(OS_EVENT_SI, &gSiMesgQueue, kSiMessage);
    sReadOutstanding = false;
    osContInit(&gSiMesgQueue, &gContPattern, gContStatus);
    osContReset(&gSiMesgQueue, gContStatus);
    gNumControllers = 0;
    for (s32 ch = 0; ch < 4; ch++) {
        if (!(gContPattern >> ch & 1)) continue;
        // Other devices keep type 0: they get a record, but Pad_Update and Pad_Rumble skip them.
        s32 type = 0;
        if (gContStatus[ch].type == CONT_TYPE_NORMAL) {
            type = 1;
            gNumControllers++;
        }
        Pad_Init(ch, type);
    }
}

void Pad_Init(s32 ch, s32 type) {
    if (!ValidChannel(ch)) return;
    Controller* c = &gControllers[ch];
    Pad_Clear(ch);
    c->type = type;
    c->channel = ch;
    c->rumbleFrames = 0;
    u64 now = osGetTime();
    c->rumbleCheckTime = now;
    c->idleCheckTime = now;
    c->rumbleCount = 0;
    c->rumblePeriod = 0;
    c->motorOn = 0;
    c->status = osMotorInit(&gSiMesgQueue, &c->pfs, ch);
}

// Type, channel and rumble state are left alone, so one failed read does not cancel a running
// rumble.
void Pad_Clear(s32 ch) {
    if (!ValidChannel(ch)) return;
    Controller* c = &gControllers[ch];
    c->prevButtons = 0;
    c->buttons = 0;
    c->pressed = 0;
    c->prevStickX = 0;
    c->prevStickY = 0;
    c->stickX = 0;
    c->stickY = 0;
    c->deltaX = 0;
    c->deltaY = 0;
}

void Pad_Update(s32 ch) {
    if (!ValidChannel(ch)) return;
    Controller* c = &gControllers[ch];
    if (c->type != 1) return;
    const OSContPad* raw = &gContPads[ch];
    // The old values must be saved before the new ones overwrite them. The deltas stay within -255
    // to 255, which fits s16.
    c->prevStickX = c->stickX;
    c->prevStickY = c->stickY;
    c->stickX = raw->stick_x;
    c->stickY = raw->stick_y;
    c->deltaX = s16(c->stickX - c->prevStickX);
    c->deltaY = s16(c->stickY - c->prevStickY);
    c->prevButtons = c->buttons;
    c->buttons = raw->button;
    // Keeps only newly set bits: 0x8000 before and 0x9000 now gives 0x1000.
    c->pressed = c->buttons & ~c->prevButtons;
    if (c->rumbleFrames > 0) {
        // The motor is switched on first and off again in the same step until rumbleCount reaches
        // the period. With period 5, steps 1 to 4 end off and step 5 leaves it on and resets the
        // count; periods 0 and 1 leave it on at every step.
        if (!c->motorOn) {
            c->status = __osMotorAccess(&c->pfs, 1);
            c->motorOn = 1;
        }
        if ((osGetTime() - c->rumbleCheckTime) * 64 > kRestartLimit) Rumble_Restart(ch);
        c->rumbleCount++;
        if (c->rumbleCount < c->rumblePeriod)
            MotorOff(c);
        else
            c->rumbleCount = 0;
        c->rumbleFrames--;
    } else {
        if (c->motorOn) MotorOff(c);
        if ((osGetTime() - c->idleCheckTime) * 64 > kIdleStopLimit) Rumble_Stop(ch);
    }
}

void Pad_StartRead(void) { StartRead(); }

// Each pass ends by starting a read, so the next call finds one under way. The hook is tested
// again after every pass because it may have been cleared meanwhile.
void Pad_Read(void) {
    if (!gPadReadHook) {
        ReadCycle(&gPadStartPending);
        StartRead();
        return;
    }
    do {
        ReadCycle(&gPadStartPending);
        StartRead();
    } while (gPadReadHook && gPadReadHook() != 0);
}

void Cont_ReadAll(void) { ReadCycle(&gContStartPending); }

// Stops all rumble between two reads: motor calls use the same queue, so they come after the
// completed read and before the next start. The controller count stays 0 until the next ReadCycle
// counts again.
void Pad_PollAll(void) {
    ReadCycle(&gContStartPending);
    gNumControllers = 0;
    for (s32 ch = 0; ch < 4; ch++) {
        Controller* c = &gControllers[ch];
        if (gRumbleRetry) {
            osMotorInit(&gSiMesgQueue, &c->pfs, ch);
            for (int i = 0; i < 3; i++) __osMotorAccess(&c->pfs, 0);
        }
        c->idleCheckTime = osGetTime();
        c->rumbleFrames = 0;
        c->rumbleCount = 0;
        c->rumblePeriod = 0;
        c->motorOn = 0;
    }
    StartRead();
}

// Lets the D-pad stand in for the stick at a fixed deflection of 50. Right overrides left and down
// overrides up when both are held; the deltas were already computed from the raw stick.
void Pad_ReadAll(void) {
    Pad_Read();
    for (s32 ch = 0; ch < 4; ch++) {
        if (!(gContPattern >> ch & 1) || gContPads[ch].errnum != 0) continue;
        Controller* c = &gControllers[ch];
        if (c->buttons & kBtnDLeft) c->stickX = -50;
        if (c->buttons & kBtnDRight) c->stickX = 50;
        if (c->buttons & kBtnDUp) c->stickY = 50;
        if (c->buttons & kBtnDDown) c->stickY = -50;
    }
}

void Pad_SetReadHook(CodeAddr<s32(void)> hook) { gPadReadHook = hook; }
void Pad_ClearReadHook(void) { gPadReadHook = CodeAddr<s32(void)>(); }

// Copies whole records, so game logic sees the same input for the entire frame even if
// gControllers is updated again.
void Pad_LatchAll(void) {
    Fps_Update();
    Pad_Read();
    for (s32 ch = 0; ch < 4; ch++) gControllersLatched[ch] = gControllers[ch];
}

Controller* Pad_GetLatched(void) { return gControllersLatched; }

void Pad_Rumble(s32 ch, s32 frames, f32 strength) {
    if (!ValidChannel(ch)) return;
    Controller* c = &gControllers[ch];
    if (c->type != 1) return;
    if (strength > 0.1f) {
        f32 tenths = 10.0f * strength;
        // The cap keeps the difference below from going negative before it is converted to
        // unsigned. Strength 0.5 gives period 5, and strength 1 or more gives 0, a motor that
        // stays on.
        if (tenths > 10.0f) tenths = 10.0f;
        c->rumbleFrames = frames;
        c->rumblePeriod = u32(Math_TruncU64(10.0f - tenths));
    } else {
        // No motor command is sent here: the next Pad_Update finds no frames left and switches the
        // motor off.
        c->rumbleFrames = 0;
        c->rumblePeriod = 0xFFFFFFFFu;
        Rumble_AllowRetry();
    }
}

void Rumble_AllowRetry(void) { gRumbleRetry = 1; }
void Rumble_DisallowRetry(void) { gRumbleRetry = 0; }

// The time is renewed even when initialisation fails, so the next attempt waits another full
// interval.
void Rumble_Restart(s32 ch) {
    if (!ValidChannel(ch)) return;
    Controller* c = &gControllers[ch];
    c->status = osMotorInit(&gSiMesgQueue, &c->pfs, ch);
    if (c->status == 0) c->status = __osMotorAccess(&c->pfs, 1);
    c->rumbleCheckTime = osGetTime();
}

// Repeats the off command three times, and status keeps the last result. With retries disallowed
// only the timer is renewed.
void Rumble_Stop(s32 ch) {
    if (!ValidChannel(ch)) return;
    Controller* c = &gControllers[ch];
    if (gRumbleRetry) {
        c->status = osMotorInit(&gSiMesgQueue, &c->pfs, ch);
        if (c->status == 0)
            for (int i = 0; i < 3; i++) c->status = __osMotorAccess(&c->pfs, 0);
    }
    c->idleCheckTime = osGetTime();
}

// ASCII to pak codes. A character without a table entry leaves its dst byte untouched, so dst must
// be filled beforehand.
void Text_MapChars(const u8* src, u8* dst, s32 n) {
    for (s32 i = 0; i < n; i++)
        for (const u8* pair : kPakCharTable)
            if (src[i] == pair[0]) {
                dst[i] = pair[1];
                break;
            }
}

// Pak codes to ASCII. The length also picks the fallback: unknown codes become '-' for n = 16 and
// a space otherwise, and for n = 4 codes above 51 become spaces without a lookup.
void Text_MapChars2(const u8* src, u8* dst, s32 n) {
    for (s32 i = 0; i < n; i++) {
        u8 code = src[i];
        if (n == 4 && code > 51) {
            dst[i] = ' ';
            continue;
        }
        u8 out = n == 16 ? '-' : ' ';
        for (const u8* pair : kPakCharTable)
            if (code == pair[1]) {
                out = pair[0];
                break;
            }
        dst[i] = out;
    }
}

// Stores the name pointers, not the text, so both buffers must stay valid for as long as the pak
// wrappers are used.
s32 Pak_SetGameInfo(u16 company, u32 gameCode, u8* name, u8* ext, OSMesgQueue* queue) {
    gPakCompanyCode = company;
    gPakGameCode = gameCode;
    gPakGameName = name;
    gPakExtName = ext;
    return Pak_Init(queue);
}

// Port 0 only. Result 1 is tried up to five times; the ready flag is cleared first and set only on
// success, so a failure keeps the guarded wrappers returning -1.
s32 Pak_Init(OSMesgQueue* queue) {
    gPakReady[0] = 0;
    s32 r = 1;
    for (int i = 0; i < 5 && r == 1; i++) r = osPfsInitPak(queue, &gPakFs[0], 0);
    if (r == 2) {
        // A new pak was inserted: one more try; a pak that still refuses may
        // be a Rumble Pak, so its motor is set up.
        r = osPfsInitPak(queue, &gPakFs[0], 0);
        if (r != 0) {
            gControllers[0].status = osMotorInit(queue, &gControllers[0].pfs, 0);
            return r;
        }
    }
    if (r != 0) return r;
    gPakReady[0] = 1;
    return 0;
}

s32 Pak_Check(s32 ch) { return PakReady(ch) ? osPfsChecker(&gPakFs[ch]) : -1; }

s32 Pak_FindFile(s32 ch, s32* fileNo) {
    if (!PakReady(ch)) return -1;
    return osPfsFindFile(&gPakFs[ch], gPakCompanyCode, gPakGameCode, gPakGameName, gPakExtName, fileNo);
}

s32 Pak_AllocateFile(s32 ch, s32 size, s32* fileNo) {
    if (!PakReady(ch)) return -1;
    return osPfsAllocateFile(&gPakFs[ch], gPakCompanyCode, gPakGameCode, gPakGameName, gPakExtName, size,
                             fileNo);
}

// Deletes the note matching the stored game identity; Pak_DeleteNote takes the identity from a
// file state instead, so it can remove other notes.
s32 Pak_DeleteFile(s32 ch) {
    if (!PakReady(ch)) return -1;
    return osPfsDeleteFile(&gPakFs[ch], gPakCompanyCode, gPakGameCode, gPakGameName, gPakExtName);
}

s32 Pak_FreeBlocks(s32 ch, s32* bytesFree) {
    if (!PakReady(ch)) return -1;
    return osPfsFreeBlocks(&gPakFs[ch], bytesFree);
}

s32 Pak_ReadFile(s32 ch, s32 fileNo, s32 offset, s32 size, u8* buffer) {
    if (!PakReady(ch)) return -1;
    return osPfsReadWriteFile(&gPakFs[ch], fileNo, 0, offset, size, buffer);
}

s32 Pak_WriteFile(s32 ch, s32 fileNo, s32 offset, s32 size, u8* buffer) {
    if (!PakReady(ch)) return -1;
    return osPfsReadWriteFile(&gPakFs[ch], fileNo, 1, offset, size, buffer);
}

// This and the next two check only the channel range, so they also reach a pak that Pak_Init did
// not mark ready.
s32 Pak_RecheckId(s32 ch) { return ValidChannel(ch) ? Pfs_RepairId(&gPakFs[ch]) : -1; }

s32 Pak_FileState(s32 ch, OSPfsState* state, s32 fileNo) {
    return ValidChannel(ch) ? osPfsFileState(&gPakFs[ch], fileNo, state) : -1;
}

s32 Pak_DeleteNote(s32 ch, OSPfsState* state) {
    if (!ValidChannel(ch)) return -1;
    return osPfsDeleteFile(&gPakFs[ch], state->company_code, state->game_code,
                           reinterpret_cast<u8*>(state->game_name), reinterpret_cast<u8*>(state->ext_name));
}
