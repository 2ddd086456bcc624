/*
 * Turns damage to a car into things seen: textures swapped inside the body model's display list,
 * and loose pieces thrown off. Broken zones lead to parts, and parts 0 and 1 lead on to a large
 * piece; bursts come in separately. Both kinds of piece pass through newPiece onto a list picked
 * by the car's driver id, and Debris_UpdateDraw later draws, moves and frees them. The lists and
 * the piece count are shared by all cars, so Debris_Init has to run before the first spawn.
 */
#include "game/scene/debris.h"

#include <initializer_list>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/model_res.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/src/log.h"
#include "src/libc/gmor_math.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"

namespace {
enum : u8 { kOpSetTimg = 0xFD };
constexpr s32 kFrontLostLines[2] = {177, 159};

bool poolLow() { return gParticlePool.sizeFree <= u32(kDebrisPoolReserve); }
f32 unitRand() { return f32(gmor_rand()) / 32767.0f; }

// Null for an id outside 0 to 23, so callers test the result before following it.
GamePtr<Debris>* listOf(Car* car) {
    s32 id = car->id;
    return id >= 0 && id < kDebrisLists ? &gDebrisLists[id] : nullptr;
}

// A new piece on the car's list with the car's debris model, or null.
Debris* newPiece(Car* car) {
    GamePtr<Debris>* head = listOf(car);
    if (!head) return nullptr;
    Debris* d = static_cast<Debris*>(Mem_Alloc(sizeof(Debris)));
    if (!d) return nullptr;
    gDebrisCount = gDebrisCount + 1;
    // The piece joins the list with its position, spin and velocity still unset; the caller must
    // fill them and startY before the next Debris_UpdateDraw.
    d->next = *head;
    *head = d;
    ModelInst_Init(&d->inst, reinterpret_cast<Model*>(car->secondModel));
    return d;
}

// The texture image of entry k of the model's table; 0 past the table.
bool imageOf(const ModelHeader* m, u32 k, u32* out) {
    if (!m->pairs || k >= m->numPairs) return false;
    *out = m->pairs.get()[k].tex;
    return true;
}

// Writes the image only into a texture-image command.
void swapImage(Gfx* cmd, const ModelHeader* m, u32 k) {
    u32 image;
    if (cmd->w0 >> 24 != kOpSetTimg || !imageOf(m, k, &image)) return;
    cmd->w1 = image;
}

// Twins of the doubled field share a driver id and so one list: only the
// first car of the race with that id moves the pieces.
bool stepsList(Car* car) {
    Race* r = gGame ? gGame->race.get() : nullptr;
    if (!r) return true;
    for (s32 i = 0; i < r->carCount && i < 24; i++) {
        Car* c = r->cars[i];
        if (c && c->id == car->id) return c == car;
    }
    return true;
}
}  // namespace

// Parts 0 and 1 can need two broken zones: 1 and 4 for part 0, 3 and 6 for part 1. Each of a pair
// tests the other, so the zone that breaks second takes the end off, whichever it is. With zone 4
// already broken, zone 1 damages parts 2, 6 and 0. Zones 0, 7 and 10 skip that test.
void Car_SetPartsForMode(Car* car, s32 zone) {
    auto broken = [car](s32 z) { return car->parts[z].broken != 0; };
    switch (zone) {
    case 0: for (s32 p : {2, 3, 0}) Car_DamagePart(car, p); break;
    case 1:
        Car_DamagePart(car, 2), Car_DamagePart(car, 6);
        if (broken(4)) Car_DamagePart(car, 0);
        break;
    case 2: Car_DamagePart(car, 8); break;
    case 3:
        Car_DamagePart(car, 10), Car_DamagePart(car, 4);
        if (broken(6)) Car_DamagePart(car, 1);
        break;
    case 4:
        Car_DamagePart(car, 3), Car_DamagePart(car, 7);
        if (broken(1)) Car_DamagePart(car, 0);
        break;
    case 5: Car_DamagePart(car, 9); break;
    case 6:
        Car_DamagePart(car, 11), Car_DamagePart(car, 5);
        if (broken(3)) Car_DamagePart(car, 1);
        break;
    case 7: for (s32 p : {4, 5, 1}) Car_DamagePart(car, p); break;
    case 10: for (s32 p = 0; p < 12; p++) Car_DamagePart(car, p); break;
    default: break;
    }
}

void Car_DamagePart(Car* car, s32 part) {
    if (part < 0 || part >= 12 || car->partDamaged[part]) return;
    car->partDamaged[part] = 1;
    const ModelHeader* m = static_cast<const ModelHeader*>(car->bodyModel.get());
    if (!m || !m->slots) return;
    const ModelTexSlot& slot = m->slots.get()[part];
    Gfx* cmd = slot.cmd;
    if (!cmd) return;
    if (part >= 2) {
        swapImage(cmd, m, slot.damaged);
        return;
    }
    // The end parts have two image commands, six commands apart, and each takes its own damaged
    // image.
    swapImage(cmd, m, slot.damaged2);
    swapImage(cmd + 6, m, slot.damaged);
    Car_SpawnPartDebris(car, part);
    if (part == 0 && !car->computer && gmor_rand() % 100 <= 35) Commentary_PickRandom(kFrontLostLines, 2, 0, 0);
}

