// The requests the race rules make of the announcer, the cameras and the car
// loading, recorded in the call trace ("Msg_Queue:237",
// "Announcer_QueueRandom:134,135", "Camera_StartTv:<address>") by link-time
// wraps, then handed to the real routines.
#include "gptr.h"
#include "port/src/shadow.h"
#include "tests/kit/call_trace.h"

struct CameraObject;

namespace {
// Entry k of a line list, which may be cart data in game memory.
s32 entry(const s32* list, s32 k) { return s32(Port_Rd32(&list[k])); }
}  // namespace

extern "C" {
void __real__Z9Msg_Queueiihh(s32 id, s32 delayMs, u8 force, u8 once);
void __real__Z21Announcer_QueueRandomPKiiihh(const s32* list, s32 n, s32 delayMs, u8 force, u8 unique);
void __real__Z14Camera_StartTvP12CameraObject(CameraObject* cam);
void __real__Z21Race_LoadCarResourcesv(void);

void __wrap__Z9Msg_Queueiihh(s32 id, s32 delayMs, u8 force, u8 once) {
    CallTrace_Notef("Msg_Queue:%d", id);
    __real__Z9Msg_Queueiihh(id, delayMs, force, once);
}
void __wrap__Z21Announcer_QueueRandomPKiiihh(const s32* list, s32 n, s32 delayMs, u8 force, u8 unique) {
    if (n == 2) CallTrace_Notef("Announcer_QueueRandom:%d,%d", entry(list, 0), entry(list, 1));
    else if (n == 3) CallTrace_Notef("Announcer_QueueRandom:%d,%d,%d", entry(list, 0), entry(list, 1), entry(list, 2));
    else CallTrace_Notef("Announcer_QueueRandom:n%d", n);
    __real__Z21Announcer_QueueRandomPKiiihh(list, n, delayMs, force, unique);
}
void __wrap__Z14Camera_StartTvP12CameraObject(CameraObject* cam) {
    CallTrace_Notef("Camera_StartTv:%08x", GamePtr<void>::toAddr(cam));
    __real__Z14Camera_StartTvP12CameraObject(cam);
}
void __wrap__Z21Race_LoadCarResourcesv(void) {
    CallTrace_Note("Race_LoadCarResources");
    __real__Z21Race_LoadCarResourcesv();
}
}
