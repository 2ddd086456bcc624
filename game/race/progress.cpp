/*
 * Follows the cars along the track's segments, detects humans driving the wrong way, and keeps
 * checkpoint deadlines and lap times. Car_UpdateTrackSegment tests the movement since
 * gFieldLastPos against segment gates and sets car->seg, with Racer_WrapNode keeping the number on
 * the loop or branch. Trigger lines are handled apart from that: both the deadline and the lap
 * code count in car->crossings, up for a crossing with the direction and down for one against it,
 * so a crossing undone must be made again before it earns anything new. The wrong-way state is
 * kept per controller in gWrongWayShown and gWrongWayDistance.
 */
#include "game/race/progress.h"

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/ui.h"
#include "game/frontend/save.h"
#include "game/race/geom.h"
#include "game/race/path.h"
#include "game/race/player_slot.h"
#include "game/race/results.h"
#include "game/race/slots.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/prim.h"
#include "port/game/hooks.h"

namespace {
// The values index kGateWiden, so their order must match that table.
enum GateKind { kGateCurrent, kGatePrevious, kGateAhead3, kGateBehind3 };
enum : s32 { kGameTypeTimeTrial = 2 };

s16 screenMode(void) {
    Game* g = gGame;
    // -1 without a game matches neither the race nor the attract mode tested here.
    return g ? g->mode : -1;
}
bool attract(void) { return screenMode() == kModeAttract; }

bool cameraFinished(Car* car) {
    PlayerSlot* slot = car->slot;
    CameraObject* cam = slot ? static_cast<CameraObject*>(static_cast<void*>(slot->camera)) : nullptr;
    return cam && cam->mode == kCameraModeFinished;
}

// A human drives the right way again: the sign goes, the distance restarts.
void clearWrongWay(Car* car) {
    // Cleared ahead of the tests, so it also happens in attract mode and for a car without a
    // controller.
    car->raceByte = 0;
    if (attract()) return;
    s32 pad = PlayerSlot_PadOf(car);
    if (pad < 0) return;
    Race_HideWrongWay(pad);
    gWrongWayDistance[pad] = 0;
}

// A movement in x-z, from the last stored position p to the present position q.
struct Move {
    f32 px, pz, qx, qz;
};

// Whether the movement crossed the widened gate of segment s, and from
// which side.
bool crossedGate(const Move& m, s32 s, GateKind kind, s32 current, bool* forward) {
    const TrackNode* node = Track_GetNode(s);
    if (!node) return false;
    Vec3f a = {node->edge[0].x, node->edge[0].y, node->edge[0].z};
    Vec3f b = {node->edge[1].x, node->edge[1].y, node->edge[1].z};
    f32 d = Vec3f_DistXZ(a, b);
    f32 k = f32(kGateWiden[kind]);
    // Each end moves k units along the edge, outwards for a negative k: x ends 0 and 10 with k =
    // -2 become -2 and 12. Vec3f_DistXZ gives 1.0 for coincident points, so d is not 0.
    f32 ax = a.x + (b.x - a.x) * k / d, az = a.z + (b.z - a.z) * k / d;
    f32 bx = b.x + (a.x - b.x) * k / d, bz = b.z + (a.z - b.z) * k / d;
    if (!Seg2D_Intersects(m.px, m.pz, m.qx, m.qz, ax, az, bx, bz)) return false;
    // The sign of the cross product tells the side: with a at (0, 0), b at (10, 0) and a move from
    // z = -1 to z = 1, side is -10 * -2 = 20, which is forward.
    f32 side = (ax - bx) * (m.pz - m.qz) - (az - bz) * (m.px - m.qx);
    s32 track = gRaceSetupTrack;
    // On track 7, and on track 8 while the car's segment is 81 to 324, the sign is read the other
    // way round, and a side of 0 then counts as forward.
    bool inverted = track == 7 || (track == 8 && current >= 81 && current <= 324);
    *forward = inverted ? side <= 0 : side > 0;
    return true;
}
}  // namespace

