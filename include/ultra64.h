// N64 system-library records shared across the host layer, laid out as on the
// console in game memory: pointer fields are 32-bit N64 addresses.
#pragma once
#include <cstddef>
#include "types.h"

typedef u32 OSMesg;  // a message is a 32-bit value (often an N64 address)

// One RSP task as the game hands it over (64 bytes). The host reads `type`,
// and for graphics `ucode` and `data_ptr`, for audio `data_ptr` and `data_size`.
struct OSTask {
    u32 type;  // 1 graphics, 2 audio
    u32 flags;
    u32 ucode_boot;
    u32 ucode_boot_size;
    u32 ucode;
    u32 ucode_size;
    u32 ucode_data;
    u32 ucode_data_size;
    u32 dram_stack;
    u32 dram_stack_size;
    u32 output_buff;
    u32 output_buff_size;
    u32 data_ptr;
    u32 data_size;
    u32 yield_data_ptr;
    u32 yield_data_size;
};
static_assert(sizeof(OSTask) == 64);
static_assert(offsetof(OSTask, ucode) == 16 && offsetof(OSTask, data_ptr) == 48 &&
              offsetof(OSTask, data_size) == 52 && offsetof(OSTask, yield_data_size) == 60);

enum : u32 { M_GFXTASK = 1, M_AUDTASK = 2 };

// One display-list command: two 32-bit words, the operation in the top byte of
// w0 (F3DEX2 / S2DEX2 encodings).
struct Gfx {
    u32 w0;
    u32 w1;
};
static_assert(sizeof(Gfx) == 8);

// The fixed-point matrix the RSP reads (64 bytes): sixteen s15.16 elements,
// words 0-7 the integer halves and words 8-15 the fraction halves, two
// elements per word in row-major order (the even element in the high half).
struct Mtx {
    s32 m[16];
};
static_assert(sizeof(Mtx) == 64);
