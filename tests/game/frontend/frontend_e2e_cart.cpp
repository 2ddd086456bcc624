// frontend_e2e_cart OUT: the cart of the front end's test build: the boot
// data with the front end's mode rows, its data and layouts
// (Cart_PutFrontEnd), the sound, the race's parts (cars, circuit 4 and the
// stats the attract race and the course intro's race scene load), and two
// test rows: the car select's A goes on to the race, the course intro logs
// the race set-up.

#include "game_addr.h"
#include "src/res.h"
#include "tests/kit/cart_writer.h"
#include "tests/race/race_e2e_parts.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/frontend.h"

namespace {
// The front end's resources start at 0x1000; the race's lie past them.
constexpr u32 kFrontEndAt = 0x1000;

int PutCart(Cart* cart) {
    CartBootData boot = Cart_DefaultBootData();
    Cart_FrontEndModes(&boot);
    race_e2e::AddCarType(&boot);
    boot.modes[24].slots[5] = GameAddr::FrontEndE2e_CarSelectA;
    boot.modes[26].slots[8] = GameAddr::FrontEndE2e_CourseIntro;
    int r = Cart_PutBootData(cart, boot);
    r |= Cart_PutSound(cart);
    u32 frontEndEnd = kFrontEndAt;
    for (const CartUiResource& res : Cart_FrontEndResources(CartFrontEnd{})) frontEndEnd += u32(res.bytes.size());
    const u32 bodiesAt = (frontEndEnd + 0xFFF) & ~0xFFFu, trackAt = bodiesAt + 0x10000;
    // The race's rows and the sound's music row follow the front end's (the
    // music last: a row's bytes run to the next row's). The front end's data
    // goes in last: its save block defaults are the note a fresh pak gets,
    // whatever the race's data holds there.
    std::vector<CartResource> rows;
    r |= race_e2e::PutRace(cart, bodiesAt, trackAt, &rows);
    rows.push_back({s32(kCartSoundMusicRes), kResBlobSize - 12, 0, 0, 0});
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    r |= Cart_PutFrontEnd(cart, CartFrontEnd{}, kFrontEndAt, rows);
    return r ? -1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    return CartWriterMain(argc, argv, PutCart, "frontend_e2e_cart: the front end does not fit the cart");
}