s32 Racer_WrapNode(Car* car, s32 s) {
    Race* race = Race_Get();
    if (!race) return s;
    if (car->raceByte && car->computer == 1) {
        s32 bi = car->raceWord;
        if (bi >= 0 && bi < race->branchCount && race->branches) {
            const PathBranch& b = race->branches[bi];
            // On a branch with first 100 and count 10, s = 98 becomes 100 and 105 stays. 110 is
            // past the end: the car leaves the branch, and car->seg is set to the rejoin segment
            // here, not just returned.
            if (s < b.first + b.count) return s > b.first ? s : b.first;
            car->raceByte = 0;
            car->raceWord = -1;
            car->seg = b.rejoin;
            return b.rejoin;
        }
        // A branch index the path does not hold: the car is back on the loop.
        car->raceByte = 0;
        car->raceWord = -1;
    }
    s32 n = race->nodeCount;
    if (n <= 0) return 0;
    // Wraps by one lap, enough for steps shorter than the loop: with n = 100, 102 becomes 2 and -3
    // becomes 97.
    if (s >= n) return s - n;
    if (s < 0) return s + n;
    return s;
}

void Race_AddNodeDistance(Car* car, s32 s) {
    // Computer cars have no wrong-way sign, so they just take the segment; their branch state in
    // raceByte stays as it is.
    if (car->computer != 0) {
        car->seg = s;
        return;
    }
    s32 pad = PlayerSlot_PadOf(car);
    // Backing through the gate of the segment the car is on does not take
    // it anywhere: no distance.
    if (pad >= 0 && s != car->seg) {
        const TrackNode* from = Track_GetNode(car->seg);
        const TrackNode* to = Track_GetNode(s);
        if (from && to) {
            Vec3f a = {from->edge[0].x, from->edge[0].y, from->edge[0].z};
            Vec3f b = {to->edge[0].x, to->edge[0].y, to->edge[0].z};
            gWrongWayDistance[pad] = gWrongWayDistance[pad] + Vec3f_DistXZ(a, b);
        }
        // The distance adds up over the segments until clearWrongWay resets it: steps of 10 units
        // bring the sign on the third, at 30. gWrongWayShown keeps the announcement from repeating
        // at each further step.
        if (screenMode() == kModeRace && gWrongWayDistance[pad] > 25.0f && !gWrongWayShown[pad] &&
            !cameraFinished(car)) {
            Race_ShowWrongWay(pad);
            Race_AnnounceWrongWay();
        }
    }
    car->raceByte = 0;
    car->seg = s;
}

// Tries the gate of the car's own segment first. For humans it goes on to the previous gate and
// then the gates three segments ahead and behind, which catch a car that left the road and came
// back elsewhere; the first gate crossed decides.
void Car_UpdateTrackSegment(Car* car) {
    Race* race = Race_Get();
    if (!race || race->nodeCount <= 0 || !race->nodes) return;
    s32 slot = Race_CarSlot(car);
    if (slot < 0 || slot >= kRaceMaxCars) return;
    Vec3f& last = gFieldLastPos[slot];
    Vec3f q = {car->rb.body.state.pos.x, car->rb.body.state.pos.y, car->rb.body.state.pos.z};
    if (q.x == last.x && q.z == last.z) return;
    Move m = {last.x, last.z, q.x, q.z};
    s32 seg = car->seg, dir = car->dir;
    bool fwd = false;
    if (crossedGate(m, seg, kGateCurrent, seg, &fwd)) {
        if ((dir == 1 && fwd) || (dir == -1 && !fwd)) {
            car->seg = Racer_WrapNode(car, seg + dir);
            if (car->computer == 0) clearWrongWay(car);
        } else {
            // The segment stays the same, so Race_AddNodeDistance adds no distance for a human.
            Race_AddNodeDistance(car, seg);
        }
    } else if (car->computer != 0) {
        // Returns before last is updated, so a computer car's movement is measured from its last
        // gate crossing and grows until it meets the current gate.
        return;
    } else {
        s32 prev = Racer_WrapNode(car, seg - dir);
        if (crossedGate(m, prev, kGatePrevious, seg, &fwd)) {
            if ((dir == 1 && fwd) || (dir == -1 && !fwd)) {
                car->seg = prev;
                clearWrongWay(car);
            } else {
                Race_AddNodeDistance(car, prev);
            }
        } else if (!car->raceByte) {
            s32 ahead = Racer_WrapNode(car, seg + 3 * dir);
            s32 behind = Racer_WrapNode(car, seg - 3 * dir);
            if (crossedGate(m, ahead, kGateAhead3, seg, &fwd)) {
                // The crossing direction is ignored here: from segment 10 with dir 1, the gate of
                // 13 puts the car on 14.
                car->seg = Racer_WrapNode(car, ahead + dir);
                if (!attract()) clearWrongWay(car);
            } else if (crossedGate(m, behind, kGateBehind3, seg, &fwd)) {
                // Three segments back is taken as the wrong way at once, without waiting for the
                // 25 units.
                car->seg = behind;
                s32 pad = PlayerSlot_PadOf(car);
                if (!attract() && pad >= 0 && !gWrongWayShown[pad]) {
                    Race_ShowWrongWay(pad);
                    if (screenMode() == kModeRace) Race_AnnounceWrongWay();
                }
            }
        }
    }
    last = q;
}

