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

// One vertex as the RSP loads it (16 bytes): position, a flag word, texture
// coordinates in S10.5 and a colour with alpha.
struct Vtx {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 r, g, b, a;
};
static_assert(sizeof(Vtx) == 16);

// One N64 thread (432 bytes). The host layer uses the fields up to `id`; the
// processor context that follows on the console is kept only for its size.
struct OSThread {
    u32 next;       // 0
    s32 priority;   // 4: larger runs first
    u32 queue;      // 8
    u32 tlnext;     // 12
    u16 state;      // 16: OS_STATE_*
    u16 flags;      // 18
    s32 id;         // 20
    s32 fp;         // 24
    u32 reserved;   // 28
    u64 context[50];  // 32
};
static_assert(sizeof(OSThread) == 432);
static_assert(offsetof(OSThread, priority) == 4 && offsetof(OSThread, queue) == 8 &&
              offsetof(OSThread, tlnext) == 12 && offsetof(OSThread, state) == 16 &&
              offsetof(OSThread, flags) == 18 && offsetof(OSThread, id) == 20);

enum : u16 { OS_STATE_STOPPED = 1, OS_STATE_RUNNABLE = 2, OS_STATE_RUNNING = 4, OS_STATE_WAITING = 8 };

// A message queue (24 bytes): a ring over the caller's array of `msgCount`
// messages; the oldest is at `first`.
struct OSMesgQueue {
    u32 mtqueue;     // 0: not used by the host layer (zeroed)
    u32 fullqueue;   // 4: not used by the host layer (zeroed)
    s32 validCount;  // 8: messages held
    s32 first;       // 12: index of the oldest
    s32 msgCount;    // 16: capacity
    u32 msg;         // 20: N64 address of the OSMesg array
};
static_assert(sizeof(OSMesgQueue) == 24);
static_assert(offsetof(OSMesgQueue, validCount) == 8 && offsetof(OSMesgQueue, first) == 12 &&
              offsetof(OSMesgQueue, msgCount) == 16 && offsetof(OSMesgQueue, msg) == 20);

enum : s32 { OS_MESG_NOBLOCK = 0, OS_MESG_BLOCK = 1 };

// OS events the host posts.
enum : u32 { OS_EVENT_SP = 4, OS_EVENT_SI = 5, OS_EVENT_DP = 9, OS_NUM_EVENTS = 15 };

// A timer (32 bytes). Times are N64 counts (46,875,000 a second).
struct OSTimer {
    u32 next;      // 0: not used by the host layer
    u32 prev;      // 4: not used by the host layer
    u64 interval;  // 8: 0 = one-shot
    u64 value;     // 16: absolute deadline, written by osSetTimer
    u32 mq;        // 24: N64 address of the OSMesgQueue
    u32 msg;       // 28
};
static_assert(sizeof(OSTimer) == 32);
static_assert(offsetof(OSTimer, interval) == 8 && offsetof(OSTimer, value) == 16 &&
              offsetof(OSTimer, mq) == 24 && offsetof(OSTimer, msg) == 28);

// A cartridge I/O request (24 bytes).
struct OSIoMesg {
    u16 type;      // 0: 13 read, 14 write
    u8 pri;        // 2
    u8 status;     // 3
    u32 retQueue;  // 4: N64 address of the OSMesgQueue told when done
    u32 dramAddr;  // 8
    u32 devAddr;   // 12
    u32 size;      // 16
    u32 piHandle;  // 20
};
static_assert(sizeof(OSIoMesg) == 24);
static_assert(offsetof(OSIoMesg, retQueue) == 4 && offsetof(OSIoMesg, dramAddr) == 8 &&
              offsetof(OSIoMesg, devAddr) == 12 && offsetof(OSIoMesg, size) == 16 &&
              offsetof(OSIoMesg, piHandle) == 20);

enum : u16 { OS_MESG_TYPE_DMAREAD = 13, OS_MESG_TYPE_DMAWRITE = 14 };

// Direction of a cartridge DMA.
enum : s32 { OS_READ = 0, OS_WRITE = 1 };

// A peripheral-bus handle (116 bytes); the host fills `type`, `domain` and
// `baseAddress` and leaves the transfer state zero.
struct OSPiHandle {
    u32 next;          // 0
    u8 type;           // 4
    u8 latency;        // 5
    u8 pageSize;       // 6
    u8 relDuration;    // 7
    u8 pulse;          // 8
    u8 domain;         // 9
    u16 pad;           // 10
    u32 baseAddress;   // 12
    u32 speed;         // 16
    u8 transferInfo[96];  // 20
};
static_assert(sizeof(OSPiHandle) == 116);
static_assert(offsetof(OSPiHandle, type) == 4 && offsetof(OSPiHandle, domain) == 9 &&
              offsetof(OSPiHandle, baseAddress) == 12);

// Controller status (4 bytes) and one controller reading (6 bytes).
struct OSContStatus {
    u16 type;    // 0: 5 for a standard controller
    u8 status;   // 2: 1 when a pak is inserted
    u8 errnum;   // 3: 8 = no controller
};
static_assert(sizeof(OSContStatus) == 4 && offsetof(OSContStatus, errnum) == 3);

struct OSContPad {
    u16 button;  // 0
    s8 stick_x;  // 2
    s8 stick_y;  // 3
    u8 errnum;   // 4
    u8 spare;    // 5
};
static_assert(sizeof(OSContPad) == 6 && offsetof(OSContPad, stick_x) == 2 &&
              offsetof(OSContPad, stick_y) == 3 && offsetof(OSContPad, errnum) == 4);

enum : u8 { CONT_NO_RESPONSE_ERROR = 8 };
enum : u16 { CONT_TYPE_NORMAL = 5 };

// A Controller Pak (or rumble pak) handle (104 bytes).
struct OSPfs {
    s32 status;           // 0
    u32 queue;            // 4: N64 address of an OSMesgQueue
    s32 channel;          // 8
    u8 id[32];            // 12
    u8 label[32];         // 44
    s32 version;          // 76
    s32 dir_size;         // 80
    s32 inode_table;      // 84
    s32 minode_table;     // 88
    s32 dir_table;        // 92
    s32 inode_start_page; // 96
    u8 banks;             // 100
    u8 activebank;        // 101
    u16 pad;              // 102
};
static_assert(sizeof(OSPfs) == 104);
static_assert(offsetof(OSPfs, queue) == 4 && offsetof(OSPfs, channel) == 8);
