// The audio command interpreter over an arbitrary command list, with its own
// data (sample buffers, ADPCM books and states, envelope states) placed with
// it at the end of RAM. An unknown command must be logged once per opcode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "port/src/audio.h"
#include "port/src/audio_rsp.h"
#include "port/src/shadow.h"
#include "tests/fuzz/fuzz_image.h"
#include "ultra64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    Port_AudioRspReset();
    u32 at = FuzzPlaceInput(data, size);
    // The task record sits in the middle of RAM, outside the input.
    OSTask* task = reinterpret_cast<OSTask*>(uintptr_t(0x80400000u));
    Port_Wr32(&task->data_ptr, at);
    Port_Wr32(&task->data_size, u32(size < (1u << 20) ? size : (1u << 20)) & ~7u);
    size_t before = FuzzLogLines();
    Port_AudioRunTask(task);
    // At most one line per opcode (128), and the first 8 range reports.
    if (FuzzLogLines() - before > 128 + 8) abort();
    FuzzClearInput();
    return 0;
}
