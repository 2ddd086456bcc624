// Standings lists: the build, the one-car re-sort, the comparators and the
// place query.
#include <gtest/gtest.h>

#include <string>

#include "game/race/player_slot.h"
#include "game/vehicle/physics.h"
#include "game/race/standings.h"
#include "game/vehicle/car.h"
#include "tests/race/race_kit.h"

namespace {
// Each test gives its cars scores, builds a list and reads it as a string of ids. Reading it both
// ways matters because an insert or move has to keep the next and prev links in agreement.
class Standings : public RaceScene {
protected:
    // Car ids from the head to the tail, as "3 1 2".
    std::string order(StandingsList* list) {
        std::string s;
        // The guard ends the walk after 30 nodes, so a list wrongly linked into a ring fails a
        // comparison and does not hang the test.
        s32 guard = 0;
        for (StandingsNode* n = list->head; n && guard < 30; n = n->next, guard++) {
            if (!s.empty()) s += " ";
            s += std::to_string(static_cast<Car*>(n->car)->id);
        }
        return s;
    }
    // Tail to head through the prev links: the same cars reversed.
    std::string backward(StandingsList* list) {
        StandingsNode* n = list->head;
        while (n && n->next) n = n->next;
        std::string s;
        for (; n; n = n->prev) {
            if (!s.empty()) s += " ";
            s += std::to_string(static_cast<Car*>(n->car)->id);
        }
        return s;
    }
    void build(StandingsList* list) {
        OnGame([&] { List_BuildSorted(list); });
    }
    void resort(Car* car) {
        OnGame([&] { Standings_Resort(&race->scoreList, car); });
    }
    // A car's id is its index in the scores, so the ids in an expected string can be looked up
    // directly in the score table.
    std::vector<Car*> cars(const std::vector<s32>& scores) {
        std::vector<Car*> out;
        for (size_t i = 0; i < scores.size(); i++) {
            Car* c = addCar(s32(i));
            c->score = scores[i];
            out.push_back(c);
        }
        return out;
    }
};

TEST_F(Standings, BuildWithEqualKeysReversesTheTable) {
    cars({5, 5, 5, 5});
    build(&race->scoreList);
    // Equal keys end up as if each car were put in above those already there: 0, then 1 0, then 2
    // 1 0, then 3 2 1 0.
    EXPECT_EQ(order(&race->scoreList), "3 2 1 0");
    EXPECT_EQ(backward(&race->scoreList), "0 1 2 3");
}

TEST_F(Standings, BuildSortsByKey) {
    cars({1, 9, 4, 9, 0});
    build(&race->scoreList);
    // Scores 9, 9, 4, 1 and 0 from the head. Of the two nines car 3 stands above car 1, since the
    // later car goes above its equal.
    EXPECT_EQ(order(&race->scoreList), "3 1 2 0 4");
    EXPECT_EQ(backward(&race->scoreList), "4 0 2 1 3");
}

TEST_F(Standings, ResortMovesOnlyTheChangedCar) {
    struct Row {
        std::vector<s32> scores;
        s32 car, newScore;
        const char* want;
        const char* what;
    } rows[] = {
        {{9, 7, 5, 3}, 0, 4, "1 2 0 3", "a fallen key sinks below every higher key"},
        {{9, 7, 5, 3}, 3, 8, "0 3 1 2", "a risen key climbs over lower keys"},
        {{9, 7, 7, 7, 1}, 1, 7, "0 1 3 2 4", "an unchanged key climbs over its equals"},
        {{9, 7, 5, 3}, 3, 0, "0 1 2 3", "the tail whose key fell stays"},
        {{9, 7, 5, 3}, 0, 12, "0 1 2 3", "the head whose key rose stays"},
        {{9, 7, 5, 3}, 1, 3, "0 2 1 3", "a fall to an equal key stops above it"},
    };
    for (const Row& r : rows) {
        // Run again for each row, so that no car or list from the row before takes part.
        SetUp();
        std::vector<Car*> cs = cars(r.scores);
        build(&race->scoreList);
        cs[r.car]->score = r.newScore;
        resort(cs[r.car]);
        EXPECT_EQ(order(&race->scoreList), r.want) << r.what;
        // Only the lengths are compared. With one-digit ids this shows that the prev links still
        // reach every car, not that their order is right.
        EXPECT_EQ(backward(&race->scoreList).size(), std::string(r.want).size()) << r.what;
    }
}

TEST_F(Standings, ScoreKeyAddsTheCounterOfTheRaceKind) {
    Car* a = addCar(0);
    Car* b = addCar(1);
    a->score = 10, a->counterB = 0, a->counterC = 5;   // arena counter
    b->score = 10, b->counterB = 3, b->counterC = 0;   // checkpoint points
    struct Row {
        s32 arena;
        u8 ab, ba;
    } rows[] = {{1, 1, 0}, {0, 0, 1}};
    for (const Row& r : rows) {
        race->arena = r.arena;
        u8 ab = 2, ba = 2;
        OnGame([&] {
            ab = Car_CompareScore(a, b);
            ba = Car_CompareScore(b, a);
        });
        EXPECT_EQ(ab, r.ab) << r.arena;
        EXPECT_EQ(ba, r.ba) << r.arena;
    }
}

TEST_F(Standings, RacePositionComparator) {
    straightPath(10);
    // Sets three laps for track 4, at four bytes an entry; the row in which both cars have done 3
    // laps depends on it.
    PlantBE32(GameAddr::gLapsPerTrack + 4 * 4, 3);
    Car* a = addCar(0);
    Car* b = addCar(1);
    struct Row {
        s32 lapsA, lapsB, segA, segB;
        f32 xA, xB;   // positions on segment 5, whose gate lies at x = 50
        u8 want;
        const char* what;
    } rows[] = {
        {2, 1, 0, 9, 0, 0, 1, "more laps"},
        {1, 2, 9, 0, 0, 0, 0, "fewer laps"},
        {3, 3, 0, 9, 0, 0, 1, "both finished"},
        {2, 2, 6, 5, 0, 0, 1, "higher segment"},
        {2, 2, 5, 6, 0, 0, 0, "lower segment"},
        {2, 2, 5, 5, 48, 44, 1, "nearer the gate"},
        {2, 2, 5, 5, 44, 48, 0, "farther from the gate"},
        {2, 2, 5, 5, 46, 46, 0, "level: not strictly ahead"},
    };
    for (const Row& r : rows) {
        a->lapsDone = r.lapsA, b->lapsDone = r.lapsB, a->seg = r.segA, b->seg = r.segB;
        place(a, r.xA, 1);
        place(b, r.xB, -2);
        // The comparator's answers are 0 and 1, so a 2 that survives means no answer was stored.
        u8 got = 2;
        OnGame([&] { got = Car_CompareRacePosition(a, b); });
        EXPECT_EQ(got, r.want) << r.what;
    }
}

TEST_F(Standings, PlaceCountsCarsOutOfPlay) {
    std::vector<Car*> cs = cars({9, 7, 5, 3});
    build(&race->scoreList);
    // Out of play does not mean out of the list: car 1 keeps place 2 and those behind it do not
    // move up. Places count from 1, and 99 is the answer for a car that is not found.
    cs[1]->inPlay = 0;
    Car stranger = {};
    stranger.id = 17;
    struct Row {
        Car* car;
        s32 place;
    } rows[] = {{cs[0], 1}, {cs[1], 2}, {cs[2], 3}, {cs[3], 4}, {&stranger, 99}};
    for (const Row& r : rows) {
        s32 got = 0;
        OnGame([&] { got = ItemList_IndexOf(&race->scoreList, r.car); });
        EXPECT_EQ(got, r.place) << r.car->id;
    }
}

TEST_F(Standings, PlaceWalksNoFurtherThanTheCarCount) {
    std::vector<Car*> cs = cars({9, 7, 5});
    build(&race->scoreList);
    // Car 2 is still linked as the third node, but the walk stops after two and reports it as not
    // found.
    race->carCount = 2;   // the list is longer than the race says
    s32 second = 0, third = 0;
    OnGame([&] {
        second = ItemList_IndexOf(&race->scoreList, cs[1]);
        third = ItemList_IndexOf(&race->scoreList, cs[2]);
    });
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 99);
}

