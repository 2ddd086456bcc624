// Texture decoding: the N64 texel formats of game memory to RGBA8, and the
// edge fill of see-through texels. Source rows are first brought into the
// console's byte order (the shadow says which bytes the game converted), then
// decoded from that order, so one decoder serves every marking.
#include <cstring>
#include <vector>

#include "port/fast3d/gfx_read.h"
#include "port/fast3d/gfx_state.h"

// The link routes memcpy through the game's copy hook, which tracks marks
// and reports game copies of big-endian data; the renderer only reads game
// bytes as they lie, so it copies them with the unhooked one.
extern "C" void* __real_memcpy(void*, const void*, size_t);

namespace {

enum : u8 { kFmtRgba = 0, kFmtYuv = 1, kFmtCi = 2, kFmtIa = 3, kFmtI = 4 };

std::vector<u8> sRow;  // one source row in console byte order (renderer thread only)

// 5-bit channel to 8 bits (v x 255 / 31).
struct FiveBits {
    u8 v[32];
    constexpr FiveBits() : v() {
        for (u32 i = 0; i < 32; i++) v[i] = u8(i * 255 / 31);
    }
};
constexpr FiveBits kFive;
u8 five(u32 v) { return kFive.v[v & 31]; }

// True when all n marks equal m (8 at a time).
bool allMarks(const u8* marks, size_t n, u8 m) {
    u64 want = 0x0101010101010101ull * m;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (Port_SharedLoad<u64>(marks + i) != want) return false;
    }
    for (; i < n; i++)
        if (Port_SharedLoad<u8>(marks + i) != m) return false;
    return true;
}

// True when any of the n marks is kMarkW2 or above (a converted wider value).
bool anyWide(const u8* marks, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (Port_SharedLoad<u64>(marks + i) & 0xE0E0E0E0E0E0E0E0ull) return true;
    }
    for (; i < n; i++)
        if (Port_SharedLoad<u8>(marks + i) >= kMarkW2) return true;
    return false;
}

void put(u8* o, u8 r, u8 g, u8 b, u8 a) { o[0] = r, o[1] = g, o[2] = b, o[3] = a; }

void put5551(u8* o, u16 v) { put(o, five(v >> 11), five(v >> 6), five(v >> 1), v & 1 ? 255 : 0); }

// The bytes readable from p, up to want: all of them in the common case, else
// the longest readable prefix (readability only shrinks as the end grows).
size_t readableSpan(const u8* p, size_t want) {
    if (want == 0 || gfx_readable(p, want)) return want;
    size_t lo = 0, hi = want;  // lo readable, hi not
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (gfx_readable(p, mid)) lo = mid;
        else hi = mid;
    }
    return lo;
}

// n bytes from src into dst in console order, read in units of 1, 2 or 4
// bytes as the texel size asks (n a multiple of unit).
void fetchRow(u8* dst, const u8* src, size_t n, u32 unit) {
    uintptr_t a = reinterpret_cast<uintptr_t>(src);
    bool inRam = Port_InRam(a, n);
    if (unit == 1) {
        if (!inRam) {
            __real_memcpy(dst, src, n);
            return;
        }
        // Only bytes of a converted 2-, 4- or 8-byte value move. The marks
        // are asked again after the copy: the game may have converted a
        // value of the row meanwhile (see shadow.h).
        if (!anyWide(Port_ShadowOf(a), n)) {
            Port_SharedCopy(dst, src, n);
            Port_SharedOrder();
            if (!anyWide(Port_ShadowOf(a), n)) return;
        }
        for (size_t i = 0; i < n; i++) dst[i] = rd8(src + i);
        return;
    }
    if (inRam && allMarks(Port_ShadowOf(a), n, kMarkBE)) {
        Port_SharedCopy(dst, src, n);
        Port_SharedOrder();
        if (allMarks(Port_ShadowOf(a), n, kMarkBE)) return;
    }
    if (unit == 2) {
        for (size_t i = 0; i + 2 <= n; i += 2) {
            u16 v = rd16(src + i);
            dst[i] = u8(v >> 8), dst[i + 1] = u8(v);
        }
    } else {
        for (size_t i = 0; i + 4 <= n; i += 4) {
            u32 v = rd32(src + i);
            dst[i] = u8(v >> 24), dst[i + 1] = u8(v >> 16), dst[i + 2] = u8(v >> 8), dst[i + 3] = u8(v);
        }
    }
}

void paletteTexel(u8* o, const TexDecodeParams& p, u32 index) {
    u16 e = p.tlut[index & 0xFF];
    if (p.tlut_ia) put(o, u8(e >> 8), u8(e >> 8), u8(e >> 8), u8(e));
    else put5551(o, e);
}

