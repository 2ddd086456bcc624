// A sound world in the image for tests of code that posts sound requests:
// the world record with its 60 request slots at a fixed test address, and
// its live requests written out as text.
#pragma once
#include <cstdio>
#include <string>

#include "game/audio/world.h"
#include "port/src/shadow.h"
#include "tests/kit/game_thread.h"

namespace worldkit {

constexpr u32 kSlots = 0x80360000u;  // 60 requests of 88 bytes

// An empty world whose request pointers name the test slots.
inline SoundWorld* PlantWorld() {
    SoundWorld* w = reinterpret_cast<SoundWorld*>(uintptr_t(GameAddr::sSoundWorldObj));
    Port_Wr32(reinterpret_cast<u8*>(uintptr_t(GameAddr::gSoundWorld)), GameAddr::sSoundWorldObj);
    Port_Wr32(&w->slots, kSlots);
    for (u32 i = 0; i < u32(kWorldRequests); i++) Port_Wr32(&w->reqs[i], kSlots + 88 * i);
    Port_Wr32(&w->count, 0);
    return w;
}

// The live requests: "sound/category@x,y,z/vx,vy,vz" each, space separated.
inline std::string Requests() {
    SoundWorld* w = reinterpret_cast<SoundWorld*>(uintptr_t(GameAddr::sSoundWorldObj));
    std::string out;
    s32 n = s32(Port_Rd32(&w->count));
    for (s32 i = 0; i < n; i++) {
        SndReq* r = reinterpret_cast<SndReq*>(uintptr_t(Port_Rd32(&w->reqs[i])));
        auto f = [](const f32* p) {
            u32 u = Port_Rd32(p);
            f32 v;
            memcpy(&v, &u, 4);
            return double(v);
        };
        char t[160];
        snprintf(t, sizeof t, "%u/%d@%g,%g,%g/%g,%g,%g", Port_Rd16(&r->soundId), s32(Port_Rd32(&r->category)),
                 f(&r->pos[0]), f(&r->pos[1]), f(&r->pos[2]), f(&r->vel[0]), f(&r->vel[1]), f(&r->vel[2]));
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

}  // namespace worldkit
