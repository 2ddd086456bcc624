// Progress along a circuit's path: each car's segment and direction, the
// wrong-way sign of human players, checkpoint deadlines and the time
// trial's lap sectors, lap times and records.
#pragma once
#include "game/core/game.h"  // kModeRace
#include "game/race/race.h"

// Per frame per car, from the car's update handler: moves the car's segment
// on or back when its movement since the last update crossed a gate.
void Car_UpdateTrackSegment(Car* car);
// Segment s wrapped onto the main loop, or kept on the car's branch (a
// computer car leaving its branch is put on the rejoin segment).
s32 Racer_WrapNode(Car* car, s32 s);
// A backward step to segment s: a human's wrong-way distance grows.
void Race_AddNodeDistance(Car* car, s32 s);
// A checkpoint line (argument `seconds`) was crossed from the `forward` side.
void Race_OnCheckpointTime(Car* car, u8 forward, s32 seconds);
// A lap sector line of the time trial was crossed.
void Racer_OnTriggerCrossed(Car* car, u8 forward);
void Racer_UpdateLapTiming(Car* car);
void Racer_DecrementCounter(Car* car);
// The wrong-way sign of a player's pad (0-3): put up, taken down (nothing
// when it is not up), and its spoken warning (a message in the time trial,
// else one of two announcer lines).
void Race_ShowWrongWay(s32 pad);
void Race_HideWrongWay(s32 pad);
void Race_AnnounceWrongWay(void);

enum : s32 {
    kWrongWayElement = 226,   // + pad: the sign's UI element (a background)
    kMsgWrongWay = 135,
    kMsgWrongWayAlt = 134,
    kMsgCheckpoint = 237,
    kModeAttract = 25,
    kCameraModeFinished = 7,
};

GMOR_DECLARE_GLOBAL(u8[4], gWrongWayShown);
GMOR_DECLARE_GLOBAL(f32[4], gWrongWayDistance);
GMOR_DECLARE_GLOBAL(s32[12], gTrack8Table);
GMOR_DECLARE_GLOBAL(f64, kDeadlineScaleFwd);
GMOR_DECLARE_GLOBAL(f64, kDeadlineLimitFwd);
GMOR_DECLARE_GLOBAL(f64, kDeadlineScaleRev);
GMOR_DECLARE_GLOBAL(f64, kDeadlineLimitRev);
GMOR_DECLARE_GLOBAL(f64, kDeadlineSetBack);
GMOR_DECLARE_GLOBAL(s32[3], kLapRecordLines);
GMOR_DECLARE_GLOBAL(f64[4], kGateWiden);
GMOR_DECLARE_GLOBAL(u8[2], gAnnDeadlineWarned);
