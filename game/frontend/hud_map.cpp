// The track map on the race HUD and the marker of each car on it.
#include <cstring>

#include "game/core/game.h"
#include "game/core/ui_file.h"
#include "game/frontend/hud.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/heap/heap.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Puts the track map and the cars' markers on the race HUD and moves the markers with the cars.
// MapUi_Init loads element records into the shared scratch area, adds sprites for the cars in play
// and links them through mapMarker, then loads the map's record over the same area.
// MapMarker_Update finds the car linked to the marker it is given and turns the car's world
// position into screen pixels with the track's entry in kHudMapRecords. A mirrored race reverses
// both the picture and the marker positions.
constexpr s32 kRecordBytes = sizeof(UiElemDesc);
static_assert(kRecordBytes == kHudMapRecordBytes);

// Loads a UI resource into the scratch area: its whole records, or nothing
// when it would pass the area's end. The number of records.
s32 LoadScratch(s32 res) {
    u32 size = Res_GetSize(res);
    if (size > u32(kHudMapScratchBytes)) {
        Port_Log("hud: UI file %d of %u bytes does not fit its %d-byte room; not loaded", res, size,
                 s32(kHudMapScratchBytes));
        return 0;
    }
    if (size < u32(kRecordBytes)) return 0;
    Res_Load(res, gHudMapScratch);
    // Trailing bytes short of a whole record are not counted: a full area of 1856 bytes gives 25
    // records of 72.
    return s32(size / kRecordBytes);
}

UiElemDesc* ScratchRecords() { return reinterpret_cast<UiElemDesc*>(gHudMapScratch); }

// The human player driving a car of the race table, or -1.
s32 HumanOf(const Car* car, s32 index) {
    s32 players = gRaceSetupPlayers;
    if (Race_IsTeamGame()) {
        // In a two-player team game the humans drive cars 0 and 3 of the race table; cars 1 and 2
        // count as computer cars.
        if (players == 2) return index == 0 ? 0 : index == 3 ? 1 : -1;
        return index < players ? index : -1;
    }
    s32 humans = gGameRoot.humanCount;
    for (s32 j = 0; j < humans && j < kHudPlayers; j++)
        if (gRaceSetupCars[j] == car->id) return j;
    return -1;
}

s32 MapTrack() {
    s32 t = gRaceSetupTrack;
    return t >= 0 && t < 12 ? t : -1;
}

void Markers(Ui* ui, Race* race) {
    s32 n = LoadScratch(kHudMarkerRes);
    UiElemDesc* recs = ScratchRecords();
    s32 k = 0;
    const bool team = Race_IsTeamGame();
    for (s32 i = 0; i < race->carCount && i < kRaceMaxCars; i++) {
        Car* car = race->cars[i];
        if (!car || !car->inPlay) continue;
        s32 j = HumanOf(car, i);
        s32 recId, elemId;
        if (j >= 0) {
            recId = elemId = kHudHumanMarkers[j];
        } else {
            // Records repeat after eleven computer cars, but element ids must stay distinct: k =
            // 12 reuses record 1 under id 512 + 12 = 524.
            recId = kHudComputerMarkers[k % kHudComputerMarkerCount];
            elemId = k < kHudComputerMarkerCount ? recId : kHudMarkerIdBase + k;
            k++;
        }
        UiElemDesc* rec = nullptr;
        for (s32 r = 0; r < n && !rec; r++)
            if (recs[r].id == recId) rec = &recs[r];
        if (!rec) continue;
        if (team && gRaceSetupPlayers == 2 && (i == 1 || i == 2)) {
            rec->texId = kHudTeamMarkerA;
            rec->texRecord = kHudTeamMarkerB;
        }
        rec->id = elemId;
        Ui_AddSprite(ui, rec);
        // The record gets its own id back, or a later car sharing it would not find it in the
        // search above.
        rec->id = recId;
        if (rec->append) Ui_PushElementFront(ui, kUiKindSprite, elemId);
        // This link is how MapMarker_Update gets from a marker back to its car.
        car->mapMarker = Ui_FindElement(ui, kUiKindSprite, elemId);
    }
}

// Reverses each row of the element's picture from the loaded one, in pixels
// of the picture's texel size, within both the element's pixels and the
// loaded bytes.
void Mirror(UiBgElem* map, const u8* loaded, u32 loadedBytes) {
    // The source must be a separate copy, since reversing in place would overwrite texels before
    // they are read. With w 4 and px 2, row 1 starts at byte 8 and its first texel comes from byte
    // 8 + 3 * 2 = 14.
    BgImage* img = map->tex;
    if (!img || !img->image) return;
    u32 px = img->siz == 3 ? 4 : 2;
    s32 w = img->width, h = img->height;
    if (w <= 0 || h <= 0) return;
    u8* dst = img->image;
    for (s32 r = 0; r < h; r++) {
        u32 row = u32(r) * u32(w) * px;
        if (row + u32(w) * px > loadedBytes) break;
        for (s32 i = 0; i < w; i++) memcpy(dst + row + u32(i) * px, loaded + row + u32(w - 1 - i) * px, px);
    }
}

