// Fixed N64 addresses of the game's functions and globals, from registry.def.
#pragma once
#include <cstdint>
#include <type_traits>
#include "types.h"

namespace GameAddr {
enum : u32 {
#define GMOR_FUNC(addr, name) name = (addr),
#define GMOR_GLOBAL(addr, name) name = (addr),
#include "registry.def"
#undef GMOR_FUNC
#undef GMOR_GLOBAL
};
}  // namespace GameAddr

// Declares a game global at its registered address: a reference bound to the
// fixed place in the memory image, so game code reads and writes it there
// (and through the shadow hooks). Use once, in the owning module's header.
#define GMOR_DECLARE_GLOBAL(type, name)                                         \
    inline std::type_identity_t<type>& name =                                  \
        *reinterpret_cast<std::type_identity_t<type>*>(static_cast<uintptr_t>(GameAddr::name))
