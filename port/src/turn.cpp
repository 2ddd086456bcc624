#include "port/src/turn.h"

thread_local PortTurn* tPortTurn;

void Port_TurnWait(void) {}
