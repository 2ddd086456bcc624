// The path's queries: the nearest segment and the bounded accessors, and a
// pair table that has no race definition to belong to.
#include <gtest/gtest.h>

#include "game/race/path.h"
#include "src/mem/mem.h"
#include "tests/kit/log_capture.h"
#include "tests/race/race_kit.h"

namespace {
using Path = RaceScene;

// Puts segments or nodes on the race, asks the path queries for an answer inside OnGame and
// compares it outside with fixed rows. Distances count in whole units, so 3.9 and 3.2 tie and the
// lower index wins, and a segment whose first edge point is 50 away is left out. The pair table
// query has no race definition to work from and has to answer null with one log line.
TEST_F(Path, NearestSegment) {
    struct Row {
        std::vector<Seg> segs;
        f32 x, z;
        s32 want;
        const char* what;
    } rows[] = {
        {{{0, 5, 0, -5}, {7.1f, 5, 7.1f, -5}}, 3.9f, 0, 0, "3.9 and 3.2 both count as 3: the lower index"},
        {{{0, 5, 0, -5}, {6.4f, 5, 6.4f, -5}}, 3.9f, 0, 1, "2.5 beats 3.9"},
        {{{49.9f, 0, 49.9f, 10}}, 0, 0, 0, "first edge point 49.9 away: counted"},
        {{{50, 0, 50, 10}}, 0, 0, -1, "50 away: skipped"},
        {{{0, 60, 0, 70}, {80, 0, 80, 10}}, 0, 0, -1, "beyond 50 from every segment"},
    };
    for (const Row& r : rows) {
        setPath(r.segs);
        // Neither an index nor the -1 for no segment, so an answer that was never written cannot
        // match a row.
        s32 got = -2;
        OnGame([&] { got = Track_FindNearestSegment(r.x, 7, r.z); });
        EXPECT_EQ(got, r.want) << r.what;
    }
}

TEST_F(Path, AccessorsStayInsideThePath) {
    straightPath(4);
    race->nodeCount = 4;
    SegmentInfo* info = nullptr;
    OnGame([&] { info = static_cast<SegmentInfo*>(Mem_Alloc(4 * sizeof(SegmentInfo))); });
    for (s32 i = 0; i < 4; i++) info[i] = {100 + i, i};
    race->nodeInfo = info;
    struct Row {
        s32 index;
        bool node;
        s32 speed;
    } rows[] = {{-1, false, 0}, {0, true, 100}, {3, true, 103}, {4, false, 0}};
    for (const Row& r : rows) {
        const TrackNode* n = nullptr;
        const SegmentInfo* si = nullptr;
        OnGame([&] {
            n = Track_GetNode(r.index);
            si = Track_SegmentInfo(r.index);
        });
        EXPECT_EQ(n != nullptr, r.node) << r.index;
        // The record is read for -1 and 4 too: out of range the info accessor has to return a
        // readable record with speed 0, where the node accessor returns null.
        EXPECT_EQ(si->speedLimit, r.speed) << r.index;
    }
}

TEST_F(Path, APairTableNeedsARaceDefinition) {
    LogCapture log;
    void* table = reinterpret_cast<void*>(1);
    OnGame([&] { table = PairTable_Load(12345); });
    std::string text = log.text();
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(CountOf(text, "track: pair table 12345 without a race definition; not loaded"), 1u) << text;
}
}  // namespace
