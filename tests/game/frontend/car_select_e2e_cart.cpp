// car_select_e2e_cart OUT: the cart of the car select's test build. Boots
// with the menus' mode rows of modes 23 and 24 and the preview's type row,
// the screens' data of Cart_PutTrackCarMenus (each screen a full-screen
// background of its own colour), the vehicle constants the previews' cars
// need and the synthetic sound.
#include <vector>

#include "game_addr.h"
#include "tests/kit/cart_writer.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/vehicle.h"

namespace {
int PutCart(Cart* cart) {
    CartBootData boot = Cart_DefaultBootData();
    Cart_TrackCarMenuRows(&boot);
    int r = Cart_PutBootData(cart, boot);
    r |= Cart_PutSound(cart);
    r |= Cart_PutVehicleData(cart, Cart_DefaultVehicleData());
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    std::vector<CartResource> rows;
    r |= Cart_PutTrackCarMenus(cart, CartTrackCarMenus{}, &rows);
    r |= Cart_PutResources(cart, rows.data(), u32(rows.size()));
    return r ? -1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    return CartWriterMain(argc, argv, PutCart, "car_select_e2e_cart: the screens do not fit the cart");
}