void Race_OnCheckpointTime(Car* car, u8 forward, s32 seconds) {
    s32 cup = gRaceSetupCup, track = gRaceSetupTrack;
    // Cups 1, 2 and 3 take 2, 4 and 6 seconds off the time granted; other values take nothing.
    s32 a = cup >= 1 && cup <= 3 ? 2 * cup : 0;
    bool human = car->computer == 0;
    if (human) {
        gAnnDeadlineWarned[0] = 0;
        gAnnDeadlineWarned[1] = 0;
        if (cameraFinished(car)) return;
    } else if (car->computer == 1) {
        // Replaces the cup's deduction with a negative one, so these cars get 10 or 20 seconds
        // more.
        a = track == 8 || track == 9 ? -20 : -10;
    }
    s32 n = car->checkpointsPassed;
    // Each checkpoint passed shortens the next grant: 40 seconds in cup 2 after 3 checkpoints give
    // a human 40 - 6 - 4 = 30. From the sixth on it is 3 seconds for each. The result is at least
    // 1.
    s32 s = seconds - (n < 6 ? 2 * n : 3 * n) - a;
    if (s < 1) s = 1;
    bool reverse = car->dir == -1;
    bool with = (car->dir == 1 && forward) || (reverse && !forward);
    if (with) {
        car->crossings++;
        // Time is granted for a new furthest crossing; driving back over the line and forward
        // again just restores the count.
        if (car->crossings > n) {
            u64 now = Game_RaceClockNs();
            // Time still left is kept and added to, while an expired deadline counts from now.
            // This also keeps cutoffTime - now below from wrapping round in unsigned arithmetic.
            u64 from = car->cutoffTime > now ? car->cutoffTime : now;
            f64 scale = reverse ? kDeadlineScaleRev : kDeadlineScaleFwd;
            car->cutoffTime = from + u64(f64(s) * scale);
            car->checkpointsPassed = n + 1;
            car->counterB += 20;
            if (human) {
                Msg_Queue(kMsgCheckpoint, 0, 0, 0);
                f64 limit = reverse ? kDeadlineLimitRev : kDeadlineLimitFwd;
                if (f64(car->cutoffTime - now) > limit) car->cutoffTime = now + u64(f64(kDeadlineSetBack));
            }
        }
    } else {
        car->crossings--;
    }
    // The last car in play, a human's at the head of the standings: the race
    // is over for the player and the TV camera takes over.
    Race* race = Race_Get();
    if (!race || race->carsInPlay != 1 || !race->scoreList.head) return;
    Car* head = race->scoreList.head->car;
    if (!head || head->computer != 0) return;
    race->humansInPlay = 0;
    // From here on the progress code treats the car as a computer car, so wrong-way handling for
    // the player ends as well.
    head->computer = 1;
    PlayerSlot* slot = head->slot;
    if (slot) Camera_StartTv(static_cast<CameraObject*>(static_cast<void*>(slot->camera)));
}

