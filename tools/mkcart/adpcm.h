// The 4-bit ADPCM format of the console's audio microcode with a book of one
// order-2 predictor: a reference decoder and a small encoder that picks, per
// 16-sample frame, the scale and residuals whose decode comes closest. The
// synthetic cart's ADPCM waves are encoded with it; tests decode with it.
#pragma once
#include "types.h"

// Decodes 9-byte frames with a book of 16 coefficients (row A then row B),
// keeping the two newest outputs as history.
struct AdpcmRefDecoder {
    s16 hist[2] = {0, 0};  // older, newer
    void frame(const u8* in, const s16* book, s16* out) {
        int scale = in[0] >> 4, pred = in[0] & 15;
        const s16* a = book + 16 * pred;
        const s16* b = a + 8;
        int r[16];
        for (int j = 0; j < 8; j++) {
            int hi = in[1 + j] >> 4, lo = in[1 + j] & 15;
            r[2 * j] = (hi >= 8 ? hi - 16 : hi) * (1 << scale);
            r[2 * j + 1] = (lo >= 8 ? lo - 16 : lo) * (1 << scale);
        }
        if (scale >= 12) for (int& v : r) v = (v >> scale) << 12;
        for (int half = 0; half < 2; half++) {
            s16 p2 = hist[0], p1 = hist[1];
            for (int i = 0; i < 8; i++) {
                s64 acc = s64(a[i]) * p2 + s64(b[i]) * p1 + s64(r[8 * half + i]) * 2048;
                for (int k = 0; k < i; k++) acc += s64(b[k]) * r[8 * half + i - 1 - k];
                s32 v = s32(acc) >> 11;
                out[8 * half + i] = s16(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
            }
            hist[0] = out[8 * half + 6];
            hist[1] = out[8 * half + 7];
        }
    }
};

// Encodes frames x 16 samples into frames x 9 bytes against the book.
void Adpcm_Encode(const s16* pcm, int frames, const s16* book, u8* outBytes);
