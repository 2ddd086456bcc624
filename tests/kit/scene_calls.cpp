// Calls between the scene presentation, the race rules and the front end,
// recorded in the call trace on their way ("Grid_Create(6,100,100)",
// "Skid_Start:<trail>", "Cup_Begin:2") by link-time wraps, then handed to the
// real routines.
#include "game/race/race_start.h"
#include "game/race/commentary.h"
#include "game/scene/debris.h"
#include "game/scene/particles.h"
#include "game/scene/skid.h"
#include "game/scene/tex_anim.h"
#include "game/scene/track_display.h"
#include "game/scene/vertex_grid.h"
#include "game/scene/weather.h"
#include "gptr.h"
#include "tests/kit/call_trace.h"

extern "C" {
// These must match the game's own declarations in their parameters, since those are part of the
// mangled name.
void __real__Z11Grid_CreateP7GamePtrI10VertexGridEiii(GamePtr<VertexGrid>* out, s32 capacity, s32 nx, s32 nz);
void __real__Z17Grid_BuildCellsXZP10VertexGridPK8TrackVtx(VertexGrid* grid, const TrackVtx* vertices);
void __real__Z9Grid_FreeP7GamePtrI10VertexGridE(GamePtr<VertexGrid>* grid);
void __real__Z23Weather_UpdateLightningP6Camera(Camera* camera);
void __real__Z12Weather_Initv(void);
void __real__Z12Weather_Freev(void);
// A return type is not part of a plain function's mangled name, so the linker would not catch a
// wrong one here.
Gfx* __real__Z27Track_UpdateAmbientEmittersP3GfxP6Camera(Gfx* gfx, Camera* camera);
void __real__Z10Skid_StartP9SkidTrail(SkidTrail* t);
void __real__Z9Skid_StopP9SkidTrail(SkidTrail* t);
TrackDlHeader* __real__Z25Track_RelocateDisplayListP12TrackDisplayP13TrackDlHeaderPv(TrackDisplay* d, TrackDlHeader* h,
                                                                                       void* block);
void __real__Z20Announcer_UpdateRacev(void);
void __real__Z17Anim_UpdateTimersv(void);
void __real__Z11Debris_Initv(void);
void __real__Z9Cup_Begini(s32 cup);

void __wrap__Z11Grid_CreateP7GamePtrI10VertexGridEiii(GamePtr<VertexGrid>* out, s32 capacity, s32 nx, s32 nz) {
    // The three numbers stand in brackets, unlike the colon form of the other notes, and a test
    // must match that text exactly.
    CallTrace_Notef("Grid_Create(%d,%d,%d)", capacity, nx, nz);
    __real__Z11Grid_CreateP7GamePtrI10VertexGridEiii(out, capacity, nx, nz);
}
void __wrap__Z17Grid_BuildCellsXZP10VertexGridPK8TrackVtx(VertexGrid* grid, const TrackVtx* vertices) {
    // The vertices are noted by their game address in eight hex digits; the grid itself is not
    // named.
    CallTrace_Notef("Grid_BuildCellsXZ:%08x", GamePtr<const void>::toAddr(vertices));
    __real__Z17Grid_BuildCellsXZP10VertexGridPK8TrackVtx(grid, vertices);
}
void __wrap__Z9Grid_FreeP7GamePtrI10VertexGridE(GamePtr<VertexGrid>* grid) {
    // Noted only when the pointer holds a grid, so freeing an empty one leaves no trace, though
    // the real routine still runs. The test comes first because the real call gets the pointer's
    // address and may change it.
    if (*grid) CallTrace_Note("Grid_Free");
    __real__Z9Grid_FreeP7GamePtrI10VertexGridE(grid);
}
void __wrap__Z23Weather_UpdateLightningP6Camera(Camera* camera) {
    CallTrace_Note("Weather_UpdateLightning");
    __real__Z23Weather_UpdateLightningP6Camera(camera);
}
void __wrap__Z12Weather_Initv(void) {
    // Noted on the way in, so the note says that the call was made, not that it finished.
    CallTrace_Note("Weather_Init");
    __real__Z12Weather_Initv();
}
void __wrap__Z12Weather_Freev(void) {
    CallTrace_Note("Weather_Free");
    __real__Z12Weather_Freev();
}
Gfx* __wrap__Z27Track_UpdateAmbientEmittersP3GfxP6Camera(Gfx* gfx, Camera* camera) {
    CallTrace_Note("Track_UpdateAmbientEmitters");
    // The real routine's list end must be returned, or the caller would go on writing from the
    // wrong place.
    return __real__Z27Track_UpdateAmbientEmittersP3GfxP6Camera(gfx, camera);
}
void __wrap__Z10Skid_StartP9SkidTrail(SkidTrail* t) {
    // Skid_Stop notes the trail's address in the same form, so a test can pair a stop with its
    // start.
    CallTrace_Notef("Skid_Start:%08x", GamePtr<SkidTrail>::toAddr(t));
    __real__Z10Skid_StartP9SkidTrail(t);
}
void __wrap__Z9Skid_StopP9SkidTrail(SkidTrail* t) {
    CallTrace_Notef("Skid_Stop:%08x", GamePtr<SkidTrail>::toAddr(t));
    __real__Z9Skid_StopP9SkidTrail(t);
}
TrackDlHeader* __wrap__Z25Track_RelocateDisplayListP12TrackDisplayP13TrackDlHeaderPv(TrackDisplay* d, TrackDlHeader* h,
                                                                                       void* block) {
    // Notes the header's address as it was passed in; the pointer the real routine returns goes to
    // the caller but not into the trace.
    CallTrace_Notef("Track_RelocateDisplayList:%08x", GamePtr<TrackDlHeader>::toAddr(h));
    return __real__Z25Track_RelocateDisplayListP12TrackDisplayP13TrackDlHeaderPv(d, h, block);
}
void __wrap__Z20Announcer_UpdateRacev(void) {
    // No arguments to show, so this note and the two after it give only the order and number of
    // calls.
    CallTrace_Note("Announcer_UpdateRace");
    __real__Z20Announcer_UpdateRacev();
}
void __wrap__Z17Anim_UpdateTimersv(void) {
    CallTrace_Note("Anim_UpdateTimers");
    __real__Z17Anim_UpdateTimersv();
}
void __wrap__Z11Debris_Initv(void) {
    CallTrace_Note("Debris_Init");
    __real__Z11Debris_Initv();
}
void __wrap__Z9Cup_Begini(s32 cup) {
    // The cup is noted as the caller gave it, before the real routine acts on it.
    CallTrace_Notef("Cup_Begin:%d", cup);
    __real__Z9Cup_Begini(cup);
}
}
