// Fuzz builds only: this file takes the place of include/game_addr.h. The
// sanitizer's shadow memory covers 0x80000000 in those builds, so the memory
// image cannot be mapped: each game global gets ordinary low storage of its
// own (the executables are not position-independent, so it lies below 4 GB
// and a game pointer still holds it).
#pragma once
#include <cstdint>
#include <type_traits>
#include "types.h"

#include "gmor_addr.h"  // GameAddr::name, generated from the registry by the main build

template <u32 Addr>
inline u8* FuzzGlobalStorage() {
    alignas(16) static u8 storage[4096];
    return storage;
}

// The UI's scratch records get exactly the room they have in the game, so a
// load past it is reported.
template <>
inline u8* FuzzGlobalStorage<GameAddr::gUiTexScratch>() {
    alignas(16) static u8 storage[64];
    return storage;
}
template <>
inline u8* FuzzGlobalStorage<GameAddr::gUiFontScratch>() {
    alignas(16) static u8 storage[64];
    return storage;
}

#define GMOR_DECLARE_GLOBAL(type, name)                                        \
    inline std::type_identity_t<type>& name =                                 \
        *reinterpret_cast<std::type_identity_t<type>*>(FuzzGlobalStorage<GameAddr::name>())
