// The demo race's sound, end to end in process: the demo cart's race of 12
// (tests/kit/demo_race.h) with its audio manager's retraces run each frame
// and the output captured as a WAV, the driver's voices and the sound
// world's entries read each frame, lead-in included. The cart's sounds are
// sines each at a tone of its own (tools/mkcart/cart_sound.h), so a voice is
// found in the capture at the tone it plays; where another voice plays
// within a semitone and a half of it, the capture cannot tell them apart and
// the measure is skipped.
//
// Two drives of the human: the sweeping pad, which rubs along the ring
// road's walls, and a spin at full lock into the field, which hits cars.
// One race per process (each case in a process of its own, as ctest runs
// them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/audio/world.h"
#include "game/core/pads.h"
#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "tests/kit/demo_race.h"
#include "tests/kit/sound_capture.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/cart_soundworld.h"

namespace {

// Windows of one frame for a sound's start; of six (0.1 s) for the engine's
// place in the stereo field; of 24 (0.4 s) for the music's bass.
constexpr s32 kPanFrames = 6;
constexpr s32 kMusicFrames = 24;
// Two voices closer than this (semitones) share the capture's tone.
constexpr double kApart = 1.5;

struct EntrySeen {
    s32 category, soundId, voice;
    bool human;  // owned by the human's car
};
struct FrameSeen {
    s32 raceFrame;  // -1 in the lead-in
    size_t sample;  // the first sample of this frame's sound
    std::vector<VoiceSeen> voices;
    std::vector<EntrySeen> entries;  // the global ones and listener 0's
    s32 gear = -1;
    s32 musicRes = 0;  // the music resource of the world's music number
    bool wrecked = false;  // the human's car
};

struct Drive {
    const char* name;
    FakePad (*pad)(s32 f);
    bool carHits;  // it hits cars; else it scrapes along walls
};
void PrintTo(const Drive& d, std::ostream* os) { *os << d.name; }
FakePad SpinIntoTheField(s32 f) { return FakePad{true, kBtnA, s8(f < 90 ? 80 : 0), 0, false}; }

struct RaceSound {
    std::string error;
    std::vector<FrameSeen> frames;
    SoundCapture cap;
    std::vector<double> mono;
    double rate = 0;
    std::map<s32, size_t> starts;  // each voice handle's first frame

