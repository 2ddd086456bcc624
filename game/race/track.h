// Track loading: the resource sets of a track, the track data record with
// its textures and object grid, the track's root object and its release.
// Track data is cart data: a refused part logs one "track: " line and
// touches nothing outside its block.
#pragma once
#include "game/race/race.h"

struct TrackCollisionMesh;

// Loads the track's two resource sets, its object spawn list, the field's
// cars and drivers and the particle object; returns ObjList_Add's answer
// for the particle object (1 when none was made).
s32 Race_LoadTrackResources(u32 track);
// Resource loaders (the cart's resource table names them).
void* ResSet_Load(s32 id);
void* Track_LoadBlob(s32 id);
void* TrackDl_LoadBlob(s32 id);
// The ELF forms: the object the entry names in the archive, linked in place,
// its root found by the symbol the entry names.
void* Track_LoadOverlay(s32 id);
void* TrackDl_LoadOverlay(s32 id);
// Rebases the record's texture and face-grid pointers (0 stays 0).
void Track_SetupSurfaces(TrackCollisionMesh* record, u32 base, void* block);
// Registers the textures, builds the root object and the object grid's
// empty cells. size is the block's length (what the record may reach).
void Track_LoadResources(TrackCollisionMesh* record, void* block, u32 size);
// Undoes all of it at the end of the race scene.
void Track_FreeResources(TrackRoot* root);
// The shared render-setup list every undefined symbol of a track object
// resolves to.
u32 TrackOverlay_LinkBase(const char* name);

// The two resource sets of track 0-11.
s32 Track_SetId(u32 track, s32 which);

GMOR_DECLARE_GLOBAL(GamePtr<void>, gParticleObject);
