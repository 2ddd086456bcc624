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
#include "tests/kit/sound_capture.h"
#include "tests/port/src/temp_folder.h"
#include "tests/vehicle/vehicle_kit.h"
#include "tools/mkcart/cart_soundworld.h"

namespace {
constexpr f32 kDt = 1.0f / 60;
constexpr double kRate = 22047;
// Windows of 50 ms: three frames of output.
constexpr size_t kWindow = 1102;
u64 sFakeNs;
u64 fakeNow() { return sFakeNs; }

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
        std::vector<EntrySeen> es;
        for (s32 i = 0; i < w->listCounts[0]; i++)
            if (SoundEntry* e = w->lists[0][i].get()) es.push_back({e->voice, e->category});
        entries.push_back(es);
        AudioInfo* info = amInfos[frame % 3];
        AudioInfo* last = frame ? amInfos[(frame + 2) % 3].get() : nullptr;
        OSMesg m = 0;
        RunOnGameStack([&] {
            __amHandleFrameMsg(info, last);
            osRecvMesg(&gSched.cmdQ, &m, OS_MESG_NOBLOCK);
        });
        ASSERT_NE(m, 0u) << frame;
        Port_AudioRunTask(&reinterpret_cast<OSScTask*>(uintptr_t(m))->list);
        RunOnGameStack([this] { voices.push_back(Capture_Voices()); });
        starts.push_back(total);
        total += size_t(info->frameSamples);
        frame++;
    }
    void Frame() {
        Frame([] {});
    }
    // The capture, read back after one more retrace has queued the last
    // frame.
    void ReadCapture() {
        Frame();
        audioAtExit();
        cap = Capture_FromWav(ReadFile(wav));
        ASSERT_EQ(cap.rate, s32(kRate));
        ASSERT_GE(cap.left.size(), total - starts.back());
        mono = cap.both();
    }
    // The first sample of game frame k's audio.
    size_t At(s32 k) const { return starts[size_t(k)]; }
    // The first request of a category in the world, or null.
    SndReq* FirstOf(s32 category) {
        for (s32 i = 0; i < w->count; i++)
            if (w->reqs[i] && w->reqs[i]->category == category) return w->reqs[i];
        return nullptr;
    }
    // The frame from `from` on whose retrace first left a voice of sound id
    // `id` running, and that voice; frame -1 when none did.
    std::pair<s32, VoiceSeen> FirstVoice(s32 id, s32 from = 0) const {
        for (s32 k = std::max(from, 0); k < s32(voices.size()); k++)
            for (const VoiceSeen& v : voices[size_t(k)])
                if (v.soundId == id) return {k, v};
        return {-1, VoiceSeen{}};
    }
    // The voice of `handle` after frame k's retrace, or null.
    const VoiceSeen* VoiceAt(s32 k, s32 handle) const {
        if (k < 0 || k >= s32(voices.size())) return nullptr;
        for (const VoiceSeen& v : voices[size_t(k)])
            if (v.handle == handle) return &v;
        return nullptr;
    }
    // A voice the retrace of frame k started plays from frame k + 1's first
    // sample. It is heard when three windows of three frames from there each
    // stand the margin above the window before, each at the tone the voice
    // plays in it (its pitch follows the Doppler shift of its source).
    Heard HeardFrom(s32 k, s32 handle) const {
        std::vector<double> hz;
        for (s32 j : {k, k + 1, k + 4, k + 7}) {
            const VoiceSeen* v = VoiceAt(j, handle);
            if (!v) return Heard{};
            hz.push_back(Capture_VoiceHz(*v, kRate));
        }
        return Capture_Heard(mono, At(k + 1), kWindow, hz, kRate);
    }
    // A sound that must be heard: its voice has a note's velocity and a
    // volume, and the capture holds it from the frame after it starts.
    void ExpectSounds(s32 k, const VoiceSeen& v, const char* what) {
        EXPECT_GT(v.velocity, 0u) << what << ": the note is silenced";
        const VoiceSeen* later = VoiceAt(k + 1, v.handle);
        ASSERT_TRUE(later) << what << ": the voice ends at once";
        EXPECT_GT(later->volume, 0) << what;
        Heard h = HeardFrom(k, v.handle);
        EXPECT_TRUE(h.heard) << what << " at " << Capture_VoiceHz(v, kRate) << " Hz: before " << h.before
                             << ", weakest after " << h.weakest;
    }

    std::string wav;
    Game* game = nullptr;
    Race* race = nullptr;
    SoundWorld* w = nullptr;
    s32 frame = 0;
    size_t total = 0;
    std::vector<size_t> starts;
    std::vector<std::vector<VoiceSeen>> voices;  // after each frame's retrace
    struct EntrySeen {
        s32 voice, category;
    };
    std::vector<std::vector<EntrySeen>> entries;  // listener 0's, each frame
    SoundCapture cap;
    std::vector<double> mono;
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
    const double f0 = Cart_SoundWorldHz(kCartEngineForward0, kRate);
    const f32 hi = kCartPitchMax, lo = kCartPitchMin;
    // The forward loop's range, which the fading reverse loop of the car's
    // first creep (below it) stays out of.
    const double lowest = f0 * std::pow(2.0, lo / 12.0) * 0.98, highest = f0 * std::pow(2.0, hi / 12.0) * 1.02;
    double before = 0;
    s32 windows = 0;
    for (size_t k = 12; k + 12 < drive.size() && drive[k + 12].gear == gear; k += 12) {
        const Sample& mid = drive[k + 6];
        f32 p = lo + (hi - lo) * (mid.rpm - 1000.0f) / f32(car->engine.maxRpm - 1000);
        p = std::clamp(p, lo, hi);
        double want = f0 * std::pow(2.0, double(p) / 12);
        double got = Capture_PeakHz(mono, At(first + s32(k)), At(first + s32(k) + 12), lowest, highest, kRate);
        EXPECT_NEAR(got, want, want * 0.02) << "window " << k / 12 << " rpm " << mid.rpm;
        if (windows) {
            EXPECT_GT(got, before) << "window " << k / 12;
        }
        before = got;
        windows++;
    }
    EXPECT_GE(windows, 3) << "first gear lasts";

    // The impact: its voice starts within two frames of the request and is
    // heard from there.
    auto [k, v] = FirstVoice(impactId, impactFrame - 2);
    ASSERT_GE(k, 0) << "impact " << impactId << " gets a voice";
    EXPECT_GE(k, impactFrame);
    EXPECT_LE(k, impactFrame + 2);
    ExpectSounds(k, v, "the wall hit");
}
// Standing, facing +z: a computer car crossing 30 ahead from +x to -x moves
// from the left channel to the right. Its loop is measured at the tone its
// voice plays each frame, in the frames where no other voice plays within a
// semitone and a half of it (the human's standing loop, the computer car's
// own fading one).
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
    s32 left = 0, right = 0, centre = 0;
    for (size_t k = 2; k + 3 < xs.size(); k++) {
        const s32 f = firstCross + s32(k);
        // The computer car's engine voice: the loudest of its category's
        // entries (3; a human's engines are 2).
        const VoiceSeen* loop = nullptr;
        for (const EntrySeen& e : entries[size_t(f)]) {
            if (e.category != 3) continue;
            const VoiceSeen* v = VoiceAt(f, e.voice);
            if (v && (!loop || v->volume > loop->volume)) loop = v;
        }
        ASSERT_TRUE(loop) << "the computer car's loop plays, x " << xs[k];
        EXPECT_GT(loop->velocity, 0u) << "x " << xs[k];
        const double hz = Capture_VoiceHz(*loop, kRate);
        bool masked = false;
        for (const VoiceSeen& v : voices[size_t(f)])
            if (v.handle != loop->handle && std::fabs(std::log2(Capture_VoiceHz(v, kRate) / hz)) < 1.5 / 12)
                masked = true;
        if (masked) continue;
        // What frame f's voices play sounds in frame f + 1.
        double l = Capture_TonePower(cap.left, At(f), At(f + 3), hz, kRate);
        double r = Capture_TonePower(cap.right, At(f), At(f + 3), hz, kRate);
        ASSERT_GT(l + r, 0) << "x " << xs[k];
        double share = l / (l + r);
        if (xs[k] > 20) {
            EXPECT_GT(share, 0.7) << "x " << xs[k];
            left++;
        } else if (xs[k] < -20) {
            EXPECT_LT(share, 0.3) << "x " << xs[k];
            right++;
        } else if (std::fabs(xs[k]) < 0.5f * 3) {
            EXPECT_NEAR(share, 0.5, 0.1) << "x " << xs[k];
            centre++;
        }
    }
    EXPECT_GE(left, 20);
    EXPECT_GE(right, 20);
    EXPECT_GE(centre, 2);
}

