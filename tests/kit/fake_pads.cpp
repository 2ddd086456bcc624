/*
 * Keeps four scripted controller ports, a rumble log and a fake clock in statics, and answers the
 * wrapped host calls from them. Tests change that state through the FakePads and FakeClock
 * functions, and the wraps look at it afresh on every call, so a change shows at the next one.
 */
#include "tests/kit/fake_pads.h"

#include "port/src/os.h"
#include "port/src/shadow.h"
#include "ultra64.h"

namespace {
FakePad sPads[4];
s32 sReads[4];
std::string sRumble;
bool sClockOn;
u64 sClock;

bool Valid(s32 ch) { return ch >= 0 && ch < 4; }
}  // namespace

void FakePads_Reset(void) {
    for (s32 i = 0; i < 4; i++) {
        sPads[i] = FakePad{};
        sReads[i] = 0;
    }
    sRumble.clear();
    sClockOn = false;
}
void FakePads_Set(s32 ch, FakePad pad) { sPads[ch] = pad; }
FakePad& FakePads_At(s32 ch) { return sPads[ch]; }
const std::string& FakePads_Rumble(void) { return sRumble; }
void FakePads_ClearRumble(void) { sRumble.clear(); }
s32 FakePads_Reads(s32 ch) { return sReads[ch]; }
// The fake clock stands still: osGetTime gives this same value until it is set again or switched
// off.
void FakeClock_Set(u64 counts) {
    sClockOn = true;
    sClock = counts;
}
void FakeClock_Off(void) { sClockOn = false; }

// The wrapped host calls (C++ names of the input, pak and time calls).
extern "C" {
OSTime __real__Z9osGetTimev(void);
int __wrap__Z19Port_InputConnectedi(s32 ch) { return Valid(ch) && sPads[ch].connected; }
void __wrap__Z16Port_InputGetPadiP9OSContPad(s32 ch, OSContPad* out) {
    // A channel outside 0 to 3 is neither counted nor answered, so out keeps what it held.
    if (!Valid(ch)) return;
    sReads[ch]++;
    Port_Wr16(&out->button, sPads[ch].buttons);
    Port_Wr8(&out->stick_x, u8(sPads[ch].stickX));
    Port_Wr8(&out->stick_y, u8(sPads[ch].stickY));
}
void __wrap__Z16Port_InputRumbleii(s32 ch, s32 on) {
    if (!sRumble.empty()) sRumble += ' ';
    sRumble += (on ? "on:" : "off:") + std::to_string(ch);
}
int __wrap__Z15Port_PakPresenti(s32 ch) { return Valid(ch) && sPads[ch].connected && sPads[ch].pak; }
OSTime __wrap__Z9osGetTimev(void) { return sClockOn ? sClock : __real__Z9osGetTimev(); }
}