void Racer_OnTriggerCrossed(Car* car, u8 forward) {
    if (forward) Racer_UpdateLapTiming(car);
    else Racer_DecrementCounter(car);
}

void Racer_DecrementCounter(Car* car) { car->crossings--; }

// Four crossings bring lapsDone from -1 to 0, and each lap then ends at a fixed count: 8, 12 and
// 16, or 12, 20 and 28 on track 8. Since the next target is always higher, going back and forth
// over the line does not count a lap twice.
void Racer_UpdateLapTiming(Car* car) {
    s32 track = gRaceSetupTrack;
    s32 counter = car->crossings + 1;
    car->crossings = counter;
    // Flips the car's word at every fourth crossing, so it alternates between the two halves of a
    // lap of eight crossings.
    if (track == 8 && counter % 4 == 0) {
        s32 slot = Race_CarSlot(car);
        s32* word = slot >= 0 && slot < kRaceConsoleCars ? &gTrack8Table[slot]
                    : slot >= kRaceConsoleCars && slot < kRaceMaxCars ? &gFieldD_80095850[slot - kRaceConsoleCars]
                                                                     : nullptr;
        if (word) *word = *word == 0 ? 1 : 0;
    }
    if (counter == 4 && car->lapsDone == -1) {
        car->lapsDone = 0;
        return;
    }
    s32 laps = car->lapsDone;
    if (counter != (track == 8 ? 8 * laps + 12 : 4 * laps + 8)) return;
    if (laps == -1) {
        car->lapsDone = 0;
        return;
    }
    laps++;
    car->lapsDone = laps;
    u64 now = Game_RaceClockNs();
    // raceTime holds the race clock at the end of the previous lap until it is moved on below.
    u64 lap = now - car->raceTime;
    // Only the three laps of a race have a time: a finished car laps on, and
    // a fourth time would land on the best lap.
    if (laps <= 3) {
        car->laps[laps - 1] = lap;
        // A bestTime of 0 means no lap has been timed yet.
        if (car->bestTime == 0 || lap < car->bestTime) car->bestTime = lap;
    }
    car->raceTime = now;
    if (car->computer == 0 && gRaceSetupPlayers == 1 && track >= 0 && track < 12 &&
        lap < gSaveBlock.tracks[track].bestLap) {
        // The lap must beat both the saved record and any new one waiting, where 0 means none.
        // With 60 seconds saved and 58 waiting, a lap of 59 changes nothing. The save itself is
        // not written here.
        u64 run = gNewRecords[track].bestLap;
        if (run == 0 || run > lap) {
            gNewRecords[track].bestLap = lap;
            Announcer_QueueRandom(kLapRecordLines, 3, 0, 0, 0);
            gNewRecordsPending = 1;
            gNameEntryPlayer = 0;
        }
    }
    Race_OnLapCompleted(car);
}

void Race_ShowWrongWay(s32 pad) {
    gWrongWayShown[pad] = 1;
    if (Ui* ui = gUi) Ui_AddElement(ui, 2, kWrongWayElement + pad);
}

void Race_HideWrongWay(s32 pad) {
    // Element removal is paired with an earlier show, so calling this on every right-way crossing
    // costs nothing.
    if (!gWrongWayShown[pad]) return;
    gWrongWayShown[pad] = 0;
    if (Ui* ui = gUi) Ui_RemoveElement(ui, kWrongWayElement + pad);
}

void Race_AnnounceWrongWay(void) {
    // The time trial has one fixed message; other games draw one of two at random.
    if (gRaceSetupGameType == kGameTypeTimeTrial) {
        Msg_Queue(kMsgWrongWay, 0, 0, 0);
    } else {
        static const s32 kLines[2] = {kMsgWrongWayAlt, kMsgWrongWay};
        Announcer_QueueRandom(kLines, 2, 0, 0, 0);
    }
}
