// Writes the cart of the race's test build: the boot data with the car type
// (the life cycle's handlers, drawn by the test kit's race draw handler) and
// modes 26 and 28 handled by the kit's race scene, the sound, scene, vehicle
// and race data, the reference car types 0-5 with bodies of distinct
// colours, and circuit 4 (the ring road) with a field of six and a cut-off
// of 8 s.
//   gmor_race_e2e_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "tests/race/race_e2e_parts.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_race_e2e_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    race_e2e::AddCarType(&boot);
    boot.modes[26].slots[8] = GameAddr::RaceE2E_Enter;
    boot.modes[28].slots[7] = GameAddr::RaceE2E_Update;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    if (Cart_PutSound(&cart) != 0) return 1;
    std::vector<CartResource> rows;
    if (race_e2e::PutRace(&cart, 0x1000, 0x20000, &rows) != 0) return 1;
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
