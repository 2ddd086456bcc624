/*
 * Passes the write pointer through Gfx_Put so the commands land one after another; the caller must
 * go on writing from the returned pointer, not from the one it passed.
 */
#include "game/scene/render_mode.h"

#include "game/core/sprite.h"

Gfx* Gfx_SetupRenderMode(Gfx* g) {
    g = Gfx_Put(g, 0xE7000000, 0x00000000);
    g = Gfx_Put(g, 0xE3000C00, 0x00080000);
    g = Gfx_Put(g, 0xE3000F00, 0x00000000);
    g = Gfx_Put(g, 0xE3001201, 0x00002000);
    g = Gfx_Put(g, 0xE3001402, 0x00000C00);
    g = Gfx_Put(g, 0xFCFFFFFF, 0xFFFCF279);
    g = Gfx_Put(g, 0xE200001C, 0x00552078);
    g = Gfx_Put(g, 0xE3000A01, 0x00000000);
    g = Gfx_Put(g, 0xD7000002, 0x80008000);
    return Gfx_Put(g, 0xD9FFFFFF, 0x00000401);
}
