// Sound banks copied from the cart at boot and relocated in place (their
// samples stay in the cart, read through the audio manager's DMA cache), and
// the sound resources: a music sequence copied into the music buffer and
// started on the music bank.
#include <cstring>

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/clock.h"
#include "game/core/objlist.h"
#include "game/core/sched.h"
#include "src/main/boot.h"
#include "port/src/log.h"
#include "port/src/os.h"
#include "port/src/os_hw.h"
#include "port/src/rom.h"
#include "src/heap/heap.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"
#include "src/res.h"

GMOR_DECLARE_GLOBAL(SoundBank, gBankA);
GMOR_DECLARE_GLOBAL(SoundBank, gBankMusic);
GMOR_DECLARE_GLOBAL(u8[kMusicBufferSize], gMusicBuffer);
GMOR_DECLARE_GLOBAL(u8, gAudioHeapArea);
GMOR_DECLARE_GLOBAL(s32[kSoundIds], gSoundStreams);
GMOR_DECLARE_GLOBAL(s32[kSoundIds], gSoundPriorities);

namespace {

constexpr u32 kRomPiece = 16384;
u64 sSilenceWaitNs = 1000000000ull;

u32 bankSize(const SoundBank* b) {
    u32 a = GamePtr<SoundBank>::toAddr(b);
    if (a == GameAddr::gBankA) return kBankASize;
    return kBankBSize;  // bank B and the music bank have the same size
}

// A relocated word for an offset into the bank whose n bytes must lie in it; 0 when they do not.
u32 inside(u32 bank, u32 size, u32 off, u32 n) {
    if (!off || off > size || n > size - off) return 0;
    return bank + off;
}

}  // namespace

void Mem_RelocatePtrs(s32* words, s32 base, s32 n) {
    for (s32 i = 0; i < n; i++)
        if (words[i]) words[i] += base;
}

void Rom_Copy(u32 cartOffset, u8* dst, s32 size) {
    if (size <= 0) return;
    if (cartOffset > kRomSize || u32(size) > kRomSize - cartOffset) {
        Port_Log("audio: a copy of %d bytes from cart 0x%X runs past the cart; nothing copied", size, cartOffset);
        return;
    }
    while (size > 0) {
        u32 n = u32(size) < kRomPiece ? u32(size) : kRomPiece;
        OSIoMesg io;
        OSMesg m;
        osInvalDCache(dst, s32(n));
        osPiStartDma(&io, 0, OS_READ, cartOffset, dst, n, &gDmaReplyQueue);
        osRecvMesg(&gDmaReplyQueue, &m, OS_MESG_BLOCK);
        cartOffset += n;
        dst += n;
        size -= s32(n);
    }
}

void Bank_Relocate(SoundBank* b, s32 sampleBase, u32 size) {
    if (b->flags < 0) return;
    b->flags = s32(u32(b->flags) | 0x80000000u);
    u32 base = GamePtr<SoundBank>::toAddr(b);
    // Everything is checked against the bank's size: what lies outside stays
    // unrelocated and its entry becomes 0, so nothing outside the bank is written.
    s32 n = b->waveCount;
    if (n < 0 || u32(n) > size / 4) n = 0;
    u32 keys = inside(base, size, b->keys.addr, u32(n));
    u32 tuning = inside(base, size, b->tuning.addr, 4 * u32(n));
    u32 waves = inside(base, size, b->waves.addr, 4 * u32(n));
    if (!keys || !tuning || !waves) n = 0;
    b->waveCount = n;
    b->keys.addr = keys;
    b->tuning.addr = tuning;
    b->waves.addr = waves;
    for (s32 i = 0; i < n; i++) {
        GamePtr<ALWaveTable>& entry = b->waves.get()[i];
        entry.addr = inside(base, size, entry.addr, sizeof(ALWaveTable));
        u8* slot = b->tuning.get() + 4 * i;
        f32 t = f32(s8(u8(b->keys.get()[i] - 48))) + f32(s8(slot[0])) / 100.0f;
        *reinterpret_cast<f32*>(slot) = t;
        ALWaveTable* w = entry;
        if (!w || w->flags == 1) continue;  // a wave shared by two entries is relocated once
        if (w->base < 0xFF000000u) w->base += u32(sampleBase);
        w->flags = 1;
        w->loop.addr = inside(base, size, w->loop.addr, w->type == AL_ADPCM_WAVE ? sizeof(ALADPCMloop) : sizeof(ALRawLoop));
        if (w->type == AL_ADPCM_WAVE) w->book.addr = inside(base, size, w->book.addr, 8);
    }
    // The load filter decodes an ADPCM wave through its codebook and has no
    // way to play one without: a bank holding such a wave is damaged as a
    // whole, and is kept out rather than let its first note crash.
    for (s32 i = 0; i < n; i++) {
        ALWaveTable* w = b->waves.get()[i];
        if (w && w->type == AL_ADPCM_WAVE && !w->book) {
            Port_Log("audio: the sound bank at 0x%08X is refused: its ADPCM wave %d has no codebook inside the bank; "
                     "its sounds play nothing",
                     base, i);
            b->waveCount = 0;
            break;
        }
    }
    osWritebackDCacheAll();
}

