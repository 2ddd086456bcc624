/*
 * Keeps particles as linked lists of items from one shared pool, steps them, and turns them into
 * display-list commands. Particle_Spawn inserts an item by first frame, Particles_Update moves it
 * and later frees it, and Particles_Draw writes its quad, triangle or mesh matrix into a second
 * pool block that is released after the frame. The buffered systems wrap this with two command
 * buffers per viewport and share their code through templates. Viewport 0 must be drawn first in a
 * frame, because it flips the buffer index, and EmitCall must follow Draw for the same viewport.
 * Drawing and spawning both stop when the pool runs low.
 */
#include "game/scene/particles.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"

namespace {
// One vertex as the microcode reads it.
struct QuadVtx {
    s16 x, y, z;
    u16 flag;
    // Texture coordinates count 1/32 of a texel, so 16 is half a texel.
    s16 s, t;
    u8 r, g, b, a;
};
// The vertex command steps through memory 16 bytes at a time, and four vertices must fit one
// 64-byte pool item.
static_assert(sizeof(QuadVtx) == 16);

// The most one particle writes (a frame load, its vertices and triangles),
// kept free with the end command behind it.
constexpr s32 kParticleCommands = 9;

inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// The reserve leaves room for the pool's other users; the second test catches a pool with no free
// item left.
bool poolLow(void) { return gParticlePool.sizeFree <= u32(kParticlePoolReserve) || !gParticlePool.free; }

void copyVec(Vec3f* out, const Vec3f* v) {
    // Field by field: the source may be cart data still in console order.
    out->x = v->x;
    out->y = v->y;
    out->z = v->z;
}

// Must match what Particles_Draw writes before its loop, or the limit check there is wrong. A
// textured quad system of format 0 needs 1 + 1 + 3 + 7 = 12 commands, a mesh system of format 0
// needs 2.
s32 headerCommands(const ParticleSystem* sys) {
    s32 n = 1 + (sys->format == 0 || sys->format == 4 ? 1 : 0);
    if (sys->type <= kParticleStretched) {
        n += 3;
        if (sys->texelSize == 2 || sys->texelSize == 3) n += 7;
    }
    return n;
}

// Humans as the per-viewport buffers take them: 0 to 4.
s32 bufferViews(void) {
    s32 h = gGameRoot.humanCount;
    return h < 0 ? 0 : h > kParticleViews ? kParticleViews : h;
}

// The three buffered members differ only in their record (the trail's
// buffer index is a byte), their sizes and their texture; these run them.
template <class S>
void initBuffered(S* sys, s32 max, s32 counter, u32 bytes) {
    sys->cur = 0;
    sys->spawnCounter = counter;
    sys->max = max;
    s32 views = bufferViews();
    for (s32 i = 0; i < kParticleViews; i++)
        for (s32 k = 0; k < 2; k++) {
            // All eight handles are cleared, also those of viewports without a player, because
            // freeBuffered walks all of them.
            HeapBlock_Clear(&sys->blocks[i][k]);
            if (i < views) Heap_Alloc(&gMainHeap, &sys->blocks[i][k], bytes, 7, 0);
            sys->buffers[i][k] = static_cast<Gfx*>(sys->blocks[i][k].ptr.get());
        }
}

template <class S>
void drawBuffered(S* sys, ParticleSystem* head, Camera* camera, s32 viewport, u32 bytes) {
    // The flip comes before the early returns, so the index alternates even when viewport 0 has no
    // buffer. Two buffers let the last frame's list stay intact while this one is written.
    if (viewport == 0) sys->cur = (sys->cur + 1) % 2;
    if (viewport < 0 || viewport >= kParticleViews) return;
    Gfx* buf = sys->buffers[viewport][sys->cur];
    if (!buf) return;
    Mtx* proj = camera ? camera->proj.get() : nullptr;
    Gfx* end = buf;
    if (proj) {
        MtxF m;
        guMtxL2F(m, proj);
        // The limit is the true end of the buffer; Particles_Draw leaves one command free before
        // it for the end command below.
        end = Particles_Draw(head, m, buf, buf + bytes / sizeof(Gfx));
    }
    // Without a projection the buffer still ends at once, so the call never
    // replays what an earlier frame left in it.
    put(end, 0xDF000000, 0);
}

template <class S>
Gfx* emitBuffered(S* sys, Gfx* gfx, s32 viewport) {
    if (viewport < 0 || viewport >= kParticleViews) return gfx;
    Gfx* buf = sys->buffers[viewport][sys->cur];
    if (!buf) return gfx;
    return put(gfx, 0xDE000000, GamePtr<Gfx>::toAddr(buf));
}

template <class S>
void freeBuffered(S* sys, ParticleSystem* head) {
    // Every block is given back, whatever the human count is by now.
    for (s32 i = 0; i < kParticleViews; i++)
        for (s32 k = 0; k < 2; k++) {
            Heap_Free(&gMainHeap, &sys->blocks[i][k]);
            // With the pointers null, a later Draw or Emit on this system does nothing instead of
            // using freed memory.
            sys->buffers[i][k] = nullptr;
        }
    ParticleList_Clear(head);
}
}  // namespace

