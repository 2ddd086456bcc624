/*
 * Writes values into a cart image at the offsets from which given game addresses are loaded.
 * RomOffset turns an address and a length into a cart offset, and every typed writer ends in
 * Cart_PutData, so one range check covers them all. Cart_PutBootData uses these writers to lay
 * down the tables a CartBootData describes, which Cart_DefaultBootData fills and a caller may
 * extend first; the video modes are computed by ViModeWords.
 */
#include "tools/mkcart/dataseg.h"

#include <cstring>

#include "gmor_addr.h"
#include "port/src/ram.h"

namespace {
// All n bytes must fit in one region, so a run that crosses an edge is refused whole with 0; an n
// of 0 is refused too. Ends are tested by subtraction, since ramAddr + n could wrap past 32 bits.
u32 RomOffset(u32 ramAddr, u32 n) {
    if (n && Cart_DataOffset(ramAddr) && ramAddr <= kDataSegEnd - n) return Cart_DataOffset(ramAddr);
    for (const PortBootBlock& b : kPortBootBlocks)
        if (n && ramAddr >= b.ram && ramAddr < b.ram + b.size && n <= b.ram + b.size - ramAddr)
            return b.rom + (ramAddr - b.ram);
    return 0;
}

int Put16(Cart* c, u32 a, u16 v) {
    u8 b[2] = {u8(v >> 8), u8(v)};
    return Cart_PutData(c, a, b, 2);
}
int Put8(Cart* c, u32 a, u8 v) { return Cart_PutData(c, a, &v, 1); }

// Video mode `entry` as a video interface takes it (the 80-byte mode record:
// its first word, then the nine common registers and the two fields' five):
// 14 modes a standard (0 NTSC, 1 PAL, 2 MPAL), in the order the game picks
// them (Video_SetMode): from 6 on the 640-wide modes, else the 320-wide;
// above that 4 x 32-bit colour + 2 x anti-aliasing + 1 for the interlaced
// field. The first word stays the entry's index, which tests look for.
void ViModeWords(u32 entry, u32 w[20]) {
    struct Timing {
        u32 burst, vSync, hSync, leap, hStart, vStart, vBurst;
    };
    static const Timing kTimings[3] = {
        {0x03E52239u, 525, 0x00000C15u, 0x0C150C15u, 0x006C02ECu, 0x002501FFu, 0x000E0204u},
        {0x0404233Au, 625, 0x00150C69u, 0x0C6F0C6Eu, 0x00800300u, 0x005F0239u, 0x0009026Bu},
        {0x04651E39u, 525, 0x00040C11u, 0x0C190C1Au, 0x006C02ECu, 0x002501FFu, 0x000E0204u},
    };
    const Timing& t = kTimings[entry / 14 % 3];
    // Entry 33 is standard 2 with k = 5: 320 wide, and bits 5 = 4 + 1 gives 32-bit colour,
    // interlaced, no anti-aliasing. Entry 20 is standard 1 with k = 6: 640 wide and bits 0, yet
    // interlaced because high forces it.
    const u32 k = entry % 14, high = k >= 6, bits = high ? k - 6 : k;
    const u32 colour32 = bits >> 2 & 1, aa = bits >> 1 & 1, interlaced = high | (bits & 1);
    const u32 width = high ? 640 : 320, bytes = colour32 ? 4 : 2;
    // Pixel size, anti-aliasing and resampling (else resampling only), the
    // serrated sync of an interlaced picture, the pixel advance.
    w[0] = entry;
    w[1] = (colour32 ? 3u : 2u) | (aa ? 0x100u : 0x200u) | (interlaced ? 0x40u : 0u) | 0x3000u;
    w[2] = width;
    w[3] = t.burst;
    w[4] = interlaced ? t.vSync - 1 : t.vSync;  // half-lines: one less for an interlaced field
    w[5] = t.hSync;
    w[6] = t.leap;
    w[7] = t.hStart;
    w[8] = width * 1024 / 640;
    w[9] = 0;
    for (u32 f = 0; f < 2; f++) {
        u32* field = w + 10 + 5 * f;
        // In the 640-wide modes the second field starts one line further on: at 16-bit colour,
        // 1280 bytes for field 0 and 2560 for field 1.
        field[0] = width * bytes * (high && f ? 2 : 1);  // origin
        field[1] = high ? 0x02000800u : 0x00000400u;     // lines scaled up to the picture's
        field[2] = t.vStart;
        field[3] = t.vBurst;
        field[4] = 2;  // the interrupt's line
    }
}
}  // namespace

// Asks for one byte, because RomOffset answers 0 to a length of 0.
u32 Cart_GameOffset(u32 ramAddr) { return RomOffset(ramAddr, 1); }

int Cart_PutData(Cart* cart, u32 ramAddr, const void* bytes, u32 n) {
    u32 off = RomOffset(ramAddr, n);
    if (!off) return -1;
    return Cart_Put(cart, off, bytes, n);
}

int Cart_PutData32(Cart* cart, u32 ramAddr, u32 value) {
    u8 b[4] = {u8(value >> 24), u8(value >> 16), u8(value >> 8), u8(value)};
    return Cart_PutData(cart, ramAddr, b, 4);
}

