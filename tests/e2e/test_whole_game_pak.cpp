// The Controller Pak screens on the demo cart (pak_screens = 1) from
// power-on, on the program's test build gmor_demo_players (the game's clock
// one frame a game frame, so that the presses land on their screens whatever
// the machine's pace), one player. Each run starts from a pak image of its
// own in its folder's Data/Saves: none at all (the screens that go on
// without one), a pak full of other games' notes (the note manager deletes
// one, and the game's note takes its place) and a note of another version
// (refused and kept, then written over once the player says so), and a
// pak image the player made read-only (every write fails: the damaged-pak
// screen and its repair). Each screen is found by its backdrop and its rows'
// texts, by their glyphs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/frontend.h"

namespace {
const char kIni[] = "[game]\nskip_intros = 1\n[saves]\npak_screens = 1\n";
const char kPakFile[] = "Data/Saves/pak1.mpk";

// A press held ten frames (a loaded machine can stretch a game frame over
// several), inside the pak screens' repeat gates (250 ms and more).
std::string Press(int f, const char* what) { return PressAt(f, 0, what) + PressAt(f, 10, "none"); }
// The last shot before frame f (shots are every kStep frames from kStep).
int Before(int f) { return (f - 1) / kStep - 1; }

std::string TextAt(u32 addr) {
    for (const CartFrontEndText& t : Cart_PakScreenTexts())
        if (t.addr == addr && t.text) return t.text;
    return "";
}
// The run's folder with its Data/Saves, where the program keeps its pak
// images (pak1.mpk controller 1's).
void MakeSaves(const Played& run) {
    ASSERT_EQ(mkdir((run.dir / "Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((run.dir / "Data/Saves").c_str(), 0755), 0);
}
// A cart format with its number put in.
std::string Formatted(u32 addr, int n) {
    std::string f = TextAt(addr);
    const size_t at = f.find("%d");
    return at == std::string::npos ? f : f.replace(at, 2, std::to_string(n));
}

// A pak screen: its backdrop, and row r showing rows[r]'s glyphs (an empty
// text: a row left out); the row `lit` in the lit style, the others in the
// normal style.
struct PakScreen {
    const char* name;
    std::vector<std::string> rows;
    int lit = -1;
};
bool Shows(const Bmp& b, const PakScreen& s) {
    const u32 backdrop = ScreenColour(s.name);
    if (!Is(b, 300, 230, backdrop)) return false;
    for (size_t r = 0; r < s.rows.size(); r++) {
        if (s.rows[r].empty()) continue;
        if (RowCells(b, backdrop, s32(r)) != Glyphs(s.rows[r])) return false;
        const u32 style = int(r) == s.lit ? kCartStyleLitColour : kCartStyleNormalColour;
        if (!Is(b, 17, 8 + 7 * int(r) + 3, style)) return false;
    }
    return true;
}
// The first shot from `from` on that shows s; -1 when none.
int FirstShowing(const Played& run, int from, const PakScreen& s) {
    return First(run, from, [&s](const Bmp& b) { return Shows(b, s); });
}

// The questions' rows: a yes and a no.
const std::string kYes = TextAt(kCartTextYes), kNo = TextAt(kCartTextNo);

TEST(WholeGamePak, WithoutAPakTheGameGoesOnWithoutSaving) {
    Played run;
    // A folder in the pak image's place: the program cannot read it, so
    // controller 1 has no pak this run (and the folder is left alone).
    MakeSaves(run);
    ASSERT_EQ(mkdir((run.dir / kPakFile).c_str(), 0755), 0);
    // The start-up's load finds no pak; A: go on without it? (its cursor on
    // "NO"); A on "NO": the pak is looked for again, still none; A: the
    // question again; down to "YES", A: the title.
    constexpr int kAsk = 150, kLookAgain = 200, kAskAgain = 260, kYesAt = 320, kGo = 380, kLast = 500;
    const std::string press = Press(kAsk, "a") + Press(kLookAgain, "a") + Press(kAskAgain, "a") +
                              Press(kYesAt, "dpad_down") + Press(kGo, "a");
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {}, kIni, press, kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;
    EXPECT_NE(run.log.find("pak: controller 1 has no pak this run"), std::string::npos) << run.log;

    const PakScreen noPak{"no pak", {TextAt(0x800B9E04u), TextAt(0x800B9E20u), TextAt(0x800B9E40u)}};
    // A load was asked for: "nothing is saved" (row 1), the choices in rows
    // 3 and 4, the hint in row 5.
    PakScreen goOn{"no save",
                   {TextAt(0x800B9ECCu), TextAt(0x800B9F04u), TextAt(0x800B9EE8u), kNo, kYes, TextAt(0x800B9EB4u)},
                   3};
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kAsk))], noPak)) << "the pak is missing";
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kLookAgain))], goOn)) << "go on without it, \"no\" lit";
    // "No": looked for again, the no-pak screen once more.
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kAskAgain))], noPak)) << "looked again: still no pak";
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kYesAt))], goOn)) << "asked again, \"no\" lit";
    goOn.lit = 4;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kGo))], goOn)) << "\"yes\" lit";
    const int title = First(run, Before(kGo), Title);
    EXPECT_GT(title, Before(kGo)) << run.log;
    struct stat st;
    ASSERT_EQ(stat((run.dir / kPakFile).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "nothing written in the pak's place";
}

TEST(WholeGamePak, AFullPaksNoteIsDeletedInTheNoteManagerAndTheGamesNoteTakesItsPlace) {
    // Sixteen one-page notes of other games, named A to P: no entry left.
    // Note 2's name starts with a space (the list dashes the whole name),
    // note 3 has an extension (shown after the name).
    std::string image = FreshPakImage();
    for (u8 n = 0; n < 16; n++) {
        u8 name[16], ext[4] = {0, 0, 0, 0};
        name[0] = u8(0x1A + n);  // the pak's A, B, ...
        for (int i = 1; i < 16; i++) name[i] = 0x0F;  // spaces
        if (n == 2) name[0] = 0x0F, name[1] = u8(0x1A + n);
        if (n == 3) ext[0] = 0x1A + 23;  // X
        ASSERT_TRUE(AddPakNote(&image, 0x41414100u + n, 0x3030, name, ext, std::string(256, char(n))));
    }
    // Note n's row in `style` on line y: its letter in the first cell;
    // note 2 sixteen dashes (cells 0 to 15); note 3 its letter, then the
    // dash after the name (cell 17) and the extension's X (cell 19).
    auto nameRow = [](const Bmp& b, u32 backdrop, int n, int y, u32 style) {
        auto inked = [&](int cell) { return Is(b, 16 + 8 * cell + 4, y, style); };
        if (n == 2) return inked(0) && inked(15) && !inked(16);
        if (n == 3) return inked(0) && !inked(1) && inked(17) && inked(19) && !inked(20);
        return InkCells(b, backdrop, 16, 320, y) == 1;
    };
    Played run;
    MakeSaves(run);
    ASSERT_TRUE(WriteFile(run.dir / kPakFile, image));
    // The pak-full screen (its cursor on "delete"): up to "go on without"
    // (round from the first item), down to "delete" (round from the last),
    // down to "retry", A: still full, the cursor back on "delete"; A: the
    // note list, its first note lit; up to the last (round), down to the
    // first, down to the second, A: delete it? down to its yes, up to its
    // no, down to yes, A: deleted, the list again. B: the logos, then the
    // start-up's check finds no note: make one? A: the note is made, the
    // title.
    constexpr int kUp = 150, kDown = 200, kRetryAt = 250, kRetry = 300, kList = 350, kLast15 = 400,
                  kFirst0 = 450, kSecond = 500, kAskDelete = 550, kConfirm = 600, kUnsure = 650, kSure = 700,
                  kDelete = 750, kLeave = 820, kMake = 950, kLast = 1050;
    const std::string press = Press(kUp, "dpad_up") + Press(kDown, "dpad_down") + Press(kRetryAt, "dpad_down") +
                              Press(kRetry, "a") + Press(kList, "a") + Press(kLast15, "dpad_up") +
                              Press(kFirst0, "dpad_down") + Press(kSecond, "dpad_down") + Press(kAskDelete, "a") +
                              Press(kConfirm, "dpad_down") + Press(kUnsure, "dpad_up") + Press(kSure, "dpad_down") +
                              Press(kDelete, "a") + Press(kLeave, "b") + Press(kMake, "a");
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {}, kIni, press, kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;

    // The pak is full: the note's 4 pages, the 16 notes and their 107 free
    // pages on the screen, "delete" lit.
    PakScreen full{"pak full",
                   {TextAt(kCartTextPakFull), TextAt(0x800BA198u), TextAt(0x800BA1B4u), Formatted(0x800BA1BCu, 4),
                    TextAt(0x800BA1C8u), Formatted(0x800BA1ECu, 16), Formatted(0x800BA1FCu, 128 - 5 - 16),
                    TextAt(0x800BA210u), TextAt(0x800BA218u), TextAt(0x800BA220u)},
                   7};
    // Its sign: the pak's picture (305) while "delete" is chosen, the
    // other picture (304) on the other two items.
    const u32 k304 = 0x808000FFu, k305 = 0x008000FFu;
    auto fullAt = [&](int f, int lit) {
        full.lit = lit;
        const Bmp& b = run.shots[size_t(Before(f))];
        return Shows(b, full) && Is(b, 292, 72, lit == 7 ? k305 : k304);
    };
    EXPECT_TRUE(fullAt(kUp, 7)) << run.log;
    EXPECT_TRUE(fullAt(kDown, 9)) << "up from the first item: the last lit";
    EXPECT_TRUE(fullAt(kRetryAt, 7)) << "down from the last item: the first lit";
    EXPECT_TRUE(fullAt(kRetry, 8)) << "\"retry\" lit";
    // Retried, still full: the first row's text moved beside the pak's
    // picture ("YOUR", the picture, "IS STILL FULL"), the cursor and its
    // sign back on "delete".
    const Bmp& still = run.shots[size_t(Before(kList))];
    const u32 fullColour = ScreenColour("pak full");
    EXPECT_TRUE(Is(still, 300, 230, fullColour) && RowCells(still, fullColour, 0) == 0 &&
                InkCells(still, fullColour, 64, 232, 60 + 3) == Glyphs("YOUR"))
        << "still full";
    EXPECT_TRUE(Is(still, 17, 8 + 7 * 7 + 3, kCartStyleLitColour) && Is(still, 17, 8 + 7 * 8 + 3, kCartStyleNormalColour) &&
                Is(still, 292, 72, k305))
        << "\"delete\" lit again";

    // The note list: row n the note's name (one glyph), row 16 + n its
    // pages; the chosen note's two rows lit. An empty entry reads "EMPTY",
    // its pages' row blank.
    const u32 list = ScreenColour("pak manager");
    auto noteList = [list, nameRow](const Bmp& b, int lit, int empty) {
        if (!Is(b, 300, 230, list)) return false;
        for (int n = 0; n < 16; n++) {
            const u32 style = n == lit ? kCartStyleNoteLitColour : kCartStyleNoteColour;
            const int pagesY = 8 + 7 * (16 + n) + 3;
            const int y = 8 + 7 * n + 3;
            if ((n == empty ? RowCells(b, list, n) != Glyphs("EMPTY") : !nameRow(b, list, n, y, style)) ||
                !Is(b, 17, y, style))
                return false;
            if (n == empty ? Is(b, 17, pagesY, kCartStyleNoteColour) || Is(b, 17, pagesY, kCartStyleNoteLitColour)
                           : RowCells(b, list, 16 + n) != 1 || !Is(b, 17, pagesY, style))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(noteList(run.shots[size_t(Before(kLast15))], 0, -1)) << "the list, its first note lit";
    EXPECT_TRUE(noteList(run.shots[size_t(Before(kFirst0))], 15, -1)) << "up from the first: the last lit";
    EXPECT_TRUE(noteList(run.shots[size_t(Before(kSecond))], 0, -1)) << "down from the last: the first lit";
    EXPECT_TRUE(noteList(run.shots[size_t(Before(kAskDelete))], 1, -1)) << "the second note lit";
    // Delete it? The question's picture, then its yes over it, taken back,
    // given again; then the list without the note.
    auto deleteAsked = [](const Bmp& b) { return Is(b, 200, 120, 0x404080FFu) && !Is(b, 120, 120, 0x8080F8FFu); };
    auto sure = [](const Bmp& b) { return Is(b, 120, 120, 0x8080F8FFu); };
    EXPECT_TRUE(deleteAsked(run.shots[size_t(Before(kConfirm))])) << "delete the note?";
    EXPECT_TRUE(sure(run.shots[size_t(Before(kUnsure))])) << "its yes";
    EXPECT_TRUE(deleteAsked(run.shots[size_t(Before(kSure))])) << "its yes taken back";
    EXPECT_TRUE(sure(run.shots[size_t(Before(kDelete))])) << "its yes again";
    EXPECT_TRUE(noteList(run.shots[size_t(Before(kLeave))], 0, 1)) << "the note deleted";

    // Out through the logos to the check: no note of the game, make one?
    const PakScreen make{"no note", {TextAt(0x800B9E68u), TextAt(0x800B9E90u), kYes, kNo}, 2};
    const int asked = FirstShowing(run, Before(kLeave), make);
    EXPECT_GT(asked, Before(kLeave)) << run.log;
    EXPECT_LT(asked, Before(kMake));
    EXPECT_GT(First(run, Before(kMake), Title), Before(kMake)) << run.log;

    // The image: the game's note where the deleted one was, the cart's save
    // block, and the other fifteen as they were.
    const std::string after = ReadFile(run.dir / kPakFile);
    const std::string note = PakNote(after, kCartNoteGameCode);
    const CartBytes block = Cart_FrontEndSaveBlock();
    ASSERT_GE(note.size(), block.size()) << run.log;
    EXPECT_EQ(note.substr(0, block.size()), std::string(block.begin(), block.end()));
    for (u32 n = 0; n < 16; n++) {
        const std::string kept = PakNote(after, 0x41414100u + n);
        EXPECT_EQ(kept, n == 1 ? "" : std::string(256, char(n))) << "note " << n;
    }
}

TEST(WholeGamePak, ANoteOfAnotherVersionIsRefusedKeptAndWrittenOverWhenThePlayerSaysSo) {
    // The game's note holding the cart's save block of the next version.
    CartBytes block = Cart_FrontEndSaveBlock();
    const u32 version = kCartSaveVersion + 1;
    for (int i = 0; i < 4; i++) block[size_t(i)] = u8(version >> (24 - 8 * i));
    std::string image = FreshPakImage();
    ASSERT_TRUE(AddPakNote(&image, kCartNoteGameCode, kCartNoteCompany, kCartNoteName, kCartNoteExt,
                           std::string(block.begin(), block.end())));
    Played run;
    MakeSaves(run);
    ASSERT_TRUE(WriteFile(run.dir / kPakFile, image));
    // The note is found: load it? A: loading, refused; the question again.
    // Down to "write over it", A: sure? (its cursor on "no"); A on "no": the
    // question of the note again, "load" lit; down, A: sure? down to "yes",
    // A: written, the title.
    constexpr int kLoad = 150, kOver = 420, kAsk = 460, kBack = 520, kOverAgain = 570, kAskAgain = 620,
                  kYesAt = 680, kWrite = 730, kLast = 830;
    const std::string press = Press(kLoad, "a") + Press(kOver, "dpad_down") + Press(kAsk, "a") + Press(kBack, "a") +
                              Press(kOverAgain, "dpad_down") + Press(kAskAgain, "a") + Press(kYesAt, "dpad_down") +
                              Press(kWrite, "a");
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {}, kIni, press, kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    EXPECT_EQ(run.log.find("fatal: "), std::string::npos) << run.log;
    EXPECT_EQ(ShadowReports(run.log), "");
    // The refusal is this run's subject: its one line, and no other.
    const std::string refused = "save: note 0 on Controller Pak 1 refused (version 00010003, expected 00010002); "
                                "kept, not loaded\n";
    EXPECT_EQ(Refusals(run.log), refused);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;

    PakScreen found{"note exists",
                    {TextAt(0x800B9F40u), TextAt(0x800B9F4Cu), TextAt(0x800B9F74u), TextAt(0x800B9F8Cu),
                     TextAt(0x800B9FA4u)},
                    2};
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kLoad))], found)) << "\"load\" lit: " << run.log;
    // Loading, then its error in row 3 (right of the screen's column).
    const PakScreen loading{"pak busy", {TextAt(0x800BA0F8u), TextAt(0x800BA114u), TextAt(0x800BA13Cu)}};
    EXPECT_GT(FirstShowing(run, Before(kLoad), loading), Before(kLoad)) << run.log;
    const u32 busy = ScreenColour("pak busy");
    const int error = First(run, Before(kLoad), [busy](const Bmp& b) {
        return Is(b, 300, 230, busy) && InkCells(b, busy, 16, 320, 8 + 7 * 3 + 3) == Glyphs("ERROR");
    });
    EXPECT_GT(error, Before(kLoad)) << "the load's error";
    EXPECT_LT(error, Before(kOver));
    // The question again, then "write over it" lit.
    const int again = FirstShowing(run, error, found);
    EXPECT_GT(again, error) << "the refused note is kept: the question again";
    EXPECT_LT(again, Before(kOver));
    found.lit = 3;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kAsk))], found)) << "\"write over it\" lit";
    PakScreen sure{"overwrite", {TextAt(0x800B9FC0u), TextAt(0x800B9FE8u), TextAt(0x800BA014u), kNo, kYes}, 3};
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kBack))], sure)) << "sure? \"no\" lit";
    // "No": back to the note's question, "load" lit.
    found.lit = 2;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kOverAgain))], found)) << "not written over: the question again";
    found.lit = 3;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kAskAgain))], found)) << "\"write over it\" lit again";
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kYesAt))], sure)) << "sure? again, \"no\" lit";
    sure.lit = 4;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kWrite))], sure)) << "\"yes\" lit";
    EXPECT_GT(First(run, Before(kWrite), Title), Before(kWrite)) << run.log;

    // Written over: the cart's save block of the running version.
    const CartBytes fresh = Cart_FrontEndSaveBlock();
    const std::string note = PakNote(ReadFile(run.dir / kPakFile), kCartNoteGameCode);
    ASSERT_GE(note.size(), fresh.size()) << run.log;
    EXPECT_EQ(note.substr(0, fresh.size()), std::string(fresh.begin(), fresh.end()));
}
TEST(WholeGamePak, APakThatCannotBeWrittenIsShownDamagedAndItsRepairLeadsToTheNoteFoundInMemory) {
    // A formatted pak without the game's note, its file read-only: the game
    // reads it, but every write of the image fails, which the game hears as
    // a failing controller.
    const std::string image = FreshPakImage();
    Played run;
    MakeSaves(run);
    ASSERT_TRUE(WriteFile(run.dir / kPakFile, image));
    ASSERT_EQ(chmod((run.dir / kPakFile).c_str(), 0444), 0);
    // No note: make one? Down to "no", A: go on without saving? (nothing
    // asked of the pak any more); A on "no": looked again, make one? A: the
    // write fails, the pak is damaged. A: repair it? B: taken back. A, A:
    // repaired, looked again: the note made in memory is found; load it?
    // Up to "go on without" (round from the first item), A: the title.
    constexpr int kNoAt = 150, kNoSave = 200, kLookAgain = 250, kMake = 300, kRepairAsk = 350, kCancel = 400,
                  kAskAgain = 450, kRepair = 500, kWithout = 600, kGo = 650, kLast = 750;
    const std::string press = Press(kNoAt, "dpad_down") + Press(kNoSave, "a") + Press(kLookAgain, "a") +
                              Press(kMake, "a") + Press(kRepairAsk, "a") + Press(kCancel, "b") +
                              Press(kAskAgain, "a") + Press(kRepair, "a") + Press(kWithout, "dpad_up") +
                              Press(kGo, "a");
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {}, kIni, press, kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;
    EXPECT_NE(run.log.find("pak: cannot replace " + (run.dir / kPakFile) + ": read-only"), std::string::npos)
        << run.log;

    PakScreen make{"no note", {TextAt(0x800B9E68u), TextAt(0x800B9E90u), kYes, kNo}, 2};
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kNoAt))], make)) << run.log;
    make.lit = 3;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kNoSave))], make)) << "\"no\" lit";
    // Go on without saving, nothing asked of the pak: its own second row,
    // moved below the others, and no pak sign.
    const u32 noSave = ScreenColour("no save");
    const Bmp& without = run.shots[size_t(Before(kLookAgain))];
    EXPECT_TRUE(Shows(without, {"no save", {TextAt(0x800B9ECCu), "", TextAt(0x800B9EE8u), kNo, kYes, TextAt(0x800B9EB4u)}, 3}))
        << run.log;
    EXPECT_EQ(RowCells(without, noSave, 1), 0);
    EXPECT_EQ(InkCells(without, noSave, 81, 320, 120 + 3), Glyphs(TextAt(0x800B9F28u)));
    EXPECT_FALSE(Is(without, 292, 72, 0x808000FFu)) << "no pak sign";
    make.lit = 2;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kMake))], make)) << "looked again: make one?";

    // Damaged: its seven rows; the repair question replaces rows 0 to 2 by
    // its one line in row 1; taken back, rows 0 and 1 return with the pak
    // sign.
    const u32 damagedColour = ScreenColour("damaged pak");
    const PakScreen damaged{"damaged pak",
                            {TextAt(0x800BA238u), TextAt(0x800BA250u), TextAt(0x800BA270u), TextAt(0x800BA2A8u),
                             TextAt(0x800BA2C0u), TextAt(0x800BA2DCu), TextAt(0x800BA2F8u)}};
    const PakScreen question{"damaged pak",
                             {"", TextAt(0x800BA288u), "", TextAt(0x800BA2A8u), TextAt(0x800BA2C0u),
                              TextAt(0x800BA2DCu), TextAt(0x800BA2F8u)}};
    const PakScreen takenBack{"damaged pak",
                              {TextAt(0x800BA238u), TextAt(0x800BA250u), "", TextAt(0x800BA2A8u), TextAt(0x800BA2C0u),
                               TextAt(0x800BA2DCu), TextAt(0x800BA2F8u)}};
    auto empty = [damagedColour](const Bmp& b, std::initializer_list<int> rows) {
        for (int r : rows)
            if (RowCells(b, damagedColour, r) != 0) return false;
        return true;
    };
    const Bmp& shown = run.shots[size_t(Before(kRepairAsk))];
    EXPECT_TRUE(Shows(shown, damaged) && !Is(shown, 292, 72, 0x808000FFu)) << run.log;
    const Bmp& ask = run.shots[size_t(Before(kCancel))];
    EXPECT_TRUE(Shows(ask, question) && empty(ask, {0, 2})) << "repair it?";
    const Bmp& back = run.shots[size_t(Before(kAskAgain))];
    EXPECT_TRUE(Shows(back, takenBack) && empty(back, {2}) && Is(back, 292, 72, 0x808000FFu)) << "taken back";
    const Bmp& again = run.shots[size_t(Before(kRepair))];
    EXPECT_TRUE(Shows(again, question) && empty(again, {0, 2})) << "repair it? again";

    // Repaired and looked again: the note the failed write made in memory
    // is the game's; load it? Up: "go on without" lit; A: the title.
    PakScreen found{"note exists",
                    {TextAt(0x800B9F40u), TextAt(0x800B9F4Cu), TextAt(0x800B9F74u), TextAt(0x800B9F8Cu),
                     TextAt(0x800B9FA4u)},
                    2};
    const int foundAt = FirstShowing(run, Before(kRepair) + 1, found);
    EXPECT_GT(foundAt, Before(kRepair)) << run.log;
    EXPECT_LE(foundAt, Before(kWithout));
    found.lit = 4;
    EXPECT_TRUE(Shows(run.shots[size_t(Before(kGo))], found)) << "\"go on without\" lit";
    EXPECT_GT(First(run, Before(kGo) + 1, Title), Before(kGo)) << run.log;

    // Nothing reached the file.
    EXPECT_EQ(ReadFile(run.dir / kPakFile), image);
}
}  // namespace
