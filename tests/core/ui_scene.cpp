/*
 * Loads the UI scene's four files into gUi, texture list first, kept in enum order.
 */
#include "tests/core/ui_scene.h"

#include <initializer_list>

#include "game/core/game.h"
#include "game/core/ui.h"

void UiScene_Enter(void*) {
    for (s32 id : {kUiSceneTexList, kUiSceneFonts, kUiSceneTexts, kUiSceneElems}) Ui_LoadResourceFile(gUi, id);
}
