// The sound of a race, end to end in process: a race scene in mode 28 on
// the floor with a wall, cars from the stats resources driven by scripted
// inputs through whole physics steps, the sound world's two calls each
// 1/60 s frame, then one audio-manager retrace whose task is interpreted at
// once, the output captured as a WAV through GMOR_WAVOUT and read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/audio/audiomgr.h"
#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/tick.h"
#include "port/src/audio.h"
#include "port/src/audio_out.h"
#include "port/src/audio_rsp.h"
#include "port/src/os_thread.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"
#include "src/res.h"
#include "tests/game/audio/world_fixture.h"
#include "tests/port/src/temp_folder.h"
#include "tests/vehicle/vehicle_kit.h"
#include "tools/mkcart/cart_soundworld.h"

namespace {
constexpr f32 kDt = 1.0f / 60;
constexpr double kRate = 22047;
u64 sFakeNs;
u64 fakeNow() { return sFakeNs; }

// The frequency a stream of note n plays at pitch offset p semitones: the
// raw wave's own frequency moved by n + p semitones.
double NoteHz(double semitones) { return kRate / kCartSoundRawPeriod * std::pow(2.0, semitones / 12); }

// Power of x[from, to) at frequency f (Hann-windowed).
double Power(const std::vector<double>& x, size_t from, size_t to, double f) {
    double c = 0, s = 0, n = double(to - from);
    for (size_t i = from; i < to && i < x.size(); i++) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - from) / n);
        double a = 2 * M_PI * f * double(i) / kRate;
        c += w * x[i] * std::cos(a), s += w * x[i] * std::sin(a);
    }
    return c * c + s * s;
}
// Energy of x[from, to) between lo and hi Hz, in 5 Hz steps.
double Band(const std::vector<double>& x, size_t from, size_t to, double lo, double hi) {
    double e = 0;
    for (double f = lo; f <= hi; f += 5) e += Power(x, from, to, f);
    return e;
}
// The strongest frequency of x[from, to) between lo and hi, to 0.25 Hz.
double Peak(const std::vector<double>& x, size_t from, size_t to, double lo, double hi) {
    double best = lo, bestP = -1;
    for (double f = lo; f <= hi; f += 2) {
        double p = Power(x, from, to, f);
        if (p > bestP) bestP = p, best = f;
    }
    for (double f = best - 2; f <= best + 2; f += 0.25) {
        double p = Power(x, from, to, f);
        if (p > bestP) bestP = p, best = f;
    }
    return best;
}

class RaceAudio : public GameHeap {
protected:
    void SetUp() override {
        GameHeap::SetUp();
        wav = testing::TempDir() + std::to_string(getpid()) + "_race_audio.wav";
        Port_AudioOutReset();
        sFakeNs = 1000000000ull;
        Port_AudioSetClock(fakeNow);
        setenv("GMOR_WAVOUT", wav.c_str(), 1);
        Port_AudioInit();
        unsetenv("GMOR_WAVOUT");
        Port_AudioRspReset();
        worldkit::PlantSoundWorld();
        PlantCarStats(0);
        PlacedMesh p = PlaceMesh(Mesh_Wall());
        ASSERT_EQ(p.checked, 0);
        game = gGame;
        race = game->race;
        race->arena = 1;
        game->mode = kModeRace;
        Clock_Init(&game->sceneClock, &gGameRoot.gameTime);
        Clock_Resume(&game->sceneClock);
        static const u8 zeros[sizeof gPlayerSlots] = {};
        Port_WrBytes(&gPlayerSlots, zeros, sizeof gPlayerSlots);
        gGameRoot.humanCount = 1;
        Port_Wr32(&gRaceSetupCars[0], 0);
        RunOnGameStack([] {
            Dma_InitPiManager();
            osCreateMesgQueue(&gSched.cmdQ, gSched.cmdMsgBuf, 8);
            Rom_Copy(kBankARom, reinterpret_cast<u8*>(uintptr_t(GameAddr::gBankA)), kBankASize);
            AudioConfig c = soundkit::SoundKit_BootConfig();
            Audio_Start(&c, 0);
        });
        PlantBEBytes(GameAddr::gBankB, TestCart() + kBankBRom, kBankBSize);
        RunOnGameStack([] { Sound_RelocateBank(&gBankB, s32(kBankBSamples)); });
        Wr32(GameAddr::gSoundStreamTable, GameAddr::gSoundStreams);
        Wr32(GameAddr::gSoundPriorityTable, GameAddr::gSoundPriorities);
        gSoundWorld = reinterpret_cast<SoundWorld*>(uintptr_t(GameAddr::sSoundWorldObj));
        w = gSoundWorld;
        RunOnGameStack([this] { World_Init(w); });
    }
    void TearDown() override {
        Port_AudioOutReset();
        Port_AudioSetClock(nullptr);
        Cart_PutResources(TestCartImage(), nullptr, 0);
        remove(wav.c_str());
    }

