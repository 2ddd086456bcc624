#include "game/race/ai_think.h"

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/ai_avoid.h"
#include "game/race/ai_controller.h"
#include "game/race/ai_path.h"
#include "game/race/ai_react.h"
#include "game/race/ai_steer.h"
#include "game/race/ai_target.h"
#include "game/race/geom.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"

namespace {

bool bombTag(void) { return gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeBombTag; }
bool teamGame(void) { return gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeTeamFlags; }

Car* bombHolder(void) {
    BombData* b = gBombData;
    return b ? b->holder.get() : nullptr;
}

s32 carsInPlay(void) {
    Race* r = Race_Get();
    return r ? r->carsInPlay : 0;
}

Vec3f posOf(Car* car) {
    Vec3f p;
    Car_GetPos(&p, car);
    return p;
}

InterceptResult freshResult(void) { return {-1.0f, -1.0f, -1.0f, -1.0f}; }

// Aims where the target will be after t seconds (a second ago for t = -1);
// estimates of 3 s or more are cut to 2 s, as the target will have turned
// by then. The side is that of the aim against the car's heading.
void interceptAim(Car* car, AiController* ai, f32 t) {
    Car* target = ai->target;
    if (!target) return;
    if (t >= 3.0f) t = 2.0f;
    Vec3f tp = posOf(target), tv;
    Car_GetVelocity(&tv, target);
    ai->aim = Vec3f{tp.x + t * tv.x, tp.y + t * tv.y, tp.z + t * tv.z};
    Vec3f fwd, cp = posOf(car);
    Car_GetForward(&fwd, car);
    ai->aimSide = Vec3f_CrossYSign(fwd, Vec3f{ai->aim.x - cp.x, ai->aim.y - cp.y, ai->aim.z - cp.z});
}

// Intercept of the current target; with no target the aim stays.
void interceptTarget(Car* car, AiController* ai) {
    Car* target = ai->target;
    if (!target) return;
    InterceptResult r = freshResult();
    Ai_ComputeIntercept(car, target, &r);
    interceptAim(car, ai, r.timeToReach);
}

bool timerPassed(const AiController* ai) { return Game_RaceClockNs() > ai->timer; }

// A timed reverse ends by passing through zero speed, so the stuck test
// would judge the car stuck at its next think and send it straight back
// into reverse; arena drivers then spent most of a battle reversing. Every
// end of a reverse rests the stuck test for the same three seconds.
void endReverse(AiController* ai, s32 state) {
    ai->reverse = 0;
    ai->state = state;
    ai->timer = Game_RaceClockNs() + kAiStuckTestPause;
}

// Bomb tag: the holder hunts the nearest car.
void becomeChaser(Car* car, AiController* ai) {
    ai->strategy = 4;
    ai->state = kAiStateChase;
    ai->interestReset = 1;
    ai->keepCountdown = 2;
    ai->keepPeriod = 2;
    Ai_PickTarget(car);
}

void handbrakeOnly(Car* car) {
    CarInput* in = car->input;
    if (!in) return;
    in->accelerate = 0;
    in->brake = 0;
    in->handbrake = 1;
    in->reverse = 0;
    in->steer = 0;
}

// The member of a team base farthest (XZ) from `from`, the earlier on a tie;
// the third member plays only in a two-player game. 0 when none is there.
Car* farthestMember(TeamRecord* base, Vec3f from) {
    if (!base) return nullptr;
    const s32 n = gRaceSetupPlayers == 2 ? 3 : 2;
    Car* best = nullptr;
    f32 bestDist = 0;
    for (s32 i = 0; i < n; i++) {
        Car* m = base->members[i];
        if (!m) continue;
        f32 d = Vec3f_DistXZ(posOf(m), from);
        if (!best || d > bestDist) best = m, bestDist = d;
    }
    return best;
}

}  // namespace

void Ai_UpdateDriver(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!ai || !race) return;
    if (car->wrecked || (race->carsInPlay == 1 && race->arena == 1)) {
        handbrakeOnly(car);
        return;
    }
    if (ai->thinkCounter == 0) {
        if (teamGame()) {
            Ai_SelectTeamTarget(car);
        } else {
            Ai_UpdateStateByMode(car);
            Ai_Update(car);
        }
    } else {
        Ai_UpdateSteer(car);
    }
    // One think in five frames in an arena, one in three on a circuit.
    ai->thinkCounter++;
    const s32 last = gRaceSetupTrack < kArenaCount ? 4 : 2;
    if (ai->thinkCounter > last) ai->thinkCounter = 0;
}

void Ai_UpdateStateByMode(Car* car) {
    Race* race = Race_Get();
    if (!Ai_ControllerOf(car) || !race) return;
    if (race->arena == 0) Ai_UpdateRaceState(car);
    else if (bombTag()) Ai_UpdateTagState(car);
    else Ai_UpdateState(car);
}

