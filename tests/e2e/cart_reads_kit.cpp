// The demo cart held to what the whole-game runs read: see the header.
#include "tests/e2e/cart_reads_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {
// Which row a byte was reported under. Each byte keeps its row, so that runs can be cut where one
// row ends and the next begins.
struct RowOf {
    std::string name;
    // The row's start, not the byte's own address: subtracting it from the byte's address gives
    // the offset that reports and allowed ranges are written in.
    u32 addr;
};

// A report's or a planted file's things: the rows' bytes by address, the
// resources, the files (by base name in capitals, as the archive's reader
// compares them).
struct Things {
    // One entry per byte, keyed by absolute address and so walked in ascending order, which the
    // run building in CartReadsNotPlanted relies on. Where two lines cover the same byte, the
    // later line's row replaces the earlier.
    std::map<u32, RowOf> bytes;
    std::set<s32> resources;
    std::set<std::string> files;
};

// Reduces a path to the form both sides are compared in: "tracks/OVAL.O" and "oval.o" both become
// "OVAL.O". Files of the same name in different folders therefore count as one.
std::string FileKey(std::string name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return name;
}

// Reads reports and planted files alike, since both use the same line forms. An unknown line fails
// the running test but parsing goes on, so the rest is still compared; empty lines are skipped.
Things Parse(const std::string& text) {
    Things t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        char name[128];
        unsigned addr, first, last;
        int id;
        // All four fields must match: a row line cut short falls through to the last branch and is
        // reported there. The name ends at the first blank and holds at most 127 characters.
        if (sscanf(line.c_str(), "row %127s 0x%x bytes %u-%u", name, &addr, &first, &last) == 4) {
            // Both ends are inclusive, so "0x8007F84C bytes 0-15" makes 16 entries, 0x8007F84C to
            // 0x8007F85B. The counter is 64 bits wide because a 32-bit one would wrap and never
            // end if last were 0xFFFFFFFF.
            for (u64 o = first; o <= last; o++) t.bytes[u32(addr + o)] = RowOf{name, addr};
        } else if (sscanf(line.c_str(), "resource %d", &id) == 1) {
            t.resources.insert(id);
        } else if (line.rfind("file ", 0) == 0) {
            // Everything after the five characters of "file " is the name, blanks included.
            t.files.insert(FileKey(line.substr(5)));
        } else if (!line.empty()) {
            ADD_FAILURE() << "a line of neither a report nor a planted file: " << line;
        }
    }
    return t;
}

// True when one entry has exactly this name and its range, both ends included, holds the offset.
// kWholeRow lifts only the upper end; first still applies. With n at 0 the list is never touched,
// so it may then be null.
bool Allows(const CartReadAllowed* allowed, u32 n, const std::string& thing, u32 offset) {
    for (u32 i = 0; i < n; i++)
        if (thing == allowed[i].thing && offset >= allowed[i].first &&
            (allowed[i].last == kWholeRow || offset <= allowed[i].last))
            return true;
    return false;
}
}  // namespace

std::string CartReadsNotPlanted(const std::string& reads, const std::string& planted,
                                const CartReadAllowed* allowed, u32 allowedCount) {
    // Bytes are later matched by address alone, so one planted under another row's name still
    // counts as planted.
    const Things read = Parse(reads), held = Parse(planted);
    std::string out;
    // Runs of bytes read and not held, within one row.
    bool open = false;
    RowOf run{"", 0};
    u32 first = 0, last = 0;
    // Writes the open run as a report line and does nothing when none is open. It captures by
    // reference, so it must be called before run, first and last are overwritten for the next run.
    auto close = [&] {
        if (!open) return;
        char line[200];
        // Offsets are counted from the row again, as in the report. The longest name Parse keeps,
        // 127 characters, still fits the buffer with the rest of the line.
        snprintf(line, sizeof line, "row %s 0x%08X bytes %u-%u\n", run.name.c_str(), run.addr, first - run.addr,
                 last - run.addr);
        out += line;
        open = false;
    };
    for (const auto& [a, row] : read.bytes) {
        // A skipped byte needs no close() here: the gap it leaves makes the next address differ
        // from last + 1. With bytes 8-15 not held and 10-13 allowed, the result is two runs, 8-9
        // and 14-15.
        if (held.bytes.count(a) || Allows(allowed, allowedCount, row.name, a - row.addr)) continue;
        // Adjacent addresses are not enough to join: a row ending at 0x8007F84B and one starting
        // at 0x8007F84C touch, yet must be listed under their own names.
        if (open && row.addr == run.addr && a == last + 1) {
            last = a;
            continue;
        }
        close();
        open = true;
        run = row;
        first = last = a;
    }
    // The loop closes a run only when another starts, so the last one is still open here and would
    // be lost.
    close();
    // For resources the id itself takes the offset's place, so an allowed entry's first and last
    // are ids.
    for (s32 id : read.resources)
        if (!held.resources.count(id) && !Allows(allowed, allowedCount, "resource", u32(id)))
            out += "resource " + std::to_string(id) + "\n";
    for (const std::string& f : read.files) {
        // An allowed entry must spell the file as FileKey leaves it, base name in capitals, as in
        // "file SKY.BIN". It is checked at offset 0, so its range has to start there.
        const std::string thing = "file " + f;
        if (!held.files.count(f) && !Allows(allowed, allowedCount, thing, 0)) out += thing + "\n";
    }
    return out;
}

