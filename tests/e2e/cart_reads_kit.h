// What a whole-game run read of the demo cart and the cart never planted:
// the run's report (GMOR_CARTREADS, port/src/shadow_reads.h) held against
// the cart's "<cart>.planted" (tools/mkcart/cart_planted.h). A byte read
// that no builder placed reads the image's zero, which proves nothing about
// the code that read it; only the rows of kCartReadsAllowed may be read so.
#pragma once
#include <string>

#include "types.h"

// A thing read by design where the console's cart holds zero or a value the
// run never uses, with its reason. `thing` is a row's registry name (its
// bytes first to last, counted from the row's address, or all of them with
// kWholeRow), "resource" (the ids first to last) or "file NAME".
constexpr u32 kWholeRow = 0xFFFFFFFFu;
struct CartReadAllowed {
    const char* thing;
    u32 first, last;
    const char* why;
};
// The one list of what may be read and not planted.
extern const CartReadAllowed kCartReadsAllowed[];
extern const u32 kCartReadsAllowedCount;

// The lines of `reads` (a report) that `planted` (a planted file) does not
// hold, as runs of rows' bytes in the report's form, then the resources and
// files: "" when the cart planted all the run read. Lines `allowed` covers
// are left out (nullptr: none).
std::string CartReadsNotPlanted(const std::string& reads, const std::string& planted,
                                const CartReadAllowed* allowed, u32 allowedCount);

// The check every whole-game run makes of its report against the demo
// cart's planted file: nothing read outside kCartReadsAllowed that the cart
// did not plant. "<missing>" (tests/port/src/temp_folder.h's ReadFile of a
// file that is not there) for either fails.
void ExpectTheCartPlantedWhatTheRunRead(const std::string& reads, const std::string& planted);
