// N64 message queues as the game calls them (console layout in game memory).
#pragma once
#include <cstddef>
#include "gptr.h"
#include "ultra64.h"

struct OSThread;

struct OSMesgQueue {
    GamePtr<OSThread> mtqueue;   // threads blocked on an empty queue
    GamePtr<OSThread> fullqueue; // threads blocked on a full queue
    s32 validCount;
    s32 first;
    s32 msgCount;
    GamePtr<OSMesg> msg;
};
static_assert(sizeof(OSMesgQueue) == 24 && offsetof(OSMesgQueue, msg) == 20);

enum : s32 { OS_MESG_NOBLOCK = 0, OS_MESG_BLOCK = 1 };

void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* msg, s32 count);
s32 osSendMesg(OSMesgQueue* mq, OSMesg msg, s32 flag);
s32 osRecvMesg(OSMesgQueue* mq, OSMesg* msg, s32 flag);
