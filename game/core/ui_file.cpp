#include "game/core/ui_file.h"

#include <cstring>

#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Causes already logged for the file being loaded (one line each).
enum : u32 {
    kLogSprites = 1u << 0,
    kLogBgs = 1u << 1,
    kLogTexts = 1u << 2,
    kLogSlots = 1u << 3,
    kLogFonts = 1u << 4,
    kLogRecordSize = 1u << 5,
    kLogAddress = 1u << 6,
    kLogTexFields = 1u << 7,
    kLogFontFields = 1u << 8,
    kLogMemory = 1u << 9,
};
u32 sLogged;
s32 sFileId;

bool FirstTime(u32 cause) {
    if (sLogged & cause) return false;
    sLogged |= cause;
    return true;
}

void Full(u32 cause, const char* what, s32 capacity) {
    if (FirstTime(cause)) Port_Log("ui: file %d: more %s than the %d the UI holds; the rest are refused", sFileId, what, capacity);
}

// A record loaded by id must be at least its own size and fit its room.
bool RecordSizeOk(s32 recordId, u32 size, u32 need, u32 room) {
    if (size >= need && size <= room) return true;
    if (FirstTime(kLogRecordSize))
        Port_Log("ui: file %d: record resource %d is %u bytes, not %u to %u; refused", sFileId, recordId, size, need, room);
    return false;
}

// Sizes the texture's consumers divide and shift by.
bool TexFieldsOk(const UiTexDesc* r) {
    if (r->width >= 1 && r->width <= 1023 && r->height >= 1 && r->height <= 1023 && r->fmt >= 0 && r->fmt <= 4 &&
        r->siz >= 0 && r->siz <= 3)
        return true;
    if (FirstTime(kLogTexFields))
        Port_Log("ui: file %d: texture %d has size %d x %d, format %d, texel size %d; refused", sFileId, r->texId,
                 r->width, r->height, r->fmt, r->siz);
    return false;
}

Font* FindFont(Ui* ui, s32 id) {
    for (s32 i = 0; i < ui->fontCount; i++)
        if (ui->fonts[i].id == id) return &ui->fonts[i];
    return nullptr;
}

// Fills the next slot from a texture record; null when it is refused.
TexSlot* AddSlot(Ui* ui, const UiTexDesc* r, u32 load) {
    if (ui->slotCount >= kUiTexSlots) {
        Full(kLogSlots, "textures", kUiTexSlots);
        return nullptr;
    }
    if (!TexFieldsOk(r)) return nullptr;
    TexSlot* slot = &ui->slots[ui->slotCount];
    Tex_Init(&slot->img, Res_Get(r->texId), r->fmt, r->siz, r->width, r->height, s32(load));
    slot->id = r->texId;
    ui->slotCount++;
    return slot;
}

// The texture slot an element record names: found by its id, or filled from
// the texture record it names (sprites load it into the scratch record,
// backgrounds into a temporary block). Null when it cannot be had.
TexSlot* SlotFor(Ui* ui, const UiElemDesc* rec, bool sprite) {
    s32 texId = rec->texId;
    if (TexSlot* s = Ui_FindTexSlot(ui, texId)) return s;
    s32 recordId = rec->texRecord;
    u32 size = Res_GetSize(recordId);
    UiTexDesc* r;
    if (sprite) {
        if (!RecordSizeOk(recordId, size, sizeof(UiTexDesc), kUiScratchBytes)) return nullptr;
        r = &gUiTexScratch;
    } else {
        if (!RecordSizeOk(recordId, size, sizeof(UiTexDesc), 0xFFFFFFFFu)) return nullptr;
        r = static_cast<UiTexDesc*>(Mem_AllocAlignedAlt(size, 7, 0));
        if (!r) {
            if (FirstTime(kLogMemory)) Port_Log("ui: file %d: no memory for texture record %d", sFileId, recordId);
            return nullptr;
        }
    }
    memset(r, 0, sizeof(UiTexDesc));  // a load that is refused leaves a record that fails the checks
    Res_Load(recordId, r);
    if (r->texId == 0) r->texId = texId;
    TexSlot* slot = AddSlot(ui, r, sprite ? kUiSpriteTexLoad : kUiBgTexLoad);
    if (!sprite) Mem_Free(r);
    return slot;
}