// ---- Lists ----

void ParticleSystem_Init(ParticleSystem* sys, s32 type, u32 image, s32 format, s32 texelSize, s32 tileWidth,
                         s32 tileHeight, s32 stripFrames) {
    // The heads are overwritten, not emptied: a system that still holds particles must go through
    // ParticleList_Clear first, or they are lost to the pool. Buffers, index and limit are left
    // alone, so this may follow initBuffered.
    sys->list.head = nullptr;
    sys->list.count = 0;
    sys->list2.head = nullptr;
    sys->list2.count = 0;
    sys->type = type;
    sys->image = image;
    sys->format = format;
    sys->texelSize = texelSize;
    sys->tileWidth = tileWidth;
    sys->tileHeight = tileHeight;
    sys->stripFrames = stripFrames;
}

// The mesh's display list takes the place of the image, and a texel size of 0 means no texture is
// loaded.
void ParticleSystem_InitMesh(ParticleSystem* sys, u32 list) { ParticleSystem_Init(sys, kParticleMesh, list, 0, 0, 0, 0, 0); }

void ParticleSystem_InitType4(ParticleSystem* sys, u32 list, s32 format) {
    ParticleSystem_Init(sys, kParticleMesh4, list, format, 0, 0, 0, 0);
}

Particle* Particle_Spawn(ParticleList* list, const Vec3f* pos, const Vec3f* vel, const Vec3f* acc, f32 size,
                         f32 growth, u8 life, u8 alphaStep, u8 maxAlpha, u8 spare, u8 firstFrame, u8 lastFrame) {
    if (poolLow()) return nullptr;
    auto* p = static_cast<Particle*>(Pool_Alloc(&gParticlePool));
    if (!p) return nullptr;
    copyVec(&p->pos, pos);
    copyVec(&p->vel, vel);
    copyVec(&p->acc, acc);
    p->size = size;
    p->growth = growth;
    p->life = life;
    p->alphaStep = alphaStep;
    p->maxAlpha = maxAlpha;
    p->firstFrame = firstFrame;
    p->lastFrame = lastFrame;
    p->r = p->g = p->b = 255;
    p->flag = 0;
    // Kept beside the running life so that drawing can tell how far through its frames the
    // particle is.
    p->life0 = life;
    p->spare = spare;
    p->pad3B = 0;
    p->mesh = 0;
    // Ahead of the first particle of the same or a later first frame: runs of
    // one frame stay together, the newest first.
    GamePtr<Particle>* link = &list->head;
    // Walking the links rather than the items makes insertion at the head no special case. With
    // first frames 0, 0, 3 in the list, a new 3 goes between the second 0 and the old 3. The
    // grouping saves texture loads when drawing.
    for (Particle* q = *link; q && q->firstFrame < firstFrame; q = *link) link = &q->next;
    p->next = *link;
    *link = p;
    list->count++;
    return p;
}

void Particles_Update(ParticleList* list) {
    GamePtr<Particle>* link = &list->head;
    while (Particle* p = *link) {
        // A particle is freed one step after its life reaches 0: a life of 16 gives 16 moves and
        // is freed on the 17th call. The link isn't advanced then, as it already holds the next
        // particle.
        if (p->life == 0) {
            *link = p->next;
            Pool_Free(&gParticlePool, p);
            list->count--;
            continue;
        }
        // Velocity changes before position, so acceleration acts within the same step.
        p->vel.x += p->acc.x;
        p->vel.y += p->acc.y;
        p->vel.z += p->acc.z;
        p->pos.x += p->vel.x;
        p->pos.y += p->vel.y;
        p->pos.z += p->vel.z;
        p->size += p->growth;
        if (p->life != 255) p->life--;
        link = &p->next;
    }
}