    // A car of type `type` at pos facing fwd (y up), at rest; the load puts
    // it in the race's table, and the set-up's car type 0 makes type 0 the
    // human's car on pad 0, the others computer cars.
    Car* AddCar(s32 type, Vec3f pos, Vec3f fwd, s32 soundIndex) {
        Car* car = nullptr;
        RunOnGameStack([&] {
            Res_SetForceLoad();
            car = static_cast<Car*>(Res_Get(31000 + type));
            Res_ClearForceLoad();
        });
        if (!car || race->carCount < 1 || race->cars[race->carCount - 1].get() != car) return nullptr;
        if ((car->computer == 0) != (type == 0)) return nullptr;
        BodyState& s = car->rb.body.state;
        s.pos = pos;
        s.rot[0] = fwd, s.rot[1] = {0, 1, 0};
        s.rot[2] = {-fwd.z, 0, fwd.x};  // forward x up
        car->rb.body.prev = s;
        // The stats' words are converted where the game first reads them.
        Port_Wr32(&car->engine.soundIndex, u32(soundIndex));
        car->input->brake = 0;
        return car;
    }
    // The scene's sounds start, as the scene change does once the cars exist.
    void StartScene() {
        RunOnGameStack([this] { World_ResetObjects(w); });
    }
    // One frame: the clocks, the inputs, the physics, the after hook, the
    // world's two calls, then the audio manager's retrace.
    template <typename After>
    void Frame(After after) {
        u64 ns = u64(kDt * 1e9);
        gGameRoot.gameTime.total += ns;
        gGameRoot.gameTime.deltaSeconds = kDt;
        game->sceneClock.total += ns;
        game->sceneClock.deltaSeconds = kDt;
        sFakeNs += ns;
        ObjList* list = &game->objList;
        RunOnGameStack([&] {
            World_UpdateEffects(list, kDt);
            Car_PhysicsStep(list, kDt);
        });
        after();
        RunOnGameStack([this] {
            ElemList_ExpireAndSortById(w);
            World_UpdateSounds(w);
        });
        AudioInfo* info = amInfos[frame % 3];
        AudioInfo* last = frame ? amInfos[(frame + 2) % 3].get() : nullptr;
        OSMesg m = 0;
        RunOnGameStack([&] {
            __amHandleFrameMsg(info, last);
            osRecvMesg(&gSched.cmdQ, &m, OS_MESG_NOBLOCK);
        });
        ASSERT_NE(m, 0u) << frame;
        Port_AudioRunTask(&reinterpret_cast<OSScTask*>(uintptr_t(m))->list);
        starts.push_back(total);
        total += size_t(info->frameSamples);
        frame++;
    }
    void Frame() {
        Frame([] {});
    }
    // The capture, read back after one more retrace has queued the last
    // frame: the left and right channels.
    void ReadCapture() {
        Frame();
        audioAtExit();
        std::string d = ReadFile(wav);
        ASSERT_GE(d.size(), 44u);
        for (size_t i = 44; i + 3 < d.size(); i += 4) {
            left.push_back(double(s16(u16(u8(d[i]) | u8(d[i + 1]) << 8))));
            right.push_back(double(s16(u16(u8(d[i + 2]) | u8(d[i + 3]) << 8))));
        }
        std::vector<double> both(left.size());
        for (size_t i = 0; i < left.size(); i++) both[i] = left[i] + right[i];
        mono = both;
    }
    // The first sample of game frame k's audio.
    size_t At(s32 k) const { return starts[size_t(k)]; }
    // The first request of a category in the world, or null.
    SndReq* FirstOf(s32 category) {
        for (s32 i = 0; i < w->count; i++)
            if (w->reqs[i] && w->reqs[i]->category == category) return w->reqs[i];
        return nullptr;
    }

