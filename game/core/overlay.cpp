/*
 * Three thin routines: an identity function, a display-list append after render set-up, and a
 * forwarded resource load.
 */
#include "game/core/overlay.h"

#include "game/core/sprite.h"
#include "game/scene/render_mode.h"
#include "game_addr.h"
#include "src/res.h"

u32 Ovl_ReturnArg(u32 arg) { return arg; }

Gfx* Ovl_AppendDl(void*, Gfx* gfx) {
    gfx = Gfx_SetupRenderMode(gfx);
    return Gfx_Put(gfx, 0xDE000000, GameAddr::kOvlStandardDl);
}

void* Ovl_ResLoadAlloc(s32 id) { return Res_LoadAlloc(id); }
