// The synthetic cart's results, records and credits screens: the mode rows
// of 37 to 39 and 42 to 46; per screen a layout pair whose first file holds a
// full-screen background of the screen's own colour and the pictures the
// screen adds (banners, rank icons, arrows, the cursor mark, the credits'
// pictures) and whose second file holds the 33 screen rows and the 18 result
// cells; the track pictures and name plates, the page-kind labels, the
// bonus cars' name pictures; the texts, formats, positions, the letter
// table, the record pages, the delays and a credits text (CartFrontEnd::creditsLines).
// Everything in the console's byte order.
#pragma once
#include "tools/mkcart/cart_results.h"
#include <vector>

#include "tools/mkcart/frontend.h"

enum : s32 {
    kCartRecordsPicRecord = 71140,   // texture record of the track pictures (16 x 16)
    kCartRecordsNameRecord = 71141,  // of the name plates (32 x 8)
    kCartResultCellFirst = kCartResultCellBase,      // text element of result cell k (k = 3 line + column)
};
// The full-screen backgrounds of the new records (37), the name entry (38)
// and the records pages (39).
enum : u32 {
    kCartNewRecordsColour = 0x505020FFu,
    kCartNameEntryColour = 0x205020FFu,
    kCartRecordsPageColour = 0x502050FFu,
    kCartLapTimesColour = 0x205080FFu,  // the time trial's lap times (42)
    kCartCarUnlockColour = 0x603020FFu,  // the car unlock (45)
    kCartBombResultsColour = 0x802050FFu,  // the bomb-tag results (43)
    kCartTeamResultsColour = 0x208050FFu,  // the team results (44)
};
// The page arrows of the new records and the records pages (16 x 16 at
// (197, 73) and (289, 73) while shown).
enum : u32 { kCartRecordsArrowColour = 0xF8F8F8FFu };
// The bomb-tag results' lines: line l at y kCartTagLineY + kCartTagLineStep l,
// its row icon (kCartTagIconSize square in kCartTagIconColour) at x
// kCartTagIconX of that y, its three cells right-aligned at the x edges of
// kCartTagCellEdges. The round's banner (kCartTagBannerW x kCartTagBannerH at
// (kCartTagBannerX, kCartTagBannerY)) is texture kCartTagBannerTex + 2 k, in
// Cart_RecordsPicColour of that id, k 0 for round 3, 1 for round 1, 2 for
// round 2, as the cart lays its banners out.
enum : s32 {
    kCartTagLineY = 90,
    kCartTagLineStep = 19,
    kCartTagIconX = 8,
    kCartTagIconSize = 12,
    kCartTagBannerTex = 71150,
    kCartTagBannerX = 100,
    kCartTagBannerY = 8,
    kCartTagBannerW = 64,
    kCartTagBannerH = 16,
};
enum : u32 { kCartTagIconColour = 0xF0A000FFu };
inline constexpr s32 kCartTagCellEdges[3] = {180, 230, 290};
// The car unlock's name picture of the bonus car (resource 70525 + its
// index, in Cart_RecordsPicColour of that id).
enum : s32 { kCartUnlockNameX = 100, kCartUnlockNameY = 180, kCartUnlockNameW = 64, kCartUnlockNameH = 16 };
// The name entry is see-through in this window of the screen, where its
// letter wheel (a box of kCartLetterWheelColour) turns.
enum : s32 { kCartWheelWindowX = 96, kCartWheelWindowY = 64, kCartWheelWindowW = 128, kCartWheelWindowH = 112 };
enum : u32 { kCartLetterWheelColour = 0xC0C0C0FFu };
// The wheel's other faces, each its own colour, so that its turn shows: seen
// from the front (+z) at letter A, a turn brings a side (-x or +x) into view.
enum : u32 {
    kCartLetterWheelLeftColour = 0xC02020FFu,   // -x
    kCartLetterWheelRightColour = 0x2020C0FFu,  // +x
    kCartLetterWheelTopColour = 0xC0C020FFu,    // +y and -y
    kCartLetterWheelBackColour = 0x808080FFu,   // -z
};
// The car unlock's stat bars: bar i from (x, y + step i), 8 high, right of
// the turning car.
enum : s32 { kCartUnlockBarX = 232, kCartUnlockBarY = 100, kCartUnlockBarStep = 12 };
enum : u32 { kCartUnlockBarColour = 0x80F0F0FFu };
// The screens' delays and alpha as the cart holds them.
constexpr double kCartCreditsOpenNs = 3e9, kCartCreditsHoldNs = 2e9, kCartCreditsStepNs = 5e7,
                 kCartCreditsCloseNs = 4e9, kCartNearRecordNs = 2e9;
constexpr s32 kCartCreditsMaxAlpha = 255;
// Tracks in record-page order.
extern const s32 kCartRecordPageTracks[12];

// The one colour of picture resource res (a track picture, a name plate, a
// label): a colour per id, so that a swapped picture shows another colour.
u32 Cart_RecordsPicColour(s32 res);
// Credits line i of the synthetic text ("LINE i").
std::vector<u8> Cart_CreditsText(s32 lines);
// Mode rows 37-39 and 42-46.
void Cart_RecordsModes(CartBootData* boot);
// The data-segment values.
std::vector<CartPlacement> Cart_RecordsData(void);
// Layouts, pictures, labels and the credits text; backgrounds of the
// front end's picture size.
std::vector<CartUiResource> Cart_RecordsResources(const CartFrontEnd& opts);
