// The race rules' calls into the computer drivers, noted in the call
// trace in place of running them ("Race_AssignSlotObjects",
// "Ai_UpdateDriver(5)"), so that the callers' tests see their own calls
// and not the drivers' work. Link-time wraps; see tests/CMakeLists.txt.
#include "game/vehicle/car.h"
#include "tests/kit/call_trace.h"

extern "C" {
void __wrap__Z18Race_ResetIdTablesv(void) { CallTrace_Note("Race_ResetIdTables"); }
void __wrap__Z22Race_AssignSlotObjectsv(void) { CallTrace_Note("Race_AssignSlotObjects"); }
void __wrap__Z16AiDriver_LoadAllv(void) { CallTrace_Note("AiDriver_LoadAll"); }
void __wrap__Z15Ai_UpdateDriverP3Car(Car* car) { CallTrace_Notef("Ai_UpdateDriver(%d)", car ? car->id : -1); }
}
