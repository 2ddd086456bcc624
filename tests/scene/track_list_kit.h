// Track display lists for the scene's tests: texture, scroll-table and
// animation-group resources in the test cart, and lists built in a heap
// block in the cart's byte order with their header's arrays as addresses
// (as the loader hands them to the relocation).
#pragma once
#include <string>
#include <vector>

#include "game/scene/tex_anim.h"
#include "game/scene/track_display.h"
#include "tests/race/race_kit.h"

enum : s32 {
    kListTexA = 7001,
    kListTexB = 7002,
    kListTexC = 7003,
    kListFrame0 = 7010,  // frames 0-2 of group 0
    kListScrollTable = 7020,
    kListGroupTable = 7021,
    kListSky = 45004,   // 64 bytes, its root record 8 bytes in
};
constexpr u32 kListSkyList = 0x80123450u;  // the word at +0x20 of the sky's root record

struct ListScroll {
    s32 id;
    s16 periodMs;
    s8 s, t;
};
struct ListGroup {
    std::vector<s32> ids;  // up to five
    s8 count;
    s16 periodMs;
};

// A list in a heap block: [header 24][commands][vertices], then a guard
// block whose bytes must never change.
struct BuiltList {
    u8* block = nullptr;
    TrackDlHeader* header = nullptr;
    u32 commands = 0, vertices = 0;  // addresses
    u32 blockBytes = 0;
    u8* guard = nullptr;
};

class TrackLists : public RaceScene {
protected:
    void SetUp() override;
    void TearDown() override;
    // The texture resources (kListTex*, kListFrame0..+2), the sky, and the two tables
    // when given; loaded with Res_Get when `load`.
    void placeResources(const std::vector<ListScroll>& scrolls, const std::vector<ListGroup>& groups,
                        bool load = true);
    // commands as w0, w1 pairs; nv zeroed vertices. Sizes may be overridden
    // to make damaged headers.
    BuiltList build(const std::vector<u32>& commands, s32 nv, s32 countOverride = -1, s32 vertexOverride = -1,
                    s32 commandOffset = 0);
    void relocate(const BuiltList& l);
    static u32 word(const BuiltList& l, u32 command, u32 half);
    static s32 count(s32 id);
    static u32 instanceOf(s32 id);
    static bool guardIntact(const BuiltList& l);
};
