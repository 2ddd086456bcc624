// OsModel: the thread model over the mapped game memory, with N64 threads
// whose bodies are test lambdas, records allocated in RAM, and a reset that
// waits for every N64 thread to end.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/rcp.h"
#include "tests/kit/game_memory.h"

class OsModel : public GameMemory {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates (does not start) an N64 thread running `body`; its OSThread lies in RAM.
    OSThread* Thread(s32 id, s32 pri, std::function<void()> body);
    // Zeroed records in RAM, fresh for each test, from 0x80400000 up: a test
    // that also sets up the game heap (GameHeapReset) keeps its heap blocks
    // well away from there (the heap serves from its bottom and its top).
    template <typename T>
    T* Alloc(u32 n = 1) {
        return static_cast<T*>(AllocBytes(u32(sizeof(T)) * n, alignof(T)));
    }
    void* AllocBytes(u32 size, u32 align);
    // A queue of `count` slots in RAM.
    OSMesgQueue* Queue(s32 count);
    // Waits for every N64 thread to end (fails the test when one does not).
    void Finish();
    // The messages a queue holds now, oldest first (from a host thread).
    std::string Drain(OSMesgQueue* mq);
    // Receives (from a host thread) until n messages came or ms passed.
    std::string Take(OSMesgQueue* mq, u32 n, u32 ms);

    // What the N64 threads did, in order (they run one at a time).
    std::string log;

private:
    std::function<void()> bodies_[32];
    u32 numBodies_ = 0;
    u32 next_ = 0;
    bool finished_ = false;
};

// Spins until `cond` holds or `ms` pass; true when it held.
bool WaitFor(const std::function<bool()>& cond, u32 ms);
