// Synthetic model resources: a model block (header, vertices, display list,
// texture pairs and slots, every pointer a blob offset, as the cart stores
// them) and the texture resources it names, placed in the resource blob,
// with the resource rows that load them.
#pragma once
#include <array>
#include <vector>

#include "tools/mkcart/cart_res.h"
#include "types.h"

// A texture resource: its bytes (console order) at a blob offset.
struct CartModelTexture {
    s32 id;
    u32 blobOffset;
    std::vector<u8> bytes;
};

struct CartModel {
    s32 id;
    u32 blobOffset;  // the block's base; its header comes first
    // Commands as w0, w1 pairs. A G_VTX's w1 is an offset into `vertices`; a
    // G_SETTIMG's w1 naming one of `textures` by id becomes that texture's
    // blob offset; every other word is stored as given. Empty: no list.
    std::vector<u32> list;
    std::vector<u8> vertices;                // 16-byte vertices, console order; empty: none
    std::vector<std::array<u32, 2>> pairs;   // {texture resource id, resource id}
    std::vector<u8> slots;                   // 12 pair indices, or empty for no slot table
    u8 capturePrim = 0;
    std::vector<CartModelTexture> textures;  // placed before the model, each with its row
    // A sky's colour (s16 red, green, blue at 0x04; their low bytes count)
    // that a lightning flash fades back to in the captured G_SETPRIMCOLOR.
    std::array<u16, 3> baseColour = {0, 0, 0};
};

// Where the model's parts went (blob offsets; 0 for a part it lacks).
struct CartModelLayout {
    u32 header, vertices, list, pairs, slots;
    u32 end;  // the first offset after the block: where the next resource may begin
};

// Places the textures and the model and appends their rows (textures with
// Res_LoadAlloc and Res_FreeLoaded, the model with Res_LoadModel and
// Model_Free, root = the header) in blob order. A row's size runs to the
// next row's offset, so the caller ends the table with a row at `end` (or a
// later resource). 0, or -1 when something does not fit in the blob.
int Cart_PutModel(Cart* cart, const CartModel& model, std::vector<CartResource>* rows, CartModelLayout* out);

// The model loader's seven animated textures (gTexAnimFrames, in the data
// segment): record r animates r % 5 + 1 frames, so that every count the
// loader takes (1 to 5) is there, each frame of its own colour, at a period
// of 100 (r + 1) ms. Frame f of record r is the 16 x 16 RGBA16 texture
// resource kCartTexAnimFrameBase + 10 r + f, placed from the blob offset
// *at (*at is then the first offset after them) with the rows that load
// it; the frame pointers stay null for the loader to fill. 0, or -1 when
// they pass `limit`.
constexpr s32 kCartTexAnimFrameBase = 77000;
int Cart_PutTexAnimFrames(Cart* cart, u32* at, u32 limit, std::vector<CartResource>* rows);

// A box of 2 hx x 2 hy x 2 hz model units (4 x 2.4 x 4 at a car's model
// scale, 0.01, by default), one colour, drawn unculled: the synthetic carts'
// car bodies. Without depth by default; opaque and z-buffered with `depth`
// (so that decals on the road lie under it).
CartModel Cart_BoxModel(s32 id, u32 blobOffset, u32 rgba, s16 hx = 200, s16 hy = 120, s16 hz = 200,
                        bool depth = false);
// Appends one 16-byte model vertex: position, no texture coordinates, the colour.
void Cart_ModelVertex(std::vector<u8>* out, s16 x, s16 y, s16 z, u32 rgba);
// The same with texture coordinates s, t (S10.5: texels x 32 at a texture
// scale of 1).
void Cart_ModelTexVertex(std::vector<u8>* out, s16 x, s16 y, s16 z, s16 s, s16 t, u32 rgba);
