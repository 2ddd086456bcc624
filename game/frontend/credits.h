// The end of the post-race chain: the car-unlock screen (mode 45), which
// turns a newly unlocked bonus car on the preview turntable, and the credits
// (mode 46), page after page of ten fading lines of resource 70694 between
// an opening and an optional closing picture. Both leave for the title over
// the attract race, saving first when a save note exists. Handlers are rows
// of the cart's mode table; game main thread.
#pragma once
#include "game/core/ui_file.h"
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

enum : s32 {
    kCreditsRes = 70694,
    kCreditsLineBytes = 40,  // a line of the text: 39 characters and the zero at most
    kCreditsMaxLines = 190,
    kCreditsPageLines = 10,
    kCreditsFadeStep = 48,
    // gCreditsState
    kCreditsOpening = 0,
    kCreditsPages = 1,
    kCreditsFinished = 2,
    kCreditsLeft = 3,  // the title is requested and the text released: nothing more to do
};

GMOR_DECLARE_GLOBAL(s32, gCreditsState);
GMOR_DECLARE_GLOBAL(u64, gCreditsNextTime);      // scene-clock ns
GMOR_DECLARE_GLOBAL(s32, gCreditsLinesShown);
GMOR_DECLARE_GLOBAL(s32, gCreditsAlpha);
GMOR_DECLARE_GLOBAL(s32, gCreditsFadingOut);
GMOR_DECLARE_GLOBAL(GamePtr<char>, gCreditsText);  // the next line
GMOR_DECLARE_GLOBAL(s32, gCreditsMaxAlpha);      // cart data; used within 0-255
GMOR_DECLARE_GLOBAL(f64, kCreditsOpenTime);      // ns, cart data
GMOR_DECLARE_GLOBAL(f64, kCreditsHoldTime);
GMOR_DECLARE_GLOBAL(f64, kCreditsStepTime);
GMOR_DECLARE_GLOBAL(f64, kCreditsCloseTime);
GMOR_DECLARE_GLOBAL(UiElemDesc, kUnlockNamePic);  // the car's name picture

// Lines the credits show: min(190, size of the text / 40).
s32 Credits_LineCount(void);

// Mode 45.
void CarUnlock_Init(void);
u8 CarUnlock_Continue(PlayerInput* in);
// Mode 46.
void Credits_Init(void);
u8 Credits_Update(PlayerInput* in);
u8 Credits_Skip(PlayerInput* in);
