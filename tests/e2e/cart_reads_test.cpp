// The whole-game runs' check of their reports against the demo cart's
// planted file: what it lists, what the allowed rows hide.
#include "tests/e2e/cart_reads_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "gmor_rows.h"

namespace {

// A report and a planted file of a few things: kUiTextTable's bytes 0-15
// read, 0-7 planted; a resource and a file asked for and planted, and one
// of each not.
constexpr char kReads[] =
    "row kUiTextTable 0x8007F84C bytes 0-15\n"
    "row gWeatherOff 0x8008F820 bytes 0-0\n"
    "resource 0\n"
    "resource 72001\n"
    "file tracks/OVAL.O\n"
    "file sky.bin\n";
constexpr char kPlanted[] =
    "row kUiTextTable 0x8007F84C bytes 0-7\n"
    "resource 72001\n"
    "file oval.o\n";

TEST(CartReads, ListsWhatWasReadAndNotPlantedInTheReportsForm) {
    EXPECT_EQ(CartReadsNotPlanted(kReads, kPlanted, nullptr, 0),
              "row kUiTextTable 0x8007F84C bytes 8-15\n"
              "row gWeatherOff 0x8008F820 bytes 0-0\n"
              "resource 0\n"
              "file SKY.BIN\n");
    EXPECT_EQ(CartReadsNotPlanted(kPlanted, kPlanted, nullptr, 0), "") << "all planted";
    EXPECT_EQ(CartReadsNotPlanted("", kPlanted, nullptr, 0), "") << "nothing read";
}

// An allowed range hides its bytes and no others: a byte on each side of
// it stays listed, and a row of another name is not hidden by it.
TEST(CartReads, AnAllowedRowHidesItsOwnBytesOnly) {
    const CartReadAllowed kSome[] = {{"kUiTextTable", 10, 13, "test"}};
    EXPECT_EQ(CartReadsNotPlanted(kReads, kPlanted, kSome, 1),
              "row kUiTextTable 0x8007F84C bytes 8-9\n"
              "row kUiTextTable 0x8007F84C bytes 14-15\n"
              "row gWeatherOff 0x8008F820 bytes 0-0\n"
              "resource 0\n"
              "file SKY.BIN\n");
    const CartReadAllowed kWhole[] = {{"kUiTextTable", 0, kWholeRow, "test"},
                                      {"gWeatherOff", 0, kWholeRow, "test"},
                                      {"resource", 0, 0, "test"},
                                      {"file SKY.BIN", 0, 0, "test"}};
    EXPECT_EQ(CartReadsNotPlanted(kReads, kPlanted, kWhole, 4), "");
}

// A range of resource ids hides its ids from first to last and no others.
TEST(CartReads, AnAllowedRangeOfResourcesHidesItsIdsOnly) {
    const CartReadAllowed kRange[] = {{"resource", 33000, 33011, "test"}};
    EXPECT_EQ(CartReadsNotPlanted("resource 32999\nresource 33000\nresource 33011\nresource 33012\n", "", kRange, 1),
              "resource 32999\nresource 33012\n");
}

// Two rows read at once are listed apart, each by its own name.
TEST(CartReads, RunsOfTwoRowsStayApart) {
    EXPECT_EQ(CartReadsNotPlanted("row gHudTeamScoreText 0x8007F840 bytes 10-11\nrow kUiTextTable 0x8007F84C bytes 0-1\n",
                                  "", nullptr, 0),
              "row gHudTeamScoreText 0x8007F840 bytes 10-11\nrow kUiTextTable 0x8007F84C bytes 0-1\n");
}

struct List {
    const char* name;
    const CartReadAllowed* entries;
    u32 count;
};
const List kLists[] = {{"kCartReadsAllowed", kCartReadsAllowed, kCartReadsAllowedCount}};

bool IsRow(const char* name) {
    for (u32 i = 0; i < kGameRamRowCount; i++)
        if (strcmp(kGameRamRows[i].name, name) == 0) return true;
    return false;
}

// Every entry of the list gives its reason and names a registry row of RAM,
// the resources or a file; no thing is in it twice.
TEST(CartReads, EveryListedThingIsRealAndHasItsReasonOnce) {
    std::set<std::string> seen;
    for (const List& l : kLists)
        for (u32 i = 0; i < l.count; i++) {
            const CartReadAllowed& a = l.entries[i];
            const std::string thing = a.thing;
            EXPECT_GT(strlen(a.why), 10u) << l.name << ": " << thing;
            EXPECT_LE(a.first, a.last) << l.name << ": " << thing;
            EXPECT_TRUE(thing == "resource" || thing.rfind("file ", 0) == 0 || IsRow(a.thing))
                << l.name << ": " << thing << " is no registry row of RAM";
            EXPECT_TRUE(seen.insert(thing + "/" + std::to_string(a.first)).second) << l.name << ": " << thing;
        }
}

}  // namespace
