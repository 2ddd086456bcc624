// Texture and rectangle commands for the renderer's test lists, in their
// published encodings, and texture bytes written with chosen shadow marks.
#pragma once
#include <vector>

#include "port/src/shadow.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace texkit {

enum : u32 { kRgba = 0, kCi = 2, kIa = 3, kI = 4 };
enum : u32 { k4b = 0, k8b = 1, k16b = 2, k32b = 3 };

// How texture bytes arrive: from the cart (big-endian), or stored by the game
// as 16-bit or 32-bit values (native, the bytes mirrored in memory).
enum class TexMarks { BigEndian, Stored16, Stored32 };

inline void PutTexBytes(u32 addr, const std::vector<u8>& b, TexMarks m) {
    void* p = reinterpret_cast<void*>(uintptr_t(addr));
    switch (m) {
    case TexMarks::BigEndian:
        PlantBEBytes(addr, b.data(), u32(b.size()));
        break;
    case TexMarks::Stored16:
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            Port_Wr16(static_cast<u8*>(p) + i, u16(b[i] << 8 | b[i + 1]));
        break;
    case TexMarks::Stored32:
        for (size_t i = 0; i + 3 < b.size(); i += 4)
            Port_Wr32(static_cast<u8*>(p) + i, u32(b[i]) << 24 | u32(b[i + 1]) << 16 | u32(b[i + 2]) << 8 | b[i + 3]);
        break;
    }
}

inline void SetTImg(DlBuilder& d, u32 fmt, u32 siz, u32 width, u32 addr) {
    d.cmd(0xFD000000 | fmt << 21 | siz << 19 | (width - 1), addr);
}
struct Tile {
    u32 tile, fmt, siz, line, tmem, palette = 0;
    u32 cms = 2, cmt = 2, masks = 0, maskt = 0, shifts = 0, shiftt = 0;
};
inline void SetTile(DlBuilder& d, const Tile& t) {
    d.cmd(0xF5000000 | t.fmt << 21 | t.siz << 19 | t.line << 9 | t.tmem,
          t.tile << 24 | t.palette << 20 | t.cmt << 18 | t.maskt << 14 | t.shiftt << 10 | t.cms << 8 | t.masks << 4 |
              t.shifts);
}
inline void LoadBlock(DlBuilder& d, u32 tile, u32 lrs) { d.cmd(0xF3000000, tile << 24 | lrs << 12); }
// Corners in texels; stored as 10.2.
inline void LoadTile(DlBuilder& d, u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt) {
    d.cmd(0xF4000000 | (uls * 4) << 12 | ult * 4, tile << 24 | (lrs * 4) << 12 | lrt * 4);
}
inline void LoadTlut(DlBuilder& d, u32 tile, u32 high) { d.cmd(0xF0000000, tile << 24 | high << 14); }
inline void SetTileSize(DlBuilder& d, u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt) {
    d.cmd(0xF2000000 | uls << 12 | ult, tile << 24 | lrs << 12 | lrt);
}
// A texture rectangle in screen units (10.2 given as units), s and t at the
// upper left in texels, steps of one texel per unit.
inline void TexRect(DlBuilder& d, u32 tile, u32 ulx, u32 uly, u32 lrx, u32 lry, u32 s = 0, u32 t = 0,
                    u32 dsdx = 0x400, u32 dtdy = 0x400) {
    d.cmd(0xE4000000 | (lrx * 4) << 12 | lry * 4, tile << 24 | (ulx * 4) << 12 | uly * 4)
        .cmd(0xE1000000, (s * 32) << 16 | ((t * 32) & 0xFFFF))
        .cmd(0xF1000000, dsdx << 16 | dtdy);
}
inline void FillRect(DlBuilder& d, u32 ulx, u32 uly, u32 lrx, u32 lry) {
    d.cmd(0xF6000000 | (lrx * 4) << 12 | lry * 4, (ulx * 4) << 12 | uly * 4);
}
// Colour and alpha = texel 0 in both cycles.
inline void CombineTexel0(DlBuilder& d) {
    u32 w0, w1;
    GfxCombineWords({15, 15, 31, 1, 7, 7, 7, 1, 15, 15, 31, 1, 7, 7, 7, 1}, &w0, &w1);
    d.cmd(w0, w1);
}
// Colour and alpha = shade in both cycles.
inline void CombineShade(DlBuilder& d) {
    u32 w0, w1;
    GfxShadeCombineWords(&w0, &w1);
    d.cmd(w0, w1);
}
// Sets the whole of other_mode_h's cycle type (bits 20-21), filter (12-13) and TLUT (14-15).
inline void CycleType(DlBuilder& d, u32 type) { d.otherModeH(20, 2, type << 20); }
inline void Filter(DlBuilder& d, u32 filter) { d.otherModeH(12, 2, filter << 12); }
inline void TlutMode(DlBuilder& d, u32 mode) { d.otherModeH(14, 2, mode << 14); }

}  // namespace texkit
