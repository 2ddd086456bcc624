/*
 * Each wrapper notes its call with the car's id, then writes whatever the script holds into the
 * controller, the result record or the return value; none of them calls on into the function it
 * replaces. Steps without a scripted answer only note the call. The script is one global that
 * nothing here resets, so a planted answer stays until it is written again.
 */
#include "tests/race/ai_script.h"

#include "game/race/ai_controller.h"
#include "game/race/ai_target.h"
#include "game/race/modes.h"
#include "game/vehicle/car.h"
#include "tests/kit/call_trace.h"

AiScript gAiScript;

namespace {
// A null car is noted as -1, so the trace shows the call as Ai_Steer(-1).
s32 idOf(const Car* car) { return car ? car->id : -1; }
AiController* controllerOf(Car* car) { return car ? static_cast<AiController*>(car->driver.get()) : nullptr; }
void note(const char* name, Car* car) { CallTrace_Notef("%s(%d)", name, idOf(car)); }
}  // namespace

extern "C" {
// The linker's wrap option finds these by __wrap_ plus the mangled name, so a changed parameter
// list needs the name changed too.
void __wrap__Z13Ai_PickTargetP3Car(Car* car) {
    note("Ai_PickTarget", car);
    if (AiController* ai = controllerOf(car); ai && gAiScript.pick) ai->target = gAiScript.pick;
}
void __wrap__Z14Ai_PickTarget2P3CarP15InterceptResult(Car* car, InterceptResult* out) {
    note("Ai_PickTarget2", car);
    out->timeToReach = gAiScript.interceptTime;
}
u8 __wrap__Z18AI_FindTargetAheadP3Car(Car* car) {
    note("AI_FindTargetAhead", car);
    return gAiScript.targetAhead;
}
void __wrap__Z19Ai_ComputeInterceptP3CarS0_P15InterceptResult(Car* self, Car* target, InterceptResult* out) {
    CallTrace_Notef("Ai_ComputeIntercept(%d,%d)", idOf(self), idOf(target));
    out->timeToReach = gAiScript.interceptTime;
}
void __wrap__Z19Ai_UpdateLaneOffsetP3Car(Car* car) { note("Ai_UpdateLaneOffset", car); }
u8 __wrap__Z26Ai_AdjustLaneFromNeighbourP3Car(Car* car) {
    note("Ai_AdjustLaneFromNeighbour", car);
    return gAiScript.laneMoved;
}
void __wrap__Z18Ai_MatchTargetLaneP3Car(Car* car) { note("Ai_MatchTargetLane", car); }
void __wrap__Z20Ai_UpdateTargetPointP3Car(Car* car) { note("Ai_UpdateTargetPoint", car); }
void __wrap__Z8Ai_SteerP3Car(Car* car) { note("Ai_Steer", car); }
void __wrap__Z14Ai_UpdateSteerP3Car(Car* car) { note("Ai_UpdateSteer", car); }
void __wrap__Z17Ai_BrakeOrReverseP3Car(Car* car) { note("Ai_BrakeOrReverse", car); }
void __wrap__Z16Ai_SetEvadePointP3Car(Car* car) { note("Ai_SetEvadePoint", car); }
void __wrap__Z18Ai_ConstrainTargetP3Car(Car* car) { note("Ai_ConstrainTarget", car); }
void __wrap__Z13Ai_CheckStuckP3Car(Car* car) {
    note("Ai_CheckStuck", car);
    // 0 is a state that can be planted, so only a negative value means leave the state alone.
    if (AiController* ai = controllerOf(car); ai && gAiScript.stuckState >= 0) ai->state = gAiScript.stuckState;
}
}
