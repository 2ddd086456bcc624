// Sprites: their four S2DEX2 objects filled from a texture, the setters, the
// command sequence of a draw, and the microcode switch around the UI.
#include <gtest/gtest.h>

#include "game/core/sprite.h"
#include "port/src/shadow.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_thread.h"

namespace {
// Checks what a sprite hands to the S2DEX2 microcode: the object, matrix, texture and palette
// records, and the display list commands that refer to them. The sprite tests create sprites on
// the game stack, call the fill functions and setters, and compare raw fixed-point fields or a
// printed list. A sprite has to be filled from a picture before the anchor or sub-image is set,
// since both work from the size or stride stored then. Printed draws go through names(), so the
// expected text does not depend on where the records were allocated.
class Sprites : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // A sine table whose angle 0 reads cosine 0x7FFF and sine 0 exactly.
        PlantBE16(GameAddr::kSinsTable, 0);
        // The table holds a quarter wave in 1024 entries of two bytes, and the cosine of 0 is read
        // from its far end, entry 1023. A quarter turn uses the same two entries the other way
        // round, so no other entries are needed here.
        PlantBE16(GameAddr::kSinsTable + 2 * 1023, 0x7FFF);
    }
    // A siz of 2 means 16 bits a texel and 3 means 32, which decides how many texels fit in one
    // 64-bit word of texture memory: four or two.
    static BgImage tex(s32 siz, s32 w, s32 h, u32 load = G_OBJLT_TXTRTILE) {
        BgImage t;
        t.image = GamePtr<u8>::fromAddr(0x80400000);
        t.fmt = 0;
        t.siz = siz;
        t.width = w;
        t.height = h;
        t.load = s32(load);
        return t;
    }
    static DlPrinter names(Sprite* s) {
        DlPrinter p;
        p.name(s->obj.get(), "obj").name(s->mtx.get(), "mtx").name(s->txtr.get(), "txtr").name(s->tlut.get(), "tlut");
        return p;
    }
};
}  // namespace

TEST_F(Sprites, ObjectsFromASixteenBitTexture) {
    RunOnGameStack([] {
        Sprite* s = Sprite_Create();
        ASSERT_NE(s, nullptr);
        for (void* p : {(void*)s, (void*)s->obj.get(), (void*)s->mtx.get(), (void*)s->txtr.get(), (void*)s->tlut.get()})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 63, 0u);
        BgImage t = tex(2, 64, 32);
        Sprite2D_InitObjs(s, 3, &t, nullptr);
        // The stride counts 64-bit words: 64 texels of 2 bytes are 128 bytes, so 16. Picture sizes
        // carry five fraction bits (64 * 32 = 2048) and scales carry ten, so 1024 is a scale of
        // 1.0.
        EXPECT_EQ(s->obj->imageStride, 16);
        EXPECT_EQ(s->obj->imageW, 2048);
        EXPECT_EQ(s->obj->imageH, 1024);
        EXPECT_EQ(s->obj->scaleW, 1024);
        EXPECT_EQ(s->txtr->type, G_OBJLT_TXTRTILE);
        // A tile load stores its sizes in quarter units, less one: 16 words a row give 16 * 4 - 1
        // = 63, and 32 rows give 32 * 4 - 1 = 127.
        EXPECT_EQ(s->txtr->w10, 63);   // twidth
        EXPECT_EQ(s->txtr->w12, 127);  // theight
        EXPECT_EQ(s->txtr->flag, 0x80400000u);
        // With no palette given, the palette record stays zero in type and image.
        EXPECT_EQ(s->tlut->type, 0u);
        EXPECT_EQ(s->tlut->image, 0u);
        EXPECT_EQ(s->mtx->A, 0x10000);
        EXPECT_EQ(s->mtx->BaseScaleY, 1024);

        BgImage block = tex(2, 64, 32, G_OBJLT_TXTRBLOCK);
        Sprite_InitTxtr(s, &block);
        // A block load treats the picture as one run of words: 2048 texels at four a word are 512,
        // stored as 511. The line value is 2048 / 16 rounded up, 128, which tells the loader where
        // each row of 16 words ends.
        EXPECT_EQ(s->txtr->w10, 64 * 32 / 4 - 1);    // tsize
        EXPECT_EQ(s->txtr->w12, 2047 / 16 + 1);       // tline
        // Another load type leaves the object as it was.
        BgImage other = tex(2, 8, 8, 0x1234);
        Sprite_InitTxtr(s, &other);
        EXPECT_EQ(s->txtr->type, G_OBJLT_TXTRBLOCK);
        EXPECT_EQ(s->txtr->w10, 64 * 32 / 4 - 1);

        SpritePalette pal = {0x80410000, 16, 32};
        Sprite_InitTlut(s, &pal);
        EXPECT_EQ(s->tlut->type, G_OBJLT_TLUT);
        // Both palette numbers are stored as given, while the texture sizes above are stored less
        // one.
        EXPECT_EQ(s->tlut->w8, 16);
        EXPECT_EQ(s->tlut->w10, 32);
        EXPECT_EQ(s->tlut->flag, 0xFFFFFFFFu);
        Sprite_Destroy(s);
    });
}