int Cart_PutData64(Cart* cart, u32 ramAddr, u64 value) {
    // The high word goes at the lower address. Each half is looked up and written by itself, so a
    // failure of one can leave the other in the cart.
    return Cart_PutData32(cart, ramAddr, u32(value >> 32)) | Cart_PutData32(cart, ramAddr + 4, u32(value));
}

int Cart_PutDataF64(Cart* cart, u32 ramAddr, double value) {
    u64 u;
    // Takes the bit pattern, not a converted number: 1.0 becomes the words 0x3FF00000 and 0.
    memcpy(&u, &value, 8);
    return Cart_PutData64(cart, ramAddr, u);
}

int Cart_PutDataF32(Cart* cart, u32 ramAddr, float value) {
    u32 u;
    memcpy(&u, &value, 4);
    return Cart_PutData32(cart, ramAddr, u);
}

CartBootData Cart_DefaultBootData(void) {
    CartBootData d{};
    d.modes.assign(47, CartModeRow{});
    d.modeTable = kCartModeTable;
    d.firstObjectId = 1;
    d.blackUntilSwap = 0;
    d.types.push_back({20, 1, 0, 0, GameAddr::Rules_UpdatePlayer, 0});
    d.players = 1;
    d.contStartPending = 1;
    d.padStartPending = 1;
    return d;
}

int Cart_PutBootData(Cart* cart, const CartBootData& d) {
    // Checked before the first write. After this, errors only gather in r and the writing goes on,
    // so -1 can leave a partly filled cart.
    if (d.types.size() > 24) return -1;
    int r = 0;
    r |= Cart_PutDataF64(cart, GameAddr::kFrameSeconds, 1.0);
    r |= Cart_PutData32(cart, GameAddr::kSplitNsPerSecond, 0);
    r |= Cart_PutData32(cart, GameAddr::kSplitNsPerSecond + 4, 1000000000u);
    r |= Cart_PutData32(cart, GameAddr::kSplitNsPerFraction, 0);
    r |= Cart_PutData32(cart, GameAddr::kSplitNsPerFraction + 4, 10000000u);
    for (u32 i = 0; i < 42; i++) {
        u32 w[20];
        ViModeWords(i, w);
        for (u32 k = 0; k < 20; k++) r |= Cart_PutData32(cart, GameAddr::gViModeTable + 80 * i + 4 * k, w[k]);
    }
    r |= Cart_PutData32(cart, GameAddr::gViResolutionOffsets, 0);
    // 6 is where the 640-wide modes begin within each standard's 14 in ViModeWords.
    r |= Cart_PutData32(cart, GameAddr::gViResolutionOffsets + 4, 6);
    r |= Cart_PutData32(cart, GameAddr::gViBaseWidths, 320);
    r |= Cart_PutData32(cart, GameAddr::gViBaseWidths + 4, 640);
    r |= Cart_PutData32(cart, GameAddr::gViBaseHeights, 240);
    r |= Cart_PutData32(cart, GameAddr::gViBaseHeights + 4, 480);
    for (u32 i = 0; i < 4; i++) r |= Cart_PutData32(cart, GameAddr::gScissorModes + 4 * i, 0);
    // A row is 20 bytes: type at 0, paused flag at 2, four handler addresses from 4; byte 3 is not
    // written.
    u32 a = GameAddr::gTypeHandlers;
    for (const CartTypeRow& t : d.types) {
        r |= Put16(cart, a, u16(t.type));
        r |= Put8(cart, a + 2, t.updatesWhilePaused);
        r |= Cart_PutData32(cart, a + 4, t.add);
        r |= Cart_PutData32(cart, a + 8, t.remove);
        r |= Cart_PutData32(cart, a + 12, t.update);
        r |= Cart_PutData32(cart, a + 16, t.draw);
        a += 20;
    }
    r |= Cart_PutData32(cart, GameAddr::gTypeHandlerCount, u32(d.types.size()));
    // Nine 4-byte slots make a 36-byte row, so the 47 default rows take 1692 bytes from
    // d.modeTable.
    for (size_t m = 0; m < d.modes.size(); m++)
        for (u32 s = 0; s < 9; s++) r |= Cart_PutData32(cart, d.modeTable + u32(m) * 36 + 4 * s, d.modes[m].slots[s]);
    r |= Cart_PutData32(cart, GameAddr::gModeHandlers, d.modeTable);
    r |= Cart_PutData32(cart, GameAddr::gNextObjId, u32(d.firstObjectId));
    r |= Cart_PutData32(cart, GameAddr::gSchedBlackUntilSwap, d.blackUntilSwap);
    r |= Cart_PutData32(cart, GameAddr::gRaceSetupPlayers, u32(d.players));
    r |= Cart_PutData32(cart, GameAddr::gContStartPending, u32(d.contStartPending));
    r |= Cart_PutData32(cart, GameAddr::gPadStartPending, u32(d.padStartPending));
    return r ? -1 : 0;
}
