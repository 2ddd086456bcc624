// Hand-assembled audio command lists in the mapped image, run as audio tasks.
#pragma once
#include <vector>

#include "port/src/audio.h"
#include "port/src/audio_rsp.h"
#include "port/src/shadow.h"
#include "types.h"
#include "ultra64.h"

struct AudioList {
    u32 base = 0x80300000u;
    std::vector<u32> words;

    AudioList& cmd(u32 op, u32 flags, u32 lo, u32 w1) {
        words.push_back((op << 24) | (flags << 16) | (lo & 0xFFFF));
        words.push_back(w1);
        return *this;
    }
    AudioList& setBuffer(u32 in, u32 out, u32 count) { return cmd(8, 0, in, (out << 16) | count); }
    // Runs the list; extraBytes adds a tail shorter than one command.
    void run(u32 extraBytes = 0) {
        for (size_t i = 0; i < words.size(); i++)
            Port_Wr32(reinterpret_cast<void*>(uintptr_t(base + 4 * i)), words[i]);
        OSTask t{};
        t.type = M_AUDTASK;
        t.data_ptr = base & 0x1FFFFFFFu;
        t.data_size = u32(words.size() * 4) + extraBytes;
        Port_AudioRunTask(&t);
        words.clear();
    }
};

inline s16 dmemSample(u32 a) { return s16(Port_AudioDmem()[(a & 0xFFF) >> 1]); }
inline void setDmemSample(u32 a, s16 v) { Port_AudioDmem()[(a & 0xFFF) >> 1] = u16(v); }
