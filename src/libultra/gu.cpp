/*
 * Builds 4x4 transforms in floating point and packs them into 16.16 fixed point, using its own
 * sine and cosine. Points are row vectors, so translation sits in row 3 and the left factor of a
 * product acts first. Routines such as guRotate and guPosition let their F counterpart fill a
 * local float matrix, then pass it to guMtxF2L. Most F builders start from guMtxIdentF and
 * overwrite only the cells they need, so that call must come first. guS2DInitBg stands apart and
 * derives a background's texture-load fields from its image format and size.
 */
#include "src/libultra/gu.h"

#include <bit>
#include <cmath>

#include "src/libc/convert.h"

namespace {
// The library's odd polynomial: sin r = r + r^3 P(r^2) on [-pi/2, pi/2].
inline f64 sinPoly(f64 u) {
    return ((2.605780637968037e-6 * u - 0.0001980960290193795) * u + 0.008333066246082155) * u -
           0.16666659550427756;
}
// pi in two parts, so that r = x - n pi keeps its low bits for large n.
constexpr f64 kPiHi = 3.1415926218032837;
constexpr f64 kPiLo = 3.178650954705639e-8;
constexpr f64 kInvPi = 0.3183098861837907;
// Degrees to radians of the perspective routine (3.1415926 / 180).
constexpr f64 kPerspDtor = 0.017453292222222222;

// Bits 22-30 of the float: the biased exponent and the top mantissa bit.
inline u32 expKey(f32 x) { return (std::bit_cast<u32>(x) >> 22) & 0x1FF; }

// Writes the upper 3x3 only; the caller must have set the fourth row and column already.
void rotationRPY(MtxF mf, f32 sr, f32 cr, f32 sp, f32 cp, f32 sh, f32 ch) {
    // Rx(r) Ry(p) Rz(h) for row vectors: the roll is applied first.
    mf[0][0] = cp * ch;
    mf[0][1] = cp * sh;
    mf[0][2] = -sp;
    mf[1][0] = sr * sp * ch - cr * sh;
    mf[1][1] = sr * sp * sh + cr * ch;
    mf[1][2] = sr * cp;
    mf[2][0] = cr * sp * ch + sr * sh;
    mf[2][1] = cr * sp * sh - sr * ch;
    mf[2][2] = cr * cp;
}
}  // namespace

f32 gmor_sinf(f32 x) {
    u32 e = expKey(x);
    f64 dx = x;
    // The key is twice the biased exponent plus the top mantissa bit, so 230 means |x| = 2^-12.
    // Below that, x itself is returned as its sine.
    if (e < 230) return x;
    // Keys up to 254 mean |x| < 1.5, which already lies inside the polynomial's range and needs no
    // reduction.
    if (e <= 254) {
        f64 u = dx * dx;
        return static_cast<f32>(dx + dx * u * sinPoly(u));
    }
    // From 2^28 up, infinities included, the result is 0, and NaN gives kSinfNaN. This also keeps
    // n below within an s32.
    if (e >= 310) return x != x ? kSinfNaN : 0.0f;
    f64 dn = dx * kInvPi;
    // Rounds to the nearest multiple of pi on either side of zero, leaving r within about pi/2.
    // For x = 3, n = 1 and r = -0.1416; n is odd, so the sign flips and the result is +0.1411.
    s32 n = Math_TruncS32(dn >= 0.0 ? dn + 0.5 : dn - 0.5);
    f64 fn = n;
    f64 r = dx - fn * kPiHi - fn * kPiLo;
    f64 u = r * r;
    f64 s = r + r * u * sinPoly(u);
    return static_cast<f32>((n & 1) ? -s : s);
}

f32 gmor_cosf(f32 x) {
    f32 a = std::fabs(x);
    if (expKey(a) >= 310) return a != a ? kSinfNaN : 0.0f;
    f64 da = a;
    // Cosine is taken as sin(a + pi/2): n is the nearest multiple of pi to that sum, and fn = n -
    // 0.5 takes the quarter turn back out. For a = 0, n = 1, r = -pi/2 and s = -1, which the odd n
    // turns into 1.
    s32 n = Math_TruncS32(da * kInvPi + 0.5 + 0.5);
    f64 fn = static_cast<f64>(n) - 0.5;
    f64 r = da - fn * kPiHi - fn * kPiLo;
    f64 u = r * r;
    f64 s = r + r * u * sinPoly(u);
    return static_cast<f32>((n & 1) ? -s : s);
}

