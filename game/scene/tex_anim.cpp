#include "game/scene/tex_anim.h"

#include "game/race/track_object.h"

#include "game/core/game.h"
#include "game/race/race.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// One refusal line per table and track load.
bool sScrollFullLogged, sAnimFullLogged;

f32 periodOf(s16 periodMs) {
    f32 p = f32(periodMs) * 0.001f;
    return p < 0.001f ? 0.001f : p;
}

// Whole periods elapsed, kept in a signed byte as the game keeps it: a
// count of 128 or more wraps (130 becomes -126) and steps nothing.
s8 stepsOf(f32 timer, f32 period) { return s8(Math_TruncS32(f64(timer / period))); }

// A group the game can animate: 1 to 5 frames. Any other count is cart
// damage; such a group is neither loaded, searched nor released.
bool groupUsable(const TexGroupRes& g) { return g.count >= 1 && g.count <= kTexAnimFramesMax; }

// Raw table bytes into a 64-byte aligned block; the entry count goes into
// the globals and the race.
void* loadTable(s32 id, u32 entrySize, s32* count) {
    u32 size = Res_GetSize(id);
    void* block = Mem_AllocAligned(size ? size : 4, 63, 0);
    *count = 0;
    if (!block) {
        Port_Log("track: no memory for texture table %d (%u bytes)", id, size);
        return nullptr;
    }
    *count = s32(size / entrySize);
    Res_Load(id, block);
    return block;
}

Race* tableRace(void) { return static_cast<Race*>(gTexRace.get()); }

// Brings a 12-bit tile coordinate back into 0..4095 by steps of 4095, as
// the game's single wrap would for one step, for any number of steps.
s32 wrap12(s32 v) {
    while (v > 4095) v -= 4095;
    while (v < 0) v += 4095;
    return v;
}
}  // namespace

void Track_ResetAnimTables(void) {
    gTexScrollRes = nullptr;
    gTexScrollResCount = 0;
    gTexGroupRes = nullptr;
    gTexGroupResCount = 0;
    gTexScrollCount = 0;
    gTexAnimCount = 0;
    sScrollFullLogged = sAnimFullLogged = false;
    Race* race = Race_Get();
    gTexRace = race;
    if (race) {
        race->scrollCount = 0;
        race->scrolls = nullptr;
        race->animCount = 0;
        race->anims = nullptr;
    }
    for (s32 i = 0; i < kSpawnModelSlots; i++) {
        gSpawnModelUses[i] = 0;
        gSpawnModelRoot[i] = nullptr;
    }
}

void* ResTable_Load(s32 id) {
    s32 n;
    auto* t = static_cast<TexScrollRes*>(loadTable(id, sizeof(TexScrollRes), &n));
    gTexScrollRes = t;
    gTexScrollResCount = n;
    if (Race* race = tableRace()) {
        race->scrolls = t;
        race->scrollCount = n;
    }
    for (s32 i = 0; i < n; i++) t[i].texture = Res_Get(t[i].id);
    return t;
}

void* Res_LoadTable30(s32 id) {
    s32 n;
    auto* t = static_cast<TexGroupRes*>(loadTable(id, sizeof(TexGroupRes), &n));
    gTexGroupRes = t;
    gTexGroupResCount = n;
    if (Race* race = tableRace()) {
        race->anims = t;
        race->animCount = n;
    }
    bool logged = false;
    for (s32 i = 0; i < n; i++) {
        TexGroupRes& g = t[i];
        if (!groupUsable(g)) {
            if (!logged) Port_Log("track: animation group %d of table %d has %d frames; skipped", i, id, g.count);
            logged = true;
            continue;
        }
        for (s32 j = 0; j < g.count; j++) g.frames[j] = Res_Get(g.ids[j]);
    }
    gTexAnimCount = 0;
    return t;
}

void Tex_AddScroll(Gfx* command, s16 periodMs, s8 sStep, s8 tStep) {
    if (gTexScrollCount >= kTexScrollMax) {
        if (!sScrollFullLogged) Port_Log("track: more than %d scrolling textures; the rest stand still", kTexScrollMax);
        sScrollFullLogged = true;
        return;
    }
    TexScroll& s = gTexScrollTable[gTexScrollCount++];
    s.command = command;
    s.period = periodOf(periodMs);
    s.sStep = sStep;
    s.tStep = tStep;
    s.pendingS = s.pendingT = 0;
    s.timer = 0.0f;
    s.dirty = 0;
}