TEST_F(Sprites, RotationFoldsInTheBaseScales) {
    // A to D should come out as cosine, minus sine, sine and cosine in s15.16, each multiplied by
    // 1024 / base. Base 512 thus gives 2.0, or 0x20000.
    struct Case {
        u16 angle;
        u16 base;
        s32 a, b, c, d;
    } cases[] = {
        {0, 1024, 0x10000, 0, 0, 0x10000},
        {0, 512, 0x20000, 0, 0, 0x20000},
        {0x4000, 1024, 0, -0x10000, 0x10000, 0},
        // A base scale of 0 gives the console divider's result, not a trap.
        {0, 0, -1, -1, -1, -1},
    };
    RunOnGameStack([&] {
        Sprite* s = Sprite_Create();
        for (const Case& c : cases) {
            // The base scale goes in first, because the rotation reads the stored scale when it
            // works out the four cells.
            Sprite_SetBaseScale(s, c.base, c.base);
            Sprite_SetRotation(s, c.angle);
            EXPECT_EQ(s->mtx->A, c.a) << c.angle << " " << c.base;
            EXPECT_EQ(s->mtx->B, c.b) << c.angle << " " << c.base;
            EXPECT_EQ(s->mtx->C, c.c) << c.angle << " " << c.base;
            EXPECT_EQ(s->mtx->D, c.d) << c.angle << " " << c.base;
        }
        Sprite_SetBaseScale(s, 1024, 1024);
        Sprite_SetRotationF(s, 0.0f);
        // The last row left all four cells at -1, so these values can only come from the float
        // setter.
        EXPECT_EQ(s->mtx->A, 0x10000);
        EXPECT_EQ(s->mtx->B, 0);
        // A quarter turn at base scale 512 (twice the size): the sine terms doubled.
        Sprite_SetBaseScale(s, 512, 512);
        Sprite_SetRotationF(s, 1.5707964f);
        EXPECT_EQ(s->mtx->A, 0);
        EXPECT_EQ(s->mtx->B, -0x20000);
        EXPECT_EQ(s->mtx->C, 0x20000);
        EXPECT_EQ(s->mtx->D, 0);
    });
}

