/*
 * Tests Port_ReplaceFile on real files in a temporary folder. The new text is first written under
 * the target's name plus ".tmp" and then takes the target's place, so the tests look at both
 * names: the target for its content and mode, the temporary for being gone. On failure the call
 * returns -1, sets errno and puts a reason in the caller's buffer.
 */
#include "port/src/filesafe.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/port/src/temp_folder.h"

namespace {

class ReplaceFile : public ::testing::Test {
protected:
    int Replace(const std::string& path, const std::string& text) {
        // Cleared first, so that a message from an earlier call cannot pass for this one's.
        why_[0] = 0;
        return Port_ReplaceFile(path.c_str(), text.data(), text.size(), why_, sizeof why_);
    }
    // Uses lstat so that a link reports itself and not the file it names. 0 means nothing is
    // there: an existing file has its type bits set even when its permissions are 0000.
    mode_t ModeOf(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }

    TempFolder dir_;
    char why_[512];
};

TEST_F(ReplaceFile, ANewFileIsCreatedWholeAndNoTemporaryStays) {
    std::string f = dir_ / "new.bin";
    // The length is given because a string built from the literal alone would stop at the embedded
    // null.
    std::string data("a\0b\nc", 5);
    ASSERT_EQ(Replace(f, data), 0) << why_;
    EXPECT_EQ(ReadFile(f), data);
    EXPECT_EQ(ModeOf(dir_ / "new.bin.tmp"), 0u);
}

// The target's mode decides, whoever runs the program: any write bit lets the
// file be replaced (with its mode kept), none leaves it as it was.
TEST_F(ReplaceFile, TheModeOfTheTargetDecidesAndIsKept) {
    struct Case {
        mode_t mode;
        bool replaced;
    } cases[] = {
        {0400, false}, {0444, false}, {0000, false}, {0200, true}, {0020, true}, {0002, true}, {0640, true},
    };
    for (const Case& c : cases) {
        std::string f = dir_ / "target";
        unlink(f.c_str());
        WriteFile(f, "old");
        ASSERT_EQ(chmod(f.c_str(), c.mode), 0);
        int rc = Replace(f, "new");
        // Saved at once, since the calls that follow may change errno.
        int err = errno;
        EXPECT_EQ(ModeOf(f) & 07777, c.mode) << std::oct << c.mode;
        // Modes such as 0200 and 0000 would keep an ordinary user from reading the file back.
        ASSERT_EQ(chmod(f.c_str(), 0600), 0);
        EXPECT_EQ(ReadFile(f), c.replaced ? "new" : "old") << std::oct << c.mode;
        if (c.replaced) {
            EXPECT_EQ(rc, 0) << why_;
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(err, EACCES);
            EXPECT_STREQ(why_, "read-only");
        }
    }
}

// A link planted under the temporary's name is removed, never written
// through: the file it names stays as it was.
TEST_F(ReplaceFile, ALinkPlantedAsTheTemporaryIsNotFollowed) {
    std::string victim = dir_ / "victim";
    WriteFile(victim, "precious");
    std::string f = dir_ / "gmor.ini";
    WriteFile(f, "old");
    ASSERT_EQ(symlink(victim.c_str(), (f + ".tmp").c_str()), 0);
    ASSERT_EQ(Replace(f, "new"), 0) << why_;
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ReadFile(f), "new");
    // Renaming the planted link into place would also have made the target a link.
    EXPECT_TRUE(S_ISREG(ModeOf(f)));
}

TEST_F(ReplaceFile, AStaleTemporaryIsReplacedNotAppendedTo) {
    std::string f = dir_ / "gmor.ini";
    // The stale text is longer than the new, so a file reused without truncation would keep its
    // tail. Its read-only mode also stops an ordinary user from simply opening it for writing.
    WriteFile(f + ".tmp", "stale text longer than the new one");
    ASSERT_EQ(chmod((f + ".tmp").c_str(), 0444), 0);
    ASSERT_EQ(Replace(f, "new"), 0) << why_;
    EXPECT_EQ(ReadFile(f), "new");
    EXPECT_EQ(ModeOf(f + ".tmp"), 0u);
}

TEST_F(ReplaceFile, ALinkAtTheTargetStaysALink) {
    std::string real = dir_ / "real";
    WriteFile(real, "old");
    std::string f = dir_ / "link";
    ASSERT_EQ(symlink(real.c_str(), f.c_str()), 0);
    ASSERT_EQ(Replace(f, "new"), 0) << why_;
    EXPECT_TRUE(S_ISLNK(ModeOf(f)));
    EXPECT_EQ(ReadFile(real), "new");
}

TEST_F(ReplaceFile, FailuresSayWhyAndLeaveTheTarget) {
    struct Case {
        const char* what;
        std::string path;
        int err;
        const char* whyHas;
    } cases[] = {
        {"a folder", dir_ / "folder", EISDIR, "Is a directory"},
        {"no such folder", dir_ / "nowhere/file", ENOENT, "nowhere/file.tmp: No such file"},
        {"temporary is a folder", dir_ / "busy", EISDIR, "busy.tmp: Is a directory"},
    };
    ASSERT_EQ(mkdir((dir_ / "folder").c_str(), 0755), 0);
    // The target itself is writable, so this case fails only because a folder occupies the
    // temporary's name.
    WriteFile(dir_ / "busy", "old");
    ASSERT_EQ(mkdir((dir_ / "busy.tmp").c_str(), 0755), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(Replace(c.path, "new"), -1) << c.what;
        EXPECT_EQ(errno, c.err) << c.what;
        EXPECT_NE(std::string(why_).find(c.whyHas), std::string::npos) << c.what << ": " << why_;
    }
    EXPECT_EQ(ReadFile(dir_ / "busy"), "old");
}

}  // namespace
