// The demo cart's race run in process, frame by frame from the grid to the
// race-over screen, for the track's field of 12 and the doubled field of 24,
// with checks the program's log cannot show: every float the physics
// integrates stays finite, no car falls through the track, the human's car
// gets on along the path while it races, every computer driver keeps
// gaining ground (none stuck longer than its own recovery takes), the start
// line gives the cars that get round to it more time, and the race ends by
// its own rule, the human out by its checkpoint deadline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/frontend/pause.h"
#include "game/frontend/race_flow.h"
#include "game/race/ai_controller.h"
#include "game/race/ai_steer.h"
#include "game/race/modes.h"
#include "game/race/race.h"
#include "game/scene/shadow.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/shadow.h"
#include "tests/e2e/cart_reads_kit.h"
#include "tests/kit/demo_race.h"
#include "tests/kit/game_memory.h"
#include "tools/mkcart/cart_planted.h"
#include "tools/mkcart/demo.h"

namespace {
// Game records read as the console would (host code, shadow-aware).
u32 rd32(const void* p) { return Port_Rd32(p); }
s32 rds32(const void* p) { return s32(Port_Rd32(p)); }
f32 rdf(const void* p) {
    u32 b = Port_Rd32(p);
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}
template <typename T>
T* ptrAt(const GamePtr<T>* field) {
    return GamePtr<T>::fromAddr(rd32(field));
}

constexpr s32 kFramesPerSecond = 60;
constexpr s32 kFramesPerThink = 3;  // a circuit driver thinks in one frame of three
s32 framesOf(u64 ns) { return s32((ns * kFramesPerSecond + 999999999ull) / 1000000000ull); }

// How long a computer driver may go without gaining ground while its stuck
// test is on: three slow tests in a row (a think each), the back-up, and the
// pause of the test after it, in which the driver gets back past where it
// was. A driver stuck longer has been through a whole recovery in vain.
const s32 kRecoveryFrames = kAiSlowTestsToReverse * kFramesPerThink + framesOf(kAiReverseTime + kAiStuckTestPause);
// Until the stuck test starts a car held up on the grid waits.
const s32 kStuckTestFromFrame = framesOf(kAiStuckTestFrom);

// Progress along the path: a car's segment as a running count of main-loop
// segments in its own direction, a lap adding the loop's length. A branch
// segment counts as its share of the main-loop stretch the branch spans.
class PathProgress {
public:
    PathProgress(s32 loop, std::vector<PathBranch> branches) : loop_(loop), branches_(std::move(branches)) {}

