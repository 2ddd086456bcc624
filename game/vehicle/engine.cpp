/*
 * Fits a torque curve to an engine record, turns rpm and gear into drive torque, and chooses the
 * gear from the wheel speed. Spline_ComputeCoeffs has to run before Car_GetDriveTorque, which
 * reads the curve fields as coefficients. Car_SelectGear writes the rb.engineRpm and rb.gear that
 * the torque is computed from. The sound rpm and shown gear are a separate pair of values that
 * never feed back into the torque.
 */
#include "game/vehicle/engine.h"

#include <cmath>
#include <cstring>

#include "game/vehicle/car.h"

// The fit reuses the fields: torque0, peakTorque and peakRpm of out end up holding k4, k3 and k2,
// so a fitted record must not be fitted again. The inputs are read before any of these is written,
// so out may be in. peakRpm must be neither 0 nor maxRpm, or h divides by zero.
void Spline_ComputeCoeffs(Spline* out, const Spline* in) {
    std::memmove(out, in, sizeof(Spline));
    // Single precision, in this order of operations: the fit must match the
    // console's to the bit.
    f32 d = f32(in->maxRpm);
    f32 a = in->peakRpm;
    f32 b = in->torque0;
    f32 c = in->peakTorque;
    f32 e = d * d;
    f32 f = a * a;
    f32 g = f * a;
    f32 l = d * e;
    f32 q = l * d;
    f32 h = 1.0f / (g * e * (f - 2.0f * d * a + e));
    f32 two = 2.0f, three = 3.0f, four = 4.0f;
    f32 k4 = (two * c * l - (two * b * l - three * b * e * a + g * b + three * e * c * a)) * h;
    f32 k3 = (-two * e * b * f + b * q + g * a * b + two * c * e * f - c * q) * two * h;
    f32 k2 = (three * c * q - (-four * l * b * a + three * q * b + g * a * b + four * l * c * a)) * h * g / f;
    out->torque0 = k4;
    out->peakTorque = k3;
    out->peakRpm = k2;
    out->k0 = b;
}

f32 Car_GetDriveTorque(Car* car) {
    const Spline& s = car->engine;
    f32 r = f32(car->rb.engineRpm);
    f32 r2 = r * r;
    f32 t = s.torque0 * r2 * r2 + s.peakTorque * r2 * r + s.peakRpm * r2 + s.k0;
    s32 gear = car->rb.gear;
    if (gear < 0 || gear > 5) gear = 0;
    return f32(t * (s.ratios[gear] * s.finalDrive * 0.85));
}

namespace {
s32 gearRpm(const Spline& s, f32 w, s32 gear) { return s32(w * s.ratios[gear] * s.finalDrive); }
}  // namespace

// With maxRpm 8000 the band is 2000 to 6800. A car at 7000 in first tries second; if that gives
// 1900, the step back to first is refused and second stays.
void Car_SelectGear(Car* car, f32 w) {
    const Spline& s = car->engine;
    if (car->input->reverse) {
        car->rb.engineRpm = 750;
        car->rb.gear = 0;
        return;
    }
    s32 top = s.gearCount - 1;
    if (top > 5) top = 5;
    if (top < 1) top = 1;
    s32 gear = 1;
    s32 rpm = gearRpm(s, w, gear);
    s32 lo = s32(0.25 * s.maxRpm);
    s32 hi = s32(0.85 * s.maxRpm);
    // The search goes one way only: a step back to the gear it just left
    // would loop for ever with ratios more than 0.85 / 0.25 apart, so it
    // stops at the current gear instead.
    s32 left = -1;
    for (;;) {
        s32 next;
        if (rpm >= lo) {
            if (rpm <= hi || gear >= top) break;
            next = gear + 1;
        } else {
            if (gear <= 1) break;
            next = gear - 1;
        }
        if (next == left) break;
        left = gear;
        gear = next;
        rpm = gearRpm(s, w, gear);
    }
    if (rpm > s.maxRpm)
        car->rb.engineRpm = s.maxRpm;
    else
        car->rb.engineRpm = rpm > s.idleRpm ? rpm : s.idleRpm;
    car->rb.gear = gear;
}

// A groundNormal[2] of 1 or more marks a wheel off the ground. With the throttle held and two such
// wheels the sound revs climb by 200 a call; otherwise they follow wheel 0.
void Car_UpdateEngineRpm(Car* car) {
    const Spline& s = car->engine;
    s32 n = s.speedPoints - 1;
    if (n > 5) n = 5;
    if (n < 0) n = 0;
    if (car->input->accelerate) {
        s32 off = 0;
        for (const Wheel& w : car->rb.wheels)
            if (w.groundNormal[2] >= 1.0f) off++;
        if (off >= 2) {
            car->soundRpm += 200.0f;
            if (car->soundRpm > f32(s.maxRpm)) car->soundRpm = f32(s.maxRpm);
            car->shownGear = n;
            return;
        }
    }
    const Wheel& w0 = car->rb.wheels[0];
    f32 v = -w0.state.angvel.z * w0.radius * 2.235f;
    f32 base, fraction;
    if (v < 0) {
        car->shownGear = 0;
        base = 1000.0f;
        fraction = std::fabs(v) / -s.speedMph[0];
    } else {
        s32 i = 1;
        if (n > 1)
            while (s.speedMph[i] <= v && i < n) i++;
        car->shownGear = i;
        if (i == 1) {
            base = 1000.0f;
            fraction = v / s.speedMph[1];
        } else {
            // In gear 3 with maxRpm 8000 the base is 2900, so halfway between the two gear speeds
            // gives 0.5 * (5600 - 2900) + 2900 = 4250.
            base = f32((i - 2) * 400 + 2500);
            fraction = (v - s.speedMph[i - 1]) / (s.speedMph[i] - s.speedMph[i - 1]);
        }
    }
    f32 rpm = fraction * (f32(0.7 * s.maxRpm) - base) + base;
    f32 cap = f32(0.8 * s.maxRpm);
    car->soundRpm = rpm > cap ? cap : rpm;
}

void Car_UpdateRpm(Car* car, f32 dt) {
    const Spline& s = car->engine;
    // The factor is 1 / 1.2: with maxRpm 7000, a tick of 0.1 s moves the revs by 500.
    f32 step = f32((s.maxRpm - 1000) * dt * 0.8333333333333334);
    if (car->input->accelerate) {
        car->startState = 1;
        car->soundRpm += step;
    } else {
        car->soundRpm -= step;
    }
    if (car->soundRpm > f32(s.maxRpm)) car->soundRpm = f32(s.maxRpm);
    if (car->soundRpm < 1000.0f) car->soundRpm = 1000.0f;
}
