// Fixtures of the particle tests: a race scene over the heap with the math
// tables and the shared 64-byte pool, the particle object's cart constants
// planted where the cart puts them, and readers for the display lists the
// systems write.
#pragma once
#include <utility>
#include <vector>

#include "game/scene/particles.h"
#include "tests/kit/game_memory.h"

struct Game;

// The shared pool over `items` 64-byte items of the heap, the after-frame
// list empty (on a game thread).
void ParticlePoolInit(u32 items);
// Takes items from the pool until exactly `bytes` are free.
void ParticlePoolLeave(u32 bytes);
u32 ParticlePoolFree(void);

// One display-list command as the console reads it.
struct Cmd {
    u32 w0, w1;
    bool operator==(const Cmd& o) const { return w0 == o.w0 && w1 == o.w1; }
};
std::vector<Cmd> Cmds(const Gfx* from, const Gfx* to);
// The commands from `from` up to and including the first G_ENDDL (at most n).
std::vector<Cmd> CmdsToEnd(const Gfx* from, u32 n);
s32 CountOp(const std::vector<Cmd>& cmds, u8 op);

class ParticleScene : public GameHeap {
protected:
    void SetUp() override;
    static constexpr u32 kPoolItems = 1200;
    Game* game = nullptr;
    // A zeroed block of the heap (host-writable).
    void* Zeroed(u32 n);
    // Spawns on a game thread into the list: at (x, 0, 0), no motion.
    Particle* Spawn(ParticleList* list, u8 first, u8 last, u8 life = 10, f32 size = 1.0f, f32 x = 0.0f);
    std::vector<Particle*> Walk(const ParticleList* list);
};
