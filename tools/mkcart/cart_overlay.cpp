#include "tools/mkcart/cart_overlay.h"

#include <cmath>

#include "game_addr.h"
#include "tools/mkcart/cart_bytes.h"
#include "tools/mkcart/dataseg.h"

namespace {
// Vertices are whole numbers: the list's matrix takes quarter units to
// world units, so that the markers stand half a unit above the road.
constexpr s32 kQuarters = 4;
constexpr u32 kCommandBytes = 8, kMatrixBytes = 64, kVertexBytes = 16;
// Commands: the culling off, the combiner and its colour, the matrix pushed,
// then a vertex load and two triangles per marker, the matrix popped, the
// combiner and the culling as the hook's render set-up left them, the end.
constexpr u32 kCommands = 4 + 2 * kCartOverlayMarks + 4;
// The hook's render set-up's combiner (the shade colour in both cycles).
constexpr u32 kSetUpCombineW0 = 0xFCFFFFFFu, kSetUpCombineW1 = 0xFFFCF279u;
}  // namespace

int Cart_PutOverlayList(Cart* cart) {
    const u32 base = GameAddr::kOvlStandardDl;
    const u32 mtxAt = base + kCommands * kCommandBytes, vtxAt = mtxAt + kMatrixBytes;
    CartRecord b;
    auto put = [&](u32 w0, u32 w1) { b.add32(w0), b.add32(w1); };
    // The markers show their own colour from both sides, lit or not: the
    // primitive colour is the combiner's output. Everything the list
    // changes it puts back, so the objects drawn after it find the modes
    // and the matrix the hook's set-up and their own draws expect.
    put(0xD9FFFBFFu, 0);            // the back culling off
    put(kSetUpCombineW0, 0xFFFDF6FBu);  // the primitive colour in both cycles
    put(0xFA000000u, kCartOverlayMarkColour);
    put(0xDA380002u, mtxAt);  // modelview, load, pushed
    for (u32 m = 0; m < u32(kCartOverlayMarks); m++) {
        put(0x01000000u | 4u << 12 | 4u << 1, vtxAt + m * 4 * kVertexBytes);
        put(0x06000000u | 0u << 16 | 2u << 8 | 4u, 2u << 16 | 6u << 8 | 4u);
    }
    put(0xD8380002u, kMatrixBytes);  // popped
    put(kSetUpCombineW0, kSetUpCombineW1);
    put(0xD9FFFFFFu, 0x00000400u);  // the back culling on again
    put(0xDF000000u, 0);

    // The matrix: a quarter on the diagonal, 1 in the corner (integer parts,
    // then fractions).
    for (s32 half = 0; half < 2; half++)
        for (s32 i = 0; i < 4; i++)
            for (s32 j = 0; j < 4; j++) {
                const bool corner = i == 3 && j == 3;
                b.add16(i != j ? 0 : half == 0 ? (corner ? 1 : 0) : (corner ? 0 : 0x4000));
            }

    for (s32 m = 0; m < kCartOverlayMarks; m++) {
        const f64 a = 2 * M_PI * m / kCartOverlayMarks;
        const f64 half = 4.0 / 96;  // 4 units along the lane, as an angle at its middle
        for (s32 k = 0; k < 4; k++) {
            const f64 r = (k & 1) ? 98 : 94, d = a + ((k & 2) ? half : -half);
            b.add16(u16(s16(std::lround(r * std::cos(d) * kQuarters))));
            b.add16(u16(s16(kQuarters / 2)));
            b.add16(u16(s16(std::lround(r * std::sin(d) * kQuarters))));
            b.add16(0);
            b.add32(0);  // texture coordinates
            b.add32(kCartOverlayMarkColour);
        }
    }
    if (b.size() != kCommands * kCommandBytes + kMatrixBytes + 4 * kCartOverlayMarks * kVertexBytes) return -1;
    return Cart_PutData(cart, base, b.data(), u32(b.size()));
}
