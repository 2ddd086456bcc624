// Pointers stored in game memory. Game records keep the console layout, so a
// pointer field is a 32-bit N64 address. Inside the memory image an N64
// address equals the host address; host code and data of this program also
// lie below 4 GB (non-PIE link at 0x10000000), so any pointer the game can
// hold fits in 32 bits.
#pragma once
#include <cassert>
#include <cstdint>
#include <type_traits>
#include "types.h"

// GamePtr<T>: a 32-bit pointer field of a game record.
template <typename T>
struct GamePtr {
    u32 addr;

    GamePtr() = default;
    GamePtr(std::nullptr_t) : addr(0) {}
    GamePtr(T* p) : addr(toAddr(p)) {}
    GamePtr& operator=(T* p) { addr = toAddr(p); return *this; }
    GamePtr& operator=(std::nullptr_t) { addr = 0; return *this; }

    T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(addr)); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    U& operator*() const { return *get(); }
    explicit operator bool() const { return addr != 0; }

    static GamePtr fromAddr(u32 a) { GamePtr p; p.addr = a; return p; }

    static u32 toAddr(const void* p) {
        uintptr_t v = reinterpret_cast<uintptr_t>(p);
        assert(v <= 0xFFFFFFFFu && "game pointer above 4 GB");
        return static_cast<u32>(v);
    }
};
static_assert(sizeof(GamePtr<int>) == 4 && std::is_trivially_copyable_v<GamePtr<int>>);

// CodeAddr<F>: a function pointer stored in game memory as a 32-bit code
// address. Game tables hold N64 code addresses, whose slots jump to the host
// function; a host function pointer stored here works the same way. Never
// compare a CodeAddr with a host function pointer: the N64 address and the
// host address of one function are different numbers.
template <typename F>
struct CodeAddr;

// Where a call through a code address lands: the address itself when it names
// a host function of this program, a slot whose jump reaches its host
// function, or an overlay slot of a loaded block. Any other address (0, an
// address between or outside the slots, a slot with no host version, a slot
// of a block not loaded) stops the program with Port_Fatal naming the address
// and the calling code (this function's return address), where a jump there
// would die of a signal far from its cause.
const void* Port_CodeTarget(u32 addr);

template <typename R, typename... A>
struct CodeAddr<R(A...)> {
    u32 addr;

    using Fn = R (*)(A...);
    CodeAddr() = default;
    CodeAddr(std::nullptr_t) : addr(0) {}
    static CodeAddr fromAddr(u32 a) { CodeAddr c; c.addr = a; return c; }
    static CodeAddr fromHost(Fn f) { CodeAddr c; c.addr = GamePtr<void>::toAddr(reinterpret_cast<const void*>(f)); return c; }

    // Inlined, so that the caller Port_CodeTarget names is the game code
    // that makes the call.
    [[gnu::always_inline]] Fn fn() const { return reinterpret_cast<Fn>(Port_CodeTarget(addr)); }
    [[gnu::always_inline]] R operator()(A... a) const { return fn()(a...); }
    explicit operator bool() const { return addr != 0; }
};
static_assert(sizeof(CodeAddr<void()>) == 4);
