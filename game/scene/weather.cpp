/*
 * Runs two effects that share no state. For the rain, Weather_Init spawns drops into gWeather, and
 * Weather_Draw moves them, writes them once into this frame's buffer and calls that buffer under
 * four matrices; Weather_Free ends it by setting gWeatherOff. The lightning works on the sky
 * record instead: Weather_UpdateLightning overwrites the sky's colour command in place, going
 * through a countdown, the flash steps and a thunder delay before it starts over.
 */
#include "game/scene/weather.h"

#include <cstring>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/libc/gmor_math.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
constexpr u32 kRainImageAddr = 0x8008F720;
// The four copies of the drop box around the point ahead of the eye.
constexpr f32 kRainOffsets[4][3] = {{-7, 1, -7}, {-7, 1, 7}, {7, 1, -7}, {7, 1, 7}};
// How many sixths of the way from white back to the sky's own colour each step has gone: 0 is
// white, 6 is about the sky's colour.
constexpr u8 kFlashWeights[kFlashSteps] = {0, 0, 0, 1, 1, 2, 3, 4, 5, 6};

// The sky record's fields that the lightning reads.
enum : u32 { kSkyRed = 0x04, kSkyGreen = 0x06, kSkyBlue = 0x08, kSkyLightning = 0x0C, kSkyColourCmd = 0x10 };

inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
inline f32 randUnit(void) { return f32(gmor_rand()) / 32767.0f; }

// The sky's colour command as last checked: the record and the word that
// named it, and the command when it was a G_SETPRIMCOLOR of the sky's own
// loaded resource (null otherwise).
u32 sCheckedSky, sCheckedWord;
Gfx* sSkyColour;

// Finds the command that the lightning may overwrite, or null. The answer is kept for the same sky
// and word, null included, so a refusal is logged once and not at every call.
Gfx* skyColourCommand(u8* sky) {
    u32 word = *reinterpret_cast<u32*>(sky + kSkyColourCmd);
    u32 skyAddr = GamePtr<u8>::toAddr(sky);
    if (skyAddr == sCheckedSky && word == sCheckedWord) return sSkyColour;
    sCheckedSky = skyAddr;
    sCheckedWord = word;
    sSkyColour = nullptr;
    // The loaded instance that holds the sky record.
    u32 begin = 0, end = 0;
    for (s32 i = 0; i < gNumResTypes && !end; i++) {
        ResType* r = &gResTypes[i];
        // Going back by the root's offset within its resource gives the address the instance would
        // have if it were of this type; the list then tells whether it is loaded.
        u32 inst = skyAddr - (r->root - r->offset);
        if (r->list && List_Contains(&r->list, inst)) {
            begin = inst;
            end = inst + r->size;
        }
    }
    // The whole 8-byte command must lie inside the sky's own resource and be aligned, since it
    // will be written to.
    if (end && word >= begin && word + 8 <= end && word % 8 == 0) {
        Gfx* cmd = reinterpret_cast<Gfx*>(uintptr_t(word));
        // 0xFA is the opcode of G_SETPRIMCOLOR; no other command may be replaced by a colour.
        if (cmd->w0 >> 24 == 0xFA) sSkyColour = cmd;
    }
    if (!sSkyColour) Port_Log("weather: the sky names no colour command of its own (%08x); no lightning", word);
    return sSkyColour;
}
}  // namespace

void Weather_Init(void) {
    if (gRaceSetupTrack != kRainTrack) return;
    gWeatherOff = 0;
    gWeatherSuppressed = 0;
    kWeatherTypes[0].drops = kRainDrops;
    kWeatherTypes[1].drops = kRainDrops;
    Weather* w = &gWeather;
    w->frame = 0;
    w->weatherType = 1;
    gDropSpaceScale = 10.0f;
    gDropBoxMax = Vec3f{700.0f, 700.0f, 700.0f};
    gDropBoxMin = Vec3f{-700.0f, -700.0f, -700.0f};
    for (s32 i = 0; i < 2; i++) {
        Heap_Alloc(&gMainHeap, &w->blocks[i], kRainBufferBytes, 7, 0);
        w->buffers[i] = static_cast<Gfx*>(HeapBlock_Ptr(&w->blocks[i]));
    }
    ParticleSystem_Init(reinterpret_cast<ParticleSystem*>(w), 1, kRainImageAddr, 0, 3, 8, 8, 1);
    const WeatherType& t = kWeatherTypes[1];
    Vec3f acc = {kDropAccel.x, kDropAccel.y, kDropAccel.z};
    Vec3f lo = gDropBoxMin;
    for (s32 i = 0; i < kRainDrops; i++) {
        f32 r1 = f32(gmor_rand()), r2 = f32(gmor_rand()), r3 = f32(gmor_rand()), r4 = f32(gmor_rand());
        // The factor is 1400 / 32767, which spreads a random number up to 32767 over the box from
        // -700 to 700.
        Vec3f pos = {r1 * 0.042725913f + lo.x, r2 * 0.042725913f + lo.y, r3 * 0.042725913f + lo.z};
        // Up to 0.8 is taken off the base y velocity before the scaling, so the drops fall at
        // different speeds.
        Vec3f vel = {t.velocity.x, (t.velocity.y - 0.8f * r4 / 32767.0f) * 10.0f, t.velocity.z};
        Particle_Spawn(&w->list, &pos, &vel, &acc, t.size, 0.0f, 255, 1, 160, 0, 0, 1);
    }
}