// Decodes texels [0, n) of one row from console-order bytes b, of which the
// first `valid` exist; texels beyond them are transparent black.
void decodeRow(const TexDecodeParams& p, const u8* b, size_t valid, u8* o, u32 n) {
    u32 bitsPer = p.siz == 3 ? 32 : p.siz == 2 ? 16 : p.siz == 1 ? 8 : 4;
    size_t have = valid * 8 / bitsPer;
    u32 m = have < n ? u32(have) : n;
    switch (p.siz) {
    case 3:
        memcpy(o, b, size_t(m) * 4);
        break;
    case 2:
        if (p.fmt == kFmtRgba)
            for (u32 i = 0; i < m; i++) put5551(o + 4 * i, u16(b[2 * i] << 8 | b[2 * i + 1]));
        else
            for (u32 i = 0; i < m; i++) put(o + 4 * i, b[2 * i], b[2 * i], b[2 * i], b[2 * i + 1]);
        break;
    case 1:
        if (p.fmt == kFmtCi)
            for (u32 i = 0; i < m; i++) paletteTexel(o + 4 * i, p, b[i]);
        else if (p.fmt == kFmtIa)
            for (u32 i = 0; i < m; i++) {
                u8 v = b[i], in = u8((v & 0xF0) + (v >> 4));
                put(o + 4 * i, in, in, in, u8((v << 4) + (v & 0xF)));
            }
        else
            for (u32 i = 0; i < m; i++) put(o + 4 * i, b[i], b[i], b[i], b[i]);
        break;
    default:
        for (u32 i = 0; i < m; i++) {
            u8 nib = i & 1 ? b[i / 2] & 0xF : b[i / 2] >> 4;
            u8* t = o + 4 * i;
            if (p.fmt == kFmtCi) paletteTexel(t, p, nib + u32(p.palette) * 16);
            else if (p.fmt == kFmtIa) {
                u8 in = u8((((nib >> 1) * 9) & 0x3F) << 2);
                put(t, in, in, in, nib & 1 ? 255 : 0);
            } else put(t, u8(nib * 0x11), u8(nib * 0x11), u8(nib * 0x11), u8(nib * 0x11));
        }
        break;
    }
    if (m < n) memset(o + size_t(m) * 4, 0, size_t(n - m) * 4);
}

}  // namespace

void gfx_decode_texture(const TexDecodeParams& p, u8* out, u32* width, u32* height, bool* cut, bool* unreadable) {
    *cut = *unreadable = false;
    if (p.siz == 3 && p.fmt != kFmtRgba) {
        put(out, 255, 255, 255, 255);
        *width = *height = 1;
        return;
    }
    u32 line = p.line_size_bytes;
    u32 w, h, unit;
    size_t rowStride, rowBytes;
    switch (p.siz) {
    case 3:
        // 32-bit tiles describe half a row per line: the texels' two halves lay apart in TMEM.
        w = line / 2, h = line ? (p.size_bytes / 2) / line : 0, unit = 4;
        rowStride = size_t(2) * p.stride, rowBytes = size_t(w) * 4;
        break;
    case 2:
        w = line / 2, h = line ? p.size_bytes / line : 0, unit = 2;
        rowStride = p.stride, rowBytes = size_t(w) * 2;
        break;
    case 1:
        w = line, h = line ? p.size_bytes / line : 0, unit = 1;
        rowStride = p.stride, rowBytes = w;
        break;
    default:
        w = line * 2, h = line ? p.size_bytes / line : 0, unit = 1;
        rowStride = p.stride, rowBytes = line;
        break;
    }
    if (w == 0 || h == 0 || size_t(w) * 4 > kTexUploadBytes) {
        put(out, 0, 0, 0, 0);
        *width = *height = 1;
        return;
    }
    if (u64(w) * h * 4 > kTexUploadBytes) {
        h = u32(kTexUploadBytes / (size_t(w) * 4));
        *cut = true;
    }
    size_t need = (size_t(h) - 1) * rowStride + rowBytes;
    size_t avail = readableSpan(p.addr, need);
    if (avail < need) *unreadable = true;
    if (sRow.size() < rowBytes) sRow.resize(rowBytes);
    for (u32 r = 0; r < h; r++) {
        size_t at = size_t(r) * rowStride;
        size_t valid = at >= avail ? 0 : avail - at;
        if (valid > rowBytes) valid = rowBytes;
        valid -= valid % unit;
        if (valid) fetchRow(sRow.data(), p.addr + at, valid, unit);
        decodeRow(p, sRow.data(), valid, out + size_t(r) * w * 4, w);
    }
    *width = w;
    *height = h;
}

void gfx_edge_fill_texels(u8* rgba, u32 w, u32 h) {
    size_t n = size_t(w) * h;
    std::vector<u8> known(n), next;
    size_t nKnown = 0;
    for (size_t i = 0; i < n; i++) nKnown += known[i] = rgba[4 * i + 3] != 0;
    if (nKnown == 0 || nKnown == n) return;
    for (int round = 0; round < 2; round++) {
        next = known;
        bool filled = false;
        for (u32 y = 0; y < h; y++)
            for (u32 x = 0; x < w; x++) {
                size_t i = size_t(y) * w + x;
                if (known[i]) continue;
                u32 sum[3] = {0, 0, 0}, count = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        if (!dx && !dy) continue;
                        u32 nx = (x + w + dx) % w, ny = (y + h + dy) % h;
                        size_t j = size_t(ny) * w + nx;
                        if (!known[j]) continue;
                        for (int c = 0; c < 3; c++) sum[c] += rgba[4 * j + c];
                        count++;
                    }
                if (!count) continue;
                for (int c = 0; c < 3; c++) rgba[4 * i + c] = u8(sum[c] / count);
                next[i] = 1;
                filled = true;
            }
        if (!filled) break;
        known.swap(next);
    }
}