    f32 onLoop(s32 seg) const {
        for (const PathBranch& b : branches_)
            if (seg >= b.first && seg < b.first + b.count) {
                s32 span = b.rejoin - b.leave;
                if (span < 0) span += loop_;
                return std::fmod(f32(b.leave) + f32(span) * f32(seg - b.first + 1) / f32(b.count + 1), f32(loop_));
            }
        return f32(seg);
    }
    // The count after the car moved to `seg`, driving the path in `dir`.
    f32 feed(s32 seg, s32 dir) {
        const f32 at = onLoop(seg);
        if (!started_) {
            started_ = true;
        } else {
            f32 d = at - last_;
            if (d > loop_ / 2.0f) d -= f32(loop_);
            if (d < -loop_ / 2.0f) d += f32(loop_);
            total_ += d * f32(dir < 0 ? -1 : 1);
        }
        last_ = at;
        return total_;
    }
    f32 total() const { return total_; }

private:
    s32 loop_;
    std::vector<PathBranch> branches_;
    bool started_ = false;
    f32 last_ = 0, total_ = 0;
};

// The longest run of frames in which a count of progress set no new best,
// counted from `from` on (frames before it count as if the run began there).
// A driver's recovery beginning (a back-up starting) ends a run too: a car
// wedged in traffic may need more than one back-up, and is stuck past its
// recovery only when the recovery stops acting.
class StallWatch {
public:
    explicit StallWatch(s32 from = 0) : from_(from) {}
    void feed(s32 frame, f32 progress, bool backingUp = false) {
        if (!seen_ || progress > best_ || (backingUp && !backingUp_)) {
            if (!seen_ || progress > best_) best_ = progress;
            seen_ = true;
            since_ = frame;
        }
        backingUp_ = backingUp;
        const s32 start = since_ > from_ ? since_ : from_;
        if (frame - start > longest_) longest_ = frame - start, longestEnd_ = frame;
    }
    s32 longest() const { return longest_; }
    s32 longestEnd() const { return longestEnd_; }

private:
    s32 from_;
    bool seen_ = false, backingUp_ = false;
    f32 best_ = 0;
    s32 since_ = 0, longest_ = 0, longestEnd_ = -1;
};

TEST(DemoRaceWatch, PathProgressCountsLapsBranchesAndTheOtherWay) {
    // The demo track's loop of 32 and its branch off 4 back onto 8.
    PathProgress p(32, {{4, 32, 8, 3}});
    for (s32 s : {30, 31, 0, 1, 2, 3, 4}) p.feed(s, 1);
    EXPECT_FLOAT_EQ(p.total(), 6.0f);
    for (s32 s : {32, 33, 34, 8}) p.feed(s, 1);
    EXPECT_FLOAT_EQ(p.total(), 10.0f) << "the branch spans 4 to 8";
    PathProgress back(32, {});
    for (s32 s : {2, 1, 0, 31, 30}) back.feed(s, -1);
    EXPECT_FLOAT_EQ(back.total(), 4.0f) << "a car driving the other way gains as its segment falls";
    PathProgress lost(32, {});
    for (s32 s : {5, 4, 3}) lost.feed(s, 1);
    EXPECT_FLOAT_EQ(lost.total(), -2.0f);
}

// A driver that stands still for n frames, then moves on.
s32 StalledFor(s32 n, s32 from) {
    StallWatch w(from);
    s32 f = 0;
    for (; f < 100; f++) w.feed(f, f32(f));
    for (s32 k = 0; k < n; k++, f++) w.feed(f, 99.0f);
    for (s32 k = 0; k < 100; k++, f++) w.feed(f, f32(100 + k));
    return w.longest();
}

TEST(DemoRaceWatch, AStallIsMeasuredAgainstTheRecoveryBound) {
    // A stall of n frames ends n frames after the last gain.
    struct Row {
        s32 stalled, from;
        bool withinRecovery;
    };
    const Row rows[] = {
        {kRecoveryFrames, 0, true},
        {kRecoveryFrames + 1, 0, false},
        // Frames before the stuck test starts do not count.
        {kRecoveryFrames + 51, 150, true},
        {kRecoveryFrames + 52, 150, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(StalledFor(r.stalled, r.from) <= kRecoveryFrames, r.withinRecovery)
            << "stalled " << r.stalled << " from " << r.from;
    // Going back and forth on the spot is no gain.
    StallWatch w;
    for (s32 f = 0; f < 400; f++) w.feed(f, f32(f % 20));
    EXPECT_GT(w.longest(), kRecoveryFrames);
    // A car held up for long, its recovery backing it up once in each
    // recovery's time, is being recovered; one back-up too few is not.
    for (s32 gap : {kRecoveryFrames, kRecoveryFrames + 1}) {
        const s32 every = gap + 1;  // `gap` frames between two back-ups
        StallWatch held;
        for (s32 f = 0; f < 5 * every; f++) held.feed(f, 0.0f, f % every < 10 && f >= every);
        EXPECT_EQ(held.longest() <= kRecoveryFrames, gap == kRecoveryFrames) << gap << " frames between back-ups";
    }
}

// The lowest point of the running race's collision mesh.
f32 MeshFloor() {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return NAN;
    const s32 cells = s32(Port_Rd16(&m->faceW)) * s32(Port_Rd16(&m->faceH));
    const u16* cellSpan = ptrAt(&m->cellSpan);
    const CellSpan* spans = ptrAt(&m->spans);
    const u16* ids = ptrAt(&m->faceIds);
    const TrackFace* faces = ptrAt(&m->faces);
    const TrackVertex* verts = ptrAt(&m->verts);
    f32 lowest = INFINITY;
    for (s32 c = 0; c < cells; c++) {
        const CellSpan& s = spans[Port_Rd16(&cellSpan[c])];
        const u32 first = Port_Rd16(&s.first), count = Port_Rd16(&s.count);
        for (u32 k = first; k < first + count; k++) {
            const TrackFace& f = faces[Port_Rd16(&ids[k])];
            for (u32 v = 0; v < Port_Rd8(&f.count); v++) lowest = std::fmin(lowest, rdf(&verts[Port_Rd16(&f.v[v])].pos.y));
        }
    }
    return lowest;
}

// The first non-finite float of the car's motion, or "".
std::string NonFinite(Car* car) {
    auto body = [](const BodyState& b, const char* what) -> std::string {
        const u32* w = reinterpret_cast<const u32*>(&b);
        for (u32 k = 0; k < sizeof(BodyState) / 4; k++)
            if (!std::isfinite(rdf(w + k))) return std::string(what) + " word " + std::to_string(k);
        return "";
    };
    const RigidBody& rb = car->rb;
    std::string bad = body(rb.body.state, "body");
    for (s32 i = 0; i < 4 && bad.empty(); i++) {
        const Wheel& w = rb.wheels[i];
        bad = body(w.state, "wheel");
        const f32* more[] = {&w.groundNormal[0], &w.groundNormal[1], &w.groundNormal[2], &w.skidIntensity,
                             &w.gripFactor};
        for (const f32* p : more)
            if (bad.empty() && !std::isfinite(rdf(p))) bad = "wheel suspension";
        if (!bad.empty()) bad += " of wheel " + std::to_string(i);
    }
    const f32* more[] = {&rb.steerAngle, &rb.airborneTime, &car->tippedTime};
    for (const f32* p : more)
        if (bad.empty() && !std::isfinite(rdf(p))) bad = "steering or timers";
    return bad;
}

struct FieldCase {
    const char* name;
    s32 cars;
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// One car's deadline through the race: where it started, when it first got
// more time and by how much.
struct CarDeadline {
    s32 startSeg = -1;
    u64 first = 0;             // the deadline the grid gave it
    s32 gainFrame = -1;        // the frame of its first checkpoint
    u64 before = 0, after = 0, gainNow = 0;
    s32 secondCrossingFrame = -1;  // the frame its progress reached the line's second crossing
    u64 deadlineThen = 0, nowThen = 0;  // its deadline and the race clock in that frame
    s32 wreckFrame = -1;           // the frame it was first wrecked in
    f32 wreckLeft = 0;             // segments it then still had to the line's second crossing
    bool gainWrecked = false;      // it was wrecked when it gained time
    bool computer = false;
};

// What one race showed.
struct RaceRecord {
    std::string error;
    s32 carCount = 0, loop = 0, laps = 0;
    // The race's rules from the cart: the first deadline (s), the start
    // line's seconds, the race's end delay (ns).
    s32 cutoffSeconds = 0, lineSeconds = -1;
    f64 endDelay = 0;
    f32 floor = NAN, lowestY = INFINITY;
    std::string lowestAt, nonFinite;
    s32 deadlineFrame = -1, humanOutFrame = -1, overFrame = -1, humansAtOver = -1, humanLapsAtOver = -1;
    f32 humanSpeedAtOut = NAN;
    f32 humanAtDeadline = 0;
    s32 humanStall = 0, humanStallEnd = -1;
    std::vector<s32> stall, stallEnd;
    std::vector<f32> progress;
    std::vector<CarDeadline> deadlines;
    // The track's scales as the race reads them: the mesh's track scale
    // (+0x10, the scene's) and face-grid scale (+0x34).
    f32 trackScale = NAN, faceScale = NAN;
    // Frames the human's car was in play and not wrecked, and of them those
    // in which its shadow fell on faces of the road.
    s32 humanFrames = 0, humanShadowed = 0;
};

class DemoRace : public ::testing::TestWithParam<FieldCase> {};

// A launch held on the gas spins the wheels for up to 4 s when the engine
// was revved too high at the green light: the human's car may be slow to get
// away, by the game's own start rule.
constexpr s32 kLaunchFrames = 4 * kFramesPerSecond;

// Past its deadline the human's car has no throttle and is out once it has
// slowed to the cut-off's stop speed: from its speed on the ring it coasts
// there in seven to nine seconds.
constexpr f32 kCutoffStopSpeed = 3.0f;
constexpr s32 kCoastFrames = 16 * kFramesPerSecond;

// The time a checkpoint gives on circuit 4 in cup 0: the line's seconds,
// two less for each checkpoint passed (three from the sixth on), ten more
// for a computer driver, at least one.
s32 CheckpointSeconds(s32 lineSeconds, s32 passed, bool computer) {
    const s32 s = lineSeconds - (passed < 6 ? 2 * passed : 3 * passed) + (computer ? 10 : 0);
    return s < 1 ? 1 : s;
}

// The shadow the car's drawing built last holds vertices: its footprint
// clipped faces of the track that the face grid gave under it (without
// any, its list is the set-up and the end alone).
bool ShadowFallsOnFaces(Car* car) {
    const CarShadow* shadow = ptrAt(&car->shadow);
    if (!shadow) return false;
    const s32 half = rds32(&shadow->half);
    const Gfx* cmds = half == 0 || half == 1 ? ptrAt(&shadow->halves[half].cmds) : nullptr;
    for (u32 i = 0; cmds && i < kDecalCommands; i++) {
        const u32 op = rd32(&cmds[i].w0) >> 24;
        if (op == 0xDF) break;  // the list's end
        if (op == 0x01) return true;  // a vertex load
    }
    return false;
}

f32 SpeedOf(Car* car) {
    const Vec3f& v = car->rb.body.prev.vel;
    const f32 x = rdf(&v.x), y = rdf(&v.y), z = rdf(&v.z);
    return std::sqrt(x * x + y * y + z * z);
}

// What the demo cart plants, built afresh (a parent's image is empty when
// the race ran in a child).
std::string DemoPlanted() {
    Cart cart;
    Cart_Init(&cart);
    return Cart_PutDemo(&cart) == 0 ? Cart_PlantedText(&cart) : "<missing>";
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the race of `cars` cars from the grid to the race-over screen (or
// the most frames its rules allow), recording what the checks below look at;
// the cart must have planted what it read.
RaceRecord RunRace(s32 cars) {
    RaceRecord rec;
    std::vector<PathProgress> paths;
    std::vector<StallWatch> watches;
    StallWatch humanWatch(kLaunchFrames);
    u64 humanDeadline = 0;
    s32 maxFrames = 0;

    DemoRace_NoteCartReads();
    rec.error = DemoRace_Run(cars, [&](s32 f) {
        FakePads_Set(0, DemoRace_Pad(f));
        DemoRace_Frame();
        Game* g = gGame;
        Race* race = ptrAt(&g->race);
        const s16 mode = Port_Rds16(&g->mode);
        if (!race) return false;
        if (f == 0) {
            rec.carCount = rds32(&race->carCount);
            rec.loop = rds32(&race->nodeCount);
            const s32 track = gRaceSetupTrack;
            rec.laps = track >= 0 && track < 12 ? rds32(&gLapsPerTrack[track]) : 0;
            rec.cutoffSeconds = track >= 0 && track < 12 ? rds32(&kCutoffSeconds[track]) : 0;
            const TriggerLine* lines = ptrAt(&race->lines);
            for (s32 i = 0; lines && i < rds32(&race->lineCount); i++)
                if (rds32(&lines[i].kind) == 3) rec.lineSeconds = rds32(&lines[i].arg);
            const u64 delayBits = Port_Rd64(&kRaceEndDelay);
            std::memcpy(&rec.endDelay, &delayBits, 8);
            // The race is over by its rules: the human's first deadline, a
            // checkpoint's seconds at most, the coast and the end delay.
            maxFrames = (rec.cutoffSeconds + (rec.lineSeconds > 0 ? rec.lineSeconds : 0)) * kFramesPerSecond +
                        kCoastFrames + framesOf(u64(rec.endDelay)) + kFramesPerSecond;
            std::vector<PathBranch> branches;
            const PathBranch* b = ptrAt(&race->branches);
            for (s32 i = 0; b && i < rds32(&race->branchCount); i++)
                branches.push_back({rds32(&b[i].leave), rds32(&b[i].first), rds32(&b[i].rejoin), rds32(&b[i].count)});
            paths.assign(size_t(rec.carCount), PathProgress(rec.loop, branches));
            watches.assign(size_t(rec.carCount), StallWatch(kStuckTestFromFrame));
            rec.stall.assign(size_t(rec.carCount), 0);
            rec.stallEnd.assign(size_t(rec.carCount), -1);
            rec.progress.assign(size_t(rec.carCount), 0);
            rec.deadlines.assign(size_t(rec.carCount), CarDeadline{});
            rec.floor = MeshFloor();
            if (TrackCollisionMesh* m = Track_GetMesh()) rec.trackScale = rdf(&m->scale), rec.faceScale = rdf(&m->faceScale);
        }
        humanDeadline = Port_Rd64(&ptrAt(&race->cars[0])->cutoffTime);
        const u64 now = Port_Rd64(&g->subClocks[1].total);
        const bool racing = mode == kModeRace;
        for (s32 i = 0; i < rec.carCount; i++) {
            Car* car = ptrAt(&race->cars[i]);
            if (!car) continue;
            if (rec.nonFinite.empty()) {
                std::string bad = NonFinite(car);
                if (!bad.empty()) rec.nonFinite = "car " + std::to_string(i) + " at frame " + std::to_string(f) + ": " + bad;
            }
            const f32 y = rdf(&car->rb.body.state.pos.y);
            if (y < rec.lowestY) rec.lowestY = y, rec.lowestAt = "car " + std::to_string(i) + " at frame " + std::to_string(f);
            const s32 seg = rds32(&car->seg), dir = rds32(&car->dir);
            const f32 p = paths[size_t(i)].feed(seg, dir);
            rec.progress[size_t(i)] = p;
            // A checkpoint crossed moves the deadline on; the grid stands
            // every car behind the start line, whose first crossing only
            // starts the count: the second, a lap on, is its first checkpoint.
            CarDeadline& d = rec.deadlines[size_t(i)];
            const u64 deadline = Port_Rd64(&car->cutoffTime);
            if (f == 0) {
                d.startSeg = seg, d.first = deadline, d.before = deadline, d.computer = rds32(&car->computer) != 0;
            } else if (d.gainFrame < 0 && rds32(&car->checkpointsPassed) > 0) {
                d.gainFrame = f, d.after = deadline, d.gainNow = now, d.gainWrecked = Port_Rd8(&car->wrecked) != 0;
            } else if (d.gainFrame < 0) {
                d.before = deadline;
            }
            // The line stands at gate 0, into segment 1.
            const f32 toLine = f32((rec.loop - d.startSeg) % rec.loop + 1);
            if (d.wreckFrame < 0 && Port_Rd8(&car->wrecked))
                d.wreckFrame = f, d.wreckLeft = toLine + f32(rec.loop) - p;
            if (d.secondCrossingFrame < 0 && dir == 1 && p >= toLine + f32(rec.loop))
                d.secondCrossingFrame = f, d.deadlineThen = d.gainFrame == f ? d.before : deadline, d.nowThen = now;
            if (i == 0) {
                if (racing && now < humanDeadline) humanWatch.feed(f, p), rec.humanAtDeadline = p;
                if (racing && Port_Rd8(&car->inPlay) && !Port_Rd8(&car->wrecked)) {
                    rec.humanFrames++;
                    if (ShadowFallsOnFaces(car)) rec.humanShadowed++;
                }
                continue;
            }
            // A driver keeps moving while it may: in the race, in play, not
            // wrecked, before its own deadline (past it the car is made to
            // stop and is wrecked).
            const bool driving = racing && Port_Rd8(&car->inPlay) && !Port_Rd8(&car->wrecked) &&
                                 !Port_Rd8(&car->wreckPending) && now < deadline;
            if (!driving) continue;
            const AiController* ai = ptrAt(reinterpret_cast<const GamePtr<AiController>*>(&car->driver));
            watches[size_t(i)].feed(f, p, ai && rds32(&ai->state) == kAiStateBackUp);
            rec.stall[size_t(i)] = watches[size_t(i)].longest();
            rec.stallEnd[size_t(i)] = watches[size_t(i)].longestEnd();
        }
        if (rec.deadlineFrame < 0 && now >= humanDeadline) rec.deadlineFrame = f;
        if (rec.humanOutFrame < 0 && rds32(&race->humansInPlay) == 0)
            rec.humanOutFrame = f, rec.humanSpeedAtOut = SpeedOf(ptrAt(&race->cars[0]));
        if (mode == kFlowModeRaceOver) {
            rec.overFrame = f;
            rec.humansAtOver = rds32(&race->humansInPlay);
            rec.humanLapsAtOver = rds32(&ptrAt(&race->cars[0])->lapsDone);
            return false;
        }
        return f < maxFrames;
    }, DemoRacePace::kUnpaced);
    if (rec.error.empty()) ExpectTheCartPlantedWhatTheRunRead(DemoRace_CartReads(), Cart_PlantedText(TestCartImage()));
    rec.humanStall = humanWatch.longest();
    rec.humanStallEnd = humanWatch.longestEnd();
    if (const char* path = getenv("GMOR_DEMO_DIGESTS")) DemoRace_WriteDigests(path);
    return rec;
}

// Each test runs its own race, in a process of its own.
#define RUN_RACE(rec, cars)                                                                          \
    RaceRecord rec = RunRace(cars);                                                                  \
    if (rec.error == "the game runs once per process")                                               \
        GTEST_SKIP() << "one race per process: run each case by itself (--gtest_filter)";            \
    ASSERT_EQ(rec.error, "");                                                                        \
    ASSERT_EQ(rec.carCount, cars)

// A car wrecked this near the line may slide over it: the line's trigger
// acts on the wreck, whose segment no longer steps.
constexpr f32 kWreckSlideSegments = 5;

// Every car that gets round to the line a lap after its first crossing
// before its deadline passes a checkpoint there and gets the line's time (a
// computer driver ten seconds more), and no car gains time anywhere else.
// The first deadline lets most of the cars not wrecked on the way get there.
void ExpectTheLineGivesTime(const RaceRecord& rec) {
    s32 gained = 0, field = 0;
    for (s32 i = 0; i < rec.carCount; i++) {
        const CarDeadline& d = rec.deadlines[size_t(i)];
        // The grid's deadline: the human's the track's cut-off, a computer
        // driver's two seconds or more later.
        if (d.computer) {
            EXPECT_GE(d.first, u64(rec.cutoffSeconds + 2) * 1000000000ull) << "car " << i;
        } else {
            EXPECT_EQ(d.first, u64(rec.cutoffSeconds) * 1000000000ull) << "car " << i;
        }
        const bool inTime = d.secondCrossingFrame >= 0 && d.nowThen < d.deadlineThen;
        if (inTime) {
            EXPECT_GE(d.gainFrame, 0) << "car " << i << " got round to the line at frame " << d.secondCrossingFrame;
        }
        const bool wreckedOnTheWay =
            d.wreckFrame >= 0 && (d.secondCrossingFrame < 0 || d.wreckFrame < d.secondCrossingFrame);
        if (!wreckedOnTheWay) field++;
        if (d.gainFrame < 0) continue;
        if (!wreckedOnTheWay) gained++;
        if (d.gainWrecked && d.secondCrossingFrame < 0) {
            // Slid over the line as a wreck: wrecked just short of it.
            EXPECT_LE(d.wreckLeft, kWreckSlideSegments)
                << "car " << i << " wrecked at frame " << d.wreckFrame << " gained time at frame " << d.gainFrame;
        } else {
            // The line stands at the gate into the loop's first segment: the
            // car crosses both in one frame (the one a frame before the other
            // at most).
            EXPECT_GE(d.secondCrossingFrame, 0) << "car " << i << " gained time at frame " << d.gainFrame;
            EXPECT_LE(std::abs(d.gainFrame - d.secondCrossingFrame), 1) << "car " << i;
        }
        const u64 from = d.before > d.gainNow ? d.before : d.gainNow;
        EXPECT_EQ(d.after, from + u64(CheckpointSeconds(rec.lineSeconds, 0, d.computer)) * 1000000000ull)
            << "car " << i << " at frame " << d.gainFrame;
    }
    EXPECT_GT(field, 0) << "every car was wrecked on its way to the line";
    EXPECT_GE(gained, field / 2) << "the start line gives the cars that get round to it more time: " << gained
                                 << " of the " << field << " not wrecked on the way";
}

TEST_P(DemoRace, EveryCarStaysSoundTheHumanGetsOnAndItsDeadlineEndsTheRace) {
    RUN_RACE(rec, GetParam().cars);

    EXPECT_EQ(rec.nonFinite, "") << "no float of a car's motion is NaN or infinite";
    // The car's centre stands above the road when it rests on it: below the
    // track's lowest point it has gone through the mesh.
    ASSERT_TRUE(std::isfinite(rec.floor));
    EXPECT_GE(rec.lowestY, rec.floor) << rec.lowestAt << " is below the track's floor " << rec.floor;

    // The race ends by its own rule: the human's deadline passes, its car
    // coasts to the stop speed and is out, and the race-over screen comes up
    // the race's end delay after that, before any lap is done.
    ASSERT_GT(rec.lineSeconds, 0) << "the circuit has a start line";
    ASSERT_GE(rec.deadlineFrame, 0) << "the human's deadline passed";
    ASSERT_GE(rec.humanOutFrame, 0) << "the human is out";
    ASSERT_GE(rec.overFrame, 0) << "the race-over screen came up";
    EXPECT_GT(rec.humanOutFrame, rec.deadlineFrame);
    EXPECT_LE(rec.humanOutFrame, rec.deadlineFrame + kCoastFrames) << "deadline at frame " << rec.deadlineFrame;
    EXPECT_LE(rec.humanSpeedAtOut, kCutoffStopSpeed);
    const s32 endDelay = framesOf(u64(rec.endDelay));
    EXPECT_GE(rec.overFrame, rec.humanOutFrame + endDelay);
    EXPECT_LE(rec.overFrame, rec.humanOutFrame + endDelay + 2);
    EXPECT_EQ(rec.humansAtOver, 0);
    EXPECT_LT(rec.humanLapsAtOver, rec.laps);
    ExpectTheLineGivesTime(rec);

    // The human's car, held on the gas, gets on along the path until its
    // deadline: round a whole lap at least (the first deadline gives it the
    // time to reach the line from the back of the grid and to go round once
    // more), and once away from the grid never held up for a second.
    EXPECT_GE(rec.humanAtDeadline, f32(rec.loop));
    EXPECT_LE(rec.humanStall, kFramesPerSecond) << "held up until frame " << rec.humanStallEnd;
}

// Circuit 4 is drawn at a track scale of 2 over a face grid of half: the
// scene's and the collision's lookups meet two scales apart from 1 and from
// each other. The human's car casts its shadow on the road (the faces under
// its footprint found through the face grid at the grid's scale) in every
// frame it drives.
TEST_P(DemoRace, OnTheScaledCircuitTheHumansCarCastsItsShadowOnTheRoad) {
    RUN_RACE(rec, GetParam().cars);
    EXPECT_EQ(rec.trackScale, kCartDemoCircuitScale.track);
    EXPECT_EQ(rec.faceScale, kCartDemoCircuitScale.grid);
    EXPECT_NE(rec.trackScale, 1.0f);
    EXPECT_NE(rec.faceScale, 1.0f);
    EXPECT_NE(rec.trackScale, rec.faceScale);
    ASSERT_GT(rec.humanFrames, 20 * kFramesPerSecond);
    EXPECT_EQ(rec.humanShadowed, rec.humanFrames);
}

TEST_P(DemoRace, EveryComputerDriverKeepsGainingGround) {
    RUN_RACE(rec, GetParam().cars);
    // None stays put longer than its recovery takes.
    for (s32 i = 1; i < rec.carCount; i++)
        EXPECT_LE(rec.stall[size_t(i)], kRecoveryFrames)
            << "car " << i << " gained no ground for " << rec.stall[size_t(i)] << " frames until frame "
            << rec.stallEnd[size_t(i)] << " (progress " << rec.progress[size_t(i)] << ")";
}

// Runs the track's field's race in a child process (the game thread never
// returns), `delayUs` of the machine's time slowing the threads beside the
// game's, to the race-over screen or 3000 race frames; the digests go to
// `path`, what it read of the cart to `path`.cartreads. The child's exit
// status: 0 when the race ran and both were written.
pid_t RaceInChild(u32 delayUs, const std::string& path) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    DemoRace_DelayOtherThreads(delayUs);
    DemoRace_NoteCartReads();
    const std::string error = DemoRace_Run(kDemoRaceField, [](s32 f) {
        FakePads_Set(0, DemoRace_Pad(f));
        DemoRace_Frame();
        return Port_Rds16(&gGame->mode) != kFlowModeRaceOver && f < 3000;
    }, DemoRacePace::kUnpaced);
    std::ofstream reads(path + ".cartreads");
    reads << DemoRace_CartReads();
    reads.close();
    _exit(error.empty() && reads && DemoRace_WriteDigests(path) ? 0 : 1);
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The game's clock is the frame step's alone, so a machine that is slow in
// the boot or between frames changes nothing the game does: the race is the
// same frame by frame, the lead-in's presses of A included.
TEST(DemoRaceRepeat, TheRaceIsTheSameFrameByFrameWhateverTheOtherThreadsTimes) {
    if (!DemoRace_Digests().empty()) GTEST_SKIP() << "a race already ran in this process";
    const std::string base = ::testing::TempDir() + "demo_race_" + std::to_string(getpid());
    const std::string plain = base + "_plain.txt", delayed = base + "_delayed.txt";
    // 40 ms at the start (two frames and more), 0.3 ms before each task.
    const pid_t a = RaceInChild(0, plain), b = RaceInChild(300, delayed);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int sa = 0, sb = 0;
    ASSERT_EQ(waitpid(a, &sa, 0), a);
    ASSERT_EQ(waitpid(b, &sb, 0), b);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << "the plain race ran";
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << "the delayed race ran";
    const std::vector<std::string> p = Lines(plain), d = Lines(delayed);
    const std::string planted = DemoPlanted();
    for (const std::string& run : {plain, delayed}) {
        ExpectTheCartPlantedWhatTheRunRead(Slurp(run + ".cartreads"), planted);
        std::remove((run + ".cartreads").c_str());
        std::remove(run.c_str());
    }
    ASSERT_GT(p.size(), size_t(kDemoRaceMaxLeadIn / 4)) << "the race ran its frames";
    size_t first = 0;
    while (first < p.size() && first < d.size() && p[first] == d[first]) first++;
    EXPECT_EQ(first, p.size()) << "the runs part at frame " << first << " of " << p.size();
    EXPECT_EQ(p.size(), d.size());
}

// The pause menu and the two screens it opens over the race, played on the
// human's pad from race frame 60: Start; down twice to the options and A; B
// back; down to the records and A; B back; down (round to "continue") and
// A. The gas is held before and after, let go in between so that each A is
// a fresh press; a press every 20 frames or more, past every screen's gate.
u16 PauseButtons(s32 f) {
    struct Press {
        s32 frame;
        u16 buttons;
    };
    static const Press kPresses[] = {{60, kBtnStart}, {80, kBtnDDown},  {100, kBtnDDown}, {120, kBtnA},
                                     {160, kBtnB},     {200, kBtnDDown}, {220, kBtnA},     {260, kBtnB},
                                     {300, kBtnDDown}, {320, kBtnA}};
    if (f < 60 || f > 330) return kBtnA;
    for (const Press& p : kPresses)
        if (f == p.frame) return p.buttons;
    return 0;
}
constexpr s32 kPauseRunEnd = 450;

// The pause marks each sound request paused with a byte store, the resume
// clears it, and the sound world's walks read the flag with the request's
// live byte beside it: a read of the two as one 16-bit value is a load of
// another width than the stores, which the shadow reports. A race paused
// into the options and the records and resumed logs no "shadow: " line
// (the start-up's count of converted values aside). Run in a child (one
// race per process), its log written to a file.
TEST(DemoRacePause, PausedIntoTheOptionsAndTheRecordsAndResumedTheRaceLogsNoShadowLine) {
    if (!DemoRace_Digests().empty()) GTEST_SKIP() << "a race already ran in this process";
    const std::string base = ::testing::TempDir() + "demo_race_pause_" + std::to_string(getpid());
    const std::string logPath = base + "_log.txt", modesPath = base + "_modes.txt", readsPath = base + "_reads.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(2);
        std::string modes;
        s16 last = -1;
        DemoRace_NoteCartReads();
        const std::string error = DemoRace_Run(kDemoRaceField, [&](s32 f) {
            FakePads_Set(0, FakePad{true, PauseButtons(f), 0, 0, false});
            DemoRace_Frame();
            const s16 mode = Port_Rds16(&gGame->mode);
            if (mode != last) modes += std::to_string(mode) + " ";
            last = mode;
            return f < kPauseRunEnd;
        }, DemoRacePace::kUnpaced);
        std::ofstream(modesPath) << modes;
        std::ofstream reads(readsPath);
        reads << DemoRace_CartReads();
        reads.close();
        _exit(error.empty() && reads ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string log = Slurp(logPath), modes = Slurp(modesPath), reads = Slurp(readsPath);
    std::remove(logPath.c_str());
    std::remove(modesPath.c_str());
    std::remove(readsPath.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    ExpectTheCartPlantedWhatTheRunRead(reads, DemoPlanted());
    // The screens the presses reached, in order: race, pause, options,
    // pause, records, pause, race.
    ASSERT_EQ(modes, "28 31 32 31 39 31 28 ") << log;
    std::string shadow;
    for (size_t at = log.find("shadow: "); at != std::string::npos; at = log.find("shadow: ", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find("static values converted") == std::string::npos) shadow += line + "\n";
    }
    EXPECT_EQ(shadow, "");
}

auto CaseName = [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); };
INSTANTIATE_TEST_SUITE_P(Fields, DemoRace,
                         ::testing::Values(FieldCase{"TheTracksField", kDemoRaceField},
                                           FieldCase{"TheDoubledField", kDemoRaceDoubledField}),
                         CaseName);
}  // namespace