void Weather_Free(void) {
    if (gWeatherOff) return;
    Weather* w = &gWeather;
    for (s32 i = 0; i < 2; i++) {
        Heap_Free(&gMainHeap, &w->blocks[i]);
        // Weather_Draw takes a null buffer as no rain.
        w->buffers[i] = nullptr;
    }
    ParticleList_Clear(reinterpret_cast<ParticleSystem*>(w));
    gWeatherOff = 1;
}

// Weather_Draw heeds this in race mode only, and returns before moving the drops, so they stand
// still meanwhile.
void Weather_Suppress(void) { gWeatherSuppressed = 1; }
void Weather_Unsuppress(void) { gWeatherSuppressed = 0; }

Gfx* Weather_Draw(Camera* camera, Gfx* gfx) {
    if (gWeatherOff) return gfx;
    Weather* w = &gWeather;
    // Without its buffers (another track) there is no rain to draw.
    if (!w->buffers[0] || !w->buffers[1]) return gfx;
    Game* game = gGame;
    if (game->mode == kModeRace && gWeatherSuppressed) return gfx;
    // One view moves the drops and flips the buffer; a second would rewrite
    // the buffer the previous frame's task may still read.
    if (gViewIndex != 0) return gfx;
    Mtx* proj = camera->proj;
    if (!proj) return gfx;
    w->frame = u8((w->frame + 1) % 2);
    s32 frame = w->frame;
    if (game->sceneClock.paused) {
        // Following the camera while paused keeps its moves out of the first shift after the
        // pause.
        memcpy(&gRainCamera, camera, sizeof(Camera));
    } else {
        f32 scale = gDropSpaceScale;
        // Camera movement in drop units. With scale 10 a move of 1 shifts the drops by 100, and
        // the drawing scale of 1 / 120 turns that into 0.8333.
        f32 k = 10.0f * scale;
        Vec3f d = {(camera->look.at.x - gRainCamera.look.at.x) * k, (camera->look.at.y - gRainCamera.look.at.y) * k,
                   (camera->look.at.z - gRainCamera.look.at.z) * k};
        // With scale 10 this is 1400, the width of the box; the two must agree for a wrapped drop
        // to land inside.
        f32 span = scale * 70.0f * 2.0f;
        Vec3f lo = gDropBoxMin, hi = gDropBoxMax;
        for (Particle* p = w->list.head; p; p = p->next) {
            Vec3f pos = {p->pos.x - d.x, p->pos.y - d.y, p->pos.z - d.z};
            // A drop that leaves through the bottom comes back near the top at a random x and z,
            // so the pattern does not repeat. Through the other sides it keeps its place, moved by
            // one span. Each axis wraps at most once per frame.
            if (pos.y < lo.y) {
                pos.x = randUnit() * span + lo.x;
                pos.y += span;
                pos.z = randUnit() * span + lo.z;
            } else {
                if (pos.y > hi.y) pos.y -= span;
                if (pos.x < lo.x)
                    pos.x += span;
                else if (pos.x > hi.x)
                    pos.x -= span;
                if (pos.z < lo.z) pos.z += span;
                if (pos.z > hi.z) pos.z -= span;
            }
            p->pos = pos;
            // The factor maps 32767 to 100, so about 15 percent of the drops get a new sideways
            // drift between -2 and 2 each frame.
            if (w->weatherType == 1 && f32(gmor_rand()) * 0.0030518509f > 85.0f) {
                p->vel.x = (randUnit() - 0.5f) * 4.0f;
                p->vel.z = (randUnit() - 0.5f) * 4.0f;
            }
        }
        memcpy(&gRainCamera, camera, sizeof(Camera));
        Particles_Update(&w->list);
    }
    MtxF m;
    guMtxL2F(m, proj);
    Gfx* buf = w->buffers[frame];
    Gfx* end = Particles_Draw(reinterpret_cast<ParticleSystem*>(w), m, buf, buf + kRainBufferBytes / sizeof(Gfx));
    // G_ENDDL: the buffer is called as a display list of its own below and must return.
    put(end, 0xDF000000, 0);

    const f32* ep = camera->look.eye.pos;
    Vec3f eye = {ep[0], ep[1], ep[2]};
    Vec3f ahead = {camera->look.at.x - eye.x, camera->look.at.y - eye.y, camera->look.at.z - eye.z};
    Vec3f dir;
    Vec3f_Normalize(&dir, &ahead);
    s32 type = w->weatherType == 0 ? 0 : 1;
    f32 dist = kWeatherTypes[type].distance;
    Vec3f centre = {eye.x + dir.x * dist, eye.y + dir.y * dist, eye.z + dir.z * dist};
    // At scale 10 the box of 1400 units is drawn 11.67 wide. The offsets of 7 * 0.8333 = 5.83 are
    // half of that, so the four copies meet edge to edge in x and z.
    f32 s = 1.0f / (gDropSpaceScale * 12.0f);
    for (s32 i = 0; i < 4; i++) {
        f32 oy = kRainOffsets[i][1] + (type == 0 ? 1.0f : 0.0f);
        // One matrix per copy and frame, flipped along with the drop buffer.
        Mtx* mtx = &gRainMtx[i][frame];
        guPosition(mtx, 0, 0, 0, s, centre.x + kRainOffsets[i][0] * 0.8333333f, centre.y + oy * 0.8333333f,
                   centre.z + kRainOffsets[i][2] * 0.8333333f);
        // Push and multiply the matrix, call the drops, pop 64 bytes (one matrix): the caller's
        // matrix stack ends as it was.
        gfx = put(gfx, 0xDA380000, GamePtr<Mtx>::toAddr(mtx));
        gfx = put(gfx, 0xDE000000, GamePtr<Gfx>::toAddr(buf));
        gfx = put(gfx, 0xD8380002, 0x00000040);
    }
    return gfx;
}