void Map(Ui* ui) {
    s32 t = MapTrack();
    if (t < 0 || LoadScratch(kHudMapRes) < 1) return;
    UiElemDesc* rec = ScratchRecords();
    const HudMapRecord& m = kHudMapRecords[t];
    rec->texId = m.picture;
    rec->texRecord = m.second;
    s32 humans = gGameRoot.humanCount;
    // A human count outside 1-4 falls back to the one-player place.
    s32 h = humans >= 1 && humans <= 4 ? humans - 1 : 0;
    rec->x = m.pos[h][0];
    rec->y = m.pos[h][1];
    HeapBlock tmp = {};
    u32 picBytes = 0;
    if (gRaceSetupMirror) {
        // A second copy of the picture serves as the source for Mirror. In an unmirrored race tmp
        // stays empty, and the copy and the free below are skipped.
        picBytes = Res_GetSize(m.picture);
        Heap_AllocAlt(&gMainHeap, &tmp, picBytes, 7, 0);
        if (!HeapBlock_Ptr(&tmp)) Port_Log("hud: no room to mirror map picture %d; shown unmirrored", m.picture);
        else Res_Load(m.picture, HeapBlock_Ptr(&tmp));
    }
    UiBgElem* map = Ui_AddSpriteElement(ui, rec);
    if (map && rec->append) Ui_PushElementFront(ui, kUiKindBg, map->head.id);
    if (HeapBlock_Ptr(&tmp)) {
        if (map) Mirror(map, static_cast<const u8*>(HeapBlock_Ptr(&tmp)), picBytes);
        Heap_Free(&gMainHeap, &tmp);
    }
}

UiBgElem* MapElement(Ui* ui) {
    for (UiNode* n = ui->drawList; n; n = n->next)
        if (n->elem->id == kHudMapElement) return reinterpret_cast<UiBgElem*>(static_cast<UiElement*>(n->elem));
    return nullptr;
}

// NaN (a span of 0) clamps to the low edge.
f32 Clamp(f32 v, f32 lo, f32 hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}
}  // namespace

void MapUi_Init(Ui* ui) {
    Race* race = Race_Get();
    if (!race) return;
    // Markers must be done with its records before Map loads its own over them.
    Markers(ui, race);
    Map(ui);
}

u8 MapMarker_Update(UiElement* m, s8) {
    Race* race = Race_Get();
    if (!race) return 0;
    Ui* ui = gUi;
    Car* car = nullptr;
    u32 addr = GamePtr<UiElement>::toAddr(m);
    for (s32 i = 0; i < race->carCount && i < kRaceMaxCars && !car; i++) {
        Car* c = race->cars[i];
        if (c && c->mapMarker.addr == addr) car = c;
    }
    if (!car) return 0;
    // A wrecked car loses its marker; the element is not touched after its removal, and 1 is
    // returned.
    if (car->wrecked) {
        Ui_RemoveElement(ui, m->id);
        return 1;
    }
    UiBgElem* map = MapElement(ui);
    s32 t = MapTrack();
    // The kind is checked because the marker is written as a SpriteEnt below.
    if (!map || t < 0 || m->kind != kUiKindSprite) return 0;
    const HudMapRecord& r = kHudMapRecords[t];
    Vec3f pos;
    Car_GetPos(&pos, car);
    f32 mx0 = f32(map->x), my0 = f32(map->y), w = f32(map->width), h = f32(map->height);
    // Width over span is pixels per world unit: width 60, span 3000, shift 500 and pos.x 250 give
    // 60 / 3000 * 750 = 15 pixels from the map's left edge.
    f32 mx = mx0 + r.width / r.spanX * (pos.x + r.shiftX);
    // Mirroring measures the same distance from the right edge: a map at 200, 60 wide, turns 215
    // into 260 - 15 = 245. The track's mirror offset then stands in for offX.
    if (gRaceSetupMirror) mx = (mx0 + w) - (mx - mx0) + kHudMirrorMarkerX[t];
    else mx += r.offX;
    f32 my = my0 + (pos.z - r.topZ) * (r.height / r.spanZ) + r.offY;
    SpriteEnt* s = reinterpret_cast<SpriteEnt*>(m);
    // A car beyond the mapped area keeps its marker at the map's edge.
    s->x = Clamp(mx, mx0, mx0 + w);
    s->y = Clamp(my, my0, my0 + h);
    return 0;
}
