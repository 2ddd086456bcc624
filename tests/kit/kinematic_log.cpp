// A line in the log each time a car goes over to kinematic driving, in the
// whole-game runs' test build (gmor_demo_players, linked with --wrap for
// CarAI_InitTarget): no camera sees a kinematic car, so a screenshot cannot
// tell it from one on full physics; the log can.
//
//   "kinematic: car <id> drives on the path, no camera near"
//
// A car that comes back into a camera's reach drives on full physics again
// and logs the line anew the next time it leaves it.
#include "game/vehicle/car.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

extern "C" {
void __real__Z16CarAI_InitTargetP3Car(Car* car);

void __wrap__Z16CarAI_InitTargetP3Car(Car* car) {
    __real__Z16CarAI_InitTargetP3Car(car);
    Port_Log("kinematic: car %d drives on the path, no camera near", s32(s16(Port_Rd16(&car->header.id))));
}
}