void Ai_UpdateRaceState(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai) return;
    switch (ai->state) {
    case kAiStateFollow: {
        // Each later test overrides the earlier.
        if (AI_FindTargetAhead(car)) ai->state = kAiStateLineUp;
        if (Ai_AdjustLaneFromNeighbour(car)) ai->state = kAiStateMakeRoom;
        const s32 track = gRaceSetupTrack;
        if (track >= 0 && track < kTrackCount && car->lapsDone == gLapsPerTrack[track])
            ai->state = kAiStateFinished;
        Ai_CheckStuck(car);
        break;
    }
    case kAiStateMakeRoom:
        if (!Ai_AdjustLaneFromNeighbour(car)) ai->state = kAiStateFollow;
        break;
    case kAiStateBackUp:
        if (timerPassed(ai)) endReverse(ai, kAiStateFollow);
        break;
    default:
        break;
    }
}

void Ai_UpdateState(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai) return;
    const s32 inPlay = carsInPlay();
    switch (ai->state) {
    case kAiStateChase: {
        if (car->health < ai->fleeHealth && inPlay > 6) ai->state = kAiStateFlee;
        if (Car* target = ai->target; target && Vec3f_DistXZ(posOf(car), posOf(target)) < ai->closeRange)
            ai->state = kAiStateDropBack;
        if (ai->targetBehind) ai->state = kAiStateBehind;
        // Few cars left: hunt the players.
        if (inPlay < 5 && ai->strategy != 6) {
            ai->strategy = 6;
            Ai_PickTarget(car);
        }
        Ai_CheckStuck(car);
        break;
    }
    case kAiStateFlee:
        if (inPlay <= 5) {
            ai->state = kAiStateChase;
            Ai_PickTarget(car);
        }
        break;
    case kAiStateDropBack:
        ai->state = kAiStateChase;
        break;
    case kAiStateBackOff:
        if (timerPassed(ai)) endReverse(ai, kAiStateChase);
        break;
    default:
        break;
    }
}

void Ai_UpdateTagState(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai) return;
    const bool holder = car == bombHolder();
    switch (ai->state) {
    case kAiStateChase:
    case kAiStateFlee:
        if (ai->state == kAiStateChase && !holder) ai->state = kAiStateFlee;
        else if (ai->state == kAiStateFlee && holder) becomeChaser(car, ai);
        if (ai->targetBehind) ai->state = kAiStateBehind;
        Ai_CheckStuck(car);
        break;
    case kAiStateBehind:
        if (holder) becomeChaser(car, ai);
        break;
    case kAiStateBackOff:
        if (timerPassed(ai)) endReverse(ai, kAiStateFlee);
        // A holder never waits out its back-off: it has the bomb to pass.
        if (holder) {
            becomeChaser(car, ai);
            ai->reverse = 0;
        }
        break;
    default:
        break;
    }
}

void Ai_Update(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai) return;
    InterceptResult r = freshResult();
    switch (ai->state) {
    case kAiStateChase:
        Ai_PickTarget2(car, &r);
        interceptAim(car, ai, r.timeToReach);
        break;
    case kAiStateFlee:
        Ai_SetEvadePoint(car);
        break;
    case kAiStateDropBack:
        interceptAim(car, ai, -1.0f);
        break;
    case kAiStateBehind:
        if (bombTag() && car != bombHolder()) Ai_SetEvadePoint(car);
        else interceptTarget(car, ai);
        Ai_BrakeOrReverse(car);
        break;
    case kAiStateBackOff:
        ai->reverse = 1;
        if (bombTag()) ai->target = bombHolder();
        interceptTarget(car, ai);
        ai->targetBehind = 0;
        break;
    case kAiStateFollow:
    case kAiStateMakeRoom:
    case kAiStateFinished:
        Ai_UpdateLaneOffset(car);
        break;
    case kAiStateLineUp:
        // The line-up lasts one think.
        Ai_MatchTargetLane(car);
        Ai_UpdateLaneOffset(car);
        ai->state = kAiStateFollow;
        Ai_Steer(car);
        return;
    case kAiStateBackUp:
        Ai_UpdateTargetPoint(car);
        ai->reverse = 1;
        break;
    default:
        break;
    }
    if (ai->state < kAiStateFollow) Ai_ConstrainTarget(car);
    Ai_Steer(car);
}

void Ai_SelectTeamTarget(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai) return;
    const s32 own = Obj_HasValue(gTeamRecord[0], car) ? 0 : 1;
    FlagData* ownFlag = gFlagData[own];
    FlagData* otherFlag = gFlagData[1 - own];
    TeamRecord* ownBase = gTeamRecord[own];
    TeamRecord* otherBase = gTeamRecord[1 - own];
    switch (ai->state) {
    case kAiStateDefend:
        if (!ownFlag) break;
        if (Car* t = ownFlag->carried ? ownFlag->carrier.get() : farthestMember(otherBase, ownFlag->pos)) {
            ai->target = t;
            interceptTarget(car, ai);
        }
        break;
    case kAiStateAttack:
        // Going for a point rather than a car leaves the aim side as it was.
        if (!otherFlag) break;
        if (!otherFlag->carried) {
            ai->aim = otherFlag->pos;
        } else if (otherFlag->carrier.get() == car) {
            if (ownBase) ai->aim = ownBase->base;
        } else if (Car* carrier = otherFlag->carrier) {
            if (Car* m = farthestMember(otherBase, posOf(carrier))) {
                ai->target = m;
                interceptTarget(car, ai);
            }
        }
        break;
    default:
        break;
    }
    Ai_ConstrainTarget(car);
    Ai_Steer(car);
}
