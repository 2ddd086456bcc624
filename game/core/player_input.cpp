/*
 * Serves each player's input by two routes that share gControllersLatched. On screens,
 * Rules_UpdatePlayer turns the pad into flags, runs the current mode's handlers on them and may
 * then copy the result to other players' inputs. In a race, CarInput_ReadPad fills the car's
 * controls and Player_ReadButtons the slot's latches, without using the screen flags.
 * PlayerInput_Init must come first, since the screen update does nothing for an input without an
 * owner.
 */
#include "game/core/player_input.h"

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "src/main/boot.h"

namespace {
constexpr s32 kNavStick = 63;      // stick travel that counts as a direction
// Subtracted from the stick as well as tested, so steering grows from 1 at stick 8 and reaches
// kSteerLimit at stick 68.
constexpr s32 kDeadZone = 7;
constexpr s32 kSteerLimit = 61;
constexpr s32 kReverseStickY = -8;

// The controller a pad index names, or null outside 0-3: such a player has
// no buttons and a centred stick.
const Controller* PadOf(const Controller* pads, s32 index) {
    return index >= 0 && index < 4 ? &pads[index] : nullptr;
}

u64 MasterTotal() { return gGameRoot.gameTime.total; }

// Leaves l, owner and the header alone, so it can be used on a live input. A gate of 0 lets button
// handlers run at once.
void ResetInput(PlayerInput* in) {
    in->gate = 0;
    in->syncKind = kSyncAll;
    in->cursor = 0;
    in->start = in->b = in->a = 0;
    in->up = in->down = in->left = in->right = 0;
}

// Member pointers tie a flag to its handler, so a single loop can serve all buttons of any mode.
struct ButtonSlot {
    u8 PlayerInput::*flag;
    CodeAddr<u8(PlayerInput*)> ModeHandlers::*handler;
    s32 sound;
};
// The order in which one pressed or held flag is chosen per frame.
constexpr ButtonSlot kButtonOrder[] = {
    {&PlayerInput::b, &ModeHandlers::b, kSoundMenuB},
    {&PlayerInput::a, &ModeHandlers::a, kSoundMenuA},
    {&PlayerInput::up, &ModeHandlers::up, kSoundMenuMove},
    {&PlayerInput::down, &ModeHandlers::down, kSoundMenuMove},
    {&PlayerInput::left, &ModeHandlers::left, kSoundMenuMove},
    {&PlayerInput::right, &ModeHandlers::right, kSoundMenuMove},
    {&PlayerInput::start, &ModeHandlers::start, kSoundMenuStart},
};
}  // namespace

void Rules_UpdatePlayer(void* obj) {
    PlayerInput* in = static_cast<PlayerInput*>(obj);
    Game* game = gGame;
    // While a mode change is outstanding neither the flags nor the handlers are touched, so no
    // handler of the old mode sees further input.
    if (gSceneRestart || game->mode != gNextMode) return;
    PlayerSlot* slot = in->owner;
    if (!slot || !(slot->padIndex < gRaceSetupPlayers)) return;
    ModeHandlers* table = gModeHandlers;
    if (!table || game->mode < 0) return;
    PlayerInput_ReadNav(slot);
    ModeHandlers* h = &table[game->mode];
    // modeEnter belongs to the game, not to the player: the first player to get here runs enter
    // and clears it for the others. It is cleared even when the mode has no enter handler.
    if (game->modeEnter) {
        if (h->enter) h->enter();
        game->modeEnter = 0;
    }
    // Runs ahead of the gate test, so a gate delays buttons but not the per-frame update.
    bool sync = h->update ? h->update(in) != 0 : false;
    if (MasterTotal() >= in->gate) {
        for (const ButtonSlot& b : kButtonOrder) {
            if (!(in->*b.flag)) continue;
            CodeAddr<u8(PlayerInput*)> handler = h->*b.handler;
            if (handler) {
                // A handler that returns 0 refuses the button: no sound is played, and a sync that
                // update asked for is dropped too.
                if (handler(in) == 0) return;
                PlayerInput_PlayMenuSound(b.sound);
                sync = true;
            }
            // Also reached when the flag has no handler, so with a and left both set and no a
            // handler, left is not tried this frame.
            break;
        }
    }
    if (!sync) return;
    // Tested after the handlers, which may have changed syncKind; kSyncNone copies nothing.
    if (in->syncKind == kSyncAll) Players_SyncAll(in);
    if (in->syncKind == kSyncTeammate) Players_SyncTeammate(in);
}

void PlayerInput_PlayMenuSound(s32 kind) {
    // Field by field: each value of the cart data converts as it is loaded,
    // which a block copy to the stack would not do.
    Vec3f pos = {kMenuSoundPos.x, kMenuSoundPos.y, kMenuSoundPos.z};
    Vec3f vel = {kMenuSoundVel.x, kMenuSoundVel.y, kMenuSoundVel.z};
    Sound_PlayAt(gSoundWorld, pos.x, pos.y, pos.z, vel.x, vel.y, vel.z, kind);
}