TEST_F(Standings, PlayerPositionUsesTheListOfTheRaceKind) {
    std::vector<Car*> cs = cars({1, 9, 4});
    straightPath(10);
    // The two orders are set against each other: by road car 0 leads with segment 8 over 5 and 2,
    // by points it is last with 1 under 9 and 4. The place shows which list was asked.
    cs[0]->seg = 8;   // first on the road, last on points
    cs[1]->seg = 2;
    cs[2]->seg = 5;
    gPlayerSlots[0].car = cs[0];
    build(&race->scoreList);
    struct Row {
        s32 arena;
        s32 place;
    } rows[] = {{0, 1}, {1, 3}};
    for (const Row& r : rows) {
        race->arena = r.arena;
        if (!r.arena) build(&race->positionList);
        else race->positionList.head = nullptr;   // never built on an arena
        s32 got = 0;
        OnGame([&] { got = Race_GetPlayerPosition(); });
        EXPECT_EQ(got, r.place) << r.arena;
    }
}

TEST_F(Standings, MoveUpAndDownSwapNeighbours) {
    std::vector<Car*> cs = cars({9, 7, 5});
    build(&race->scoreList);
    // Both moves swap with a neighbour whatever the keys say: car 2 passes car 1 with 5 against 7,
    // and then car 0 drops below car 2 despite its 9.
    OnGame([&] { ItemList_MoveUp(&race->scoreList, cs[2]); });
    EXPECT_EQ(order(&race->scoreList), "0 2 1");
    OnGame([&] { ItemList_MoveDown(&race->scoreList, cs[0]); });
    EXPECT_EQ(order(&race->scoreList), "2 0 1");
}

TEST_F(Standings, FreeAllReturnsEveryNode) {
    u32 before = HeapFree();
    cars({1, 2, 3, 4, 5, 6});
    // Taken after the cars exist, so the difference below is the list's own nodes: 6 times 16, or
    // 96 bytes.
    u32 withCars = HeapFree();
    build(&race->scoreList);
    EXPECT_EQ(withCars - HeapFree(), 6u * 16u) << "a node and its heap header per car";
    OnGame([&] { List_FreeAll(&race->scoreList); });
    EXPECT_EQ(HeapFree(), withCars);
    // Confirms that the measure reacts at all: allocating the cars must have lowered the free
    // heap.
    EXPECT_LT(withCars, before);
}
}  // namespace
