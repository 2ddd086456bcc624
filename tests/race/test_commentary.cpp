// Race commentary: which lines player 0's race calls for, frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game.h"
#include "game/race/commentary.h"
#include "game/race/progress.h"
#include "game/race/standings.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "src/libc/gmor_math.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/rand_seed.h"
#include "tests/race/rules_kit.h"

namespace {
// Nanoseconds in a second. Race clock values and cutoff times here are nanosecond counts, so 90 *
// kS is 90 s.
constexpr u64 kS = 1'000'000'000ull;

// Each test sets up the race state by hand, runs one or more frames and matches the traced
// announcer calls as text. The once-only state lives in globals outside the fixture, which is why
// SetUp and many of the loops reset it.
class Commentary : public RulesScene {
protected:
    Car* p = nullptr;
    std::vector<Car*> others;
    void SetUp() override {
        RulesScene::SetUp();
        OnGame([] { Announcer_ResetRace(); });
        // The stored count starts above any field used here, so the first frame with 2 to 11 cars
        // in play may call a cars-left line. Tests that want that line out of the trace lower the
        // count first.
        gCarsLeftCount = 20;
        gAnnDeadlineWarned[0] = gAnnDeadlineWarned[1] = 0;
        gRaceSetupGameType = 1;
        field(8, 8);
    }
    // n cars, player 0's in score place `place` (1 = leading), all in play.
    void field(s32 n, s32 place) {
        // Emptying the car table and the score list lets a test call field again with another size
        // or place, without the earlier cars staying in the race.
        race->carCount = 0;
        race->scoreList.head = nullptr;
        others.clear();
        for (s32 i = 0; i < n; i++) {
            bool mine = i == place - 1;
            // Player 0's car gets id 0 and pad 0. The others get 1 + i, which can never be 0, and
            // pad -1 for a computer driver.
            Car* c = boxCar(mine ? 0 : 1 + i, 0, 0, mine ? 0 : -1);
            c->cutoffTime = 100 * kS;
            c->score = 1000 - i;   // table order is score order
            if (mine) p = c;
            else others.push_back(c);
        }
        // Must come after the loop, since the order is built from the scores set there. The scores
        // fall by one per car, so there are no ties and the place is exact.
        OnGame([&] { List_BuildSorted(&race->scoreList); });
        race->carsInPlay = n;
        race->humansInPlay = 1;
        race->arena = 0;
    }
    // Runs one commentary update and returns only the calls made in it, because the trace is
    // cleared first. An empty string means that no traced call was made.
    std::string frame() {
        CallTrace_Clear();
        OnGame([] { Announcer_UpdateRace(); });
        return CallTrace_Text();
    }
};

// Eight cars in play against a stored count of 20 would call for a cars-left line, so an empty
// trace shows that these setups return before that step.
TEST_F(Commentary, NothingIsSaidInTheTeamGamesOrWithoutHumans) {
    p->health = 3;
    struct Case {
        s32 type, sub, humans;
    } cases[] = {{3, 1, 1}, {3, 2, 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        gRaceSetupGameType = c.type, gRaceSetupSubType = c.sub, race->humansInPlay = c.humans;
        EXPECT_EQ(frame(), "") << c.type << c.sub << c.humans;
    }
}

// The cars left are those in play minus one. A line is called when that number is 1 to 10 and
// below the stored count: 6 in play leaves 5, so a stored 6 speaks and a stored 5 stays silent.
// The entry called is 201 plus the number left, 206 for five.
TEST_F(Commentary, CarsLeftAreCountedDownToOneFromTen) {
    struct Case {
        s32 inPlay;
        u8 countBefore;
        const char* said;
    } cases[] = {{12, 20, ""}, {11, 20, "Announcer_ReplaceQueued:n11:211"}, {6, 8, "Announcer_ReplaceQueued:n11:206"},
                 {6, 6, "Announcer_ReplaceQueued:n11:206"}, {6, 5, ""}, {1, 5, ""}};
    for (const Case& c : cases) {
        gRaceSetupGameType = 3;  // stops right after the count
        gRaceSetupSubType = 0;
        race->carsInPlay = c.inPlay;
        gCarsLeftCount = c.countBefore;
        std::string t = frame();
        EXPECT_EQ(t, c.said) << c.inPlay;
    }
    // One car left: entry 0 or 1 of the list.
    race->carsInPlay = 2;
    gCarsLeftCount = 5;
    std::string t = frame();
    // With one car left, either of the first two entries may be drawn, so the test accepts both.
    // The stored count then holds 1, the cars left and not the cars in play.
    EXPECT_TRUE(t == "Announcer_ReplaceQueued:n11:201" || t == "Announcer_ReplaceQueued:n11:202") << t;
    EXPECT_EQ(gCarsLeftCount, 1);
}

// The eight cars leave seven, and a stored count of 7 is not above that, so no cars-left line
// mixes with the lead line.
TEST_F(Commentary, LeadingSixtyFramesAnnouncesOnceUntilTheLeadIsLost) {
    field(8, 1);
    race->carsInPlay = 8;
    gCarsLeftCount = 7;
    s32 said = 0;
    for (s32 f = 0; f < 100; f++) {
        std::string t = frame();
        said += s32(CountOf(t, "Announcer_QueueRandom:n4"));
        // Frame 59 is the 60th update and is still silent. The 61st update takes the count past 60
        // and calls the line.
        if (f == 59) EXPECT_EQ(said, 0);
        if (f == 60) EXPECT_EQ(said, 1);
    }
    EXPECT_EQ(said, 1);
    // The count stops at 61 although 100 frames were led. Resting there is what keeps the line
    // from being called again.
    EXPECT_EQ(gLeadFrames, 61);
    // Not first: the count starts over.
    field(8, 2);
    gCarsLeftCount = 7;
    frame();
    EXPECT_EQ(gLeadFrames, 0);
    // The time trial counts to 60 and never announces; an arena has its list.
    gRaceSetupGameType = 2;
    field(8, 1);
    gCarsLeftCount = 7;
    for (s32 f = 0; f < 100; f++) EXPECT_EQ(CountOf(frame(), "Announcer_QueueRandom"), 0u);
    EXPECT_EQ(gLeadFrames, 60);
    gRaceSetupGameType = 1;
    race->arena = 1;
    // The time trial left the count at 60 and player 0 still leads, so this single frame takes it
    // to 61 and the arena's own list is used.
    EXPECT_EQ(CountOf(frame(), "Announcer_QueueRandom:216,217"), 1u);
}

TEST_F(Commentary, LowHealthIsCalledOnceByTheTrackKind) {
    struct Case {
        s32 arena;
        s32 health;
        const char* said;
    } cases[] = {{1, 11, ""},  {1, 10, "Announcer_Request:160"}, {1, 6, "Announcer_Request:160"}, {0, 8, ""},
                 {1, 5, "Commentary_PickRandom:n4:218"}, {0, 1, "Commentary_PickRandom:n1:218"}, {1, 0, ""}};
    for (const Case& c : cases) {
        OnGame([] { Announcer_ResetRace(); });
        field(8, 3);
        gCarsLeftCount = 7;
        // Set after field, which puts arena back to 0.
        race->arena = c.arena;
        p->health = c.health;
        std::string t = frame();
        if (*c.said) EXPECT_EQ(CountOf(t, c.said), 1u) << c.health << " " << t;
        else EXPECT_EQ(CountOf(t, "Announcer_Request:160") + CountOf(t, "Commentary_PickRandom:n"), 0u) << t;
        // The health has not changed, so only the spent occasion can keep the second frame silent.
        EXPECT_EQ(CountOf(frame(), "160") + CountOf(frame(), "Commentary_PickRandom:n4"), 0u);
    }
    // Very low health also counts as the low-health occasion.
    OnGame([] { Announcer_ResetRace(); });
    race->arena = 1;
    p->health = 4;
    frame();
    p->health = 8;
    EXPECT_EQ(CountOf(frame(), "Announcer_Request:160"), 0u);
}

// Draws 0 to 25 speak, which makes 26 chances in 100. The 149.9 case gets the winning draw 0, so
// its silence comes from the speed alone; 150 itself counts as reached.
TEST_F(Commentary, TopSpeedIsCalledWithOddsOf26In100AndOnlyOnce) {
    // The draw: seeds whose first rand % 100 is 25 and 26.
    struct Case {
        f32 speed;
        s32 draw;
        bool said;
    } cases[] = {{149.9f, 0, false}, {150, 25, true}, {150, 26, false}};
    for (const Case& c : cases) {
        OnGame([] { Announcer_ResetRace(); });
        field(8, 3);
        gCarsLeftCount = 7;
        p->rb.body.prev.vel = {c.speed, 0, 0};
        gRandSeed = SeedForDraw(c.draw, 100);
        std::string t = frame();
        EXPECT_EQ(CountOf(t, "Announcer_Request:168"), c.said ? 1u : 0u) << c.speed << c.draw << t;
        // Said or not, the occasion is spent once the speed was reached.
        gRandSeed = SeedForDraw(0, 100);
        EXPECT_EQ(CountOf(frame(), "Announcer_Request:168"), 0u);
    }
}

TEST_F(Commentary, TheDeadlineIsWarnedTwiceOnTheWayDown) {
    // Standing still keeps the top-speed line from being called for in these frames.
    p->rb.body.prev.vel = {0, 0, 0};
    // Thresholds 10 s and 5 s before the deadline at 100 s.
    struct Step {
        // With the cutoff at 100 s, 89 s leaves 11 s and is too early, while 90 s leaves exactly
        // 10 s and counts. Draw 20 still speaks; the end of the test shows that 21 does not.
        u64 now;
        s32 draw;
        const char* said;
    } steps[] = {{89 * kS, 0, ""}, {90 * kS, 20, "Announcer_Request:141"}, {94 * kS, 0, ""}, {95 * kS, 0, ""}};
    for (const Step& s : steps) {
        setNow(s.now);
        gRandSeed = SeedForDraw(s.draw, 100);
        std::string t = frame();
        EXPECT_EQ(CountOf(t, "141") + CountOf(t, "Commentary_PickRandom"), *s.said ? 1u : 0u) << s.now << t;
        if (*s.said) EXPECT_EQ(CountOf(t, s.said), 1u) << t;
    }
    // The second warning comes on its own when the first was skipped, also
    // once the deadline has passed (a negative span).
    gAnnDeadlineWarned[0] = 1;
    // Setting the flags by hand leaves only the second warning open. At 120 s the time left is -20
    // s, which still counts as under the threshold.
    gAnnDeadlineWarned[1] = 0;
    setNow(120 * kS);
    EXPECT_EQ(CountOf(frame(), "Commentary_PickRandom:n5:222"), 1u);
    EXPECT_EQ(CountOf(frame(), "Commentary_PickRandom"), 0u);
    // Both clear, a deadline long past: warning 1 (drawn at 21: not said).
    gAnnDeadlineWarned[0] = gAnnDeadlineWarned[1] = 0;
    gRandSeed = SeedForDraw(21, 100);
    EXPECT_EQ(CountOf(frame(), "141"), 0u);
    EXPECT_EQ(gAnnDeadlineWarned[0], 1);
    // One frame spends both warnings, even though the draw kept the first one silent.
    EXPECT_EQ(gAnnDeadlineWarned[1], 1);
}

// The car in last place hears 188 plus its checkpoints, 189 to 192, but not in a field of 8. From
// five checkpoints on, the last three places get the back-marker list: places 10 to 12 of 12, or
// 14 to 16 of 16.
TEST_F(Commentary, TheBackOfTheFieldHearsItsLines) {
    struct Case {
        s32 n, place, checkpoints;
        const char* said;
    } cases[] = {
        {8, 8, 1, ""},                          // last of 8 is not place 12
        {12, 12, 1, "Announcer_Request:189"},
        {12, 12, 3, "Announcer_Request:191"},
        {12, 12, 4, "Announcer_Request:192"},
        {12, 11, 5, "Commentary_PickRandom:n2:196"},
        {12, 10, 5, "Commentary_PickRandom:n2:196"},
        {12, 9, 5, ""},
        {12, 11, 4, ""},
        {16, 14, 5, "Commentary_PickRandom:n2:196"},
        {16, 13, 5, ""},
        {16, 16, 2, "Announcer_Request:190"},
    };
    for (const Case& c : cases) {
        OnGame([] { Announcer_ResetRace(); });
        field(c.n, c.place);
        gCarsLeftCount = u8(c.n);
        race->carsInPlay = c.n;
        p->checkpointsPassed = c.checkpoints;
        // At time 0 the cutoff is still 100 s away, so no deadline warning is due.
        setNow(0);
        std::string t = frame();
        if (*c.said) EXPECT_EQ(CountOf(t, c.said), 1u) << c.n << " " << c.place << " " << c.checkpoints << " " << t;
        else EXPECT_EQ(CountOf(t, "Announcer_Request:19") + CountOf(t, "Commentary_PickRandom:n2"), 0u) << t;
        // Once only.
        t = frame();
        EXPECT_EQ(CountOf(t, "Announcer_Request:19") + CountOf(t, "Commentary_PickRandom:n2"), 0u) << t;
    }
    // Last after five checkpoints once 192 was said: the back-marker line.
    OnGame([] { Announcer_ResetRace(); });
    field(12, 12);
    gCarsLeftCount = 12;
    p->checkpointsPassed = 5;
    EXPECT_EQ(CountOf(frame(), "Announcer_Request:192"), 1u);
    EXPECT_EQ(CountOf(frame(), "Commentary_PickRandom:n2:196"), 1u);
}

// Health and arena stay the same throughout, so the line's return in the last frame can come only
// from the reset.
TEST_F(Commentary, ANewRaceRearmsTheOnceLines) {
    race->arena = 1;
    p->health = 3;
    EXPECT_EQ(CountOf(frame(), "Commentary_PickRandom:n4"), 1u);
    EXPECT_EQ(CountOf(frame(), "Commentary_PickRandom"), 0u);
    OnGame([] { Announcer_ResetRace(); });  // what a race's set-up calls
    EXPECT_EQ(CountOf(frame(), "Commentary_PickRandom:n4"), 1u);
}
}  // namespace