    std::string wav;
    Game* game = nullptr;
    Race* race = nullptr;
    SoundWorld* w = nullptr;
    s32 frame = 0;
    size_t total = 0;
    std::vector<size_t> starts;
    std::vector<double> left, right, mono;
};

// From rest at full throttle toward the wall: the forward loop's pitch
// follows the engine-sound rpm window by window through the first gear, and
// the head-on hit's impact sounds within two frames of its request.
TEST_F(RaceAudio, TheEngineRisesWithItsRpmAndTheWallHitSoundsAtOnce) {
    Car* car = AddCar(0, {2, 1.5f, 32}, {1, 0, 0}, 0);
    ASSERT_TRUE(car);
    StartScene();
    for (s32 k = 0; k < 30; k++) Frame();  // settles, standing
    struct Sample {
        s32 frame;
        f32 rpm;
        s32 gear;
    };
    std::vector<Sample> drive;
    s32 impactFrame = -1, impactId = -1;
    for (s32 k = 0; k < 360 && impactFrame < 0; k++) {
        Frame([&] { car->input->accelerate = 1; });
        drive.push_back({frame - 1, car->soundRpm, s32(car->shownGear)});
        if (SndReq* r = FirstOf(6)) impactFrame = frame - 1, impactId = r->soundId;
    }
    for (s32 k = 0; k < 30; k++) Frame();
    ReadCapture();
    ASSERT_GE(impactFrame, 0) << "the car reached the wall";

    // 0.2 s windows (12 frames) from the start while the first gear shows.
    const s32 first = drive[0].frame, gear = drive[12].gear;
    const double f0 = NoteHz(Cart_SoundWorldNote(kCartEngineForward0));
    const f32 hi = kCartPitchMax, lo = kCartPitchMin;
    double before = 0;
    s32 windows = 0;
    for (size_t k = 12; k + 12 < drive.size() && drive[k + 12].gear == gear; k += 12) {
        const Sample& mid = drive[k + 6];
        f32 p = lo + (hi - lo) * (mid.rpm - 1000.0f) / f32(car->engine.maxRpm - 1000);
        double want = f0 * std::pow(2.0, double(p) / 12);
        double got = Peak(mono, At(first + s32(k)), At(first + s32(k) + 12), NoteHz(2.2), NoteHz(14.2));
        EXPECT_NEAR(got, want, want * 0.02) << "window " << k / 12 << " rpm " << mid.rpm;
        if (windows) EXPECT_GT(got, before) << "window " << k / 12;
        before = got;
        windows++;
    }
    EXPECT_GE(windows, 3) << "first gear lasts";

    // The impact: silent in its band before the request, sounding within
    // two frames of it.
    const double fi = NoteHz(Cart_SoundWorldNote(impactId));
    auto energy = [&](s32 k) { return Band(mono, At(k), At(k + 1), fi - 15, fi + 15); };
    double quiet = energy(impactFrame - 3);
    s32 onset = -1;
    for (s32 k = impactFrame - 2; k <= impactFrame + 6 && onset < 0; k++)
        if (energy(k) > 20 * (quiet + 1)) onset = k;
    ASSERT_GE(onset, 0) << "the impact sounds";
    EXPECT_GE(onset, impactFrame);
    EXPECT_LE(onset, impactFrame + 2);
}