// A car hit and a scrape: the human drives at full throttle into a computer
// car standing ahead, or at full lock toward the wall until its side rubs
// along it. Each contact's
// sound has a voice with a note and a volume, and is heard.
struct ContactCase {
    const char* name;
    Vec3f humanAt, humanFwd;
    bool otherCar;  // a computer car stands 12 ahead
    f32 push;       // units a second toward +x the car is kept sliding at
    s32 category;   // 6 impacts, 5 scrapes
    std::vector<s32> ids;  // the sound ids the contact may take
};
void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }
class RaceContacts : public RaceAudio, public testing::WithParamInterface<ContactCase> {};

TEST_P(RaceContacts, TheContactsSoundIsHeard) {
    const ContactCase& c = GetParam();
    Car* human = AddCar(0, c.humanAt, c.humanFwd, 0);
    ASSERT_TRUE(human);
    if (c.otherCar) {
        Vec3f p = {c.humanAt.x + 12 * c.humanFwd.x, c.humanAt.y, c.humanAt.z + 12 * c.humanFwd.z};
        ASSERT_TRUE(AddCar(1, p, c.humanFwd, 0));
    }
    StartScene();
    for (s32 k = 0; k < 30; k++) Frame();
    s32 at = -1, id = -1;
    auto drive = [&] {
        human->input->accelerate = 1;
        if (c.push) human->rb.body.state.vel.x = c.push;
    };
    for (s32 k = 0; k < 360 && at < 0; k++) {
        Frame(drive);
        if (SndReq* r = FirstOf(c.category)) at = frame - 1, id = r->soundId;
    }
    for (s32 k = 0; k < 30; k++) Frame(drive);
    ReadCapture();
    ASSERT_GE(at, 0) << "the contact happened";
    EXPECT_NE(std::find(c.ids.begin(), c.ids.end(), id), c.ids.end()) << "sound id " << id;
    auto [k, v] = FirstVoice(id, at - 2);
    ASSERT_GE(k, 0) << "sound " << id << " gets a voice";
    EXPECT_LE(k, at + 2);
    ExpectSounds(k, v, c.name);
}
INSTANTIATE_TEST_SUITE_P(
    Contacts, RaceContacts,
    testing::Values(ContactCase{"car hit", {2, 1.5f, 32}, {1, 0, 0}, true, 0, 6, {12, 29}},
                    ContactCase{"wall scrape", {29, 1.5f, 4}, {0, 0, 1}, false, 3, 5, {19, 20, 21, 22, 23}}),
    [](const testing::TestParamInfo<ContactCase>& i) { return i.param.otherCar ? "CarHit" : "WallScrape"; });

// Two lines queued while the announcer is idle: the first after its 500 ms
// delay, the second once the first's duration has passed; each voice has a
// note and a volume, and each line is heard from its start.
TEST_F(RaceAudio, QueuedLinesWaitTheirDelayThenEachOtherAndAreHeard) {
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
    auto [a, va] = FirstVoice(kCartLineA, queued);
    auto [b, vb] = FirstVoice(kCartLineB, queued);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NEAR(a - queued, 30, 2);
    EXPECT_NEAR(b - a, kCartLineAMs * 60 / 1000, 2);
    ExpectSounds(a, va, "the first line");
    ExpectSounds(b, vb, "the second line");
}

}  // namespace
