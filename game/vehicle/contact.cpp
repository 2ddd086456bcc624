#include "game/vehicle/contact.h"

#include <cmath>

#include "game/vehicle/car.h"
#include "game/vehicle/damage.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"

using namespace vec3;

namespace {
inline f32 len(Vec3f a) { return std::sqrt(dot(a, a)); }

// E = 0.5 (m |v|^2 + sum of I_i (w . row_i)^2), the diagonal inertia taken
// along the current rows.
f64 energy(const Body* b, Vec3f v, Vec3f w) {
    const Vec3f* r = b->state.rot;
    f32 w0 = dot(w, r[0]), w1 = dot(w, r[1]), w2 = dot(w, r[2]);
    return 0.5 * (f64(b->mass) * dot(v, v) + f64(b->inertiaDiag[0]) * w0 * w0 +
                  f64(b->inertiaDiag[1]) * w1 * w1 + f64(b->inertiaDiag[2]) * w2 * w2);
}

RigidBody* asRigid(Body* b) { return reinterpret_cast<RigidBody*>(b); }

// The car-pair limits outside arenas, then the final scales, for one car.
void applyPairDelta(Car* car, ContactImpulse d, Vec3f push, bool arena) {
    BodyState& s = car->rb.body.state;
    if (!arena) {
        d.linear = scale(d.linear, 0.9f);
        f32 y = 0.5f * d.linear.y;
        d.linear.y = y < 4.0f ? y : 4.0f;
        if (s.vel.y + d.linear.y > 6.0f && s.vel.y <= 6.0f) d.linear.y = 6.0f - s.vel.y;
    }
    d.linear = scale(d.linear, 0.8f);
    d.angular = scale(d.angular, 0.7f);
    s.pos = add(s.pos, push);
    s.vel = add(s.vel, d.linear);
    s.angvel = add(s.angvel, d.angular);
}
}  // namespace

f32 Contact_EffectiveMass(const Body* body, const Vec3f* r, const Vec3f* n) {
    Vec3f rn = cross(*r, *n);
    Vec3f w;
    Tensor_MulVec3f(&w, &body->state.invInertia, &rn);
    // w x r written over w, each component from the ones already written.
    w.x = w.y * r->z - w.z * r->y;
    w.y = w.z * r->x - w.x * r->z;
    w.z = w.x * r->y - w.y * r->x;
    return std::fabs(dot(*n, w)) + body->invMass;
}

void Body_LinkContact(Body* body, Contact* c) {
    body->contactCount += 1;
    c->next = nullptr;
    Contact* tail = body->contacts;
    if (!tail) {
        c->prev = nullptr;
        body->contacts = c;
        return;
    }
    while (tail->next) tail = tail->next;
    c->prev = tail;
    tail->next = c;
}

void Physics_AddContact(Contact* pool, s32* count, const Contact* c, Body* body) {
    if (*count > kContactPoolSize - 1) return;
    Contact* d = &pool[*count];
    d->restitution = c->restitution;
    d->friction = c->friction;
    d->friction2 = c->friction2;
    d->surface = c->surface;
    d->n = c->n;
    d->push = c->push;
    d->vel = c->vel;
    d->pos = c->pos;
    d->otherVel = c->otherVel;
    d->otherArm = c->otherArm;
    d->kA = Contact_EffectiveMass(body, &d->pos, &d->n);
    d->kB = 0;
    Body_LinkContact(body, d);
    *count += 1;
}

void Contact_ComputeImpulse(ContactImpulse* out, Car* car, const Contact* c) {
    const Body& b = car->rb.body;
    Vec3f vrel = sub(c->vel, c->otherVel);
    f32 vn = dot(vrel, c->n);
    f32 j = -(1.0f + c->restitution) * vn / (c->kA + c->kB);
    Vec3f vt = sub(vrel, scale(c->n, vn));
    Vec3f t = dot(vt, vt) > 25.0f ? scale(vt, 1.0f / len(vt)) : scale(vt, 0.2f);
    Vec3f friction = scale(t, -j * c->friction);
    Vec3f p = add(scale(c->n, j), friction);
    out->linear = scale(p, b.invMass);
    if (f64(b.state.rot[1].y) < kTiltUpThreshold && !car->righting) {
        // On its side or roof: the friction turns the car harder, except
        // along its length.
        const Vec3f& fwd = b.state.rot[0];
        Vec3f ff = scale(fwd, dot(friction, fwd));
        p = add(p, add(scale(sub(friction, ff), 4.0f), ff));
    }
    Vec3f rp = cross(c->pos, p);
    Tensor_MulVec3f(&out->angular, &b.state.invInertia, &rp);
}

