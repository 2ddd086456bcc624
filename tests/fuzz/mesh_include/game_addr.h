// Fuzz builds of the collision mesh: as tests/fuzz/include/game_addr.h, but
// each game global gets storage of its own declared type, since the mesh
// code reaches records (the game record) larger than a fixed-size slot.
#pragma once
#include <cstdint>
#include <type_traits>
#include "types.h"

#include "gmor_addr.h"  // GameAddr::name, generated from the registry by the main build

template <u32 Addr, typename T>
inline T& FuzzGlobal() {
    alignas(16) static T storage{};
    return storage;
}

#define GMOR_DECLARE_GLOBAL(type, name) \
    inline std::type_identity_t<type>& name = FuzzGlobal<GameAddr::name, std::type_identity_t<type>>()
