// frontend_e2e_cart OUT: the cart of the front end's test build: the boot
// data with the front end's mode rows, its data and layouts
// (Cart_PutFrontEnd), the sound, and two test rows: the car select's A goes
// on to the race, the course intro logs the race set-up.
#include <cstdio>

#include "game_addr.h"
#include "src/res.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/frontend.h"

namespace {
int PutCart(Cart* cart) {
    CartBootData boot = Cart_DefaultBootData();
    Cart_FrontEndModes(&boot);
    boot.modes[24].slots[5] = GameAddr::FrontEndE2e_CarSelectA;
    boot.modes[26].slots[8] = GameAddr::FrontEndE2e_CourseIntro;
    int r = Cart_PutBootData(cart, boot);
    r |= Cart_PutSound(cart);
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    // The sound's music row stays with the front end's rows.
    const std::vector<CartResource> music = {{s32(kCartSoundMusicRes), kResBlobSize - 12, 0, 0, 0}};
    r |= Cart_PutFrontEnd(cart, CartFrontEnd{}, 0x1000, music);
    return r ? -1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    if (PutCart(&cart) != 0) {
        fprintf(stderr, "frontend_e2e_cart: the front end does not fit the cart\n");
        return 1;
    }
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