void CopyHead(UiElement* e, s32 id, s32 kind, u32 callback, u8 arg) {
    e->id = id;
    e->kind = kind;
    e->callback = callback;
    e->callbackArg = arg;
}

// The text of an element id from the UI text table; null when it has none or
// it does not lie in RAM.
const char* TextFor(Ui* ui, s32 id) {
    const UiTextPair* pairs = ui->textTable;
    if (!pairs) return nullptr;
    for (s32 i = 0; i < ui->textPairCount; i++) {
        if (pairs[i].id != id) continue;
        u32 text = pairs[i].text;
        if (Ui_StringInRam(text)) return reinterpret_cast<const char*>(uintptr_t(text));
        if (FirstTime(kLogAddress)) Port_Log("ui: file %d: the text of element %d lies outside RAM", sFileId, id);
        return nullptr;
    }
    return nullptr;
}
}  // namespace

void Tex_Init(BgImage* t, void* image, s32 fmt, s32 siz, s32 width, s32 height, s32 load) {
    t->image = static_cast<u8*>(image);
    t->fmt = fmt;
    t->siz = siz;
    t->width = width;
    t->height = height;
    t->load = load;
}

TexSlot* Ui_FindTexSlot(Ui* ui, s32 id) {
    for (s32 i = 0; i < ui->slotCount && i < kUiTexSlots; i++)
        if (ui->slots[i].id == id) return &ui->slots[i];
    return nullptr;
}

void Ui_SetSlotImage(Ui* ui, TexSlot* slot, void* image) {
    slot->img.image = static_cast<u8*>(image);
    // The backgrounds and sprites on the slot copied its image at their
    // set-up and draw from that copy.
    for (s32 i = 0; i < ui->bgCount && i < kUiBgs; i++)
        if (ui->bgs[i].tex.get() == &slot->img) ui->bgs[i].bg.bg.imagePtr = GamePtr<u8>::toAddr(slot->img.image);
    for (s32 i = 0; i < ui->spriteCount && i < kUiSprites; i++) {
        Sprite* s = ui->sprites[i].tex.get() == &slot->img ? ui->sprites[i].sprite.get() : nullptr;
        if (s && s->txtr) Sprite_InitTxtr(s, &slot->img);
    }
}

s32 Ui_AddResource(Ui* ui, const UiFontDesc* rec) {
    if (ui->fontCount >= kUiFonts) {
        Full(kLogFonts, "fonts", kUiFonts);
        return -1;
    }
    u8 fmt = rec->fmt;
    if (fmt > 4) {
        if (FirstTime(kLogFontFields)) Port_Log("ui: file %d: font %d has format %u; refused", sFileId, rec->fontId, fmt);
        return -1;
    }
    u32 map = rec->map, widths = rec->widths;
    u8 numChars = rec->numChars;
    // The width table is read up to the fallback glyph as well.
    u32 widthBytes = numChars > kUiFallbackGlyph + 1 ? numChars : kUiFallbackGlyph + 1;
    if (!Ui_BytesInRam(map, numChars) || !Ui_BytesInRam(widths, widthBytes)) {
        if (FirstTime(kLogAddress))
            Port_Log("ui: file %d: font %d names a map or width table outside RAM; refused", sFileId, rec->fontId);
        return -1;
    }
    s32 index = ui->fontCount;
    Font* f = &ui->fonts[index];
    f->id = rec->fontId;
    f->data.tex = static_cast<u8*>(Res_Get(rec->fontId));
    f->data.widths = GamePtr<u8>::fromAddr(widths);
    f->data.height = rec->height;
    f->data.fmt = fmt;
    f->data.siz = rec->siz;
    f->data.perRow = u16(rec->perRow);
    f->data.second = u16(rec->second);
    f->data.numChars = numChars;
    f->data.map = GamePtr<u8>::fromAddr(map);
    ui->fontCount++;
    return index;
}

