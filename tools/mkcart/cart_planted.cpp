/*
 * Lists what a synthetic cart holds as text, one item per line, and writes it to a file.
 * Cart_PlantedText joins three sources: the data rows whose bytes were marked as placed, the
 * resource ids read back from the finished table, and the file names in the archive's central
 * directory. The last two are parsed from the cart's bytes, so it must run after everything has
 * been written.
 */
#include "tools/mkcart/cart_planted.h"

#include <cstdio>
#include <set>

#include "game_addr.h"
#include "port/src/cart_data.h"
#include "tools/mkcart/cart_bytes.h"
#include "tools/mkcart/cart_res.h"
#include "src/res.h"
#include "src/romfile/romfile.h"

namespace {
u32 Be32(const Cart* c, u32 at) {
    const u8* b = c->bytes.data() + at;
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}

// The ids of the resource table's rows, as many as its count says (a count
// the game would refuse gives none, as the game sees none).
std::set<s32> ResourceIds(const Cart* c) {
    // The row limit comes from the room between the table and the count stored after it.
    constexpr u32 kMaxRows = (GameAddr::gNumResTypes - GameAddr::gResTypes) / sizeof(ResType);
    const u32 table = Cart_DataOffset(GameAddr::gResTypes);
    const s32 n = s32(Be32(c, Cart_DataOffset(GameAddr::gNumResTypes)));
    std::set<s32> ids;
    if (n < 0 || u32(n) > kMaxRows) return ids;
    for (s32 i = 0; i < n; i++) ids.insert(s32(Be32(c, table + u32(i) * sizeof(ResType) + offsetof(ResType, id))));
    return ids;
}

// The base names of the archive's files: its end record is the last one in
// the archive's range, its central directory where the record says (offsets
// from the archive's start). A range holding no archive has none.
std::set<std::string> ArchiveFiles(const Cart* c) {
    std::set<std::string> names;
    const u8* arc = c->bytes.data() + kRomArchiveStart;
    const u32 size = kRomArchiveEnd - kRomArchiveStart;
    constexpr u32 kEndRecord = 22, kHeader = 46;
    // Searches backwards for the end record's signature, starting where a record without a
    // trailing comment would be, 22 bytes before the end.
    u32 end = size;
    while (end >= kEndRecord && !(arc[end - kEndRecord] == 'P' && arc[end - kEndRecord + 1] == 'K' &&
                                  arc[end - kEndRecord + 2] == 5 && arc[end - kEndRecord + 3] == 6))
        end--;
    if (end < kEndRecord) return names;
    const u8* e = arc + end - kEndRecord;
    const u32 entries = Cart_Le16(e + 10), cdSize = Cart_Le32(e + 12), cdOffset = Cart_Le32(e + 16);
    // Compared by subtraction so that a huge offset plus size can't wrap round and pass.
    if (cdOffset > size || cdSize > size - cdOffset) return names;
    for (u32 pos = 0, i = 0; i < entries && cdSize - pos >= kHeader; i++) {
        const u8* h = arc + cdOffset + pos;
        const u32 nl = Cart_Le16(h + 28), rest = nl + Cart_Le16(h + 30) + Cart_Le16(h + 32);
        // The name, extra field and comment must fit in what is left of the directory; this also
        // keeps cdSize - pos from going below zero in the loop test.
        if (rest > cdSize - pos - kHeader) break;
        std::string name(reinterpret_cast<const char*>(h + kHeader), nl);
        const size_t slash = name.rfind('/');
        names.insert(slash == std::string::npos ? name : name.substr(slash + 1));
        pos += kHeader + rest;
    }
    return names;
}
}  // namespace

std::string Cart_PlantedText(const Cart* cart) {
    // Indexed by cart data index, not by ROM offset: the data segment and the two boot blocks lie
    // apart in the ROM and are folded into one numbering.
    std::vector<bool> placed(kCartDataBytes, false);
    const u32 from[3][2] = {{kRomDataStart, kRomDataEnd - kRomDataStart},
                            {kPortBootBlocks[0].rom, kPortBootBlocks[0].size},
                            {kPortBootBlocks[1].rom, kPortBootBlocks[1].size}};
    for (const auto& range : from)
        for (u32 rom = range[0]; rom < range[0] + range[1] && rom < cart->placed.size(); rom++)
            if (cart->placed[rom]) placed[size_t(Port_CartDataIndexOfRom(rom))] = true;
    std::string out = Port_CartDataRows([&](u32 i) { return bool(placed[i]); });
    // Both sets are sorted and free of duplicates, so the text depends on the contents and not on
    // the order of the rows or archive entries.
    for (s32 id : ResourceIds(cart)) out += "resource " + std::to_string(id) + "\n";
    for (const std::string& f : ArchiveFiles(cart)) out += "file " + f + "\n";
    return out;
}

int Cart_WritePlanted(const Cart* cart, const char* path) {
    const std::string text = Cart_PlantedText(cart);
    FILE* f = fopen(path, "wb");
    if (!f) return -1;
    const size_t w = fwrite(text.data(), 1, text.size(), f);
    // Closed before the result is judged, so a short write still releases the file, and a failed
    // final flush counts as an error.
    const int closed = fclose(f);
    return w == text.size() && closed == 0 ? 0 : -1;
}
