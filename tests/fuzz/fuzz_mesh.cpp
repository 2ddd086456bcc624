// The track collision mesh over arbitrary bytes: the input is a mesh block
// in host byte order whose pointers are offsets from the block's start. It
// is checked; whatever the answer, every query runs at points taken from the
// input (a refused mesh must answer as an empty grid without reading it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/trackmesh.h"
#include "src/libc/vec3f.h"
#include "src/mem/mem.h"
#include "tests/fuzz/fuzz_standins.h"

namespace {
alignas(16) Game sGame;
alignas(16) Race sRace;
alignas(16) TrackRoot sRoot;
alignas(16) Car sCar;

f32 floatAt(const uint8_t* data, size_t size, size_t at) {
    if (at + 4 > size) return 0;
    f32 v;
    memcpy(&v, data + at, 4);
    if (!std::isfinite(v)) return 0;
    return v < -1e6f ? -1e6f : v > 1e6f ? 1e6f : v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kVecNormalizeEps = 1e-12;
    kPlaneParallelEps = 1e-6;
    kPolyMinSegLenSq = 1e-8;
    sGame.kind = 2;
    sGame.race = &sRace;
    sRace.trackRoot = &sRoot;
    gGame = &sGame;

    u8* block = FuzzCopy(data, size);
    if (!block) return 0;
    if (size >= sizeof(TrackCollisionMesh))
        for (u32 at : {44u, 80u, 84u, 88u, 92u, 96u}) {
            u32 v;
            memcpy(&v, block + at, 4);
            v += GamePtr<void>::toAddr(block);
            memcpy(block + at, &v, 4);
        }
    auto* mesh = reinterpret_cast<TrackCollisionMesh*>(block);
    sRoot.data = mesh;
    Track_ForgetMesh();
    Track_ClearCellBitmap();
    Track_CheckMesh(mesh, block, u32(size));

    static Poly polys[kFacesInRadiusMax];
    static s32 ids[kLineOfSightIds];
    for (int i = 0; i < 4; i++) {
        size_t at = size >= 32u * (i + 1) ? size - 32u * (i + 1) : 0;
        Vec3f p = {floatAt(data, size, at), floatAt(data, size, at + 4), floatAt(data, size, at + 8)};
        Vec3f q = {floatAt(data, size, at + 12), floatAt(data, size, at + 16), floatAt(data, size, at + 20)};
        f32 r = std::fabs(floatAt(data, size, at + 24));
        if (r > 64) r = 64;
        Track_GetGridCell(p);
        Track_GetCellIndex(p.x, p.z);
        Track_IsGridCellSolid(&p);
        s32 cx, cz;
        Track_PosToCell(&cx, &cz, p.x, p.z);
        Track_GetCellsInBox(&p, &q, ids, 3);
        s32 n = Track_GetCellsInBox(&p, &q, ids, kLineOfSightIds);
        Poly one;
        for (s32 k = 0; k < n && k < 16; k++) Track_GetFace(&one, ids[k]);
        Track_GetFacesInRadius(&p, r, polys);
        sCar.faceUnder = kFaceUnderUnknown;
        sCar.rb.body.state.pos = p;
        Car_GetFaceUnder(&sCar);
        Car_GetFaceUnder(&sCar);
        Track_LineOfSight(&p, &q);
    }
    sRoot.data = nullptr;
    Track_ForgetMesh();
    Mem_Free(block);
    return 0;
}