// A full turn is 65536 and the table covers a quarter in 1024 steps, so the low four bits are
// dropped. Bit 14 reads the quarter backwards and bit 15 negates: 0x4000 gives entry 1023, 0xC000
// the same entry negated.
s16 sins(u16 angle) {
    u32 i = (angle >> 4) & 1023;
    if (angle & 0x4000) i ^= 1023;
    s32 v = kSinsTable[i];
    if (angle & 0x8000) v = -v;
    return static_cast<s16>(v);
}

// The cast wraps the sum to 16 bits, so 0xC000 becomes angle 0.
s16 coss(u16 angle) { return sins(static_cast<u16>(angle + 0x4000)); }

void guMtxIdentF(MtxF mf) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) mf[i][j] = i == j ? 1.0f : 0.0f;
}

void guMtxIdent(Mtx* m) {
    MtxF mf;
    guMtxIdentF(mf);
    guMtxF2L(mf, m);
}

// Packs two neighbouring elements at a time: their integer halves share a word in m[0..7], their
// fractions the word eight further on. The pair 1.5, -0.5 is 0x00018000, 0xFFFF8000 and is stored
// as 0x0001FFFF and 0x80008000.
void guMtxF2L(MtxF mf, Mtx* m) {
    for (int e = 0; e < 16; e += 2) {
        u32 a = static_cast<u32>(Math_TruncS32(static_cast<f64>(mf[e / 4][e % 4]) * 65536.0));
        u32 b = static_cast<u32>(Math_TruncS32(static_cast<f64>(mf[e / 4][e % 4 + 1]) * 65536.0));
        m->m[e / 2] = static_cast<s32>((a & 0xFFFF0000u) | (b >> 16));
        m->m[8 + e / 2] = static_cast<s32>((a << 16) | (b & 0xFFFFu));
    }
}

void guMtxL2F(MtxF mf, Mtx* m) {
    for (int e = 0; e < 16; e += 2) {
        u32 hi = static_cast<u32>(m->m[e / 2]);
        u32 lo = static_cast<u32>(m->m[8 + e / 2]);
        s32 a = static_cast<s32>((hi & 0xFFFF0000u) | (lo >> 16));
        s32 b = static_cast<s32>((hi << 16) | (lo & 0xFFFFu));
        mf[e / 4][e % 4] = static_cast<f32>(a * (1.0 / 65536.0));
        mf[e / 4][e % 4 + 1] = static_cast<f32>(b * (1.0 / 65536.0));
    }
}

void guMtxCatF(MtxF a, MtxF b, MtxF out) {
    // Each factor is read once into registers (every game load passes a
    // hook), and out may be either factor.
    f32 x[16], y[16], t[16];
#pragma GCC unroll 16
    for (int k = 0; k < 16; k++) {
        x[k] = a[k / 4][k % 4];
        y[k] = b[k / 4][k % 4];
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++)
#pragma GCC unroll 4
        for (int j = 0; j < 4; j++)
            t[i * 4 + j] = x[i * 4] * y[j] + x[i * 4 + 1] * y[4 + j] + x[i * 4 + 2] * y[8 + j] +
                           x[i * 4 + 3] * y[12 + j];
#pragma GCC unroll 16
    for (int k = 0; k < 16; k++) out[k / 4][k % 4] = t[k];
}

// Takes w as 1 and ignores column 3, so there is no perspective divide.
void guMtxXFMF(MtxF mf, f32 x, f32 y, f32 z, f32* ox, f32* oy, f32* oz) {
    *ox = mf[0][0] * x + mf[1][0] * y + mf[2][0] * z + mf[3][0];
    *oy = mf[0][1] * x + mf[1][1] * y + mf[2][1] * z + mf[3][1];
    *oz = mf[0][2] * x + mf[1][2] * y + mf[2][2] * z + mf[3][2];
}

void guTranslateF(MtxF mf, f32 x, f32 y, f32 z) {
    guMtxIdentF(mf);
    mf[3][0] = x;
    mf[3][1] = y;
    mf[3][2] = z;
}

void guTranslate(Mtx* m, f32 x, f32 y, f32 z) {
    MtxF mf;
    guTranslateF(mf, x, y, z);
    guMtxF2L(mf, m);
}

void guScaleF(MtxF mf, f32 x, f32 y, f32 z) {
    guMtxIdentF(mf);
    mf[0][0] = x;
    mf[1][1] = y;
    mf[2][2] = z;
    mf[3][3] = 1.0f;
}

void guScale(Mtx* m, f32 x, f32 y, f32 z) {
    MtxF mf;
    guScaleF(mf, x, y, z);
    guMtxF2L(mf, m);
}

// The vector must not be zero: its reciprocal length would be infinite and the components would
// become NaN.
void guNormalize(f32* x, f32* y, f32* z) {
    f32 m = 1.0f / std::sqrt(*x * *x + *y * *y + *z * *z);
    *x *= m;
    *y *= m;
    *z *= m;
}