// The ASSERT checks leave only this function, so a caller's test carries on after they fail. They
// come before the comparison because a report that is absent or saw no data segment would make its
// result meaningless.
void ExpectTheCartPlantedWhatTheRunRead(const std::string& reads, const std::string& planted) {
    ASSERT_NE(planted, "<missing>") << "the demo cart's planted file is missing";
    ASSERT_NE(reads, "<missing>") << "the run wrote no report of what it read (GMOR_CARTREADS)";
    // Every run's first resource lookup reads the table's count from the
    // data segment: a report without it did not see the data segment.
    ASSERT_NE(reads.find("row gNumResTypes "), std::string::npos)
        << "the run's report misses the resource count, which every run reads:\n" << reads;
    // The text comes back empty when nothing is missing; otherwise it holds the very lines to
    // plant or to allow, and the failure below prints them.
    const std::string missing = CartReadsNotPlanted(reads, planted, kCartReadsAllowed, kCartReadsAllowedCount);
    EXPECT_EQ(missing, "")
        << "the run read these of the demo cart, which planted none of them: plant them in the demo's data "
           "(tools/mkcart), or, when the console's cart holds zero there or the run never uses them, add them "
           "to kCartReadsAllowed with the reason";
}


// ---- What the runs read by design where the console's cart holds zero or
// a value they never use. Each row is state the game owns, read before its
// first write, whose only sound start is zero (a count, an index, a flag
// clear, a pointer to nothing); or bytes the PC's system library takes and
// does not use.
const CartReadAllowed kCartReadsAllowed[] = {
    // The graphics task ring (game/core/gfxtask.cpp).
    {"gPrologueIndex", 0, kWholeRow, "the prologue block the frame's list starts in, flipped every frame: from 0"},
    {"gTaskRingIndex", 0, kWholeRow, "the task ring's next slot (0 to 2): the ring starts at slot 0"},
    {"gTaskDoneIndex", 0, kWholeRow, "the task ring's next slot to come back (0 to 2): from slot 0"},
    {"gFreeAfterFrame", 0, kWholeRow,
     "the blocks to free once the frame's task is done: null, no list yet (a value would be freed as one)"},
    {"gTasksPending", 0, kWholeRow, "graphics tasks given out and not come back: none at power-on"},
    {"gRetraceCount", 0, kWholeRow, "retraces counted while the frame waits for its task: from 0"},
    {"gVideoFifoShift", 0, kWholeRow,
     "the debug menu's FIFO shift: 0, the task's whole 1,040-word output buffer (the host draws the list itself)"},
    // Video.
    {"gViCurrentConfig", 0, kWholeRow,
     "the VI configuration last applied: null, none yet, so that the first one is applied"},
    {"gViModeTable", 0, kWholeRow,
     "each mode's VI register words: copied into the configuration for osViSetMode, which the host's video "
     "does not program (the type word each mode begins with is planted)"},
    // Resources and audio.
    {"gResForceLoad", 0, kWholeRow, "the resource loader's force-load flag: clear until a loader sets it for one load"},
    {"amFrameCounter", 0, kWholeRow, "audio frames the audio manager has made: from 0"},
    {"amDmaCount", 0, kWholeRow, "sample DMAs issued in the audio frame: none before the first"},
    {"amCurAcmdList", 0, kWholeRow, "which of the two command lists is built next: from list 0"},
    {"amThreadCreated", 0, kWholeRow, "the audio manager's thread is made once: 0 until it is"},
    {"amLastInfo", 0, kWholeRow, "the audio buffer the last frame played: null, none before the first"},
    {"alGlobals", 0, kWholeRow, "the synthesizer's globals: null until alInit opens it (it does nothing once set)"},
    // Objects the front end and the race make and free.
    {"gBombData", 0, kWholeRow, "the bomb tag record: null outside bomb tag, which the HUD and the car draw test"},
    {"gTeamRecord", 0, kWholeRow,
     "the team flag game's two bases: null outside it, which the HUD's flag markers and the drivers test; the "
     "team game's set-up makes both"},
    {"gProps", 0, kWholeRow, "the track's props: null until a track loads them (a value would be freed)"},
    {"gCarPreviews", 0, kWholeRow, "the car select's turning previews: none (every menu enter frees what is there)"},
    {"gCarPreviewsRetired", 0, kWholeRow, "previews on their way out: none (every menu enter frees what is there)"},
    {"gLetterWheel", 0, kWholeRow, "the name entry's letter wheel: none until the name entry makes it"},
    {"gPodiumObject", 0, kWholeRow, "the podium's first prop: none until a cup's podium makes it"},
    {"gPodiumObject2", 0, kWholeRow, "the podium's second prop: none until a cup's podium makes it"},
    {"gTvCamRecord", 0, kWholeRow, "the TV camera's shot: null until the TV sequence starts, which nulls it too"},
    // Flags and steps of the screens and the HUD.
    {"gTeamBannerTimers", 0, kWholeRow, "the team score banners' end times: 0, no banner running"},
    {"gCarInfoShown", 0, kWholeRow, "the car select's information panel: hidden until Z shows it"},
    {"gOvertimeShown", 0, kWholeRow, "the overtime message: not shown until the fifth minute shows it"},
    {"gNewRecordsPending", 0, kWholeRow,
     "new records wait for the records screens: none at power-on (the main menu clears it; a developer start "
     "reads it first)"},
    {"gOptionsMusicRestart", 0, kWholeRow, "the options screen owes the music a restart: clear until an item asks"},
    {"gCreditsPending", 0, kWholeRow, "the credits follow the records screens: only once a cup win sets it"},
    {"gAtanTableReady", 0, kWholeRow, "the arc tangent's table is built on its first use: not built at power-on"},
    {"gWrongWayShown", 0, kWholeRow,
     "each pad's wrong-way sign: none up at power-on (the HUD's toggle looks at all four pads')"},
    {"gWrongWayDistance", 0, kWholeRow,
     "the distance each pad's car drove the wrong way since its last forward gate: none at power-on"},
    {"gRaceSetupFirstStart", 0, kWholeRow,
     "clear at power-on, when the race set-up's data holds its defaults; the title and the records screens set it"},
    {"gPakManagerWanted", 0, kWholeRow, "Start was not held at power-on: only the start-up checks set it"},
    {"gPakBusyDone", 0, kWholeRow, "no loading or saving attempt made yet: the busy screen's first second sets it"},
    {"gNoPakPollDelay", 0, kWholeRow, "the no-pak screen looks for a pak at once; it counts down only after a look"},
    {"gPakRepairAsked", 0, kWholeRow,
     "the damaged-pak screen opens without its repair question: only its first repair press sets it"},
    {"gCountdownStep", 0, kWholeRow, "the countdown's step: 0, no start picture shown yet"},
    {"gRevealDone", 0, kWholeRow,
     "the reveal has added its closing element: clear, as each reveal's end leaves it (set, the first reveal "
     "would never close)"},
    {"gHudBlinkFlags", 0, kWholeRow, "the HUD timers' blink phases: off until a timer runs low"},
    {"gHudBlinkStates", 0, kWholeRow, "the health bars' warning blinks: not running until a bar runs low"},
    {"gHudDamageFlashes", 0, kWholeRow,
     "the damage diagram's flashes: idle; the race start sets each one's end and shown, and its visible flag "
     "starts clear"},
};
// Has to stay in this file after the array: the header declares the array without a size, so
// sizeof works only where the entries are defined.
const u32 kCartReadsAllowedCount = sizeof kCartReadsAllowed / sizeof kCartReadsAllowed[0];
