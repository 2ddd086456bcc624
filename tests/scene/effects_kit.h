// Fixtures of the effects' tests: the scene data (the effects' cart
// constants with it), the shared 64-byte pool, and readers of the display
// lists and vertices the effects write.
#pragma once
#include <string>
#include <vector>

#include "tests/scene/scene_kit.h"
#include "ultra64.h"

struct Vtx;

// SceneCameras with the particle pool made (items items of 64 bytes).
class Effects : public SceneCameras {
protected:
    void SetUp() override;
    void MakePool(u32 items);
};

// The commands from list up to and including the first G_ENDDL (at most max).
std::vector<Gfx> ReadList(const Gfx* list, u32 max = 512);
// The vertex at an address the list names.
Vtx ReadVtx(u32 addr);
