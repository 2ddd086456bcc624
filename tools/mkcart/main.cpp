// mkcart: writes a synthetic 16 MB cart image.
//   mkcart [--order z64|v64|n64] [--boot] [--sound] OUTPUT [OFFSET=HEXBYTES | @ADDRESS=HEXBYTES ...]
//   mkcart [--order z64|v64|n64] --demo OUTPUT [OFFSET=HEXBYTES | @ADDRESS=HEXBYTES ...]
// --boot writes the data segment the game's boot reads (Cart_PutBootData),
// --sound the synthetic sound banks, tables and music (Cart_PutSound),
// --demo the whole synthetic game (Cart_PutDemo: front end, tracks, cars,
// drivers, HUD, sound), which boots and plays by itself.
// OFFSET is a cart offset, ADDRESS a game address in the data segment or a
// boot block (decimal, or hex with 0x); HEXBYTES the bytes to place there,
// two hex digits each, in the console's byte order. Later placements
// overwrite earlier ones. Beside OUTPUT goes OUTPUT.planted: what the cart
// holds for the game to read (tools/mkcart/cart_planted.h). Exit 0 on
// success, 1 when a file could not be written, 2 on a bad argument.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_planted.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/demo.h"

static int usage(const char* why) {
    fprintf(stderr, "mkcart: %s\nusage: mkcart [--order z64|v64|n64] [--boot] [--sound] OUTPUT [OFFSET=HEXBYTES | @ADDRESS=HEXBYTES ...]\n"
            "       mkcart [--order z64|v64|n64] --demo OUTPUT [OFFSET=HEXBYTES | @ADDRESS=HEXBYTES ...]\n", why);
    return 2;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "OFFSET=HEXBYTES" into an offset and bytes; 0, or -1 when malformed.
static int parsePut(const char* arg, u32* offset, std::vector<u8>* bytes) {
    const char* eq = strchr(arg, '=');
    if (!eq || eq == arg) return -1;
    std::string off(arg, eq);
    char* end;
    errno = 0;
    unsigned long long v = strtoull(off.c_str(), &end, 0);
    if (errno || *end || off[0] == '-' || v > 0xFFFFFFFFull) return -1;
    *offset = u32(v);
    const char* h = eq + 1;
    size_t n = strlen(h);
    if (n == 0 || n % 2) return -1;
    bytes->clear();
    for (size_t i = 0; i < n; i += 2) {
        int hi = hexDigit(h[i]), lo = hexDigit(h[i + 1]);
        if (hi < 0 || lo < 0) return -1;
        bytes->push_back(u8(hi << 4 | lo));
    }
    return 0;
}

int main(int argc, char** argv) {
    CartOrder order = kCartZ64;
    int i = 1;
    if (i < argc && strcmp(argv[i], "--order") == 0) {
        if (i + 1 >= argc || Cart_ParseOrder(argv[i + 1], &order) != 0)
            return usage("--order takes z64, v64 or n64");
        i += 2;
    }
    bool demo = false;
    if (i < argc && strcmp(argv[i], "--demo") == 0) {
        demo = true;
        i++;
    }
    bool boot = false;
    if (!demo && i < argc && strcmp(argv[i], "--boot") == 0) {
        boot = true;
        i++;
    }
    bool sound = false;
    if (!demo && i < argc && strcmp(argv[i], "--sound") == 0) {
        sound = true;
        i++;
    }
    if (demo && i < argc && (strcmp(argv[i], "--boot") == 0 || strcmp(argv[i], "--sound") == 0))
        return usage("--demo holds the boot data and the sound already");
    if (i >= argc) return usage("no output file");
    const char* out = argv[i++];
    Cart cart;
    Cart_Init(&cart);
    if (demo && Cart_PutDemo(&cart) != 0) return usage("the demo does not fit");
    if (boot && Cart_PutBootData(&cart, Cart_DefaultBootData()) != 0) return usage("the boot data does not fit");
    if (sound && Cart_PutSound(&cart) != 0) return usage("the sound data does not fit");
    std::vector<u8> bytes;
    for (; i < argc; i++) {
        u32 offset;
        bool data = argv[i][0] == '@';
        if (parsePut(argv[i] + (data ? 1 : 0), &offset, &bytes) != 0)
            return usage((std::string("bad placement \"") + argv[i] + "\"").c_str());
        if (data) {
            if (Cart_PutData(&cart, offset, bytes.data(), u32(bytes.size())) != 0)
                return usage((std::string("placement \"") + argv[i] +
                              "\" lies outside the data segment and the boot blocks").c_str());
            continue;
        }
        if (Cart_Put(&cart, offset, bytes.data(), u32(bytes.size())) != 0)
            return usage((std::string("placement \"") + argv[i] + "\" runs past the 16 MB image").c_str());
    }
    if (Cart_Write(&cart, out, order) != 0) {
        fprintf(stderr, "mkcart: could not write %s: %s\n", out, strerror(errno));
        return 1;
    }
    const std::string planted = std::string(out) + ".planted";
    if (Cart_WritePlanted(&cart, planted.c_str()) != 0) {
        fprintf(stderr, "mkcart: could not write %s: %s\n", planted.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}