void ParticleList_Clear(ParticleSystem* sys) {
    ParticleList* lists[2] = {&sys->list2, &sys->list};
    for (ParticleList* l : lists) {
        while (Particle* p = l->head) {
            // The next pointer is read before the item is freed, since the pool may reuse its
            // memory.
            l->head = p->next;
            Pool_Free(&gParticlePool, p);
            l->count--;
        }
    }
}

// ---- Drawing ----

Gfx* Particle_LoadTexFrame(ParticleSystem* sys, s32 frame, Gfx* g) {
    s32 siz = sys->texelSize;
    if (siz != 2 && siz != 3) return g;
    u32 bytes = siz == 2 ? 2 : 4;
    u32 w = u32(sys->tileWidth), h = u32(sys->tileHeight), f = u32(sys->format) << 21;
    u32 sizBits = siz == 2 ? 0x100000 : 0x180000;
    // Frames lie one after another in the strip: frame 3 of 32 x 32 texels at 4 bytes starts 12288
    // bytes in.
    g = put(g, 0xFD000000 + sizBits + f, sys->image + u32(frame) * w * h * bytes);
    g = put(g, 0xF5000000 + sizBits + f, 0x07083E0F);
    g = put(g, 0xE6000000, 0);
    // One block load takes at most 2048 texels, and the field holds the last index: 1023 for a 32
    // x 32 frame.
    u32 texels = w * h - 1 < 2047 ? w * h - 1 : 2047;
    u32 line = w * bytes / 8;
    // A line under one 8-byte word would divide by zero.
    u32 dxt = w * bytes < 8 ? 2048 : (2047 + line) / line;
    g = put(g, 0xF3000000, 0x07000000 + (texels << 12) + dxt);
    g = put(g, 0xE7000000, 0);
    // The row length uses 2 bytes per texel for both sizes, because texture memory splits a 32-bit
    // texel between its two halves. A width of 32 gives 8 words.
    g = put(g, 0xF5000000 + f + (u32(siz) << 19) + (((2 * w + 7) / 8) << 9), 0x00083E0F);
    return put(g, 0xF2000000, ((w - 1) * 4 << 12) + (h - 1) * 4);
}