s32 Body_EnergyRatioExceeds(const Body* body, const ContactImpulse* delta) {
    const BodyState& s = body->state;
    f64 e0 = energy(body, s.vel, s.angvel);
    if (std::fabs(e0) <= 1e-9) return 1;
    f64 e1 = energy(body, add(s.vel, delta->linear), add(s.angvel, delta->angular));
    return e1 / e0 > 1.0;
}

void Car_ApplyContactImpulses(Car* car, Body* body) {
    if (!body->contacts) return;
    Vec3f sv = kContactSumStart[0], sw = kContactSumStart[1];
    BodyState& s = body->state;
    f32 s2 = dot(s.vel, s.vel);
    bool arena = Car_OnArena() != 0;
    bool slope = false;
    s32 n = 0;
    for (Contact* c = body->contacts; c; c = c->next) {
        if (!arena && f64(c->n.y) > 0.2 && f64(c->n.y) < 0.707)
            slope |= s.vel.x * c->n.x + s.vel.z * c->n.z < 0.0f;
        ContactImpulse d;
        Contact_ComputeImpulse(&d, car, c);
        if (Body_EnergyRatioExceeds(body, &d)) continue;
        sv = add(sv, d.linear);
        sw = add(sw, d.angular);
        body->lastSurface = c->surface;
        n += 1;
        Vec3f arm = c->pos;
        Car_OnCollision2(asRigid(body), &arm, asRigid(body), &arm, len(d.linear));
    }
    if (n == 0) return;
    f32 f = f32(1.0 / n);
    f32 up = s.rot[1].y;
    f32 lin = f32(s2 > 576.0f ? f64(f) * 0.6 : f64(f) * 0.8);
    f32 ang;
    if (arena) ang = f32(s2 > 576.0f && up >= 0.6f ? f64(f) * 0.35 : f64(f) * 0.7);
    else if (up < 0.6f) ang = f32(f64(f) * 0.7);
    else ang = f32(s2 > 576.0f ? f64(f) * 0.36 : f64(f) * 0.5);
    s.vel = add(s.vel, scale(sv, lin));
    s.angvel = add(s.angvel, scale(sw, ang));
    s.vel = scale(s.vel, 0.99f);
    if (slope && s.vel.y > 0.0f) s.vel.y = 0.0f;
    car->handbrakeTimer = 0;
    f32 w2 = dot(s.angvel, s.angvel);
    if (w2 > 9.0f) s.angvel = scale(s.angvel, 3.0f / std::sqrt(w2));
}

void Car_ApplyCollisionImpulse(Car* a, Car* b, Contact* c) {
    Body* ba = &a->rb.body;
    Body* bb = &b->rb.body;
    bool arena = Car_OnArena() != 0;
    c->kA = Contact_EffectiveMass(ba, &c->pos, &c->n);
    c->kB = Contact_EffectiveMass(bb, &c->otherArm, &c->n);
    Vec3f push = scale(c->n, c->push);
    ContactImpulse d;
    Contact_ComputeImpulse(&d, a, c);
    Vec3f armA = c->pos, armB = c->otherArm;
    Car_OnCollision2(&a->rb, &armA, &b->rb, &armB, len(d.linear));
    applyPairDelta(a, d, push, arena);
    // The same contact seen from b.
    c->n = scale(c->n, -1.0f);
    Vec3f t = c->pos;
    c->pos = c->otherArm, c->otherArm = t;
    t = c->vel;
    c->vel = c->otherVel, c->otherVel = t;
    push = scale(c->n, c->push);
    Contact_ComputeImpulse(&d, b, c);
    armA = c->pos, armB = c->otherArm;
    Car_OnCollision2(&b->rb, &armA, &a->rb, &armB, len(d.linear));
    applyPairDelta(b, d, push, arena);
}
