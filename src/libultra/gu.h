// The game's copy of the graphics utility routines: float and fixed-point
// matrices, the float sine and cosine that serve the whole game, and the
// table sine of 16-bit angles. Matrices are row-major with row vectors
// multiplied on the left and the translation in row 3. The gu routines take
// degrees; their degree factors and the sine table come from the cart data.
#pragma once
#include "game_addr.h"
#include "s2dex.h"
#include "types.h"
#include "ultra64.h"

typedef f32 MtxF[4][4];

GMOR_DECLARE_GLOBAL(f32, kGuRotateDtor);
GMOR_DECLARE_GLOBAL(f32, kGuRotateRPYDtor);
GMOR_DECLARE_GLOBAL(f32, kGuPositionDtor);
GMOR_DECLARE_GLOBAL(s16[1024], kSinsTable);
GMOR_DECLARE_GLOBAL(f32, kSinfNaN);

// The single-precision sine and cosine, evaluated in double with the
// library's polynomial. Exact to within a few units of the last place over
// |x| < 2^28; 0 beyond, the cart's NaN for a NaN.
f32 gmor_sinf(f32 x);
f32 gmor_cosf(f32 x);

// Sine and cosine of a 16-bit angle (65536 a full turn) in table units.
s16 sins(u16 angle);
s16 coss(u16 angle);

void guMtxIdentF(MtxF mf);
void guMtxIdent(Mtx* m);
// Float to s15.16: each element truncated (65536 v); out of range gives
// 0x80000000 as the x86 conversion does.
void guMtxF2L(MtxF mf, Mtx* m);
void guMtxL2F(MtxF mf, Mtx* m);
// out = a b; out may be a or b.
void guMtxCatF(MtxF a, MtxF b, MtxF out);
// (ox, oy, oz) = (x, y, z, 1) mf.
void guMtxXFMF(MtxF mf, f32 x, f32 y, f32 z, f32* ox, f32* oy, f32* oz);
void guTranslateF(MtxF mf, f32 x, f32 y, f32 z);
void guTranslate(Mtx* m, f32 x, f32 y, f32 z);
void guScaleF(MtxF mf, f32 x, f32 y, f32 z);
void guScale(Mtx* m, f32 x, f32 y, f32 z);
// Scales the vector to unit length in place (no guard against zero).
void guNormalize(f32* x, f32* y, f32* z);
// Rotation by a degrees about the axis (x, y, z), right-handed.
void guRotateF(MtxF mf, f32 a, f32 x, f32 y, f32 z);
void guRotate(Mtx* m, f32 a, f32 x, f32 y, f32 z);
// Roll about x, then pitch about y, then heading about z (degrees).
void guRotateRPYF(MtxF mf, f32 r, f32 p, f32 h);
void guRotateRPY(Mtx* m, f32 r, f32 p, f32 h);
// guRotateRPYF scaled by s, translated by (x, y, z).
void guPositionF(MtxF mf, f32 r, f32 p, f32 h, f32 s, f32 x, f32 y, f32 z);
void guPosition(Mtx* m, f32 r, f32 p, f32 h, f32 s, f32 x, f32 y, f32 z);
void guLookAtF(MtxF mf, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt,
               f32 xUp, f32 yUp, f32 zUp);
void guLookAt(Mtx* m, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt,
              f32 xUp, f32 yUp, f32 zUp);
// Projection; perspNorm (may be null) receives the RSP's w normaliser.
void guPerspectiveF(MtxF mf, u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far,
                    f32 scale);
void guPerspective(Mtx* m, u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far,
                   f32 scale);
// Fills the TMEM load parameters of an unscaled background from its image
// fields.
void guS2DInitBg(uObjBg* bg);
