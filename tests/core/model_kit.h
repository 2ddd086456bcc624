// Fixtures for the model, view and model-resource tests: game memory with
// the math tables and the shared 64-byte pool, and readers for display-list
// words, pool matrices and the after-frame list.
#pragma once
#include <vector>

#include "tests/core/core_kit.h"
#include "types.h"

// GameHeap with the math tables planted and the shared pool over `items`
// 64-byte items of the heap (on a game thread).
class ModelMemory : public GameHeap {
protected:
    void SetUp() override;
    static constexpr u32 kPoolItems = 1500;
};
void ModelPoolInit(u32 items);

// n words from a game address, as the console reads them.
std::vector<u32> Words(u32 addr, u32 n);
// The pointers queued to be freed after the frame, in order.
std::vector<u32> Queued(void);
// A pool matrix (16.16) as floats, [row][column].
struct MtxRead {
    float m[4][4];
};
MtxRead ReadMtx(u32 addr);
// (x, y, z, 1) times the matrix.
void MtxApply(const MtxRead& m, const float in[3], float out[4]);
// Takes every free item of the shared pool (so the next Pool_Alloc fails);
// returns them for giving back.
std::vector<void*> DrainPool(void);