// Standing, facing +z: a computer car crossing 30 ahead from +x to -x moves
// from the left channel to the right.
TEST_F(RaceAudio, ACarCrossingAheadPansFromLeftToRight) {
    const Vec3f at = {16, 1.5f, 4};
    Car* human = AddCar(0, at, {0, 0, 1}, 0);
    Car* other = AddCar(1, {at.x + 45, at.y, at.z + 30}, {-1, 0, 0}, 0);
    ASSERT_TRUE(human && other);
    StartScene();
    for (s32 k = 0; k < 30; k++) Frame();
    // Kinematic: 30 units a second along -x, 90 units in 180 frames.
    std::vector<f32> xs;
    const s32 firstCross = frame;
    for (s32 k = 0; k < 180; k++) {
        f32 x = at.x + 45 - 0.5f * f32(k);
        Frame([&] {
            BodyState& s = other->rb.body.state;
            s.pos = {x, at.y, at.z + 30};
            s.vel = {-30, 0, 0};
            s.angvel = {0, 0, 0};
            s.rot[0] = {-1, 0, 0}, s.rot[1] = {0, 1, 0}, s.rot[2] = {0, 0, -1};
            other->rb.body.prev = s;
        });
        xs.push_back(x - at.x);
    }
    ReadCapture();
    // The computer car's forward loop (note 7 at the pitch of its idle rpm,
    // 1.2 semitones, and the Doppler shift of 30 units a second) lies 5 to 12
    // semitones above the human's standing loop (note 0).
    const double lo = NoteHz(5), hi = NoteHz(12);
    for (size_t k = 2; k + 2 < xs.size(); k++) {
        s32 f = firstCross + s32(k);
        double l = Band(left, At(f - 1), At(f + 2), lo, hi), r = Band(right, At(f - 1), At(f + 2), lo, hi);
        double share = l / (l + r);
        if (xs[k] > 20) EXPECT_GT(share, 0.7) << "x " << xs[k];
        if (xs[k] < -20) EXPECT_LT(share, 0.3) << "x " << xs[k];
        if (std::fabs(xs[k]) < 0.5f * 3) EXPECT_NEAR(share, 0.5, 0.1) << "x " << xs[k];
    }
}

// Two lines queued while the announcer is idle: the first after its 500 ms
// delay, the second once the first's duration has passed.
TEST_F(RaceAudio, QueuedLinesWaitTheirDelayThenEachOther) {
    Car* car = AddCar(0, {16, 1.5f, 16}, {1, 0, 0}, 0);
    ASSERT_TRUE(car);
    StartScene();
    for (s32 k = 0; k < 20; k++) Frame();
    const s32 queued = frame;
    RunOnGameStack([] {
        Msg_Queue(kCartLineA, 500, 1, 0);
        Msg_Queue(kCartLineB, 0, 1, 0);
    });
    for (s32 k = 0; k < 120; k++) Frame();
    ReadCapture();
    // A line begins at the first frame whose energy at its note reaches a
    // tenth of the most that note's band holds in any frame (the other
    // line's leakage stays far below).
    auto onset = [&](s32 line) {
        double f = NoteHz(Cart_SoundWorldNote(line));
        std::vector<double> e;
        for (s32 k = queued; k < frame - 1; k++) e.push_back(Band(mono, At(k), At(k + 1), f - 15, f + 15));
        double most = 0;
        for (double v : e) most = std::max(most, v);
        for (size_t k = 0; k < e.size(); k++)
            if (e[k] >= most / 10) return s32(k);
        return -1;
    };
    s32 a = onset(kCartLineA), b = onset(kCartLineB);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NEAR(a, 30, 2);
    EXPECT_NEAR(b - a, kCartLineAMs * 60 / 1000, 2);
}

}  // namespace
