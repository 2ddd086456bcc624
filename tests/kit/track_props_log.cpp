// Log lines of what the trigger lines and the props did, in the whole-game
// runs' test build (gmor_demo_players, linked with --wrap for
// Car_CheckTriggersAndPickups and Trigger_CheckCarsInZone): a prop flies off
// the screen and a segment or a flag changes where no picture shows it; the
// log tells each from the game's records, read after the game's own pass,
// and the present it happened on, so that a test can tell which
// screenshots were taken after it.
//
//   "prop: <i> class <c> hit by car <id> (human|computer) at present <n>: off at <v> units/s, turning at <w> radians/s"
//   "prop: <i> gone after its flight, <d> units from where it stood, turned <deg> degrees"
//   "trigger: car <id> (human|computer) at present <n> segment <a> -> <b>, branch flag <f> -> <g>, weather hidden <w> -> <v>"
//   "trigger prop: set flying at <speed> units/s from (<x>, <z>)"
//   "trigger prop: 1 s later <d> units from where it was set flying"
//
// The trigger line is logged only when one of its three words changed in the
// car's pass; a prop's first line when the pass launched it, its second when
// its flight ends (the motion step takes its visible flag); a trigger prop's
// when the first car touches it and once a second of its flight is over.
#include <bit>
#include <cmath>
#include <map>

#include "game/race/props.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "port/fast3d/gfx_pc.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

namespace {
f32 F32(const f32& v) { return std::bit_cast<f32>(Port_Rd32(&v)); }
Vec3f V3(const Vec3f& v) { return {F32(v.x), F32(v.y), F32(v.z)}; }
f32 Length(const Vec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
f32 Distance(const Vec3f& a, const Vec3f& b) { return Length({a.x - b.x, a.y - b.y, a.z - b.z}); }
const char* Driver(const Car* car) { return Port_Rd32(&car->computer) ? "computer" : "human"; }
u32 Present() { return gfx_presents.load(std::memory_order_relaxed); }

// A launched prop as it stood: its position and its up row (the rows are
// scaled for some props, so the row is compared by its direction).
struct Launched {
    Vec3f pos, up;
};
// By the prop's address: a track's props live from its load to its free, and
// the next track's may take the same addresses, so a prop is forgotten when
// its flight ends.
std::map<u32, Launched> sLaunched;

struct TriggerFlight {
    Vec3f from;
    bool reported = false;
};
std::map<u32, TriggerFlight> sTriggerFlights;

void PropsBefore(u8* launched, s32 n, Prop* props) {
    for (s32 i = 0; i < n; i++) launched[i] = u8(Port_Rd32(&props[i].launched) != 0);
}

void PropsAfter(const Car* car, const u8* launched, s32 n, Prop* props) {
    for (s32 i = 0; i < n; i++) {
        Prop& p = props[i];
        const u32 addr = u32(uintptr_t(&p));
        if (!launched[i] && Port_Rd32(&p.launched)) {
            sLaunched[addr] = {V3(p.pos), V3(p.rot[1])};
            Port_Log("prop: %d class %d hit by car %d (%s) at present %u: off at %.1f units/s, turning at %.1f radians/s",
                     i, s32(Port_Rd32(&p.behaviour)), s32(s16(Port_Rd16(&car->header.id))), Driver(car), Present(),
                     Length(V3(p.vel)), Length(V3(p.spin)));
        }
        auto it = sLaunched.find(addr);
        if (it == sLaunched.end() || Port_Rd32(&p.visible)) continue;
        const Vec3f up = V3(p.rot[1]), was = it->second.up;
        const f32 c = (up.x * was.x + up.y * was.y + up.z * was.z) / (Length(up) * Length(was));
        const f32 degrees = std::acos(c < -1 ? -1 : c > 1 ? 1 : c) * 57.29578f;
        Port_Log("prop: %d gone after its flight, %.2f units from where it stood, turned %.0f degrees", i,
                 Distance(V3(p.pos), it->second.pos), degrees);
        sLaunched.erase(it);
    }
}
}  // namespace

extern "C" {
void __real__Z27Car_CheckTriggersAndPickupsP3Car(Car* car);
void __real__Z23Trigger_CheckCarsInZonePv(void* prop);

void __wrap__Z27Car_CheckTriggersAndPickupsP3Car(Car* car) {
    Prop* props = reinterpret_cast<Prop*>(uintptr_t(Port_Rd32(&gProps)));
    s32 n = props ? s32(Port_Rd32(&gPropCount)) : 0;
    if (n < 0 || n > 256) n = 0;  // more than any track plants: not read
    u8 launched[256];
    PropsBefore(launched, n, props);
    const s32 seg = s32(Port_Rd32(&car->seg));
    const u8 branch = Port_Rd8(&car->raceByte), weather = Port_Rd8(&car->weather);
    __real__Z27Car_CheckTriggersAndPickupsP3Car(car);
    PropsAfter(car, launched, n, props);
    const s32 seg2 = s32(Port_Rd32(&car->seg));
    const u8 branch2 = Port_Rd8(&car->raceByte), weather2 = Port_Rd8(&car->weather);
    if (seg != seg2 || branch != branch2 || weather != weather2)
        Port_Log("trigger: car %d (%s) at present %u segment %d -> %d, branch flag %d -> %d, weather hidden %d -> %d",
                 s32(s16(Port_Rd16(&car->header.id))), Driver(car), Present(), seg, seg2, branch, branch2, weather,
                 weather2);
}

void __wrap__Z23Trigger_CheckCarsInZonePv(void* data) {
    TriggerProp* p = static_cast<TriggerProp*>(data);
    const bool resting = p && F32(p->state) == -1.0f;
    __real__Z23Trigger_CheckCarsInZonePv(data);
    if (!p) return;
    const u32 addr = u32(uintptr_t(p));
    const f32 state = F32(p->state);
    if (resting && state != -1.0f) {
        const Vec3f at = V3(p->pos);
        sTriggerFlights[addr] = {at};
        Port_Log("trigger prop: set flying at %.1f units/s from (%.1f, %.1f)", Length(V3(p->vel)), at.x, at.z);
        return;
    }
    auto it = sTriggerFlights.find(addr);
    if (it == sTriggerFlights.end() || it->second.reported || state < 1.0f) return;
    it->second.reported = true;
    Port_Log("trigger prop: 1 s later %.2f units from where it was set flying", Distance(V3(p->pos), it->second.from));
}
}
