// Writes fuzz_ui's seed corpus: fuzz_ui_seeds <dir> makes <dir>/ui with the
// file kinds the UI tests load (texts with a font record to fetch, sprites
// and backgrounds with texture records, fonts, a texture list, a scaled
// background), laid out as fuzz_ui reads its input.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/ui_file.h"
#include "tests/fuzz/fuzz_ui_input.h"

namespace {
// Fills one RAM image with tables, texts and records, then writes four UI files, each followed by
// a copy of that same image. Records point at tables by absolute address and name other records by
// an id that packs size and offset. The image must be complete before the first Write, because
// every file takes it as it stands.
typedef std::vector<u8> Bytes;

// The text table has to start at offset 0, where fuzz_ui looks for it. Its 148 entries of 8 bytes
// end at 0x4A0, below the map.
constexpr u32 kPairs = 0x000, kMap = 0x600, kWidths = 0x700, kTexts = 0x800, kRecords = 0x900;

// The fuzz build's RAM: the text table, a character map, widths, two texts
// and the records elements and texts name by id.
struct Ram {
    // Ends 0x100 past kRecords, which leaves four record slots of 0x40 bytes.
    Bytes b = Bytes(0xA00, 0);
    // Does no bounds check: the value must end within the image.
    template <typename T>
    void put(u32 at, const T& v) {
        memcpy(&b[at], &v, sizeof v);
    }
    Ram() {
        for (u32 i = 0; i < 5; i++) b[kMap + i] = u8('A' + i);
        for (u32 i = 0; i < 60; i++) b[kWidths + i] = 6;
        // The second text also has a space and a Z, which the five-letter map lacks.
        const char* texts[] = {"ABCDE", "EDCBA Z"};
        for (u32 i = 0; i < 2; i++) {
            // Ids 101 and 102 are those of the text records in main; their strings lie at
            // 0x50000800 and 0x50000820.
            UiTextPair p = {s32(101 + i), kFuzzUiRam + kTexts + 0x20 * i};
            put(kPairs + 8 * i, p);
            strcpy(reinterpret_cast<char*>(&b[kTexts + 0x20 * i]), texts[i]);
        }
    }
};

UiFontDesc FontRec(s32 id) {
    UiFontDesc f;
    // Fields not set below are written to the seed too, so they must be zero.
    memset(&f, 0, sizeof f);
    f.fontId = id;
    f.map = kFuzzUiRam + kMap;
    f.widths = kFuzzUiRam + kWidths;
    f.height = 8;
    f.perRow = 64;
    f.numChars = 5;
    f.siz = 2;
    return f;
}
UiTexDesc Tex(s32 kind, s32 id, s32 w, s32 h, s32 siz) {
    UiTexDesc t;
    memset(&t, 0, sizeof t);
    t.texKind = kind, t.texId = id, t.width = w, t.height = h, t.siz = siz;
    return t;
}
UiElemDesc Elem(s32 id, s32 kind, s32 texId, s32 texRecord, f32 scale) {
    UiElemDesc e;
    memset(&e, 0, sizeof e);
    e.id = id, e.elemKind = kind, e.texId = texId, e.texRecord = texRecord;
    e.x = 20.0f, e.y = 30.0f, e.anchorX = e.anchorY = 0.5f;
    e.scaleX = e.scaleY = scale;
    e.append = 1;
    return e;
}

template <typename T>
Bytes File(s16 kind, const std::vector<T>& recs) {
    Bytes b(recs.size() * sizeof(T));
    memcpy(b.data(), recs.data(), b.size());
    // The kind overlays the first two bytes of the first record, so it is stored after the records
    // are copied, and there must be at least one record.
    memcpy(b.data(), &kind, 2);
    return b;
}

void Write(const std::string& path, const Bytes& file, const Ram& ram) {
    // The length has 16 bits, low byte first, so a file must stay below 65536 bytes.
    Bytes in = {u8(file.size()), u8(file.size() >> 8)};
    in.insert(in.end(), file.begin(), file.end());
    in.insert(in.end(), ram.b.begin(), ram.b.end());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        return;
    }
    fwrite(in.data(), 1, in.size(), f);
    fclose(f);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/ui";
    mkdir(argv[1], 0755);
    mkdir(dir.c_str(), 0755);

    Ram ram;
    ram.put(kRecords, FontRec(900));
    // Only eight bits of the size fit in an id, so a record must be shorter than 256 bytes.
    s32 fontRec = FuzzUiRecordId(kRecords, sizeof(UiFontDesc));
    ram.put(kRecords + 0x40, Tex(1, 0, 16, 8, 2));
    s32 spriteRec = FuzzUiRecordId(kRecords + 0x40, sizeof(UiTexDesc));
    ram.put(kRecords + 0x80, Tex(2, 0, 100, 40, 2));
    s32 bgRec = FuzzUiRecordId(kRecords + 0x80, sizeof(UiTexDesc));
    ram.put(kRecords + 0xC0, Tex(2, 0, 320, 240, 3));
    s32 wideRec = FuzzUiRecordId(kRecords + 0xC0, sizeof(UiTexDesc));

    std::vector<UiTextDesc> texts(2);
    for (s32 i = 0; i < 2; i++) {
        UiTextDesc& t = texts[size_t(i)];
        memset(&t, 0, sizeof t);
        // The texts file carries no font, so font 900 can only come from the record named here.
        t.id = 101 + i, t.fontId = 900, t.fontRecord = fontRec, t.x = 10, t.y = s16(20 + 10 * i);
        t.perLine = u8(3 * i), t.append = 1;
    }
    Write(dir + "/texts", File(kUiFileTexts, texts), ram);
    // Elements 1 and 2 share a texture and its record at two scales, as do 3 and 5. The 320 by 240
    // background at 0.25 comes to 80 by 60.
    Write(dir + "/elements", File(kUiFileElements, std::vector<UiElemDesc>{
                                      Elem(1, 1, 500, spriteRec, 1.0f), Elem(2, 1, 500, spriteRec, 2.0f),
                                      Elem(3, 2, 600, bgRec, 1.0f), Elem(4, 2, 601, wideRec, 0.25f),
                                      Elem(5, 2, 600, bgRec, 2.0f)}),
          ram);
    Write(dir + "/fonts", File(kUiFileFonts, std::vector<UiFontDesc>{FontRec(900), FontRec(901)}), ram);
    Write(dir + "/textures", File(kUiFileTextures, std::vector<UiTexDesc>{Tex(1, 500, 16, 8, 2), Tex(2, 600, 64, 64, 3)}),
          ram);
    return 0;
}
