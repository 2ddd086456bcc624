// The lap timing's calls into the driver step and the lap rules, noted in
// the call trace in place of running them ("Car_UpdateDriver",
// "Race_OnLapCompleted:<car address>"). Link-time wraps; see
// tests/CMakeLists.txt.
#include "game/vehicle/car.h"
#include "gptr.h"
#include "tests/kit/call_trace.h"

extern "C" {
void __wrap__Z16Car_UpdateDriverP3Car(Car*) { CallTrace_Note("Car_UpdateDriver"); }
void __wrap__Z19Race_OnLapCompletedP3Car(Car* car) {
    CallTrace_Notef("Race_OnLapCompleted:%08x", GamePtr<void>::toAddr(car));
}
}
