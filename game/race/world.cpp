/*
 * Advances a scene by one rendered frame and draws its objects. Clocks are updated first, since
 * the object handlers and the physics frame count come after them. Scenes other than races stop
 * once the handlers have run; a race goes on to physics, commentary and texture timers unless
 * paused, then to the players.
 */
#include "game/race/world.h"

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/race/commentary.h"
#include "game/race/slots.h"
#include "game/scene/camera_object.h"
#include "game/scene/tex_anim.h"
#include "game/vehicle/tick.h"

void World_RunPhysicsChunk(ObjList* list, s32 frames, f32 spf) {
    f32 dt = f32(frames) * spf;
    World_UpdateEffects(list, dt);
    Car_PhysicsStep(list, dt);
}

void World_Update(Game* g) {
    Clock_Update(&g->sceneClock);
    // At most the three clocks the record holds.
    s32 clocks = g->numSubClocks;
    if (clocks > 3) clocks = 3;
    for (s32 i = 0; i < clocks; i++) Clock_Update(&g->subClocks[i]);
    ObjList_DispatchAll(&g->objList);
    if (g->kind != kSceneRace) return;
    if (!g->sceneClock.paused) {
        s32 n = Clock_GetFrames(&g->subClocks[1]);
        f32 spf = Timer_GetSecondsPerFrame();
        if (gDoPhysics) {
            // A long stall is not caught up: the physics never runs more
            // than six frames for one rendered frame.
            if (n > kStallFrames) {
                World_RunPhysicsChunk(&g->objList, kStallChunkFrames, spf);
            } else if (n >= 1) {
                // With 5 frames due the chunks are 3 and 2; with 20 due, 6 run as 3 and 3. The
                // loop leaves 1 to 3 frames for the last call.
                s32 m = n < kCatchUpMaxFrames ? n : kCatchUpMaxFrames;
                while (m > kChunkMaxFrames) {
                    World_RunPhysicsChunk(&g->objList, kChunkMaxFrames, spf);
                    m -= kChunkMaxFrames;
                }
                World_RunPhysicsChunk(&g->objList, m, spf);
            }
        }
        if (g->mode == kModeRace) Announcer_UpdateRace();
        Anim_UpdateTimers();
    }
    for (s32 i = 0; i < gGameRoot.humanCount && i < 4; i++) Player_Update(&gPlayerSlots[i]);
}

Gfx* World_DrawObjects(Gfx* dl, Camera* camera, void* viewer) {
    ObjList* l = &gGame->objList;
    for (s32 i = 0; i < l->numAll; i++) {
        void* obj = l->all[i];
        const TypeHandler* h = Handler_Find(obj);
        // Each handler returns the advanced list pointer, which the next one continues from.
        if (h && h->draw) dl = h->draw(obj, dl, camera, viewer);
    }
    return dl;
}
