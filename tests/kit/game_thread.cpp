/*
 * Maps a stack low in the address space, runs the function on a new thread that uses it, and joins
 * the thread before unmapping the stack.
 */
#include "tests/kit/game_thread.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr size_t kStackSize = 4u << 20;

void* trampoline(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}
}  // namespace

void RunOnGameStack(const std::function<void()>& fn) {
    void* stack = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (stack == MAP_FAILED) { perror("mmap"); abort(); }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kStackSize);
    pthread_t t;
    // fn is passed by address, not copied; the join below keeps it alive for as long as the thread
    // needs it.
    if (pthread_create(&t, &attr, trampoline, const_cast<std::function<void()>*>(&fn)) != 0) abort();
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    munmap(stack, kStackSize);
}