    // The voice of `handle` in frame k, or null.
    const VoiceSeen* voice(size_t k, s32 handle) const {
        if (k >= frames.size()) return nullptr;
        for (const VoiceSeen& v : frames[k].voices)
            if (v.handle == handle) return &v;
        return nullptr;
    }
    double hz(const VoiceSeen& v) const { return Capture_VoiceHz(v, rate); }
    // Another voice than `handle` plays in frames [a, b) within kApart of
    // tone, or within `near` Hz. With `bursts`, voices of the same sound id
    // that start after `handle` does are the same sound's again (a hit that
    // goes on over a few frames), and count as its own.
    bool masked(size_t a, size_t b, s32 handle, double tone, double near = 0, bool bursts = false) const {
        const VoiceSeen* own = nullptr;
        for (size_t k = a; k < b && k < frames.size() && !own; k++) own = voice(k, handle);
        for (size_t k = a; k < b && k < frames.size(); k++)
            for (const VoiceSeen& v : frames[k].voices) {
                if (v.handle == handle) continue;
                if (bursts && own && v.soundId == own->soundId && starts.at(v.handle) > starts.at(handle)) continue;
                const double f = hz(v);
                if (std::fabs(12 * std::log2(f / tone)) < kApart || std::fabs(f - tone) < near) return true;
            }
        return false;
    }
};

s32 sRaceFrame = -1;

RaceSound RunRace(const Drive& d) {
    RaceSound r;
    const std::string wav = testing::TempDir() + "demo_race_sound_" + std::to_string(getpid()) + ".wav";
    DemoRace_CaptureSound(wav);
    DemoRace_ObserveFrames([&r] {
        FrameSeen s;
        s.raceFrame = sRaceFrame;
        s.sample = DemoRace_SoundStarts().back();
        s.voices = Capture_Voices();
        Game* g = gGame;
        Race* race = g ? GamePtr<Race>::fromAddr(Port_Rd32(&g->race)).get() : nullptr;
        const u32 human = race && s32(Port_Rd32(&race->carCount)) > 0 ? Port_Rd32(&race->cars[0]) : 0;
        if (SoundWorld* w = gSoundWorld) {
            auto add = [&](u32 at) {
                SoundEntry* e = GamePtr<SoundEntry>::fromAddr(at).get();
                if (!e) return;
                s.entries.push_back({s32(Port_Rd32(&e->category)), Port_Rd16(&e->soundId), s32(Port_Rd32(&e->voice)),
                                     human && Port_Rd32(&e->owner) == human});
            };
            const s32 globals = s32(Port_Rd32(&w->globalCount)), own = s32(Port_Rd32(&w->listCounts[0]));
            for (s32 k = 0; k < globals && k < kWorldGlobalEntries; k++) add(Port_Rd32(&w->global[k]));
            for (s32 k = 0; k < own && k < kWorldRequests; k++) add(Port_Rd32(&w->lists[0][k]));
            const s32 n = s32(Port_Rd32(&w->musicNumber));
            const u32 table = Port_Rd32(&w->musicTable);
            if (table && n >= 0 && n < kWorldTracks)
                s.musicRes = s32(Port_Rd32(GamePtr<s32>::fromAddr(table).get() + n));
        }
        if (Car* c = GamePtr<Car>::fromAddr(human).get()) {
            s.gear = s32(Port_Rd32(&c->shownGear));
            s.wrecked = Port_Rd8(&c->wrecked) || Port_Rd8(&c->wreckPending);
        }
        r.frames.push_back(std::move(s));
    });
    r.error = DemoRace_Run(
        kDemoRaceField,
        [&](s32 f) {
            sRaceFrame = f;
            FakePads_Set(0, d.pad(f));
            DemoRace_Frame();
            return DemoRace_Racing(kDemoRaceField) && f < 3600;
        },
        DemoRacePace::kUnpaced);
    if (!r.error.empty()) return r;
    r.cap = Capture_FromWav(ReadFile(wav));
    remove(wav.c_str());
    r.mono = r.cap.both();
    r.rate = r.cap.rate;
    // The output keeps the last frame or two in its queue at the end: the
    // frames whose sound the capture lacks are dropped.
    size_t kept = r.frames.size();
    while (kept && r.frames[kept - 1].sample >= r.cap.left.size()) kept--;
    if (kept + 3 < r.frames.size()) r.error = "the capture lacks frames";
    r.frames.resize(kept);
    for (size_t k = 0; k < r.frames.size(); k++)
        for (const VoiceSeen& v : r.frames[k].voices) r.starts.emplace(v.handle, k);
    return r;
}

class DemoRaceSound : public testing::TestWithParam<Drive> {
protected:
    void SetUp() override {
        if (!DemoRace_Digests().empty()) GTEST_SKIP() << "one race per process: run each case by itself";
        race = RunRace(GetParam());
        ASSERT_EQ(race.error, "");
        for (size_t k = 0; k < race.frames.size(); k++)
            if (race.frames[k].raceFrame >= 0) {
                if (first < 0) first = s32(k);
                last = s32(k);
            }
        ASSERT_GE(first, 0);
        ASSERT_GT(last - first, 600) << "the race runs ten seconds and more";
    }
    // The human's engine voices of frame k (its current and its fading loop).
    std::vector<VoiceSeen> humanEngine(size_t k) const {
        std::vector<VoiceSeen> out;
        for (const EntrySeen& e : race.frames[k].entries)
            if (e.category == 2 && e.human)
                if (const VoiceSeen* v = race.voice(k, e.voice)) out.push_back(*v);
        return out;
    }

