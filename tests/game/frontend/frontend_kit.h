// The front end's screens over the synthetic cart's own front-end data: the
// UI fixture with the cart's texts, tables, layouts and mode rows in place,
// four plugged controllers, and frames of the screen input driven by the
// buttons each controller presses.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/race/player_slot.h"
#include "port/src/config.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/frontend.h"

// A float stored natively, as the game stores it.
inline void WrF(f32* p, f32 v) {
    u32 u;
    memcpy(&u, &v, 4);
    Port_Wr32(p, u);
}
inline f32 RdF(const f32* p) {
    u32 u = Port_Rd32(p);
    f32 v;
    memcpy(&v, &u, 4);
    return v;
}
// A 64-bit value as the console holds it.
inline u64 Rd64(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return u64(Port_Rd32(b)) << 32 | Port_Rd32(b + 4);
}

class FrontEndScreens : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        for (const CartPlacement& p : Cart_FrontEndData()) PlantBEBytes(p.addr, p.bytes.data(), u32(p.bytes.size()));
        CartFrontEnd small;
        small.picWidth = small.picHeight = 8;
        UiPlantResources(Cart_FrontEndResources(small));
        CartBootData boot = Cart_DefaultBootData();
        Cart_FrontEndModes(&boot);
        for (u32 m = 0; m < boot.modes.size(); m++)
            for (u32 s = 0; s < 9; s++) PlantBE32(kCartModeTable + 36 * m + 4 * s, boot.modes[m].slots[s]);
        PlantBE32(GameAddr::gModeHandlers, kCartModeTable);
        gPortConfig.pakScreens = 1;
        gPortConfig.skipIntros = 0;
        for (s32 i = 0; i < 4; i++) {
            PlayerSlot* s = &gPlayerSlots[i];
            Port_Wr8(&s->padIndex, u8(i));
            s->input.owner = s;
            s->input.syncKind = kSyncAll;
            s->input.cursor = 0;
            Port_Wr64(&s->input.gate, 0);
            Port_Wr32(&gControllers[i].type, 1);
        }
        Port_Wr16(&gGame->kind, u16(kSceneMenus));
        InMode(-1);
        Port_Wr8(&gSceneRestart, 0);
        Port_Wr64(&gGameRoot.gameTime.total, 1000000000000ull);
        Port_Wr32(&gRaceSetupPlayers, 4);
        // The sound world as its creation leaves the options: factors 1, pan on.
        Port_Wr32(&gSoundWorld, GameAddr::sSoundWorldObj);
        SoundWorld* w = World();
        WrF(&w->musicVolume, 1.0f);
        WrF(&w->announcerVolume, 1.0f);
        WrF(&w->effectsVolume, 1.0f);
        Port_Wr32(&w->musicNumber, 13);
        Port_Wr8(&w->panOn, 1);
        Port_Wr32(&w->musicTable, GameAddr::gMusicTable);
        CallTrace_Clear();
    }
    static void InMode(s16 mode) {
        Port_Wr16(&gGame->mode, u16(mode));
        Port_Wr16(&gNextMode, u16(mode));
        Port_Wr8(&gGame->modeEnter, 0);
        Port_Wr16(&gRequestedScene, u16(-1));
    }
    // Opens a screen as the mode machine does: the mode set with its enter
    // pending, run by the first player's frame.
    void Open(s16 mode) {
        InMode(mode);
        Port_Wr16(&gNextMode, u16(mode));
        Port_Wr8(&gNextModeEnter, 1);
        Port_Wr8(&gGame->modeEnter, 1);
        Frame({});
    }
    // One frame: half a second of master clock (every gate has passed), the
    // pending scene and mode applied, then each controller's presses (a bit
    // mask per controller, pressed and held this frame) through the screen
    // input of every player slot.
    void Frame(std::vector<u32> pressed, std::vector<u32> held = {}) {
        u64 t = Rd64(&gGameRoot.gameTime.total);
        Port_Wr64(&gGameRoot.gameTime.total, t + 500000000ull);
        s16 want = Port_Rds16(&gRequestedScene);
        if (Port_Rd8(&gSceneRestart)) {
            if (want >= 0) Port_Wr16(&gGame->kind, u16(want));
            Port_Wr8(&gSceneRestart, 0);
            Port_Wr8(&gGame->modeEnter, Port_Rd8(&gNextModeEnter));
            Port_Wr16(&gGame->mode, Port_Rd16(&gNextMode));
        }
        if (Port_Rds16(&gGame->mode) != Port_Rds16(&gNextMode)) {
            Port_Wr16(&gGame->mode, Port_Rd16(&gNextMode));
            Port_Wr8(&gGame->modeEnter, Port_Rd8(&gNextModeEnter));
        }
        for (s32 i = 0; i < 4; i++) {
            u32 p = i < s32(pressed.size()) ? pressed[i] : 0, h = i < s32(held.size()) ? held[i] : 0;
            Port_Wr32(&gControllersLatched[i].pressed, p);
            Port_Wr32(&gControllersLatched[i].buttons, p | h);
        }
        for (s32 i = 0; i < 4; i++) RunOnGameStack([i] { Rules_UpdatePlayer(&gPlayerSlots[i].input); });
    }
    static SoundWorld* World() { return reinterpret_cast<SoundWorld*>(uintptr_t(GameAddr::sSoundWorldObj)); }
    static s16 Mode() { return Port_Rds16(&gNextMode); }
    static s16 Scene() { return Port_Rds16(&gRequestedScene); }
    static s32 Cursor(s32 p = 0) { return s32(Port_Rd32(&gPlayerSlots[p].input.cursor)); }
    static s32 Setup(u32 addr) { return s32(Rd32(addr)); }
    // Background ids in the draw list, in order.
    std::vector<s32> Shown() const {
        std::vector<s32> ids;
        for (UiNode* n = ui()->drawList; n; n = n->next)
            if (n->elem->kind == kUiKindBg) ids.push_back(n->elem->id);
        return ids;
    }
    bool IsShown(s32 id) const {
        for (s32 s : Shown())
            if (s == id) return true;
        return false;
    }
    static std::string Trace() { return CallTrace_Text(); }
    static bool Clicked() { return Trace().find("Sound_PlayAt:") != std::string::npos; }
};