void Sound_RelocateBank(SoundBank* b, s32 sampleBase) { Bank_Relocate(b, sampleBase, bankSize(b)); }

void Audio_LoadBanks(void) {
    Rom_Copy(kBankARom, reinterpret_cast<u8*>(&gBankA), kBankASize);
    Rom_Copy(kBankBRom, reinterpret_cast<u8*>(&gBankB), kBankBSize);
    Rom_Copy(kBankMusicRom, reinterpret_cast<u8*>(&gBankMusic), kBankMusicSize);
    Sound_RelocateBank(&gBankA, s32(kBankASamples));
    Sound_RelocateBank(&gBankB, s32(kBankBSamples));
    Sound_RelocateBank(&gBankMusic, s32(kBankMusicSamples));
    // A cart without sound data still boots: the driver starts, every start
    // of a sound finds no wave, and the game plays silent.
    if (gBankA.waveCount == 0 && gBankB.waveCount == 0 && gBankMusic.waveCount == 0)
        Port_Log("audio: the cart image holds no sound banks (no waves at cart 0x%X, 0x%X, 0x%X); the game runs silent",
                 kBankARom, kBankBRom, kBankMusicRom);
    AudioConfig c;
    c.flags = 0;
    c.numVoices = kNumVoices;
    c.sched = &gSched;
    c.priority = 12;
    c.heapBase = &gAudioHeapArea;
    c.heapSize = 220000;
    c.bank = &gBankA;
    c.sampleBase = s32(kBankASamples);
    c.streams = gSoundStreams;
    c.priorities = gSoundPriorities;
    c.maxUpdates = 256;
    c.outputRate = 22050;
    c.acmdSize = 6144;
    c.framesPerField = 1;
    c.dmaBuffers = 36;
    c.dmaBufSize = 2048;
    Audio_InitSynth(&c);
}

void Sound_SetSilenceWaitNs(u64 ns) { sSilenceWaitNs = ns; }

void Sound_WaitSilent(s32 mask, const char* what) {
    u64 start = Port_NowNs();
    while (Sound_CountPlaying(mask) != 0) {
        if (Port_NowNs() - start > sSilenceWaitNs) {
            Port_Log("audio: %s still plays after 1 s; going on", what);
            return;
        }
        Port_SafePoint();
    }
}

