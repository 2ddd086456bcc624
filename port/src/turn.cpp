// The turn record pointer; the slow path, Port_TurnWait, lives with the
// thread model (os_thread.cpp), whose lock and running thread it needs.
#include "port/src/turn.h"

__thread PortTurn* tPortTurn;
