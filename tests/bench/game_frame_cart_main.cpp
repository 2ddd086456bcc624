// gmor_game_frame_cart OUT: writes the game frame's cart (GameFrame_PutCart)
// for the program's own run of the same race.
#include <cstdio>

#include "tests/bench/game_frame_cart.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    if (GameFrame_PutCart(&cart) != 0) {
        fprintf(stderr, "gmor_game_frame_cart: the race does not fit the cart\n");
        return 1;
    }
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
