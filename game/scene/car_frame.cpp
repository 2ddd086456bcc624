/*
 * Turns a car's current body state into a row-vector matrix; only the axes take the body scale,
 * the position stays unscaled.
 */
#include "game/scene/car_frame.h"

#include "game/vehicle/car.h"

void Frame_ToScaledMatrix(MtxF m, Car* car) {
    const BodyState& s = car->rb.body.state;
    const f32 k = car->rb.body.coef;
    for (s32 i = 0; i < 3; i++) {
        m[i][0] = s.rot[i].x * k;
        m[i][1] = s.rot[i].y * k;
        m[i][2] = s.rot[i].z * k;
        m[i][3] = 0;
    }
    m[3][0] = s.pos.x, m[3][1] = s.pos.y, m[3][2] = s.pos.z, m[3][3] = 1.0f;
}