TEST_F(Sprites, SettersStoreTheirFixedPointFields) {
    RunOnGameStack([] {
        Sprite* s = Sprite_Create();
        BgImage t = tex(2, 64, 32);
        Sprite2D_InitObjs(s, 3, &t, nullptr);
        Sprite_SetPosF(s, 10.5f, -2.25f);
        // Positions have two fraction bits and keep their sign: 10.5 * 4 = 42 and -2.25 * 4 = -9.
        EXPECT_EQ(s->obj->objX, 42);
        EXPECT_EQ(s->obj->objY, -9);
        Sprite_SetScaleF(s, 2.0f, 0.5f);
        // The scale field is the texture step per screen pixel, the inverse of the size: drawing
        // twice as large stores 1024 / 2 = 512, half as large 1024 / 0.5 = 2048.
        EXPECT_EQ(s->obj->scaleW, 512);
        EXPECT_EQ(s->obj->scaleH, 2048);
        Sprite_SetMtxPosF(s, 160.0f, 120.0f);
        EXPECT_EQ(s->mtx->X, 640);
        EXPECT_EQ(s->mtx->Y, 480);
        Sprite_SetBaseScaleXF(s, 4.0f);
        EXPECT_EQ(s->mtx->BaseScaleX, 256);
        // Anchor 0.5 of a 64 x 32 picture drawn twice as wide, unscaled high.
        Sprite_SetScale(s, 512, 1024);
        Sprite_SetAnchorF(s, 0.5f, 0.5f);
        EXPECT_EQ(s->obj->objX, -4 * 64);  // half of 128 pixels, in s10.2
        EXPECT_EQ(s->obj->objY, -4 * 16);
        // Scales of 0 do not trap.
        Sprite_SetScale(s, 0, 0);
        Sprite_SetAnchor(s, 0x8000, 0x8000);
        Sprite_SetSubImage(s, 8, 2, 16, 4);
        // The width gets its five fraction bits. The start address is in 64-bit words: 8 texels
        // are 2 words and 2 rows of stride 16 are 32, so 34.
        EXPECT_EQ(s->obj->imageW, 16 * 32);
        EXPECT_EQ(s->obj->imageAdrs, 8 / 4 + 2 * 16);
    });
}

TEST_F(Sprites, DrawSequenceByModeDepthAndAlpha) {
    RunOnGameStack([] {
        Sprite* s = Sprite_Create();
        BgImage t = tex(2, 16, 16);
        Sprite2D_InitObjs(s, 3, &t, nullptr);
        Sprite_DisableAlpha(s);
        Sprite_ClearPrimDepth(s);
        Gfx* end = Sprite_Draw(s, UiTestList());
        // Mode 3 is the rotated sprite: the matrix must be sent before OBJ_SPRITE, which is drawn
        // through it. With alpha, depth and palette unused, there is no SETPRIMCOLOR, SETPRIMDEPTH
        // or palette load.
        EXPECT_EQ(names(s).text(UiTestList(), end),
                  "SETCOMBINE FCFFFFFF FFFCF279\n"
                  "SETOTHERMODE_H E3001001 00000000\n"
                  "SETOTHERMODE_L E200001C 0F0A4000\n"
                  "SETOTHERMODE_L E2001D00 00000000\n"
                  "OBJ_LOADTXTR 05000017 txtr\n"
                  "SETOTHERMODE_H E3000A01 00000000\n"
                  "SETOTHERMODE_H E3001201 00002000\n"
                  "OBJ_RENDERMODE 0B000000 00000008\n"
                  "OBJ_MOVEMEM DC170000 mtx\n"
                  "OBJ_SPRITE 02000000 obj\n"
                  "PIPESYNC E7000000 00000000\n");

        // Alpha 300 draws with its low 8 bits; depth, palette, a 32-bit texture, mode 0.
        BgImage wide = tex(3, 16, 16);
        SpritePalette pal = {0x80410000, 0, 16};
        Sprite2D_InitObjs(s, 0, &wide, &pal);
        // 300 is 0x12C, so 2C ends the SETPRIMCOLOR word below. The second depth value is cut to
        // 16 bits in the same way: 0x10034 becomes 0034 beside 0012.
        Sprite_EnableAlpha(s, 300);
        Sprite_SetPrimDepth(s, 0x12, 0x10034);
        end = Sprite_Draw(s, UiTestList());
        // Mode 0 draws a plain rectangle and needs no matrix, so it is one command short of the
        // maximum. The palette is loaded ahead of the texture.
        EXPECT_EQ(u32(end - UiTestList()), kSpriteDrawCommands - 1);
        EXPECT_EQ(names(s).text(UiTestList(), end),
                  "SETCOMBINE FC119623 FF2FFFFF\n"
                  "SETPRIMCOLOR FA000000 FFFFFF2C\n"
                  "SETOTHERMODE_H E3001001 00008000\n"
                  "OBJ_LOADTXTR 05000017 tlut\n"
                  "SETOTHERMODE_L E2001D00 00000004\n"
                  "SETOTHERMODE_L E200001C 00504A50\n"
                  "SETPRIMDEPTH EE000000 00120034\n"
                  "OBJ_LOADTXTR 05000017 txtr\n"
                  "SETOTHERMODE_H E3000A01 00000000\n"
                  "SETOTHERMODE_H E3001201 00002000\n"
                  "OBJ_RENDERMODE 0B000000 00000008\n"
                  "OBJ_RECTANGLE 01000000 obj\n"
                  "PIPESYNC E7000000 00000000\n");

        s->mode = 1;
        end = Sprite_Draw(s, UiTestList());
        EXPECT_EQ(names(s).only(UiTestList(), end, {"OBJ_MOVEMEM", "OBJ_RECTANGLE_R", "OBJ_RECTANGLE"}),
                  "OBJ_MOVEMEM DC170000 mtx\nOBJ_RECTANGLE_R DA000000 obj\n");
        // The full sequence: the most a sprite writes.
        s->mode = 3;
        end = Sprite_Draw(s, UiTestList());
        EXPECT_EQ(u32(end - UiTestList()), kSpriteDrawCommands);
    });
}

