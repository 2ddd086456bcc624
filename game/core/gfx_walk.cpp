/*
 * Walks F3DEX2 display lists in memory to count, copy, replace, blank or measure their commands.
 * Gfx_NextCmd keeps its place in a DLStack and hands out one command at a time, which walkAll
 * feeds to a callback; the strip, dedupe, copy and bounds walks recurse instead, counting down a
 * depth. Both ways follow branches in place and step over calls beyond the limit, and each list
 * must end in G_ENDDL to stop them. Edits overwrite commands where they lie, so a list keeps its
 * length.
 */
#include "game/core/gfx_walk.h"

namespace {
inline Gfx loadCmd(const Gfx* p) {
    Gfx g;
    g.w0 = p->w0;
    g.w1 = p->w1;
    return g;
}
inline void storeCmd(Gfx* p, u32 w0, u32 w1) {
    p->w0 = w0;
    p->w1 = w1;
}
inline Gfx* target(u32 w1) { return GamePtr<Gfx>::fromAddr(w1).get(); }
inline u32 opOf(u32 w0) { return w0 >> 24; }

enum : u32 {
    kOpVtx = 0x01,
    kOpTri1 = 0x05,
    kOpTri2 = 0x06,
    kOpPopMtx = 0xD8,
    kOpMtx = 0xDA,
    kOpLoadTile = 0xF4,
    kOpSetTImg = 0xFD,
    kMtxPush = 0x01,        // G_MTX_PUSH, stored inverted in the F3DEX2 encoding
    kMtxProjection = 0x04,
};

// A G_MTX that pushes the modelview stack.
bool isModelviewPush(u32 w0) {
    u32 params = (w0 & 0xFF) ^ kMtxPush;
    return opOf(w0) == kOpMtx && (params & kMtxPush) && !(params & kMtxProjection);
}

s32 walkAll(Gfx* list, u32 levels, s32 (*visit)(Gfx*, void*), void* ctx) {
    DLFrame frames[kGfxWalkLevels];
    DLStack stack;
    // GamePtr holds a 32-bit address, so this local array must lie below 4 GB, as the game
    // threads' stacks do.
    stack.frames = frames;
    // The walk's own stack holds ten levels: more would overrun it.
    if (levels > kGfxWalkLevels) levels = kGfxWalkLevels;
    s32 sum = 0;
    // Gfx_NextCmd has already moved past the command it returns, so visit may overwrite it.
    for (Gfx* g = Gfx_WalkToCommand(&stack, list, levels); g; g = Gfx_NextCmd(&stack))
        sum += visit(g, ctx);
    return sum;
}

// depth counts calls, not levels: 0 stays in the outer list, as levels 1 does in walkAll. An
// unknown kind gives -1 and strips nothing.
s32 stripIn(Gfx* p, s32 depth, s32 kind) {
    s32 n = 0;
    for (;;) {
        Gfx g = loadCmd(p++);
        if (g.w0 == kGfxDl) {
            if (depth > 0) n += stripIn(target(g.w1), depth - 1, kind);
        } else if (g.w0 == kGfxBranch) {
            p = target(g.w1);
        } else if (g.w0 == kGfxEndDl) {
            return n;
        } else if (Gfx_IsCommandKind(g, kind) > 0) {
            // A command of zeros is a no-op, so addresses into the list stay valid. p has already
            // advanced, hence p - 1.
            storeCmd(p - 1, 0, 0);
            n++;
        }
    }
}

// Blanks a texture image or tile load equal to the last one seen. Image A, load, image A, load
// loses its second pair and returns 2; with image B and a load between them, nothing goes. The
// memory is global, so it carries into called lists and back out.
s32 dedupeIn(Gfx* p, s32 depth) {
    s32 n = 0;
    for (;;) {
        Gfx g = loadCmd(p++);
        if (g.w0 == kGfxDl) {
            if (depth > 0) n += dedupeIn(target(g.w1), depth - 1);
        } else if (g.w0 == kGfxBranch) {
            p = target(g.w1);
        } else if (g.w0 == kGfxEndDl) {
            return n;
        } else if (opOf(g.w0) == kOpSetTImg) {
            if (g.w0 == gDlDedupeTex[0] && g.w1 == gDlDedupeTex[1]) {
                storeCmd(p - 1, 0, 0);
                n++;
            } else {
                gDlDedupeTex[0] = g.w0;
                gDlDedupeTex[1] = g.w1;
                gDlDedupeTex[2] = 0;  // a new image needs its load again
                gDlDedupeTex[3] = 0;
            }
        } else if (opOf(g.w0) == kOpLoadTile) {
            if (g.w0 == gDlDedupeTex[2] && g.w1 == gDlDedupeTex[3]) {
                storeCmd(p - 1, 0, 0);
                n++;
            } else {
                gDlDedupeTex[2] = g.w0;
                gDlDedupeTex[3] = g.w1;
            }
        }
    }
}

void boundsIn(Box* box, Gfx* p, s32 depth) {
    for (;;) {
        Gfx g = loadCmd(p++);
        if (g.w0 == kGfxDl) {
            // Calls nest as deep as the RSP's walk allows, never unbounded.
            if (depth > 0) boundsIn(box, target(g.w1), depth - 1);
        } else if (g.w0 == kGfxBranch) {
            p = target(g.w1);
        } else if (g.w0 == kGfxEndDl) {
            return;
        } else if (opOf(g.w0) == kOpVtx) {
            // For example 0x01020040 gives 0x20, 32 vertices.
            u32 n = (g.w0 >> 12) & 0xFF;  // F3DEX2 G_VTX: the count in bits 12-19
            const s16* v = reinterpret_cast<const s16*>(target(g.w1));
            // A vertex is 16 bytes, eight s16, with the position in the first three. Matrices in
            // the list are not applied, so the box is in the vertices' own coordinates.
            for (u32 i = 0; i < n; i++, v += 8) {
                s32 c[3] = {v[0], v[1], v[2]};
                for (int k = 0; k < 3; k++) {
                    if (c[k] < box->min[k]) box->min[k] = c[k];
                    if (c[k] > box->max[k]) box->max[k] = c[k];
                }
            }
        }
    }
}
}  // namespace