void Weather_UpdateLightning(Camera* camera) {
    u8* sky = gSkyData;
    if (!sky || sky[kSkyLightning] == 0) return;
    Gfx* cmd = skyColourCommand(sky);
    if (!cmd) return;
    // Nothing happens until this falls below zero. It then stays negative through the flash and
    // the delay, until the thunder sets it again.
    gLightningCountdown = s16(gLightningCountdown - 1);
    if (gLightningCountdown >= 0) return;
    u8 baseR = u8(*reinterpret_cast<s16*>(sky + kSkyRed));
    u8 baseG = u8(*reinterpret_cast<s16*>(sky + kSkyGreen));
    u8 baseB = u8(*reinterpret_cast<s16*>(sky + kSkyBlue));
    s32 step = gLightningStep;
    if (step < kFlashSteps) {
        if (step == 0) {
            gFlashFadeSteps[0] = s16((255 - baseR) / 6);
            gFlashFadeSteps[1] = s16((255 - baseG) / 6);
            gFlashFadeSteps[2] = s16((255 - baseB) / 6);
            for (s32 k = 0; k < kFlashSteps; k++) {
                FlashColour& c = gFlashColours[k];
                // The xor with 255 is 255 minus the value. For a base of 75 the step is 30, so
                // weight 4 gives 135 and weight 6 gives 75 again.
                c.r = u8((gFlashFadeSteps[0] * kFlashWeights[k]) ^ 255);
                c.g = u8((gFlashFadeSteps[1] * kFlashWeights[k]) ^ 255);
                c.b = u8((gFlashFadeSteps[2] * kFlashWeights[k]) ^ 255);
                c.r2 = c.r;
                c.g2 = c.g;
                c.b2 = c.b;
            }
        }
        const FlashColour& c = gFlashColours[step < 0 ? 0 : step];
        cmd->w0 = 0xFA000000;
        cmd->w1 = u32(c.r) << 24 | u32(c.g) << 16 | u32(c.b) << 8;
        gLightningStep = s8(step + 1);
        return;
    }
    // Zero means that no delay has been drawn yet, so this runs once after the flash. It also
    // writes the exact sky colour, which the fade can miss by the remainder of the division by 6.
    // The delay is 0 to 30 calls.
    if (gThunderDelay == 0) {
        cmd->w0 = 0xFA000000;
        cmd->w1 = u32(baseR) << 24 | u32(baseG) << 16 | u32(baseB) << 8;
        gThunderDelay = s16(Math_TruncS32(f64(f32(gmor_rand()) * 0.0009155553f)));
    }
    s16 delay = gThunderDelay;
    gThunderDelay = s16(delay - 1);
    // A delay of 3 plays the thunder on the third call; 0 and 1 both play it at once. The value
    // left on return is therefore at least 1 and is not mistaken for an undrawn delay.
    if (delay > 1) return;
    const f32* ep = camera->look.eye.pos;
    Vec3f eye = {ep[0], ep[1], ep[2]};
    Sound_PlayAt(gSoundWorld, eye.x, eye.y, eye.z, 0.0f, 0.0f, 0.0f, kThunderKind);
    gThunderDelay = 0;
    gLightningStep = 0;
    // 60 to 360 calls until the next flash.
    gLightningCountdown = s16(Math_TruncS32(f64(f32(gmor_rand()) * 0.009155553f + 60.0f)));
}