TEST_F(Sprites, CopiesShareOrDuplicateTheObjects) {
    RunOnGameStack([] {
        Sprite* a = Sprite_Create();
        Sprite* b = Sprite_Create();
        BgImage t = tex(2, 16, 8);
        Sprite2D_InitObjs(a, 1, &t, nullptr);
        Sprite_SetPos(a, 12, 34);
        Sprite_EnableAlpha(a, 7);
        // A full copy writes the contents into b's own records, so the two sprites can then be
        // changed apart. Alpha was enabled on a beforehand, so a copied flag would show up below.
        Obj_Copy(b, a);
        EXPECT_NE(b->obj.get(), a->obj.get());
        EXPECT_EQ(b->obj->objX, 12);
        EXPECT_EQ(b->mode, 1);
        EXPECT_EQ(b->flags & kSpriteAlpha, 0u);  // flags are not copied
        Sprite* c = Sprite_CreateEmpty();
        // Here only the pointers are taken over: c and a use the same records, and a later setter
        // on either one changes what both draw.
        Sprite_CopyRefs(c, a);
        EXPECT_EQ(c->obj.get(), a->obj.get());
        EXPECT_EQ(c->tlut.get(), a->tlut.get());
    });
}

TEST_F(Sprites, MicrocodeSwitch) {
    RunOnGameStack([] {
        // Argument 0 arms both halves of the switch: setup loads the sprite microcode and restore
        // loads the other one back. Argument 1, further down, leaves out both loads.
        Gfx_SetUcodeSwap(0);
        EXPECT_EQ(gGfxUcodeLoadFlag, 1);
        EXPECT_EQ(gGfxUcodeRestoreFlag, 1);
        Gfx* end = Gfx_SetupRenderModes(UiTestList());
        EXPECT_EQ(DlPrinter().text(UiTestList(), end),
                  "PIPESYNC E7000000 00000000\n"
                  "RDPHALF_1 E1000000 000B7980\n"
                  "LOAD_UCODE DD0007FF 0007D050\n"
                  "SETOTHERMODE_H E3000C00 00000000\n"
                  "SETOTHERMODE_H E3000F00 00000000\n"
                  "SETOTHERMODE_H E3001001 00000000\n"
                  "SETOTHERMODE_H E3001402 00000C00\n"
                  "SETOTHERMODE_L E2001E01 00000001\n"
                  "SETBLENDCOLOR F9000000 00000001\n"
                  "SETCOMBINE FCFFFFFF FFFCF279\n");
        end = Gfx_RestoreF3dexUcode(UiTestList());
        EXPECT_EQ(DlPrinter().text(UiTestList(), end), "RDPHALF_1 E1000000 000B7560\nLOAD_UCODE DD0007FF 0007BCC0\n");

        Gfx_SetUcodeSwap(1);
        EXPECT_EQ(Gfx_RestoreF3dexUcode(UiTestList()), UiTestList());  // restore flag clear: nothing
        // Without the RDPHALF_1 and LOAD_UCODE pair, which together form one microcode load, the
        // ten commands above come down to eight. The render modes are still set.
        EXPECT_EQ(Gfx_SetupRenderModes(UiTestList()) - UiTestList(), 8);
    });
}