Gfx* Particles_Draw(ParticleSystem* sys, MtxF m, Gfx* gfx, const Gfx* limit) {
    if (!sys->list.head) return gfx;
    // All or nothing: without room for the whole header and an end command, nothing is written.
    if (limit - gfx < headerCommands(sys) + 1) return gfx;
    Vec3f rawR = {m[0][0], m[1][0], m[2][0]}, rawU = {m[0][1], m[1][1], m[2][1]};
    Vec3f R, U;
    // Normalising removes the projection's scale, so a particle's size stays in world units
    // whatever the field of view.
    Vec3f_Normalize(&R, &rawR);
    Vec3f_Normalize(&U, &rawU);
    Gfx* g = put(gfx, 0xD9FFFFFF, 0x00000005);
    if (sys->format == 0) g = put(g, 0xFC40C281, 0xFF87FFFF);
    else if (sys->format == 4) g = put(g, 0xFC41C283, 0x5587DFEF);

    s32 type = sys->type;
    f32 corner[4][3] = {};
    s16 st[4][2] = {};
    s32 corners = type == kParticleTriangle ? 3 : 4;
    if (type <= kParticleStretched) {
        g = put(g, 0xFA000000, 0xFFFFFFFF);
        g = put(g, 0xFB000000, 0x00000000);
        g = put(g, 0xE200001C, 0x00504A50);
        g = Particle_LoadTexFrame(sys, 0, g);
        s32 w = sys->tileWidth, h = sys->tileHeight;
        if (type == kParticleTriangle) {
            const f32 c[3][3] = {{U.x, U.y, U.z},
                                 {-R.x - U.x, -R.y - U.y, -R.z - U.z},
                                 {R.x - U.x, R.y - U.y, R.z - U.z}};
            const s32 t[3][2] = {{16 * w - 8, 16}, {16, 32 * h - 16}, {32 * w - 16, 32 * h - 16}};
            for (s32 i = 0; i < 3; i++)
                for (s32 k = 0; k < 3; k++) corner[i][k] = c[i][k];
            for (s32 i = 0; i < 3; i++) st[i][0] = s16(t[i][0]), st[i][1] = s16(t[i][1]);
        } else {
            f64 r[3] = {R.x, R.y, R.z}, u[3] = {U.x, U.y, U.z};
            // Only the axes change, so the stretched quad still turns with the camera.
            if (type == kParticleStretched)
                for (s32 k = 0; k < 3; k++) r[k] /= 9.0, u[k] *= 3.0;
            for (s32 k = 0; k < 3; k++) {
                corner[0][k] = f32(u[k] - r[k]);
                corner[1][k] = f32(-r[k] - u[k]);
                corner[2][k] = f32(r[k] - u[k]);
                corner[3][k] = f32(u[k] + r[k]);
            }
            // Listed in the order of the corners above: top left, bottom left, bottom right, top
            // right. The half-texel inset, 16 to 1008 for 32 texels, keeps filtering from reaching
            // over the edge.
            const s32 t[4][2] = {{16, 16}, {16, 32 * h - 16}, {32 * w - 16, 32 * h - 16}, {32 * w - 16, 16}};
            for (s32 i = 0; i < 4; i++) st[i][0] = s16(t[i][0]), st[i][1] = s16(t[i][1]);
        }
    }

    // No frame matches -1, so the first particle drawn loads its own frame.
    s32 loaded = -1;
    for (Particle* p = sys->list.head; p; p = p->next) {
        if (poolLow()) break;
        // A particle at life 0 is still listed until the next update, and the frame division below
        // relies on life0 not being 0.
        if (p->size == 0.0f || p->life == 0) continue;
        if (limit - g < kParticleCommands + 1) break;
        // One pool item holds either four 16-byte vertices or one 64-byte matrix, so each particle
        // drawn costs one more item per viewport.
        void* block = Pool_Alloc(&gParticlePool);
        if (!block) break;
        u32 addr = GamePtr<void>::toAddr(block);
        if (type <= kParticleStretched) {
            // Alpha stays at the cap and then fades in a straight line: step 20 at life 20 gives
            // 400, cut to 255, and at life 12 gives 240.
            s32 alpha = s32(p->alphaStep) * s32(p->life);
            if (alpha > p->maxAlpha) alpha = p->maxAlpha;
            // Spreads the frames evenly over the life. With frames 0 to 5 and a life of 16, life
            // 16 shows frame 0, life 8 shows 8 * 6 / 16 = 3 and life 1 shows 5. As life is at
            // least 1 here, the last frame isn't passed.
            s32 frame = p->firstFrame +
                        Math_DivS32((s32(p->life0) - s32(p->life)) * (s32(p->lastFrame) - s32(p->firstFrame) + 1),
                                    s32(p->life0));
            if (frame != loaded) {
                g = Particle_LoadTexFrame(sys, frame, g);
                loaded = frame;
            }
            auto* v = static_cast<QuadVtx*>(block);
            for (s32 i = 0; i < corners; i++) {
                v[i].x = s16(Math_TruncS32(p->size * corner[i][0] + p->pos.x));
                v[i].y = s16(Math_TruncS32(p->size * corner[i][1] + p->pos.y));
                v[i].z = s16(Math_TruncS32(p->size * corner[i][2] + p->pos.z));
                v[i].flag = 0;
                v[i].s = st[i][0];
                v[i].t = st[i][1];
                v[i].r = p->r;
                v[i].g = p->g;
                v[i].b = p->b;
                v[i].a = u8(alpha);
            }
            if (type == kParticleTriangle) {
                g = put(g, 0x01003006, addr);
                g = put(g, 0x05000204, 0x00000000);
            } else {
                g = put(g, 0x01004008, addr);
                // Two triangles, 0 1 2 and 0 2 3; the command stores each vertex index doubled.
                g = put(g, 0x06000204, 0x00000406);
            }
        } else {
            // A fixed tumble per particle from its own address, growing with
            // the life it has left.
            f32 k = f32(p->life) * 0.05f;
            u32 self = GamePtr<Particle>::toAddr(p);
            // Each byte gives -127 to 128, in degrees once multiplied by k. A value of 100 turns 5
            // degrees per step: 100 at life 20, 50 at life 10, close to upright at the end.
            f32 b1 = f32(s32((self >> 8) & 0xFF) - 127), b2 = f32(s32((self >> 4) & 0xFF) - 127),
                b3 = f32(s32(self & 0xFF) - 127);
            guPosition(static_cast<Mtx*>(block), b1 * k, b2 * k, b3 * k, p->size, p->pos.x, p->pos.y, p->pos.z);
            // Loads over the top matrix without a push, so no pop is needed, but the matrix that
            // was there is gone for later commands.
            g = put(g, 0xDA380003, addr);
            g = put(g, 0xDE000000, p->mesh ? p->mesh : sys->image);
        }
        // The block is read when the display list runs, after this function has returned, so it
        // can't be freed here.
        Gfx_FreeAfterFrame(block);
    }
    return g;
}