void Ui_AddMissingResources(Ui* ui, const UiFontDesc* recs, u32 size) {
    u32 n = size / sizeof(UiFontDesc);
    for (u32 i = 0; i < n; i++)
        if (!FindFont(ui, recs[i].fontId)) Ui_AddResource(ui, &recs[i]);
}

UiText* Ui_AddTextElement(Ui* ui, const UiTextDesc* rec) {
    if (ui->textCount >= kUiTexts) {
        Full(kLogTexts, "texts", kUiTexts);
        return nullptr;
    }
    UiText* e = &ui->texts[ui->textCount];
    s32 id = rec->id;
    // Always kind 0: the engine reads an element by its kind, and a text
    // read as a sprite or background would be read past its 36 bytes.
    CopyHead(&e->head, id, kUiKindText, rec->callback, rec->callbackArg);
    e->text = TextFor(ui, id);
    s32 fontId = rec->fontId;
    Font* font = FindFont(ui, fontId);
    if (!font) {
        s32 recordId = rec->fontRecord;
        if (RecordSizeOk(recordId, Res_GetSize(recordId), sizeof(UiFontDesc), kUiScratchBytes)) {
            memset(&gUiFontScratch, 0, sizeof(UiFontDesc));
            Res_Load(recordId, &gUiFontScratch);
            s32 index = Ui_AddResource(ui, &gUiFontScratch);
            if (index >= 0) font = &ui->fonts[index];
        }
    }
    e->font = font ? &font->data : nullptr;
    e->fontId = fontId;
    e->x = rec->x;
    e->y = rec->y;
    e->perLine = s8(rec->perLine);
    if (font) Font_DisableAlpha(&font->data);
    ui->textCount++;
    return e;
}

SpriteEnt* Ui_AddSprite(Ui* ui, const UiElemDesc* rec) {
    if (ui->spriteCount >= kUiSprites) {
        Full(kLogSprites, "sprites", kUiSprites);
        return nullptr;
    }
    TexSlot* slot = SlotFor(ui, rec, true);
    if (!slot) return nullptr;
    Sprite* s = Sprite_Create();
    if (!s) {
        if (FirstTime(kLogMemory)) Port_Log("ui: file %d: no memory for sprite %d", sFileId, rec->id);
        return nullptr;
    }
    SpriteEnt* e = &ui->sprites[ui->spriteCount];
    CopyHead(&e->head, rec->id, rec->elemKind, rec->callback, rec->callbackArg);
    e->tex = &slot->img;
    e->sprite = s;
    e->x = rec->x;
    e->y = rec->y;
    e->anchorX = rec->anchorX;
    e->anchorY = rec->anchorY;
    e->baseScaleX = rec->scaleX;
    e->baseScaleY = rec->scaleY;
    e->rotation = rec->rotation;
    e->objX = e->objY = 0.0f;
    e->sizeX = f32(slot->img.width);
    e->sizeY = f32(slot->img.height);
    Sprite2D_InitObjs(s, 3, &slot->img, nullptr);
    if (rec->fixedDepth) Sprite_SetPrimDepth(s, rec->z, rec->dz);
    else Sprite_ClearPrimDepth(s);
    // Alpha off on this sprite itself: a lookup by id would find an earlier
    // element that shares the id.
    Sprite_DisableAlpha(s);
    ui->spriteCount++;
    return e;
}

