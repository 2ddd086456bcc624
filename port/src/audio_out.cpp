// The sound output: finished audio frames go into a 256 KiB ring that SDL's
// callback device drains on its own thread, and optionally into a WAV file.
// The console asked its audio interface how much of the playing buffer was
// left to size the next frame; that answer is estimated here from the bytes
// the device has taken, the configured latency and the time since the last take.
#include "port/src/audio_out.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/src/audio.h"
#include "port/src/config.h"
#include "port/src/log.h"
#include "port/src/os.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"

namespace {

enum : u32 { kRingBytes = 262144, kDmaRecords = 256, kPiece = 4096 };

struct DmaRecord {
    u64 start;
    u32 size;
};

struct Out {
    u8 ring[kRingBytes];
    u32 head, fill;
    int primed;
    u32 latencyBytes;
    u64 queued, taken, takenNs;
    DmaRecord dmas[kDmaRecords];
    u32 dmaHead, dmaCount;
    u32 rate;
    SDL_AudioDeviceID device;  // 0 while there is none ("running silent")
    u32 underruns;
    u64 firstQueueNs;
    FILE* wav;
    u32 wavBytes;
    char wavPath[1024];
    int refusedLogged;
};
Out S;
SDL_mutex* sLock;
bool sExitRegistered;
u64 (*sNow)(void) = Port_NowNs;

void put32(FILE* f, long off, u32 v) {
    u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    fseek(f, off, SEEK_SET);
    fwrite(b, 1, 4, f);
}

void wavHeader(FILE* f) {
    static const u8 h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                             16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    fwrite(h, 1, sizeof h, f);
}

// Completes the header and closes the file; the caller has taken it out of
// S. False when any of it did not reach the file.
bool wavFinish(FILE* f, u32 bytes, u32 rate) {
    put32(f, 4, bytes + 36);
    put32(f, 24, rate);
    put32(f, 28, rate * 4);
    put32(f, 40, bytes);
    bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}

// A write into the capture failed (a full disk, an I/O error): said once,
// and the capture ends there, the game and its sound going on. Under the lock.
void wavFailed(int err) {
    Port_Log("audio: writing the WAV capture %s failed (%s); capture stopped", S.wavPath, strerror(err));
    fclose(S.wav);
    S.wav = nullptr;
}

// Writes into the capture; false (and the capture stopped) when the file
// did not take it all. Under the lock.
bool wavWrite(const void* p, size_t n) {
    if (fwrite(p, 1, n, S.wav) == n) return true;
    wavFailed(errno ? errno : EIO);
    return false;
}

s32 clampInt(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

void lock() { if (sLock) SDL_LockMutex(sLock); }
void unlock() { if (sLock) SDL_UnlockMutex(sLock); }

}  // namespace

void Port_AudioInit(void) {
    const char* path = SDL_getenv("GMOR_WAVOUT");
    if (!sLock) sLock = SDL_CreateMutex();
    SDL_SetHint("SDL_AUDIO_DEVICE_SAMPLE_FRAMES", "512");
    if (path && *path) {
        FILE* f = fopen(path, "wb");
        if (!f) {
            Port_Log("audio: cannot write %s", path);
        } else {
            wavHeader(f);
            lock();
            S.wav = f;
            S.wavBytes = 0;
            snprintf(S.wavPath, sizeof S.wavPath, "%s", path);
            unlock();
        }
    }
    if (!sExitRegistered) {
        Port_AtExit(audioAtExit);
        sExitRegistered = true;
    }
}

void Port_AudioSetFrequency(u32 freq) {
    u32 ms = u32(clampInt(gPortConfig.audioLatency, 20, 1000));
    lock();
    if (S.device && S.rate == freq) {
        unlock();
        return;
    }
    SDL_AudioDeviceID old = S.device;
    S.device = 0;
    S.rate = freq;
    S.fill = S.head = 0;
    S.primed = 0;
    S.taken = S.queued = 0;
    S.dmaCount = S.dmaHead = 0;
    if (S.wav) {
        put32(S.wav, 24, freq);
        put32(S.wav, 28, freq * 4);
        fseek(S.wav, 0, SEEK_END);
    }
    S.latencyBytes = u32(u64(ms) * freq / 1000) * 4;
    u32 latencyBytes = S.latencyBytes;
    unlock();
    // Closing waits for a running callback, which takes the lock: never under it.
    if (old) SDL_CloseAudioDevice(old);

    SDL_AudioSpec want{}, got{};
    want.freq = int(freq);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    want.callback = pullFromRing;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!dev) {
        Port_Log("audio: no output device (%s); running silent", SDL_GetError());
        return;
    }
    Port_Log("audio: %u Hz, latency %u samples (%u ms); device %d Hz, %d channels, %d-frame chunks", freq,
             latencyBytes / 4, freq ? (latencyBytes / 4 * 1000) / freq : 0, got.freq, got.channels, got.samples);
    lock();
    S.device = dev;
    unlock();
    SDL_PauseAudioDevice(dev, 0);
}