namespace {

void startMusic(const u8* res) {
    Sound_FadeOutAll(kMaskMusic, 0);
    Sound_WaitSilent(kMaskMusic, "the music");
    u32 start = reinterpret_cast<const u32*>(res)[1], end = reinterpret_cast<const u32*>(res)[2];
    if (end <= start || end > kRomSize) {
        Port_Log("audio: a music resource names cart 0x%X to 0x%X; nothing is copied", start, end);
        return;
    }
    u32 len = end - start;
    if (len > kMusicBufferSize) {
        Port_Log("audio: a music sequence of %u bytes is cut to the buffer's %u", len, u32(kMusicBufferSize));
        len = kMusicBufferSize;
    }
    Rom_Copy(start, gMusicBuffer, s32(len));
    s32 h = Seq_StartWithBank(&gBankMusic, reinterpret_cast<SeqHdr*>(&gMusicBuffer[0]));
    gMusicHandle = h;
    SoundWorld* w = gSoundWorld;
    Sound_SetVolume(h, Math_TruncS32(128 * (w ? w->musicVolume : 1.0f)));
    if (w) w->musicVoices = s8(Sound_CountPlaying(kMaskMusic));
}
}  // namespace

namespace {
constexpr u32 kEmitterSize = 44;
constexpr s32 kModePause = 31;

// Places the list's records as requests of the world. A slot buffer, room
// under 60 requests and an effect id (1 to 38) are checked: the world has no
// further room, and its tables have no entries past id 38.
void placeEmitters(const u8* res, u32 size) {
    SoundWorld* w = gSoundWorld;
    SndReq* slots = w ? w->slots.get() : nullptr;
    u32 n = size / kEmitterSize;
    u32 refused = 0;
    for (u32 i = 0; i < n; i++) {
        const u8* rec = res + kEmitterSize * i;
        u16 id = *reinterpret_cast<const u16*>(rec + 8);
        if (!slots || w->count < 0 || w->count >= kWorldRequests || id < 1 || id > 38) {
            refused++;
            continue;
        }
        SndReq* slot = &slots[w->count];
        w->reqs[w->count] = slot;
        SoundEmitter_Init(slot, rec);
        ObjList_Add(slot);
    }
    if (refused)
        Port_Log("audio: %u of %u ambient emitters not placed (no slot buffer, 60 requests, or an id outside 1 to 38)",
                 refused, n);
}
}  // namespace

SndReq* SoundEmitter_Init(SndReq* slot, const u8* record) {
    const s32* w = reinterpret_cast<const s32*>(record);
    const f32* f = reinterpret_cast<const f32*>(record);
    s32 id = *reinterpret_cast<const u16*>(record + 8);
    slot->kind = *reinterpret_cast<const s16*>(record);
    slot->self = GamePtr<SndReq>::toAddr(slot);
    slot->id = s16(Obj_NextId());
    slot->active = 1;
    slot->paused = 0;
    slot->category = w[1];
    slot->soundId = u16(id);
    for (s32 k = 0; k < 3; k++) {
        slot->pos[k] = f[3 + k];
        slot->vel[k] = f[6 + k];
    }
    slot->range = f32(Sound_IdRange(id)) * f[10];
    slot->volume = Math_TruncS32(f32(Sound_IdVolume(id)) * f[9]);
    slot->pitch = 0;
    slot->spare64 = 0;
    slot->tempo = -1;
    slot->priority = 0;
    slot->owner = 0;
    u64 d = Sound_IdDuration(id);
    Game* g = gGame;
    Clock* clock = g->mode == kModePause ? &g->subClocks[0] : &g->sceneClock;
    slot->expiry = Sound_ExpiryAfter(Time_Get(clock), d);
    if (SoundWorld* w = gSoundWorld) w->count += 1;
    return slot;
}

s32 Res_LoadSoundBank(s32 resourceId) {
    u32 size = Res_GetSize(resourceId);
    if (!size) return 0;
    HeapBlock blk;
    Heap_AllocAlt(&gMainHeap, &blk, size, 7, 0);
    u8* res = static_cast<u8*>(HeapBlock_Ptr(&blk));
    if (!res) {
        Port_Log("audio: no room for sound resource %d (%u bytes)", resourceId, size);
        return 0;
    }
    Res_Load(resourceId, res);
    s16 type = *reinterpret_cast<s16*>(res);
    if (type == 13 && size >= 12)
        startMusic(res);
    else if (type == 1012)
        placeEmitters(res, size);
    else
        Port_Log("audio: sound resource %d is of type %d; nothing placed", resourceId, type);
    Heap_Free(&gMainHeap, &blk);
    return 0;
}