void guRotateF(MtxF mf, f32 a, f32 x, f32 y, f32 z) {
    // The axis was passed by value, so normalizing it leaves the caller's values alone. It must be
    // nonzero.
    guNormalize(&x, &y, &z);
    a *= kGuRotateDtor;
    f32 s = gmor_sinf(a);
    f32 c = gmor_cosf(a);
    f32 t = 1.0f - c;
    // Rodrigues' form c I + s [k]x + t k k^T, transposed for row vectors.
    guMtxIdentF(mf);
    mf[0][0] = t * x * x + c;
    mf[1][1] = t * y * y + c;
    mf[2][2] = t * z * z + c;
    f32 xy = t * x * y, yz = t * y * z, zx = t * z * x;
    mf[0][1] = xy + z * s;
    mf[1][0] = xy - z * s;
    mf[1][2] = yz + x * s;
    mf[2][1] = yz - x * s;
    mf[2][0] = zx + y * s;
    mf[0][2] = zx - y * s;
}

void guRotate(Mtx* m, f32 a, f32 x, f32 y, f32 z) {
    MtxF mf;
    guRotateF(mf, a, x, y, z);
    guMtxF2L(mf, m);
}

void guRotateRPYF(MtxF mf, f32 r, f32 p, f32 h) {
    f32 d = kGuRotateRPYDtor;
    r *= d;
    p *= d;
    h *= d;
    guMtxIdentF(mf);
    rotationRPY(mf, gmor_sinf(r), gmor_cosf(r), gmor_sinf(p), gmor_cosf(p), gmor_sinf(h),
                gmor_cosf(h));
}

void guRotateRPY(Mtx* m, f32 r, f32 p, f32 h) {
    MtxF mf;
    guRotateRPYF(mf, r, p, h);
    guMtxF2L(mf, m);
}

void guPositionF(MtxF mf, f32 r, f32 p, f32 h, f32 s, f32 x, f32 y, f32 z) {
    f32 d = kGuPositionDtor;
    r *= d;
    p *= d;
    h *= d;
    guMtxIdentF(mf);
    rotationRPY(mf, gmor_sinf(r), gmor_cosf(r), gmor_sinf(p), gmor_cosf(p), gmor_sinf(h),
                gmor_cosf(h));
    // Scales the rotation cells only, before the translation is written, so x, y and z are not
    // multiplied by s.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) mf[i][j] *= s;
    mf[3][0] = x;
    mf[3][1] = y;
    mf[3][2] = z;
}

void guPosition(Mtx* m, f32 r, f32 p, f32 h, f32 s, f32 x, f32 y, f32 z) {
    MtxF mf;
    guPositionF(mf, r, p, h, s, x, y, z);
    guMtxF2L(mf, m);
}

void guLookAtF(MtxF mf, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp,
               f32 yUp, f32 zUp) {
    f32 xLook = xAt - xEye, yLook = yAt - yEye, zLook = zAt - zEye;
    // The negative length turns the look vector round, from target to eye, so the viewer faces
    // down -z. Eye and target must differ. With the eye at (0,0,10) looking at the origin, look is
    // (0,0,1) and the origin lands at z = -10.
    f32 len = -1.0f / std::sqrt(xLook * xLook + yLook * yLook + zLook * zLook);
    xLook *= len;
    yLook *= len;
    zLook *= len;
    f32 xRight = yUp * zLook - zUp * yLook;
    f32 yRight = zUp * xLook - xUp * zLook;
    f32 zRight = xUp * yLook - yUp * xLook;
    len = 1.0f / std::sqrt(xRight * xRight + yRight * yRight + zRight * zRight);
    xRight *= len;
    yRight *= len;
    zRight *= len;
    // The given up vector only fixes the plane; it is rebuilt here perpendicular to the other two
    // axes. It must not be parallel to the line of sight, or the right vector above has no length.
    xUp = yLook * zRight - zLook * yRight;
    yUp = zLook * xRight - xLook * zRight;
    zUp = xLook * yRight - yLook * xRight;
    len = 1.0f / std::sqrt(xUp * xUp + yUp * yUp + zUp * zUp);
    xUp *= len;
    yUp *= len;
    zUp *= len;
    mf[0][0] = xRight;
    mf[1][0] = yRight;
    mf[2][0] = zRight;
    mf[3][0] = -(xEye * xRight + yEye * yRight + zEye * zRight);
    mf[0][1] = xUp;
    mf[1][1] = yUp;
    mf[2][1] = zUp;
    mf[3][1] = -(xEye * xUp + yEye * yUp + zEye * zUp);
    mf[0][2] = xLook;
    mf[1][2] = yLook;
    mf[2][2] = zLook;
    mf[3][2] = -(xEye * xLook + yEye * yLook + zEye * zLook);
    mf[0][3] = 0.0f;
    mf[1][3] = 0.0f;
    mf[2][3] = 0.0f;
    mf[3][3] = 1.0f;
}