void Port_AudioQueue(const void* buf, u32 bytes) {
    bytes &= ~3u;
    if (bytes > kRingBytes) {
        // Only the last ring's worth could survive; the rest would be dropped at once.
        buf = static_cast<const u8*>(buf) + (bytes - kRingBytes);
        bytes = kRingBytes;
    }
    lock();
    if (!Port_InRam(reinterpret_cast<uintptr_t>(buf), bytes)) {
        if (!S.refusedLogged)
            Port_Log("audio: buffer at %08llX (%u bytes) is outside the game's RAM; not queued",
                     (unsigned long long)reinterpret_cast<uintptr_t>(buf), bytes);
        S.refusedLogged = 1;
        unlock();
        return;
    }
    if (!S.firstQueueNs) S.firstQueueNs = sNow();
    if (kRingBytes - S.fill < bytes) {
        u32 drop = S.fill + bytes - kRingBytes;
        S.fill -= drop;
        S.head = (S.head + drop) % kRingBytes;
        S.taken += drop;
    }
    if (S.wav && u64(S.wavBytes) + bytes + 36 > 0xFFFFFFFFull) {
        Port_Log("audio: the WAV capture reached 4 GB; capture stopped");
        wavFinish(S.wav, S.wavBytes, S.rate);
        S.wav = nullptr;
    }
    const u8* src = static_cast<const u8*>(buf);
    u8 piece[kPiece];
    u32 pieceLen = 0;
    for (u32 i = 0; i < bytes; i += 2) {
        s16 v = s16(Port_RdN64(src + i, 2));
        u32 pos = (S.head + S.fill + i) % kRingBytes;
        memcpy(S.ring + pos, &v, 2);
        if (S.wav) {
            piece[pieceLen] = u8(v);
            piece[pieceLen + 1] = u8(u16(v) >> 8);
            pieceLen += 2;
            if (pieceLen == kPiece) {
                wavWrite(piece, pieceLen);
                pieceLen = 0;
            }
        }
    }
    if (S.wav && pieceLen) wavWrite(piece, pieceLen);
    S.fill += bytes;
    u32 slot;
    if (S.dmaCount == kDmaRecords) {
        S.dmaHead = (S.dmaHead + 1) % kDmaRecords;
        slot = (S.dmaHead + kDmaRecords - 1) % kDmaRecords;
    } else {
        slot = (S.dmaHead + S.dmaCount) % kDmaRecords;
        S.dmaCount++;
    }
    S.dmas[slot] = {S.queued, bytes};
    S.queued += bytes;
    if (S.wav) S.wavBytes += bytes;
    unlock();
}