// ---- The buffered systems ----

u32 ParticleSysA_BufferBytes(s32 n) { return u32(n) * 24 + 320; }
// For 200 particles this is 5440 bytes, or 680 commands. Header, quads and end take 413, which
// leaves room for about 38 frame loads; beyond that Particles_Draw stops early.
u32 ParticleSysB_BufferBytes(s32 n) { return u32(n) * 24 + 640; }
// For 50 particles this is 140 commands. The trail has a single frame, so it needs at most 12 + 7
// + 100 + 1 = 120.
u32 ParticleTrail_BufferBytes(s32 n) { return (u32(n) + 20) * 16; }

void ParticleSysA_Init(ParticleSystem* sys, s32 max) {
    initBuffered(sys, max, 0, ParticleSysA_BufferBytes(max));
    ParticleSystem_Init(sys, kParticleBillboard, GameAddr::kParticleStripA, 0, 3, kParticleTile, kParticleTile, 3);
}
void ParticleSysA_Update(ParticleSystem* sys) { Particles_Update(&sys->list); }
void ParticleSysA_Draw(ParticleSystem* sys, Camera* camera, s32 viewport) {
    drawBuffered(sys, sys, camera, viewport, ParticleSysA_BufferBytes(sys->max));
}
Gfx* ParticleSysA_EmitCall(ParticleSystem* sys, Gfx* gfx, s32 viewport) { return emitBuffered(sys, gfx, viewport); }
void ParticleSysA_Free(ParticleSystem* sys) { freeBuffered(sys, sys); }

void ParticleSysB_Init(ParticleSystem* sys, s32 max) {
    initBuffered(sys, max, 100, ParticleSysB_BufferBytes(max));
    ParticleSystem_Init(sys, kParticleBillboard, GameAddr::kParticleStripB, 0, 3, kParticleTile, kParticleTile, 6);
}
void ParticleSysB_Update(ParticleSystem* sys) { Particles_Update(&sys->list); }
void ParticleSysB_Draw(ParticleSystem* sys, Camera* camera, s32 viewport) {
    drawBuffered(sys, sys, camera, viewport, ParticleSysB_BufferBytes(sys->max));
}
Gfx* ParticleSysB_EmitCall(ParticleSystem* sys, Gfx* gfx, s32 viewport) { return emitBuffered(sys, gfx, viewport); }
void ParticleSysB_Free(ParticleSystem* sys) { freeBuffered(sys, sys); }

void Particles_InitTrail(ParticleTrail* trail, s32 max) {
    initBuffered(trail, max, 0, ParticleTrail_BufferBytes(max));
    ParticleSystem_Init(Particles_Head(trail), kParticleBillboard, GameAddr::kParticleStripTrail, 0, 2, kParticleTile,
                        kParticleTile, 1);
}
void ParticleTrail_Update(ParticleTrail* trail) { Particles_Update(&trail->list); }
void ParticleTrail_Draw(ParticleTrail* trail, Camera* camera, s32 viewport) {
    // The limit must come from the trail itself: the head's max lies where the trail keeps its
    // offset, so only the fields up to stripFrames may be read through the head.
    drawBuffered(trail, Particles_Head(trail), camera, viewport, ParticleTrail_BufferBytes(trail->max));
}
Gfx* ParticleTrail_EmitCall(ParticleTrail* trail, Gfx* gfx, s32 viewport) {
    return emitBuffered(trail, gfx, viewport);
}
void ParticleTrail_Free(ParticleTrail* trail) { freeBuffered(trail, Particles_Head(trail)); }
