// The front end's test build of the program: the scene layouts the
// synthetic cart gives the start-up scene (logos) and the race scene's title
// (the HUD's layout tables are not in the program yet; a link-time wrap of
// its scene-start hook answers them in that build only), a stand-in car
// select whose A goes on to the race (the Rumble Pak check, then the course
// intro), and a course-intro enter that logs the race set-up it was given.
#pragma once
#include "types.h"

struct PlayerInput;

// Mode 24's A in the test build: requests mode 15 (the Rumble Pak check).
u8 FrontEndE2e_CarSelectA(PlayerInput* in);
// Mode 26's enter in the test build: one line "e2e: race set-up: players P
// type T sub S cup C track K cars A B C D".
void FrontEndE2e_CourseIntro(void);
