// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include "port/src/input.h"
#include "port/src/main.h"
#include "port/src/options.h"
#include "port/src/os.h"
#include "port/src/pak.h"
#include "port/src/video.h"

// Stand-in for the game hooks: no game record yet, so no 3D world is drawn.
#include "port/game/hooks.h"
int Port_GameDrawsWorld(void) { return 0; }
// Stand-in for the free camera: the eye unchanged.
#include "port/src/shadow.h"
void Port_FreeCamEye(s32, const Vec3f* eye, const Vec3f*, Vec3f* out) {
    for (u32 i = 0; i < 12; i += 4)
        Port_Wr32(reinterpret_cast<u8*>(out) + i, Port_Rd32(reinterpret_cast<const u8*>(eye) + i));
}

// Stand-in (host input): no controller is connected and no event is captured.
int Port_InputConnected(s32) { return 0; }
void Port_InputGetPad(s32, OSContPad*) {}
void Port_InputRumble(s32, s32) {}
void Port_InputInit(void) {}
int Port_InputCaptureEvent(const SDL_Event*) { return 0; }
void Port_InputGamepadAdded(int) {}
void Port_InputGamepadRemoved(int) {}

// Stand-in (raphnet adapter): no poller to stop.
#include "port/src/raphnet.h"
void Port_RaphnetStop(void) {}

// Stand-in (profiler): never samples.
#include "port/src/profile.h"
void Port_ProfileStart(void) {}

// Stand-in (options menu): never holds the input.
void Port_InputNoteMenuPad(const OSContPad*) {}
int Port_OptHoldsInput(u16) { return 0; }
void Port_OptionsApplyPending(void) {}

// Stand-in (Controller Pak): no pak anywhere.
int Port_PakPresent(s32) { return 0; }

// Stand-in (Controller Pak file system), dropped with port/src/standin_pfs.h
// when the pak images land: no images; each call is recorded with its channel
// and answers what a test scripted (osPfsInitPak: 1, no pak, once its script
// runs out; Port_PakScreens: 0).
#include "port/src/standin_pfs.h"
#include "port/src/shadow.h"
PfsStandin gPfsStandin;
void PfsStandin_Reset(void) { gPfsStandin = PfsStandin{}; }
static void pfsNote(const char* name, const OSPfs* pfs) {
    if (!gPfsStandin.calls.empty()) gPfsStandin.calls += ' ';
    gPfsStandin.calls += name;
    gPfsStandin.calls += ':' + std::to_string(pfs ? s32(Port_Rd32(&pfs->channel)) : -1);
}
s32 osPfsInitPak(OSMesgQueue*, OSPfs* pfs, s32 channel) {
    Port_Wr32(&pfs->channel, u32(channel));
    pfsNote("osPfsInitPak", pfs);
    s32 i = gPfsStandin.initCalls++;
    return i < gPfsStandin.numInitResults ? gPfsStandin.initResults[i] : 1;
}
s32 osPfsChecker(OSPfs* pfs) { return pfsNote("osPfsChecker", pfs), gPfsStandin.result; }
s32 osPfsFindFile(OSPfs* pfs, u16, u32, u8*, u8*, s32*) { return pfsNote("osPfsFindFile", pfs), gPfsStandin.result; }
s32 osPfsAllocateFile(OSPfs* pfs, u16, u32, u8*, u8*, s32, s32*) {
    return pfsNote("osPfsAllocateFile", pfs), gPfsStandin.result;
}
s32 osPfsDeleteFile(OSPfs* pfs, u16, u32, u8*, u8*) { return pfsNote("osPfsDeleteFile", pfs), gPfsStandin.result; }
s32 osPfsFreeBlocks(OSPfs* pfs, s32*) { return pfsNote("osPfsFreeBlocks", pfs), gPfsStandin.result; }
s32 osPfsReadWriteFile(OSPfs* pfs, s32, u8 flag, s32, s32, u8*) {
    return pfsNote(flag ? "osPfsReadWriteFile(write)" : "osPfsReadWriteFile(read)", pfs), gPfsStandin.result;
}
s32 osPfsFileState(OSPfs* pfs, s32, OSPfsState*) { return pfsNote("osPfsFileState", pfs), gPfsStandin.result; }
s32 Pfs_RepairId(OSPfs* pfs) { return pfsNote("Pfs_RepairId", pfs), gPfsStandin.result; }
int Port_PakScreens(void) { return gPfsStandin.pakScreens; }

// Stand-in for the SDL GPU backend: no GPU swapchain yet, so nothing is shown
// and no interval is applied.
#include "port/fast3d/gfx_sdlgpu.h"
void gfx_sdlgpu_swap(void) {}
bool gfx_sdlgpu_set_swap_interval(int) { return false; }

// Stand-in (frame interpolation): nothing is recorded, so an "interpolated"
// present shows the newest game frame as it stands.
#include "port/fast3d/gfx_pc.h"
void gfx_interp_set_mode(int mode) { gfx_interp_mode = u32(mode); }
bool gfx_interp_present(bool black) {
    gfx_present(black);
    return true;
}
