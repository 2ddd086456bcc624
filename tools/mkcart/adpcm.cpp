/*
 * Encodes by trial decoding: for each scale from 0 to 12 it picks a frame's 16 residuals one at a
 * time, running the reference decoder on every candidate, and keeps the scale with the least
 * squared error. The winner's decoder state starts the next frame, so frames depend on those
 * before them.
 */
#include "tools/mkcart/adpcm.h"

#include <cstring>

void Adpcm_Encode(const s16* pcm, int frames, const s16* book, u8* outBytes) {
    AdpcmRefDecoder dec;
    for (int f = 0; f < frames; f++) {
        u8 best[9] = {};
        s64 bestErr = -1;
        AdpcmRefDecoder bestDec;
        for (int scale = 0; scale < 13; scale++) {
            u8 cand[9];
            cand[0] = u8(scale << 4);
            AdpcmRefDecoder trial = dec;
            // Greedy residuals against the prediction.
            s16 out[16];
            for (int j = 0; j < 8; j++) cand[1 + j] = 0;
            for (int i = 0; i < 16; i++) {
                int bestN = 0;
                s64 e = -1;
                for (int n = -8; n < 8; n++) {
                    int nib = n & 15;
                    cand[1 + i / 2] = u8((i & 1) ? (cand[1 + i / 2] & 0xF0) | nib : (cand[1 + i / 2] & 0x0F) | (nib << 4));
                    // Every trial restarts from the state before this frame. o[i] depends only on
                    // residuals 0 to i, so the zeros still standing in later places cannot sway
                    // the choice.
                    AdpcmRefDecoder t2 = dec;
                    s16 o[16];
                    t2.frame(cand, book, o);
                    s64 d = s64(o[i]) - pcm[16 * f + i];
                    if (e < 0 || d * d < e) { e = d * d; bestN = nib; }
                }
                cand[1 + i / 2] = u8((i & 1) ? (cand[1 + i / 2] & 0xF0) | bestN : (cand[1 + i / 2] & 0x0F) | (bestN << 4));
            }
            trial.frame(cand, book, out);
            s64 err = 0;
            for (int i = 0; i < 16; i++) err += (s64(out[i]) - pcm[16 * f + i]) * (out[i] - pcm[16 * f + i]);
            if (bestErr < 0 || err < bestErr) { bestErr = err; memcpy(best, cand, 9); bestDec = trial; }
        }
        memcpy(outBytes + 9 * f, best, 9);
        dec = bestDec;
    }
}