void PlayerInput_ReadNav(PlayerSlot* slot) {
    PlayerInput* in = &slot->input;
    u8 ok = 1;
    // Z held on any of the four controllers clears every flag set below, for this player too.
    for (s32 i = 0; i < 4; i++)
        if (gControllersLatched[i].buttons & kBtnZ) ok = 0;
    const Controller* p = PadOf(gControllersLatched, slot->padIndex);
    u32 held = p ? p->buttons : 0, pressed = p ? p->pressed : 0;
    s32 x = p ? p->stickX : 0, y = p ? p->stickY : 0;
    in->start = (pressed & kBtnStart) ? ok : 0;
    in->a = (pressed & kBtnA) ? ok : 0;
    in->b = (pressed & kBtnB) ? ok : 0;
    in->l = (pressed & kBtnL) ? ok : 0;
    in->right = (x >= kNavStick || (held & kBtnDRight)) ? ok : 0;
    in->left = (x <= -kNavStick || (held & kBtnDLeft)) ? ok : 0;
    in->up = (y >= kNavStick || (held & kBtnDUp)) ? ok : 0;
    in->down = (y <= -kNavStick || (held & kBtnDDown)) ? ok : 0;
}

void PlayerInput_Init(PlayerSlot* slot) {
    PlayerInput* in = &slot->input;
    in->header.type = kObjTypePlayerInput;
    in->header.id = s16(Obj_NextId());
    in->header.self = in;
    ResetInput(in);
    in->owner = slot;
}

void Players_SyncAll(PlayerInput* src) {
    for (PlayerSlot& s : gPlayerSlots) {
        PlayerInput* dst = &s.input;
        if (dst == src) continue;
        dst->syncKind = src->syncKind;
        dst->cursor = src->cursor;
        dst->gate = src->gate;
    }
}

// Flipping the low bit pairs 0 with 1 and 2 with 3. Unlike Players_SyncAll it leaves the
// teammate's gate as it was.
void Players_SyncTeammate(PlayerInput* src) {
    PlayerSlot* slot = src->owner;
    if (!slot || slot->padIndex > 3) return;
    PlayerInput* dst = &gPlayerSlots[slot->padIndex ^ 1].input;
    dst->syncKind = src->syncKind;
    dst->cursor = src->cursor;
}

void Players_Reset(void) {
    for (PlayerSlot& s : gPlayerSlots) ResetInput(&s.input);
    for (u8& c : gCarSelectConfirmed) c = 0;
    gCarSelectConfirmCount = 0;
}

void Timer_Start(PlayerInput* in, u64 delayNs) { in->gate = MasterTotal() + delayNs; }

void Input_ReadWheel(const Controller* pads, s32 padIndex, CarInput* c) {
    const Controller* p = PadOf(pads, padIndex);
    s32 raw = p ? p->stickX : 0, y = p ? p->stickY : 0;
    u32 held = p ? p->buttons : 0;
    // Stick 50 gives 43; stick -80 gives -73, which the next line clamps to -61.
    s32 x = raw > kDeadZone ? raw - kDeadZone : raw < -kDeadZone ? raw + kDeadZone : 0;
    c->steer = s16(x > kSteerLimit ? kSteerLimit : x < -kSteerLimit ? -kSteerLimit : x);
    c->reverse = 0;
    // With y at most -8, y + kDeadZone is at most -1, so the angle is never taken of a zero
    // vector.
    if ((held & kBtnB) && y <= kReverseStickY) {
        f64 angle = f64(Math_Atan2(f32(y + kDeadZone), f32(x))) * kReverseAngleScale;
        if ((angle < 0 ? -angle : angle) > f64(kReverseAngleMin)) {
            c->reverse = 1;
            c->accelerate = 1;
            c->brake = 0;
        }
    }
    // B is held while reversing too, so this mapping must be skipped or it would set the brake
    // again.
    if (!c->reverse) {
        c->accelerate = (held & kBtnA) ? 1 : 0;
        c->brake = (held & kBtnB) ? 1 : 0;
    }
    c->handbrake = (held & kBtnR) ? 1 : 0;
}

// The read byte stays set until Player_ClearCarInputLatch, so further calls before that keep the
// same controls.
void CarInput_ReadPad(CarInput* c, PlayerSlot* slot) {
    if (c->read || slot->inputOff) return;
    Input_ReadWheel(gControllersLatched, slot->padIndex, c);
    if (gRaceSetupMirror) c->steer = s16(-c->steer);
    c->read = 1;
}

void Player_ReadButtons(PlayerSlot* slot) {
    if (slot->inputOff) return;
    Player_ReadButtonLatches(gControllersLatched, slot, slot->latches);
    // The Z latch follows the held button, so holding Z in a race moves the time on with each
    // call.
    for (u8 l : slot->latches)
        if (l) {
            // The race rules read the time of the last Start, view or Z.
            gLastButtonTime = MasterTotal();
            break;
        }
}

// Writes five entries. Start and C-up count only when newly pressed, Z for as long as it is held;
// the last two counts apply only in modes 27 and 28.
void Player_ReadButtonLatches(const Controller* pads, PlayerSlot* slot, u8* latches) {
    const Controller* p = PadOf(pads, slot->padIndex);
    u32 held = p ? p->buttons : 0, pressed = p ? p->pressed : 0;
    s16 mode = gGame->mode;
    bool race = mode == 27 || mode == 28;
    latches[0] = (pressed & kBtnStart) ? 1 : 0;
    latches[1] = race && (pressed & kBtnCUp) ? 1 : 0;
    latches[2] = race && (held & kBtnZ) ? 1 : 0;
    latches[3] = 0;
    latches[4] = 0;
}

void Player_ClearCarInputLatch(PlayerSlot* slot) {
    Car* car = slot->car;
    if (!car) return;
    CarInput* c = car->input;
    if (c) c->read = 0;
}
