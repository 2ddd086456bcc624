// Computer drivers: steering, pedals, the end of the target-behind state and
// the stuck test.
#include "game/race/ai_steer.h"

#include <cmath>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/race/ai_controller.h"
#include "game/race/geom.h"
#include "game/race/modes.h"
#include "game/race/path.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"

namespace {
enum : s32 {
    kFirstCircuit = 4,
};
constexpr f32 kSteerPerAngle = 12.0f;
constexpr f32 kFinishedSlowDown = 5.0f;
constexpr f32 kReverseHalveAbove = 175.0f;
constexpr f32 kTurnRoundSpeed = 5.0f;
constexpr f32 kStuckSpeedCircuit = 20.0f;
constexpr f32 kStuckSpeedArena = 3.0f;

bool onArena(void) {
    Race* race = Race_Get();
    return race && race->arena != 0;
}

// The heading (backwards while reversing) and the way to the aim, both in
// the ground plane.
struct AimFrame {
    Vec3f f, d;
};
// Flipping the heading in reverse measures the angle from the tail, so the steering works on the
// end that leads. Dropping y keeps slopes and height differences out of the angle.
AimFrame aimFrame(Car* car, const AiController* ai) {
    Vec3f f = car->rb.body.prev.rot[0];
    if (ai->reverse) f = {-f.x, -f.y, -f.z};
    const Vec3f p = car->rb.body.state.pos;
    return {{f.x, 0, f.z}, {ai->aim.x - p.x, 0, ai->aim.z - p.z}};
}

// Accelerate at or below the limit, brake above it.
void pedalsFor(CarInput* in, f32 speed, f32 limit) {
    const bool over = speed > limit;
    in->accelerate = over ? 0 : 1;
    in->brake = over ? 1 : 0;
}

f32 limitOf(s32 seg) { return f32(Track_SegmentInfo(seg)->speedLimit); }
}  // namespace

void Ai_Steer(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    CarInput* in = car ? car->input.get() : nullptr;
    if (!ai || !in) return;
    const AimFrame a = aimFrame(car, ai);
    const f32 angle = Vec3f_AngleBetween(a.f, a.d);
    const f32 side = Vec3f_CrossYSign(a.f, a.d);
    // An aim on the positive side steers negative: an angle of 3 gives -36, and 6 gives -72, which
    // is then limited to -61.
    const f32 v = (side > 0 ? -angle : angle) * kSteerPerAngle;
    // An aim that is not a number gives the arc cosine no meaning (the
    // game's one answers something finite): no steering rather than a
    // full lock.
    const bool finite = std::isfinite(v) && std::isfinite(a.d.x) && std::isfinite(a.d.z) && std::isfinite(a.f.x) &&
                        std::isfinite(a.f.z);
    // The limits are applied while the value is still a float, because converting one that does
    // not fit an s32 is undefined.
    s32 steer;
    if (!finite) steer = 0;
    else if (v > f32(kAiSteerMax)) steer = kAiSteerMax;
    else if (v < -f32(kAiSteerMax)) steer = -kAiSteerMax;
    else steer = s32(v);

    CarInput pedals = {};
    pedals.accelerate = 1;
    const bool arena = onArena();
    if (!arena) {
        const f32 speed = Car_GetSpeed(car), limit = limitOf(car->seg);
        pedalsFor(&pedals, speed, limit);
        // A finished car brakes from 5 below the limit: with a limit of 60 it already brakes at
        // 56.
        if (ai->state == kAiStateFinished && speed > limit - kFinishedSlowDown) pedals.accelerate = 0, pedals.brake = 1;
    }
    // The controls are copied one by one, since assigning the whole record would also clear the
    // handbrake.
    in->accelerate = pedals.accelerate;
    in->brake = pedals.brake;
    in->reverse = ai->reverse;
    // Backwards the wheels turn the other way round; on a circuit the car
    // only backs straight onto the road.
    in->steer = s16(!ai->reverse ? steer : arena ? -steer : 0);
}

void Ai_UpdateSteer(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    CarInput* in = car ? car->input.get() : nullptr;
    if (!ai || !in) return;
    if (in->steer != 0) {
        const AimFrame a = aimFrame(car, ai);
        // The error is the angle to the aim less what the front wheels are already turned, so
        // steering eases off once the wheels roughly match the angle still to go.
        const f32 err = std::fabs(Vec3f_AngleBetween(a.f, a.d) - f32(f64(car->rb.steerAngle) * kAiSteerAngleScale));
        const f32 side = Vec3f_CrossYSign(a.f, a.d);
        // A side that differs from the stored one means the car has swung past the aim, so the
        // steering is released even if the error is still large.
        if (err < kAiSteerDeadband || (ai->reverse && err > kAiSteerReverseLimit) || side != ai->aimSide) {
            in->steer = 0;
            in->handbrake = 0;
            // This swap lasts only in an arena; on a circuit the speed limit below sets both
            // pedals again.
            if (in->brake) in->brake = 0, in->accelerate = 1;
            ai->aimSide = 0;
        } else if (err < kAiSteerHalveBelow || (ai->reverse && err > kReverseHalveAbove)) {
            // Halving repeats on each call while the error stays in this band, so 40 goes to 20,
            // 10, 5, 2, 1 and 0.
            in->steer = s16(in->steer / 2);
        }
    }
    // The limit is that of the segment ahead rather than the car's own, so braking starts before
    // the slower segment is reached.
    if (!onArena()) pedalsFor(in, Car_GetSpeed(car), limitOf(ai->nodeAhead));
    // This comes last so that it overrides the pedals chosen above.
    if (car->rb.airborneTime != 0 || car->tippedTime != 0) in->brake = 1, in->accelerate = 0;
}

void Ai_BrakeOrReverse(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai || !(Car_GetSpeed(car) < kTurnRoundSpeed)) return;
    ai->targetBehind = 0;
    ai->reverse = ai->reverse ? 0 : 1;
    ai->state = kAiStateChase;
}

void Ai_CheckStuck(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai || ai->state == kAiStateBackOff || ai->state == kAiStateBackUp) return;
    const u64 now = Game_RaceClockNs();
    // The timer set for a reverse also holds the test off here until that time has passed.
    if (now < ai->timer || now < kAiStuckTestFrom) return;
    const bool circuit = gRaceSetupTrack >= kFirstCircuit;
    if (!circuit) {
        CarInput* in = car->input.get();
        // A car held by its handbrake is slow on purpose; its slow count stays as it was.
        if (in && in->handbrake) return;
    }
    // One test at or above the threshold clears the count, so the slow tests must be consecutive.
    // The first two raise it to 2, and the third starts the reverse.
    if (Car_GetSpeed(car) >= (circuit ? kStuckSpeedCircuit : kStuckSpeedArena)) {
        ai->slowCount = 0;
    } else if (ai->slowCount >= kAiSlowTestsToReverse - 1) {
        ai->slowCount = 0;
        ai->timer = now + kAiReverseTime;
        ai->state = circuit ? kAiStateBackUp : kAiStateBackOff;
    } else {
        ai->slowCount++;
    }
}
