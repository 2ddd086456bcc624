/*
 * Builds model blocks in memory and writes them to the resource blob, appending one row per
 * resource for the table that loads them. Cart_BoxModel fills a CartModel through the vertex
 * helpers, with its vertex address still relative; Cart_PutModel lays the parts out and turns such
 * addresses into blob offsets. Cart_PutTexAnimFrames stands apart and fills both the blob and the
 * data segment. Rows are appended as the writes go, so after a failure the caller's vector may
 * already hold some.
 */
#include "tools/mkcart/cart_model.h"

#include "game/core/model_res.h"
#include "game_addr.h"
#include "tools/mkcart/dataseg.h"

namespace {
u32 align8(u32 v) { return (v + 7) & ~7u; }
}  // namespace

int Cart_PutModel(Cart* cart, const CartModel& m, std::vector<CartResource>* rows, CartModelLayout* out) {
    for (const CartModelTexture& t : m.textures) {
        if (Cart_PutResourceBytes(cart, t.blobOffset, t.bytes.data(), u32(t.bytes.size())) != 0) return -1;
        rows->push_back({t.id, t.blobOffset, t.blobOffset, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
    }
    // Part offsets count from the block's start while it is being built. 0 can mean an absent part
    // because the header occupies that offset.
    CartModelLayout l{};
    u32 at = kModelHeaderBytes;
    if (!m.vertices.empty()) l.vertices = at, at = align8(at + u32(m.vertices.size()));
    if (!m.list.empty()) l.list = at, at += u32(m.list.size()) * 4;
    // Set even when there are no pairs, so the header's pairs pointer is never 0, unlike the other
    // three.
    l.pairs = at, at += u32(m.pairs.size()) * 8;
    if (!m.slots.empty()) l.slots = at, at += kModelSlots * 8;
    CartBytes b(at, 0);
    CartWriter w{b};
    const u32 base = m.blobOffset;
    auto blob = [&](u32 rel) { return rel ? base + rel : 0; };
    for (u32 i = 0; i < 3; i++) w.u16at(4 + 2 * i, m.baseColour[i]);
    b[offsetof(ModelHeader, capturePrim)] = m.capturePrim;
    b[offsetof(ModelHeader, numPairs)] = u8(m.pairs.size());
    w.u32at(offsetof(ModelHeader, pairs), base + l.pairs);
    w.u32at(offsetof(ModelHeader, slots), blob(l.slots));
    w.u32at(offsetof(ModelHeader, list), blob(l.list));
    w.u32at(offsetof(ModelHeader, vertices), blob(l.vertices));
    for (size_t i = 0; i < m.vertices.size(); i++) b[l.vertices + i] = m.vertices[i];
    for (size_t i = 0; i + 1 < m.list.size(); i += 2) {
        u32 w0 = m.list[i], w1 = m.list[i + 1], op = w0 >> 24;
        if (op == 0x01) w1 += base + l.vertices;
        if (op == 0xFD)
            for (const CartModelTexture& t : m.textures)
                if (u32(t.id) == w1) {
                    w1 = t.blobOffset;
                    break;
                }
        w.u32at(l.list + u32(i) * 4, w0);
        w.u32at(l.list + u32(i) * 4 + 4, w1);
    }
    for (size_t i = 0; i < m.pairs.size(); i++) {
        w.u32at(l.pairs + u32(i) * 8, m.pairs[i][0]);
        w.u32at(l.pairs + u32(i) * 8 + 4, m.pairs[i][1]);
    }
    // Each slot takes 8 bytes with its pair index in the first. Slots beyond those given stay 0
    // from the zero-filled buffer, and entries past kModelSlots are dropped.
    for (size_t i = 0; i < m.slots.size() && i < kModelSlots; i++) b[l.slots + i * 8] = m.slots[i];
    if (Cart_PutResourceBytes(cart, base, b.data(), u32(b.size())) != 0) return -1;
    rows->push_back({m.id, base, base, GameAddr::Res_LoadModel, GameAddr::Model_Free});
    l.header = base;
    // The loops above index b by relative offsets, so the base is added only here, and an absent
    // part keeps its 0.
    if (l.vertices) l.vertices += base;
    if (l.list) l.list += base;
    l.pairs += base;
    if (l.slots) l.slots += base;
    l.end = base + align8(at);
    if (out) *out = l;
    return 0;
}

int Cart_PutTexAnimFrames(Cart* cart, u32* at, u32 limit, std::vector<CartResource>* rows) {
    int r = 0;
    u32 next = *at;
    for (u32 i = 0; i < kTexAnimRecords; i++) {
        const u32 record = GameAddr::gTexAnimFrames + u32(sizeof(TexAnimRecord)) * i;
        const u32 count = i % 5 + 1;
        for (u32 f = 0; f < count; f++) {
            const s32 id = kCartTexAnimFrameBase + s32(10 * i + f);
            // RGBA16 5-5-5-1: a colour of its own per record and frame, opaque.
            const u16 texel = u16((4 * i + 3) << 11 | (6 * f + 7) << 6 | (31 - 4 * i) << 1 | 1);
            // Record 2, frame 1 has red 11, green 13 and blue 23, so its texel is 0x5B6F, stored
            // high byte first.
            std::vector<u8> t;
            for (u32 k = 0; k < 16 * 16; k++) t.push_back(u8(texel >> 8)), t.push_back(u8(texel));
            r |= Cart_PutResourceBytes(cart, next, t.data(), u32(t.size()));
            rows->push_back({id, next, next, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
            next += u32(t.size());
            r |= Cart_PutData32(cart, record + u32(offsetof(TexAnimRecord, ids)) + 4 * f, u32(id));
        }
        const u8 n = u8(count);
        r |= Cart_PutData(cart, record + u32(offsetof(TexAnimRecord, count)), &n, 1);
        const u16 period = u16(100 * (i + 1));
        const u8 be[2] = {u8(period >> 8), u8(period)};
        r |= Cart_PutData(cart, record + u32(offsetof(TexAnimRecord, param)), be, 2);
    }
    // On failure *at keeps its old value, although rows already has the frames' entries.
    if (r || next > limit) return -1;
    *at = next;
    return 0;
}

void Cart_ModelVertex(std::vector<u8>* out, s16 x, s16 y, s16 z, u32 rgba) {
    Cart_ModelTexVertex(out, x, y, z, 0, 0, rgba);
}

void Cart_ModelTexVertex(std::vector<u8>* out, s16 x, s16 y, s16 z, s16 s, s16 t, u32 rgba) {
    const s16 v[6] = {x, y, z, 0, s, t};
    for (s16 w : v) out->push_back(u8(u16(w) >> 8)), out->push_back(u8(w));
    for (int i = 3; i >= 0; i--) out->push_back(u8(rgba >> (8 * i)));
}

CartModel Cart_BoxModel(s32 id, u32 blobOffset, u32 rgba, s16 hx, s16 hy, s16 hz, bool depth) {
    CartModel m;
    m.id = id;
    m.blobOffset = blobOffset;
    for (s32 i = 0; i < 8; i++)
        Cart_ModelVertex(&m.vertices, i & 1 ? hx : s16(-hx), i & 2 ? hy : s16(-hy), i & 4 ? hz : s16(-hz), rgba);
    std::vector<u32>& l = m.list;
    // With depth, bit 0 of the geometry mode turns the z-buffer on and the render mode both
    // compares and writes depth; neither works without the other.
    l = {0xE7000000, 0, 0xD9000000, depth ? 0x00200005u : 0x00200004u, 0xE200001C, depth ? 0x00552078u : 0x00000000u,
         0xFCFFFFFF, 0xFF000000 | 7 << 21 | 7 << 18 | 4 << 15 | 7 << 12 | 4 << 9 | 4 << 6 | 7 << 3 | 4};
    // Loads eight vertices into slots 0 to 7. The second word is an offset into the vertices,
    // which Cart_PutModel rebases.
    l.insert(l.end(), {0x01008010, 0});
    const u8 faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // A face's corners run round its edge, so a split from first to third gives two triangles.
    // Indices are stored doubled: {4, 5, 7, 6} becomes 0x06080A0E, 0x00080E0C.
    for (const auto& f : faces)
        l.insert(l.end(), {0x06000000u | u32(f[0] * 2) << 16 | u32(f[1] * 2) << 8 | u32(f[2] * 2),
                           u32(f[0] * 2) << 16 | u32(f[2] * 2) << 8 | u32(f[3] * 2)});
    l.insert(l.end(), {0xDF000000, 0});
    return m;
}