u32 Port_AudioQueuedBytes(void) {
    lock();
    u64 pos = S.taken + S.latencyBytes;
    u64 now = sNow();
    if (S.primed && now > S.takenNs) pos += (now - S.takenNs) * S.rate / 1000000000ull * 4;
    if (pos > S.queued) pos = S.queued;
    while (S.dmaCount && S.dmas[S.dmaHead].start + S.dmas[S.dmaHead].size <= pos) {
        S.dmaHead = (S.dmaHead + 1) % kDmaRecords;
        S.dmaCount--;
    }
    u32 answer = 0;
    if (S.dmaCount) {
        const DmaRecord& d = S.dmas[S.dmaHead];
        answer = d.start < pos ? u32(d.start + d.size - pos) : d.size;
    }
    unlock();
    return answer;
}

void pullFromRing(void* userdata, Uint8* stream, int len) {
    (void)userdata;
    u32 want = len > 0 ? u32(len) & ~3u : 0;
    if (len > 0 && u32(len) > want) memset(stream + want, 0, u32(len) - want);
    if (!want) return;
    lock();
    if (!S.primed) {
        if (S.fill < S.latencyBytes) {
            S.takenNs = sNow();
            unlock();
            memset(stream, 0, want);
            return;
        }
        S.primed = 1;
    }
    u32 have = want < S.fill ? want : S.fill;
    if (S.fill < want) {
        S.underruns++;
        if (S.underruns <= 5 || S.underruns % 100 == 0)
            Port_Log("audio: underrun %u: the device asked for %u bytes, %u in the ring, %llu queued in all",
                     S.underruns, want, S.fill, (unsigned long long)S.queued);
    }
    s32 vol = clampInt(gPortConfig.volume, 0, 100) * 32768 / 100;
    S.takenNs = sNow();
    u8* dst = stream;
    while (have > 0) {
        u32 n = have < kPiece ? have : kPiece;
        u32 first = kRingBytes - S.head < n ? kRingBytes - S.head : n;
        memcpy(dst, S.ring + S.head, first);
        memcpy(dst + first, S.ring, n - first);
        S.fill -= n;
        S.head = (S.head + n) % kRingBytes;
        S.taken += n;
        if (vol != 32768) {
            for (u32 i = 0; i < n; i += 2) {
                s16 s;
                memcpy(&s, dst + i, 2);
                s = s16((s32(s) * vol) >> 15);
                memcpy(dst + i, &s, 2);
            }
        }
        have -= n;
        want -= n;
        dst += n;
    }
    unlock();
    if (want) memset(dst, 0, want);
}

void audioAtExit(void) {
    lock();
    u64 now = sNow();
    if (S.firstQueueNs && S.firstQueueNs < now) {
        double secs = double(now - S.firstQueueNs) / 1e9;
        Port_Log("audio: %llu frames queued in %.2f s = %.1f Hz (rate %u Hz), %u underruns, ring %u bytes",
                 (unsigned long long)(S.queued / 4), secs, double(S.queued / 4) / secs, S.rate, S.underruns,
                 S.fill);
    }
    // Taken out under the lock: the audio manager may be queueing into it right now.
    FILE* f = S.wav;
    S.wav = nullptr;
    u32 bytes = S.wavBytes, rate = S.rate;
    unlock();
    if (f && !wavFinish(f, bytes, rate))
        Port_Log("audio: completing the WAV capture %s failed (%s); its header may be wrong", S.wavPath,
                 strerror(errno ? errno : EIO));
}

void Port_AudioSetClock(u64 (*now)(void)) { sNow = now ? now : Port_NowNs; }

AudioOutStats Port_AudioStats(void) {
    lock();
    AudioOutStats st{S.fill, S.latencyBytes, S.rate, S.dmaCount, S.underruns, S.wavBytes,
                     S.queued, S.taken, S.primed, S.device != 0, S.wav != nullptr};
    unlock();
    return st;
}

void Port_AudioOutReset(void) {
    lock();
    SDL_AudioDeviceID dev = S.device;
    S.device = 0;
    FILE* f = S.wav;
    S.wav = nullptr;
    unlock();
    if (dev) SDL_CloseAudioDevice(dev);
    if (f) fclose(f);
    lock();
    memset(&S, 0, sizeof S);
    unlock();
}

void Port_AudioSetWavBytes(u32 bytes) {
    lock();
    S.wavBytes = bytes;
    unlock();
}