void guLookAt(Mtx* m, f32 xEye, f32 yEye, f32 zEye, f32 xAt, f32 yAt, f32 zAt, f32 xUp, f32 yUp,
              f32 zUp) {
    MtxF mf;
    guLookAtF(mf, xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp);
    guMtxF2L(mf, m);
}

void guPerspectiveF(MtxF mf, u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far,
                    f32 scale) {
    guMtxIdentF(mf);
    fovy = static_cast<f32>(fovy * kPerspDtor);
    f32 half = fovy / 2.0f;
    f32 cot = gmor_cosf(half) / gmor_sinf(half);
    mf[0][0] = cot / aspect;
    mf[1][1] = cot;
    // With w = -z from the cell below, z = -near projects to -1 and z = -far to +1; near and far
    // must differ.
    mf[2][2] = (near + far) / (near - far);
    mf[2][3] = -1.0f;
    mf[3][2] = 2.0f * near * far / (near - far);
    mf[3][3] = 0.0f;
    // Scales all sixteen cells, w included, so the projected quotients stay the same.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) mf[i][j] *= scale;
    // The factor is 2 / (near + far) as a 16-bit fraction, and a null pointer skips it. Near 10
    // and far 1000 give 131072 / 1010 = 129. Sums up to 2 would reach 65536 and overflow, so they
    // are capped; a quotient truncated to 0 becomes 1.
    if (perspNorm) {
        if (near + far <= 2.0f) {
            *perspNorm = 65535;
        } else {
            u16 n = static_cast<u16>(Math_TruncS32(131072.0 / static_cast<f64>(near + far)));
            *perspNorm = n == 0 ? 1 : n;
        }
    }
}

void guPerspective(Mtx* m, u16* perspNorm, f32 fovy, f32 aspect, f32 near, f32 far, f32 scale) {
    MtxF mf;
    guPerspectiveF(mf, perspNorm, fovy, aspect, near, far, scale);
    guMtxF2L(mf, m);
}

void guS2DInitBg(uObjBg* bg) {
    u32 base = bg->imageFmt == 2 ? 256 : 512;  // colour-indexed images use half of TMEM
    u32 shift = (6u - bg->imageSiz) & 31;  // the console shifts by the low five bits
    if (bg->imageLoad == G_BGLT_LOADBLOCK) {
        // Widths are in quarter pixels, and the shift turns them into 64-bit words. A 320-pixel
        // 16-bit image has imageW 1280, shift 4 and tmemW 80; 512 / 80 = 6 rows, so tmemH is 24.
        // The result is a divisor and must not be 0.
        u32 tmemW = static_cast<u16>(bg->imageW >> shift);
        u32 tmemH = static_cast<u16>(Math_DivU32(base, tmemW) * 4);
        u32 sizeW = static_cast<u16>(tmemW * 2);
        u32 size = static_cast<u16>(tmemH * sizeW);
        bg->tmemW = static_cast<u16>(tmemW);
        bg->tmemH = static_cast<u16>(tmemH);
        bg->tmemSizeW = static_cast<u16>(sizeW);
        bg->tmemSize = static_cast<u16>(size);
        bg->tmemLoadSH = static_cast<u16>((size >> 1) - 1);
        // Equals 2048 / tmemW rounded up: for 80 words, 25 + 1 = 26.
        bg->tmemLoadTH = static_cast<u16>(Math_DivU32(2047, tmemW) + 1);
    } else {
        // Here the frame's width plus three words sets how many rows fit, while the row stride
        // below still comes from the whole image.
        u32 tmemW = static_cast<u16>((bg->frameW >> shift) + 3);
        u32 tmemH = static_cast<u16>(Math_DivU32(base, tmemW) * 4);
        u32 sizeW = static_cast<u16>((bg->imageW >> shift) * 2);
        u32 q = sizeW * tmemH;
        bg->tmemW = static_cast<u16>(tmemW);
        bg->tmemH = static_cast<u16>(tmemH);
        bg->tmemSizeW = static_cast<u16>(sizeW);
        // In this mode tmemSize and tmemLoadSH hold the high and low halves of one 32-bit product,
        // not a size and a count derived from it.
        bg->tmemSize = static_cast<u16>(q >> 16);
        bg->tmemLoadSH = static_cast<u16>(q);
        bg->tmemLoadTH = static_cast<u16>(tmemH - 1);
    }
}
