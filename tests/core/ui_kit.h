// Fixtures for the UI's tests: a display-list printer for golden command
// sequences, the Ui object over a fresh heap with the cart values it reads,
// and UI files and textures served as resources of the test cart.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "game/core/ui.h"
#include "tests/kit/game_memory.h"
#include "tools/mkcart/cart_ui.h"

// Display-list text: one line per command, "NAME w0 w1" in hex (names of the
// F3DEX2/S2DEX2 and RDP commands the UI writes). A w1 that is a named
// address prints as its name.
class DlPrinter {
public:
    DlPrinter& name(const void* addr, const std::string& n);
    DlPrinter& name(u32 addr, const std::string& n);
    std::string text(const Gfx* from, const Gfx* to) const;
    // Only the lines whose name is one of those given ("TEXRECT", ...).
    std::string only(const Gfx* from, const Gfx* to, const std::vector<std::string>& names) const;

private:
    std::map<u32, std::string> names_;
};
// The command's name ("PIPESYNC", "OBJ_SPRITE", ...), "?" for one the UI never writes.
std::string DlName(u32 w0);

// Where tests put the game bytes UI records name (character maps, width
// tables, texts): RAM of the data segment that nothing else uses.
constexpr u32 kUiTestData = 0x800AA000u;
// A display list of its own (and its end) for the UI to write into.
constexpr u32 kUiTestList = 0x80700000u, kUiTestListCommands = 8192;
inline Gfx* UiTestList(void) { return reinterpret_cast<Gfx*>(uintptr_t(kUiTestList)); }
inline Gfx* UiTestListEnd(void) { return UiTestList() + kUiTestListCommands; }

// Serves the resources from the test cart's blob, rows in RAM as the boot's
// copy leaves them, sizes computed. Call from the test thread.
void UiPlantResources(const std::vector<CartUiResource>& res);
// Plants the UI text table's pairs {element id, text} with each text at its
// own address after kUiTestData + 0x800 (Ui_Init reads the table's address).
void UiPlantTexts(const std::vector<std::pair<s32, std::string>>& texts);

// Background id of gUi draws the instance its texture slot's resource holds
// now: false for a picture swapped in its slot whose element still draws the
// image released, and for an id that names no background.
bool UiDrawsItsSlot(s32 id);

// Over a fresh heap: a fresh scene, the math tables and the unit scale the
// 2D code reads, gUi naming the Ui object after Ui_Init. Call from the test
// thread.
void UiSceneStart(void);

// UiFixture: a fresh heap and UiSceneStart.
class UiFixture : public GameHeap {
protected:
    void SetUp() override;
    void TearDown() override;
    Ui* ui() const;
};