UiBgElem* Ui_AddSpriteElement(Ui* ui, const UiElemDesc* rec) {
    if (ui->bgCount >= kUiBgs) {
        Full(kLogBgs, "backgrounds", kUiBgs);
        return nullptr;
    }
    TexSlot* slot = SlotFor(ui, rec, false);
    if (!slot) return nullptr;
    UiBgElem* e = &ui->bgs[ui->bgCount];
    CopyHead(&e->head, rec->id, rec->elemKind, rec->callback, rec->callbackArg);
    e->tex = &slot->img;
    e->spare[0] = e->spare[1] = 0;
    e->scaleX = rec->scaleX;
    e->scaleY = rec->scaleY;
    e->x = Math_TruncS32(rec->x);
    e->y = Math_TruncS32(rec->y);
    e->width = slot->img.width;
    e->height = slot->img.height;
    Bg_Init(&e->bg, &slot->img, nullptr);
    if (rec->fixedDepth) Bg_SetPrimDepth(&e->bg, rec->z, rec->dz);
    else Bg_ClearPrimDepth(&e->bg);
    Bg_SetObjRenderMode(&e->bg, 8);
    Bg_SetTexFilter(&e->bg, 0x2000);
    Bg_DisableAlpha(&e->bg);
    ui->bgCount++;
    return e;
}

void Ui_LoadElements(Ui* ui, const void* recs, u32 size) {
    const UiTexDesc* r = static_cast<const UiTexDesc*>(recs);
    u32 n = size / sizeof(UiTexDesc);
    for (u32 i = 0; i < n; i++) {
        // Record i fills slot i whatever the count was; the count grows but
        // never past the array.
        if (i >= kUiTexSlots) {
            Full(kLogSlots, "textures", kUiTexSlots);
            return;
        }
        TexSlot* slot = &ui->slots[i];
        s32 kind = r[i].texKind;
        // A refused record is taken as one of another kind: its slot keeps
        // its image and takes the id, so record i still fills slot i.
        if ((kind == 1 || kind == 2) && TexFieldsOk(&r[i])) {
            Tex_Init(&slot->img, Res_Get(r[i].texId), r[i].fmt, r[i].siz, r[i].width, r[i].height,
                     s32(kind == 1 ? kUiSpriteTexLoad : kUiBgTexLoad));
        }
        slot->id = r[i].texId;
        if (ui->slotCount < kUiTexSlots) ui->slotCount++;
    }
}

s32 Ui_LoadResourceFile(Ui* ui, s32 id) {
    u32 size = Res_GetSize(id);
    if (size == 0) return 0;
    sLogged = 0;
    sFileId = id;
    u8* buf = static_cast<u8*>(Mem_AllocAlignedAlt(size, 7, 0));
    if (!buf) {
        Port_Log("ui: no memory for UI file %d (%u bytes); not loaded", id, size);
        return 0;
    }
    memset(buf, 0, size);  // a load that is refused reads as a file of no kind
    Res_Load(id, buf);
    // A file smaller than one record creates nothing, whatever its first bytes.
    s16 kind = size >= 2 ? *reinterpret_cast<const s16*>(buf) : 0;
    switch (kind) {
    case kUiFileFonts:
        Ui_AddMissingResources(ui, reinterpret_cast<const UiFontDesc*>(buf), size);
        break;
    case kUiFileTexts: {
        const UiTextDesc* r = reinterpret_cast<const UiTextDesc*>(buf);
        for (u32 i = 0; i < size / sizeof(UiTextDesc); i++) {
            UiText* e = Ui_AddTextElement(ui, &r[i]);
            if (e && r[i].append) Ui_AddElement(ui, kUiKindText, e->head.id);
        }
        break;
    }
    case kUiFileElements: {
        const UiElemDesc* r = reinterpret_cast<const UiElemDesc*>(buf);
        for (u32 i = 0; i < size / sizeof(UiElemDesc); i++) {
            s32 elemKind = r[i].elemKind;
            UiElement* e = nullptr;
            if (elemKind == kUiKindSprite) e = reinterpret_cast<UiElement*>(Ui_AddSprite(ui, &r[i]));
            else if (elemKind == kUiKindBg) e = reinterpret_cast<UiElement*>(Ui_AddSpriteElement(ui, &r[i]));
            if (e && r[i].append) Ui_AddElement(ui, elemKind, e->id);
        }
        break;
    }
    case kUiFileTextures:
        Ui_LoadElements(ui, buf, size);
        break;
    default:
        break;
    }
    Mem_Free(buf);
    return 0;
}