void Tex_AddAnim(u32* word, void* frames, u8 frame, u8 count, s16 periodMs) {
    if (count == 0 || count > kTexAnimFramesMax || frame >= count) {
        Port_Log("track: an animated texture of %u frames starting at %u; not animated", count, frame);
        return;
    }
    if (gTexAnimCount >= kTexAnimMax) {
        if (!sAnimFullLogged) Port_Log("track: more than %d animated textures; the rest stand still", kTexAnimMax);
        sAnimFullLogged = true;
        return;
    }
    TexAnim& a = gTexAnimTable[gTexAnimCount++];
    a.word = word;
    auto* src = static_cast<GamePtr<void>*>(frames);
    for (s32 j = 0; j < kTexAnimFramesMax; j++) a.frames[j] = src[j];
    a.frame = s8(frame);
    a.first = frame;
    a.count = count;
    a.period = periodOf(periodMs);
    a.timer = 0.0f;
}

void Anim_UpdateTimers(void) {
    Game* game = gGame;
    if (!game) return;
    f32 dt = Clock_GetDeltaSeconds(&game->subClocks[1]);
    s32 ns = gTexScrollCount < kTexScrollMax ? gTexScrollCount : kTexScrollMax;
    for (s32 i = 0; i < ns; i++) {
        TexScroll& s = gTexScrollTable[i];
        s.timer += dt;
        s8 n = stepsOf(s.timer, s.period);
        if (n > 0) {
            s.dirty = 1;
            s.timer -= s.period * f32(n);
            // Replaced, not added: a step missed by a frame without a
            // viewport is dropped, as the game drops it.
            s.pendingS = s32(s.sStep) * n;
            s.pendingT = s32(s.tStep) * n;
        }
    }
    s32 na = gTexAnimCount < kTexAnimMax ? gTexAnimCount : kTexAnimMax;
    for (s32 i = 0; i < na; i++) {
        TexAnim& a = gTexAnimTable[i];
        a.timer += dt;
        s8 n = stepsOf(a.timer, a.period);
        if (n > 0) {
            // Summed in 32 bits: in the frame's byte a long stall would wrap
            // negative and index before the frames.
            s32 f = s32(a.frame) + n;
            a.frame = s8(f >= a.count ? 0 : f);
            a.timer -= a.period * f32(n);
            a.dirty = 1;
        }
    }
}

void Tex_UpdateScrollAndAnim(void) {
    s32 ns = gTexScrollCount < kTexScrollMax ? gTexScrollCount : kTexScrollMax;
    for (s32 i = 0; i < ns; i++) {
        TexScroll& s = gTexScrollTable[i];
        if (!s.dirty) continue;
        Gfx* g = s.command;
        u32 w0 = g->w0;
        s32 us = wrap12(s32(w0 >> 12 & 0xFFF) + s.pendingS);
        s32 ut = wrap12(s32(w0 & 0xFFF) + s.pendingT);
        // One aligned store: the renderer may be reading this word.
        g->w0 = (w0 & 0xFF000000u) | u32(us) << 12 | u32(ut);
        s.dirty = 0;
    }
    s32 na = gTexAnimCount < kTexAnimMax ? gTexAnimCount : kTexAnimMax;
    for (s32 i = 0; i < na; i++) {
        TexAnim& a = gTexAnimTable[i];
        if (!a.dirty) continue;
        *a.word.get() = a.frames[a.frame].addr;
        a.dirty = 0;
    }
}

void Track_FreeAnims(void) {
    if (TexScrollRes* t = gTexScrollRes) {
        for (s32 i = 0; i < gTexScrollResCount; i++) Res_Release(t[i].id);
        Mem_Free(t);
        gTexScrollRes = nullptr;
    }
    s32 na = gTexAnimCount < kTexAnimMax ? gTexAnimCount : kTexAnimMax;
    for (s32 i = 0; i < na; i++) {
        TexAnim& a = gTexAnimTable[i];
        *a.word.get() = a.frames[a.first].addr;
    }
    if (TexGroupRes* t = gTexGroupRes) {
        for (s32 i = 0; i < gTexGroupResCount; i++)
            if (groupUsable(t[i]))
                for (s32 j = 0; j < t[i].count; j++) Res_Release(t[i].ids[j]);
        Mem_Free(t);
        gTexGroupRes = nullptr;
    }
    gTexScrollResCount = 0;
    gTexGroupResCount = 0;
    gTexScrollCount = 0;
    gTexAnimCount = 0;
}