s32 Gfx_IsCommandKind(Gfx cmd, s32 kind) {
    u32 op = opOf(cmd.w0);
    switch (kind) {
    case 0: return 1;
    case 1: return cmd.w0 < 0x01000000u ? 1 : 0;
    // Counts triangles, not commands: one G_TRI1 and three G_TRI2 add up to 7.
    case 2: return op == kOpTri1 ? 1 : op == kOpTri2 ? 2 : 0;
    case 3: return op == 0xDB || op == 0xDC ? 1 : 0;
    case 4: return op == 0xFC ? 1 : 0;
    case 5: return op == 0xE2 ? 1 : 0;
    case 6: return op == 0xFA ? 1 : 0;
    case 7:
        return op == 0xE6 || op == 0xE7 || op == 0xF2 || op == 0xF4 || op == 0xF5 || op == 0xFD ? 1 : 0;
    case 8: return op == kOpLoadTile ? 1 : 0;
    default: return -1;
    }
}

Gfx* Gfx_WalkToCommand(DLStack* stack, Gfx* list, u32 levels) {
    stack->depth = 0;
    stack->max = levels;
    stack->frames->ptr = list;
    return Gfx_NextCmd(stack);
}

Gfx* Gfx_NextCmd(DLStack* stack) {
    for (;;) {
        DLFrame* f = stack->frames.get() + stack->depth;
        Gfx* p = f->ptr;
        Gfx g = loadCmd(p);
        // Advanced before the command is looked at, so a call resumes at the command after it.
        f->ptr = p + 1;
        if (g.w0 == kGfxBranch) {
            // A branch replaces this level's position, so the target's G_ENDDL returns to this
            // list's caller.
            f->ptr = target(g.w1);
        } else if (g.w0 == kGfxEndDl) {
            if (stack->depth == 0) {
                f->ptr = p;  // stay on the end: later calls keep reporting it
                return nullptr;
            }
            stack->depth -= 1;
        } else if (g.w0 == kGfxDl) {
            // With max 10 the levels run from 0 to 9; a call from level 9 is stepped over. A max
            // of 0 or 1 walks the outer list alone.
            if (stack->depth + 1 < stack->max) {
                stack->depth += 1;
                stack->frames.get()[stack->depth].ptr = target(g.w1);
            }
        } else {
            return p;
        }
    }
}

