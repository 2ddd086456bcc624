// gmor_findcart: the program's cart search run from the folder of the
// program it is given, with the digest it was built with (here the core
// boot cart's), as the program started from there would run it.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "port/src/rom.h"
#include "tests/kit/program_run.h"
#include "tests/port/src/temp_folder.h"

namespace {

// Where the cart image is put, relative to the program's folder F (a link
// to the program lives in folder L).
enum Place { kNowhere, kDataFolder, kProgramFolder, kLinkDataFolder, kGmorRom, kGmorRomRefused };

struct Case {
    const char* name;
    Place place;
    bool byteSwapped;  // the image in .v64 order
    int rc;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Resolved(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

class FindCart : public ::testing::TestWithParam<Case> {};

TEST_P(FindCart, AcceptsWhatTheProgramInItsFolderWouldAccept) {
    const Case& c = GetParam();
    TempFolder dir;
    ASSERT_EQ(mkdir((dir / "F").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "F/Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "L").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "L/Data").c_str(), 0755), 0);
    // The tool never starts the program: any file will do.
    ASSERT_TRUE(WriteFile(dir / "F/gmor", "program"));
    ASSERT_EQ(symlink((dir / "F/gmor").c_str(), (dir / "L/gmor").c_str()), 0);

    std::vector<unsigned char> cart = ReadFileBytes(GMOR_CORE_E2E_CART);
    ASSERT_EQ(cart.size(), size_t(kRomSize));
    char digest[41];
    Port_RomSha1Hex(cart.data(), cart.size(), digest);
    if (c.byteSwapped)
        for (size_t i = 0; i + 1 < cart.size(); i += 2) std::swap(cart[i], cart[i + 1]);
    if (c.place == kGmorRomRefused) cart[0x1000] ^= 1;
    const char* at = c.place == kDataFolder       ? "F/Data/gmor.v64"
                     : c.place == kProgramFolder  ? "F/any name.V64"
                     : c.place == kLinkDataFolder ? "L/Data/gmor.z64"
                                                  : "elsewhere.bin";
    if (c.place != kNowhere) {
        ASSERT_TRUE(WriteFileBytes(dir / at, cart));
    }

    std::vector<std::string> env;
    if (c.place == kGmorRom || c.place == kGmorRomRefused) env.push_back("GMOR_ROM=" + (dir / at));
    const int rc = RunCommand({GMOR_FINDCART_CORE, dir / "L/gmor"}, env, dir.path().c_str(), dir / "out.txt");
    const std::string out = ReadFile(dir / "out.txt");
    EXPECT_EQ(rc, c.rc) << out;
    if (c.rc == 0) {
        EXPECT_NE(out.find("Loaded "), std::string::npos) << out;
        return;
    }
    // Where it looked (the program's folder, not the link's) and what it
    // accepts, on the last line; before it the refused file, if any.
    const std::string f = Resolved(dir / "F");
    EXPECT_NE(out.find("in " + f + "/Data/ or in " + f + "/:"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("SHA-1 is ") + digest), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.place == kGmorRomRefused ? 2 : 1) << out;
    if (c.place == kGmorRomRefused) {
        EXPECT_NE(out.find("GMOR_ROM (" + (dir / at) + ")"), std::string::npos) << out;
        EXPECT_NE(out.find((dir / at) + ": SHA1 "), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tool, FindCart,
    ::testing::Values(Case{"nowhere", kNowhere, false, 1},
                      // Data/ and the folder of the program the link names,
                      // in either byte order.
                      Case{"data_folder", kDataFolder, true, 0}, Case{"program_folder", kProgramFolder, false, 0},
                      // The link's own folder is not the program's.
                      Case{"link_data_folder", kLinkDataFolder, false, 1},
                      Case{"gmor_rom", kGmorRom, false, 0},
                      // One byte off: refused by its digest, with its line.
                      Case{"gmor_rom_refused", kGmorRomRefused, false, 1}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(FindCartArguments, AProgramThatIsNotThereOrNoneIsAnError) {
    TempFolder dir;
    EXPECT_EQ(RunCommand({GMOR_FINDCART_CORE}, {}, dir.path().c_str(), dir / "out.txt"), 2);
    EXPECT_NE(ReadFile(dir / "out.txt").find("usage: gmor_findcart PROGRAM"), std::string::npos);
    EXPECT_EQ(RunCommand({GMOR_FINDCART_CORE, dir / "nothing"}, {}, dir.path().c_str(), dir / "out.txt"), 2);
    EXPECT_NE(ReadFile(dir / "out.txt").find(dir / "nothing"), std::string::npos);
}

}  // namespace