    // A window of kPanFrames from frame k (every kPanFrames-th race frame),
    // of the sound of the frames' voices: the voice `v` as frame k has it
    // when it keeps its tone (within a quarter semitone) through the window
    // and no other voice plays within kApart of it; else null.
    const VoiceSeen* steadyWindow(s32 k, const VoiceSeen& v) const {
        if ((k - first) % kPanFrames || k + kPanFrames > last) return nullptr;
        const VoiceSeen* at = race.voice(size_t(k), v.handle);
        if (!at) return nullptr;
        const double tone = race.hz(*at);
        for (s32 j = k - 1; j < k + kPanFrames; j++) {
            const VoiceSeen* u = race.voice(size_t(j), v.handle);
            if (!u || std::fabs(12 * std::log2(race.hz(*u) / tone)) > 0.25) return nullptr;
        }
        return race.masked(size_t(k - 1), size_t(k + kPanFrames), v.handle, tone) ? nullptr : at;
    }

    RaceSound race;
    s32 first = -1, last = -1;  // the race's frames
};

// The human's own engine plays every frame of the race until its car is
// wrecked (which stops it), with a note and a volume, and the capture holds
// its tone over a faint one wherever no other car's engine is as high. Its
// forward loop, started as the car drives off, climbs more than three
// semitones with the rpm before the first gear change drops it.
TEST_P(DemoRaceSound, TheHumansEngineNeverFallsSilentAndClimbsWithItsRpm) {
    s32 measured = 0, frames = 0;
    for (s32 k = first; k <= last && !race.frames[size_t(k)].wrecked; k++, frames++) {
        std::vector<VoiceSeen> e = humanEngine(size_t(k));
        ASSERT_FALSE(e.empty()) << "race frame " << k - first << ": no engine voice";
        const VoiceSeen* loud = &e[0];
        for (const VoiceSeen& v : e) {
            EXPECT_GT(v.velocity, 0u) << "race frame " << k - first << " sound " << v.soundId;
            if (v.volume > loud->volume) loud = &v;
        }
        EXPECT_GT(loud->volume, 0) << "race frame " << k - first;
        const VoiceSeen* tone = steadyWindow(k, *loud);
        if (!tone) continue;
        const size_t a = race.frames[size_t(k)].sample, b = race.frames[size_t(k + kPanFrames)].sample;
        const double faint = std::pow(double(kHeardFloorAmplitude) * double(b - a) / 4, 2);
        EXPECT_GT(Capture_TonePower(race.mono, a, b, race.hz(*tone), race.rate), faint)
            << "race frame " << k - first << " at " << race.hz(*tone) << " Hz";
        measured++;
    }
    EXPECT_GT(frames, 600);
    EXPECT_GE(measured, 10) << "windows where the human's engine has its tone to itself";

    // The climb, from the voice's pitch: the forward loop that starts once
    // the race does, from its first pitch to its highest in the gear it
    // starts in.
    const VoiceSeen* loop = nullptr;
    s32 from = first;
    for (; from <= last && !loop; from++)
        for (const VoiceSeen& v : humanEngine(size_t(from)))
            if ((v.soundId == kCartEngineForward0 || v.soundId == kCartEngineForward1) &&
                race.starts.at(v.handle) >= size_t(first) && v.volume > 0)
                loop = race.voice(size_t(from), v.handle);
    ASSERT_TRUE(loop) << "the car drives off";
    const s32 gear = race.frames[size_t(from - 1)].gear;
    double hi = loop->pitch;
    for (s32 k = from; k <= last && race.frames[size_t(k)].gear == gear; k++)
        if (const VoiceSeen* v = race.voice(size_t(k), loop->handle)) hi = std::max(hi, double(v->pitch));
    std::printf("engine: %d frames, %d windows measured, a climb of %.2f semitones in gear %d\n", frames, measured,
                hi - loop->pitch, gear);
    EXPECT_GT(hi - loop->pitch, 3) << "in gear " << gear << " from race frame " << from - 1 - first;
}

// The human's own engine keeps to the centre half of the stereo field (pans
// 32 to 96, which the cart's equal-power table gives the left channel 85 %
// to 14 % of the power): as sent to the synthesizer every frame, and as the
// capture has it at its tone wherever no other car's engine is as high.
// While another car's hit knocks the human's car sideways, the car's present
// position lies to a side of its position at the frame's start, where the
// world hears it from, and the engine pans with it: those frames (a car
// hit's sound in the world) are passed over.
TEST_P(DemoRaceSound, TheHumansEngineStaysInTheCentreHalfOfTheField) {
    auto leftShare = [](double pan) { return std::pow(std::cos(M_PI / 2 * pan / 127), 2); };
    const double most = leftShare(32) + 0.03, least = leftShare(96) - 0.03;
    auto knocked = [&](s32 k) {
        for (const EntrySeen& e : race.frames[size_t(k)].entries)
            if (e.category == 6 && (e.soundId == 12 || e.soundId == 29)) return true;
        return false;
    };
    s32 measured = 0, frames = 0;
    for (s32 k = first; k <= last && !race.frames[size_t(k)].wrecked; k++) {
        if (knocked(k)) continue;
        frames++;
        std::vector<VoiceSeen> e = humanEngine(size_t(k));
        const VoiceSeen* loud = e.empty() ? nullptr : &e[0];
        for (const VoiceSeen& v : e) {
            if (v.volume > loud->volume) loud = &v;
            if (v.pan == 255) continue;  // not sent yet
            EXPECT_GE(v.pan, 32u) << "race frame " << k - first;
            EXPECT_LE(v.pan, 96u) << "race frame " << k - first;
        }
        const VoiceSeen* tone = loud ? steadyWindow(k, *loud) : nullptr;
        if (!tone) continue;
        bool calm = true;
        for (s32 j = k; j < k + kPanFrames; j++) calm = calm && !knocked(j);
        if (!calm) continue;
        const size_t a = race.frames[size_t(k)].sample, b = race.frames[size_t(k + kPanFrames)].sample;
        const double l = Capture_TonePower(race.cap.left, a, b, race.hz(*tone), race.rate);
        const double r = Capture_TonePower(race.cap.right, a, b, race.hz(*tone), race.rate);
        ASSERT_GT(l + r, 0) << "race frame " << k - first;
        EXPECT_LE(l / (l + r), most) << "race frame " << k - first << " at " << race.hz(*tone) << " Hz";
        EXPECT_GE(l / (l + r), least) << "race frame " << k - first << " at " << race.hz(*tone) << " Hz";
        measured++;
    }
    std::printf("engine pan: %d frames, %d windows measured\n", frames, measured);
    EXPECT_GT(frames, 600);
    EXPECT_GE(measured, 10) << "windows where the human's engine has its tone to itself";
}

// Every sound of a wall hit, a car hit, a scrape and an announcer line that
// gets a voice has a note (velocity over 0) every frame it plays, and is
// heard: in windows of one frame from the frame after it starts (scrapes
// last a few frames, hits come in bursts of voices a frame or two apart), up
// to five while it has its tone to itself, it reaches a fixed margin above
// the window before within its first three (a line's attack takes two) and
// holds it in every window after. A sound with fewer than three such
// windows cannot be told apart and is passed over; a line never is. Each of the drive's contacts is
// heard at least once, and every line that starts, lead-in included.
TEST_P(DemoRaceSound, EveryContactAndLineThatPlaysIsHeard) {
    enum Kind { kWallHit, kCarHit, kScrape, kLine, kKinds };
    static const char* const kNames[kKinds] = {"wall hit", "car hit", "scrape", "line"};
    auto kindOf = [](const EntrySeen& e) {
        if (e.category == 1) return kLine;
        if (e.category == 5) return kScrape;
        if (e.category == 6) return e.soundId == 12 || e.soundId == 29 ? kCarHit : kWallHit;
        return kKinds;
    };
    const size_t n = size_t(race.rate / 60);
    // A one-frame window's Hann main lobe reaches two bins either side.
    const double lobe = 2.5 * race.rate / double(n);
    s32 heard[kKinds] = {}, judged[kKinds] = {}, lines = 0;
    std::map<s32, bool> seen;  // by voice handle
    for (size_t k = 1; k < race.frames.size(); k++)
        for (const EntrySeen& e : race.frames[k].entries) {
            const Kind kind = kindOf(e);
            const VoiceSeen* v = kind == kKinds ? nullptr : race.voice(k, e.voice);
            if (!v) continue;
            EXPECT_GT(v->velocity, 0u) << kNames[kind] << " " << e.soundId << " in frame " << k;
            if (seen.count(v->handle)) continue;
            seen[v->handle] = true;
            lines += kind == kLine;
            // Its start: the first frame it has a volume, whose sound may
            // hold it from the middle on (the player's ticks run through the
            // frame's synthesis). The window before: the frame before's
            // sound; window j the sound of frame f = start + j - 1, which
            // the voices of frames f - 1 and f play: a sound stopped in
            // frame f + 1 still has frame f's window, so a scrape that
            // stops in its fourth frame has its third, after an attack
            // that fills its first two.
            size_t at = k;
            while (race.voice(at, v->handle) && race.voice(at, v->handle)->volume <= 0) at++;
            std::vector<double> hz;
            if (at >= 2 && race.voice(at, v->handle) && !race.masked(at - 2, at, v->handle, race.hz(*v), lobe, true))
                hz.push_back(race.hz(*race.voice(at, v->handle)));
            for (size_t f = at; !hz.empty() && f < at + 5 && f + 1 < race.frames.size(); f++) {
                const VoiceSeen* u = race.voice(f, v->handle);
                const VoiceSeen* prev = race.voice(f - 1, v->handle);
                if (!u || u->volume <= 0 || race.masked(f - 1, f + 2, v->handle, race.hz(*u), lobe, true) ||
                    (prev && race.masked(f - 1, f + 2, v->handle, race.hz(*prev), lobe, true)))
                    break;
                // A tone that moves within the window (a hit's Doppler shift
                // as the car stops) is measured at its strongest between
                // where it was and where it is.
                double lo = race.hz(*u), hi = lo;
                if (prev) lo = std::min(lo, race.hz(*prev)), hi = std::max(hi, race.hz(*prev));
                if (hi - lo > 0.25 * race.rate / double(n)) {
                    const size_t from = race.frames[f].sample;
                    hz.push_back(Capture_PeakHz(race.mono, from, from + n, lo - 10, hi + 10, race.rate));
                    continue;
                }
                hz.push_back(race.hz(*u));
            }
            if (hz.size() < 4) {
                EXPECT_NE(kind, kLine) << "line " << e.soundId << " in frame " << k << " cannot be heard";
                continue;
            }
            judged[kind]++;
            // The windows as long as the frames where it starts: the audio
            // frames run longer while the output catches up (432 samples in
            // place of 367), and windows of the mean length would drift off
            // the frames whose sound they weigh.
            const size_t len = race.frames[at + 1].sample - race.frames[at].sample;
            Heard h = Capture_Heard(race.mono, race.frames[at].sample, len, hz, race.rate, 2);
            EXPECT_TRUE(h.heard) << kNames[kind] << " " << e.soundId << " in frame " << k << " at " << hz[0]
                                 << " Hz: before " << h.before << ", weakest after " << h.weakest << ", volume "
                                 << v->volume;
            heard[kind] += h.heard;
        }
    for (s32 i = 0; i < kKinds; i++) std::printf("%s: %d heard of %d judged\n", kNames[i], heard[i], judged[i]);
    EXPECT_GE(heard[kWallHit], 1) << judged[kWallHit] << " judged";
    EXPECT_GE(heard[GetParam().carHits ? kCarHit : kScrape], 1)
        << judged[GetParam().carHits ? kCarHit : kScrape] << " judged";
    EXPECT_GE(lines, 4) << "the race's announcements";
    EXPECT_EQ(heard[kLine], lines);
}

// The track's music plays through the race: a voice of the music bank a track,
// each with a note, and in every half pass of the theme (half its bass line,
// which dwells on its root at least half of any such stretch) the root of
// the track's resource stands over the floor and over the root of every
// other music resource.
TEST_P(DemoRaceSound, TheTracksMusicPlaysThroughTheRace) {
    const s32 res = race.frames[size_t(first)].musicRes;
    ASSERT_GT(Cart_SoundMusicTempo(res), 0) << "resource " << res;
    for (s32 k = first; k <= last; k++) {
        s32 music = 0;
        for (const VoiceSeen& v : race.frames[size_t(k)].voices)
            if (v.bank == GameAddr::gBankMusic) {
                music++;
                EXPECT_GT(v.velocity, 0u) << "race frame " << k - first;
            }
        EXPECT_EQ(music, s32(kCartSoundThemeTracks)) << "race frame " << k - first;
    }
    const double bass = Cart_SoundWaveHz(kCartBankMusic, kCartWaveBass, race.rate);
    auto root = [&](s32 r) { return bass * std::pow(2.0, Cart_SoundMusicRoot(r) / 12.0); };
    // Half a pass in frames: its beats of 48 ticks at the theme's tempo.
    const double beats = double(kCartSoundThemePass) / 2 / 48;
    const s32 half = s32(std::lround(beats * 60 / Cart_SoundMusicTempo(res) * 60));
    s32 halves = 0;
    // Each note starts its wave afresh, so two notes of one tone need not
    // add up in phase: a tone's power in a half pass is the sum of its
    // powers in windows of kMusicFrames, each long enough to tell the roots
    // (a semitone and less apart) from one another.
    auto power = [&](s32 from, s32 to, double hz) {
        double sum = 0;
        for (s32 k = from; k + kMusicFrames <= to; k += kMusicFrames)
            sum += Capture_TonePower(race.mono, race.frames[size_t(k)].sample,
                                     race.frames[size_t(k + kMusicFrames)].sample, hz, race.rate);
        return sum;
    };
    for (s32 k = first; k + half <= last; k += half, halves++) {
        const double own = power(k, k + half, root(res));
        const double n = double(race.frames[size_t(k + kMusicFrames)].sample - race.frames[size_t(k)].sample);
        const double faint = std::pow(double(kHeardFloorAmplitude) * n / 4, 2) * (half / kMusicFrames);
        EXPECT_GT(own, double(kHeardMargin) * faint) << "half pass " << halves;
        for (const CartResource& row : Cart_SoundMusicRows())
            if (Cart_SoundMusicRoot(row.id) != Cart_SoundMusicRoot(res)) {
                EXPECT_GT(own, double(kHeardMargin) * power(k, k + half, root(row.id)))
                    << "half pass " << halves << ": resource " << row.id << "'s root";
            }
    }
    EXPECT_GE(halves, 4);
}

// The mix stays inside the output's range: no stretch of a second is
// clipped on either channel, a tone's touches of the rail within 10 ms
// counted as one stretch.
TEST_P(DemoRaceSound, NoSecondOfTheRaceIsClipped) {
    const size_t gap = size_t(race.rate / 100), second = size_t(race.rate);
    const size_t left = Capture_LongestClipped(race.cap.left, gap), right = Capture_LongestClipped(race.cap.right, gap);
    double peak = 0;
    for (size_t i = 0; i < race.cap.left.size(); i++)
        peak = std::max({peak, std::fabs(race.cap.left[i]), std::fabs(race.cap.right[i])});
    std::printf("clipped: the longest stretch %zu samples left, %zu right; the peak %.0f\n", left, right, peak);
    EXPECT_LT(left, second);
    EXPECT_LT(right, second);
}

INSTANTIATE_TEST_SUITE_P(Drives, DemoRaceSound,
                         testing::Values(Drive{"SweepingAlongTheWalls", DemoRace_Pad, false},
                                         Drive{"SpinIntoTheField", SpinIntoTheField, true}),
                         [](const testing::TestParamInfo<Drive>& i) { return std::string(i.param.name); });

}  // namespace