s32 Gfx_CountCommandKind(Gfx* list, u32 levels, s32 kind) {
    return walkAll(list, levels,
                   [](Gfx* g, void* k) { return Gfx_IsCommandKind(loadCmd(g), *static_cast<s32*>(k)); },
                   &kind);
}

Gfx* Gfx_CopyDisplayList(Gfx* dst, Gfx* src, s32 depth, s32 kind, s32* remaining) {
    if (*remaining == 0) return dst;
    // Kept per level, so each called list closes its own pushes before the copy returns to its
    // caller.
    s32 pushes = 0;
    Gfx* p = src;
    // *remaining falls by one per copied command and is shared by all levels. A negative start
    // does not count down to 0, so it acts as no limit.
    while (*remaining != 0) {
        Gfx g = loadCmd(p++);
        if (g.w0 == kGfxDl) {
            if (depth > 0) dst = Gfx_CopyDisplayList(dst, target(g.w1), depth - 1, kind, remaining);
            continue;
        }
        if (g.w0 == kGfxBranch) {
            p = target(g.w1);
            continue;
        }
        if (g.w0 == kGfxEndDl) break;
        // Every command passed is counted, copied or not. A pop's w1 is 64 bytes per matrix, so
        // 0x80 takes off 2.
        if (isModelviewPush(g.w0)) pushes++;
        else if (opOf(g.w0) == kOpPopMtx) pushes -= static_cast<s32>(g.w1 >> 6);
        if (Gfx_IsCommandKind(g, kind) != 0) {
            storeCmd(dst++, g.w0, g.w1);
            *remaining -= 1;
        }
    }
    // These pops do not count against *remaining, so dst needs room for them as well. No G_ENDDL
    // is written; ending the copy is left to the caller.
    for (; pushes > 0; pushes--) storeCmd(dst++, kGfxPopMtxW0, kGfxPopMtxW1);
    return dst;
}

// Both words must match. Calls, branches and list ends are not handed out by the walk, so they
// cannot be replaced.
s32 Gfx_ReplaceCommand(Gfx* list, u32 levels, u32 matchW0, u32 matchW1, u32 newW0, u32 newW1) {
    u32 w[4] = {matchW0, matchW1, newW0, newW1};
    return walkAll(list, levels,
                   [](Gfx* g, void* c) {
                       const u32* w = static_cast<const u32*>(c);
                       if (g->w0 != w[0] || g->w1 != w[1]) return 0;
                       storeCmd(g, w[2], w[3]);
                       return 1;
                   },
                   w);
}

s32 Gfx_StripCommands(Gfx* list, s32 depth, s32 kind) { return stripIn(list, depth, kind); }

s32 Gfx_DedupeTexCmds(Gfx* list, s32 depth) { return dedupeIn(list, depth); }

s32 Gfx_RunDedupeTexCmds(Gfx* list, s32 depth) {
    // Gfx_DedupeTexCmds alone keeps the last image and load from the list before, which suits only
    // lists drawn one after the other. Zeros match neither command, so the first of each stays.
    for (int i = 0; i < 4; i++) gDlDedupeTex[i] = 0;
    return Gfx_DedupeTexCmds(list, depth);
}

Box* Gfx_CalcBounds(Box* out, Gfx* list) {
    // The first three start values are the minimum, the last three the maximum; a list without
    // vertices returns them unchanged.
    for (int k = 0; k < 3; k++) {
        out->min[k] = kDlBoundsInit[k];
        out->max[k] = kDlBoundsInit[3 + k];
    }
    // Nine nested calls and the outer list make the same ten levels as walkAll's limit.
    boundsIn(out, list, kGfxWalkLevels - 1);
    return out;
}