void Car_SpawnPartDebris(Car* car, s32 end) {
    if (poolLow()) return;
    Debris* d = newPiece(car);
    if (!d) return;
    ModelInst_SetScale(&d->inst, 0.01f);
    const Vec3f& fwd = car->rb.body.prev.rot[0];
    const Vec3f& at = car->rb.body.state.pos;
    // With forward (1, 0, 0) and the car at (10, 2, 5), the front piece starts at (11.5, 3, 5) and
    // the rear one at (8.5, 3, 5).
    const f32 k = end == 0 ? 1.5f : -1.5f;
    d->pos = {at.x + fwd.x * k, at.y + fwd.y * k + 1.0f, at.z + fwd.z * k};
    d->startY = d->pos.y;
    d->rot = {0.05f, 0.04f, 0.03f};
    d->vel = {0.0f, 10.0f, 0.0f};
}

void Debris_Spawn(Car* car, const Vec3f* offset, s32 amount) {
    if (s8(gGameRoot.humanCount) > 2) return;
    const Vec3f off = {offset->x, offset->y + 1.0f, offset->z};
    // The limits are exclusive: an amount of 20 gives 5 pieces, 21 gives 6, and 5 or less still
    // gives 2.
    const s32 pieces = amount > 50 ? 8 : amount > 40 ? 7 : amount > 20 ? 6 : amount > 10 ? 5 : amount > 5 ? 4 : 2;
    const Vec3f& at = car->rb.body.state.pos;
    for (s32 i = 0; i < pieces; i++) {
        // Tested again for each piece, so a burst can stop part way. With 75 alive one more is
        // still added; at 76 the burst ends.
        if (poolLow() || gDebrisCount > kDebrisBurstLimit) return;
        Debris* d = newPiece(car);
        if (!d) return;
        ModelInst_SetScale(&d->inst, unitRand() * 0.0006f + 0.001f);
        d->pos = {at.x + off.x, at.y + off.y, at.z + off.z};
        d->startY = d->pos.y;
        d->rot.x = unitRand() * 0.02f + 0.02f;
        d->rot.y = unitRand() * 0.02f + 0.02f;
        d->rot.z = unitRand() * 0.02f + 0.02f;
        d->vel.x = unitRand() * 7.0f - 3.5f;
        d->vel.y = unitRand() * 3.0f + 2.5f;
        d->vel.z = unitRand() * 7.0f - 3.5f;
    }
}

Gfx* Debris_UpdateDraw(Car* car, Gfx* gfx) {
    Game* g = gGame;
    GamePtr<Debris>* head = listOf(car);
    if (!g || g->kind != kSceneRace || !head || !*head) return gfx;
    // A pause makes the step zero: pieces are still posed and drawn but hold still.
    const f32 dt = g->sceneClock.paused ? 0.0f : g->sceneClock.deltaSeconds;
    const bool steps = stepsList(car);
    // link is the pointer that leads to the current piece, the list head or the previous piece's
    // next, so unlinking the first piece needs no special case.
    GamePtr<Debris>* link = head;
    while (Debris* d = *link) {
        ModelInst_SetPos(&d->inst, d->pos.x, d->pos.y, d->pos.z);
        ModelInst_SetRot(&d->inst, d->rot.x, d->rot.y, d->rot.z);
        // A low pool skips only the drawing; the piece keeps falling and is still freed in time.
        if (!poolLow()) gfx = Model_Draw(&d->inst, gfx);
        if (!steps) {
            link = &d->next;
            continue;
        }
        if (d->pos.y - d->startY < -5.0f) {
            ModelInst_Free(&d->inst);
            *link = d->next;
            Mem_Free(d);
            gDebrisCount = gDebrisCount - 1;
            continue;
        }
        // The position moves by the old velocity before gravity acts: with dt 0.05 and 10 upward,
        // the piece rises 0.5 and keeps 9.36.
        d->pos.x += d->vel.x * dt, d->pos.y += d->vel.y * dt, d->pos.z += d->vel.z * dt;
        d->rot.x += 90.0f * dt, d->rot.y += 90.0f * dt, d->rot.z += 270.0f * dt;
        // One subtraction is enough while dt stays under about 1.33 seconds, where the fastest
        // axis turns 360 degrees.
        if (d->rot.x > 360.0f) d->rot.x -= 360.0f;
        if (d->rot.y > 360.0f) d->rot.y -= 360.0f;
        if (d->rot.z > 360.0f) d->rot.z -= 360.0f;
        d->vel.y -= 12.8f * dt;
        link = &d->next;
    }
    return gfx;
}

void Debris_Init(void) {
    gDebrisCount = 0;
    for (GamePtr<Debris>& h : gDebrisLists) h = nullptr;
    guScale(&gDebrisScaleMtx, 1.0f, 0.5f, 0.5f);
}

void Debris_FreeCar(Car* car) {
    GamePtr<Debris>* head = listOf(car);
    if (!head) return;
    // Cars that share a driver id share this list, so the second call finds it empty and does
    // nothing.
    Debris* d = *head;
    while (d) {
        Debris* next = d->next;
        ModelInst_Free(&d->inst);
        Mem_Free(d);
        d = next;
    }
    *head = nullptr;
}
