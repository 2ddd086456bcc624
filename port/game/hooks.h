// Host functions the game's code and the renderer call where the PC edition
// changes a decision.
#pragma once

// 1 when there is a game record and its scene draws the 3D world, else 0.
int Port_GameDrawsWorld(void);
