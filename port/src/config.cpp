// The settings file gmor.ini and the key store behind it.
#include "port/src/config.h"

#include <SDL.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "port/src/filesafe.h"
#include "port/src/input_keys.h"
#include "port/src/log.h"

PortConfig gPortConfig;

// One known setting. With names, the field holds the index of a name and the
// file spells the name; any other integer is written as a number.
struct Setting {
    const char* section;
    const char* key;
    s32 PortConfig::*field;
    s32 def;
    const char* const* names;  // null-ended, or null
    const char* help;          // comment line above the key, or null
};

static const char* const kRendererNames[] = {"opengl", "sdlgpu", nullptr};

// File order (the record's order differs). The help texts are what players
// read in the file: change them only on purpose.
static const Setting sSettings[] = {
    {"video", "window_width", &PortConfig::windowWidth, 960, nullptr,
     "Window size in pixels"},
    {"video", "window_height", &PortConfig::windowHeight, 720, nullptr,
     nullptr},
    {"video", "fullscreen", &PortConfig::fullscreen, 0, nullptr,
     "1 = start fullscreen (Alt+Enter or F11 toggles)"},
    {"video", "fullscreen_exclusive", &PortConfig::fullscreenExclusive, 0, nullptr,
     "0 = borderless desktop fullscreen, 1 = exclusive mode"},
    {"video", "vsync", &PortConfig::vsync, 1, nullptr,
     "0 = off, 1 = on, -1 = adaptive, 2 = VRR (G-Sync/FreeSync: on, capped just under the display's rate)"},
    {"video", "max_fps", &PortConfig::maxFps, 0, nullptr,
     "Frame cap: 0 = none (with vsync, the display's rate), or 30, 40, 60, 120, 144 ... The game runs at 60 Hz either way"},
    {"video", "interpolation", &PortConfig::interpolation, 1, nullptr,
     "Frames shown faster or slower than the game's 60: 1 = drawn in between, smooth (up to a frame behind); 2 = drawn ahead of the newest frame (no added lag); 0 = off (max_fps 30 then runs the game at 30, as the N64 often did)"},
    {"video", "msaa", &PortConfig::msaa, 4, nullptr,
     "Multisample anti-aliasing: 1 (off), 2, 4 or 8"},
    {"video", "n64_aa", &PortConfig::n64AA, 0, nullptr,
     "1 = resolve anti-aliasing the way the N64 did (softer)"},
    {"video", "anisotropy", &PortConfig::anisotropy, 1, nullptr,
     "Anisotropic filtering: 1 (off) to 16"},
    {"video", "internal_height", &PortConfig::internalHeight, 0, nullptr,
     "Lines the game is drawn at: 0 = the window's, 240 = the N64's"},
    {"video", "show_fps", &PortConfig::showFps, 1, nullptr,
     "1 = frames per second in the top left corner"},
    {"video", "widescreen", &PortConfig::widescreen, 1, nullptr,
     "1 = a wide window shows more of the 3D view, unstretched, with the HUD and menus 4:3 in the middle"},
    {"video", "stretch", &PortConfig::stretch, 0, nullptr,
     "0 = keep 4:3 with side bars, 1 = stretch to the window"},
    {"video", "texture_filter", &PortConfig::textureFilter, 1, nullptr,
     "0 = nearest, 1 = bilinear, 2 = three-point (N64)"},
    {"video", "seamless_sky", &PortConfig::seamlessSky, 1, nullptr,
     "1 = the sky's pieces are filtered across their joins (no seams in the clouds); 0 = as the N64"},
    {"video", "edge_fill", &PortConfig::edgeFill, 0, nullptr,
     "1 = see-through texels take their neighbours' colour, so filtered cut-outs (trees) have no dark edge; 0 = as the N64"},
    {"video", "draw_distance", &PortConfig::drawDistance, 1, nullptr,
     "1 = as the N64; 2, 4, 8 or 16 = the scenery drawn that many times further out, and the fog (Swamp, Glacier) with it"},
    {"video", "renderer", &PortConfig::renderer, 0, kRendererNames,
     "opengl, or sdlgpu: SDL's GPU API (Vulkan). Takes effect the next time the game starts"},
    {"audio", "volume", &PortConfig::volume, 100, nullptr,
     "Master volume, 0-100"},
    {"audio", "latency", &PortConfig::audioLatency, 80, nullptr,
     "Output delay in milliseconds (N64: about 20); raise it if the sound stutters"},
    {"input", "rumble", &PortConfig::rumble, 1, nullptr,
     "1 = Rumble Pak on every controller that can rumble"},
    {"input", "rumble_strength", &PortConfig::rumbleStrength, 100, nullptr,
     "0-100"},
    {"input", "deadzone", &PortConfig::deadzone, 12, nullptr,
     "Stick dead zone, percent of full tilt"},
    {"input", "stick_range", &PortConfig::stickRange, 80, nullptr,
     "Stick value at full tilt: an N64 controller reads about 80, the maximum is 127"},
    {"input", "free_camera", &PortConfig::freeCamera, 1, nullptr,
     "1 = the right stick turns the camera around the car (and no longer presses the C buttons)"},
    {"input", "camera_deadzone", &PortConfig::cameraDeadzone, 20, nullptr,
     "Right stick dead zone (the free camera), percent of full tilt"},
    {"input", "analog_pedals", &PortConfig::analogPedals, 1, nullptr,
     "1 = the right trigger is the gas and the left the brake, by how far they are pressed (the triggers no longer press Z and R)"},
    {"input", "keyboard_player", &PortConfig::keyboardPlayer, 1, nullptr,
     "Controller the keyboard drives: 1-4, 0 = none"},
    {"input", "raphnet", &PortConfig::raphnet, 1, nullptr,
     "1 = read raphnet N64 adapters raw: real stick values, no dead zone, the Rumble Pak driven directly"},
    {"input", "raphnet_player", &PortConfig::raphnetPlayer, 1, nullptr,
     "Controller the raphnet adapter's first port is, 1-4 (a second port is the next one)"},
    {"game", "double_field", &PortConfig::doubleField, 0, nullptr,
     "1 = twice the cars in every race (up to 24); the announcer counts the cars left once there are 11"},
    {"game", "cpu_unlockables", &PortConfig::cpuUnlockables, 0, nullptr,
     "1 = computer cars may drive the unlockable cars too"},
    {"game", "skip_intros", &PortConfig::skipIntros, 0, nullptr,
     "1 = the logos at start pass at once, straight to the title screen"},
    {"saves", "pak_on_all_ports", &PortConfig::pakOnAllPorts, 0, nullptr,
     "1 = every controller has a Controller Pak; 0 = only controller 1"},
    {"saves", "pak_screens", &PortConfig::pakScreens, 0, nullptr,
     "0 = load and save without the Controller Pak screens; 1 = the N64's screens"},
};
enum { kNumSettings = sizeof sSettings / sizeof sSettings[0] };
static_assert(kNumSettings == 36);

// One stored key; every text is cut to fit and zero-ended.
struct IniEntry {
    char section[32];
    char key[48];
    char value[128];
};

enum { kMaxEntries = 512, kMaxLine = 511, kBaseDirMax = 1024 };
// Room kept for every key the program writes: the table's own and the two
// sections of bindings. However many keys the player adds, before or after
// them, each can still be stored, read and written back.
enum { kNumBindings = 2 * kPortInputCount };
enum { kMaxOtherEntries = int(kMaxEntries) - int(kNumSettings) - int(kNumBindings) };

// Everything the store keeps, in one record so that a test can start afresh.
// Guarded by sIniLock: a binding reset (game thread) may meet a save (host
// main thread).
static struct {
    IniEntry entries[kMaxEntries];  // in the order their keys were first seen
    int numEntries;
    char baseDir[kBaseDirMax];  // the program's folder, trailing separator
    bool baseDirSet;
    char iniPath[1100];
    int numOther;        // entries whose key the table does not know
    int dropped;         // keys refused for want of room since the last report
    bool droppedLogged;  // a key set at run time was refused (logged once)
    // The file exists but could not be read at start: no save may replace it
    // in this run, or the player's settings would give way to the defaults.
    char unreadable[160];
    bool refusalLogged;
} sIni;
static std::mutex sIniLock;

// Cuts to fit, then drops the blanks the cut left at the end: the text kept
// is the text a reader of the saved line gets back, so a key cut inside its
// trailing blanks matches the same setting before and after a save.
static void copyCut(char* dst, size_t cap, const char* src) {
    size_t n = strlen(src);
    if (n > cap - 1) n = cap - 1;
    memcpy(dst, src, n);
    while (n && (dst[n - 1] == ' ' || dst[n - 1] == '\t' || dst[n - 1] == '\r' || dst[n - 1] == '\n'))
        n--;
    dst[n] = 0;
}

static bool isKnown(const char* section, const char* key);
static bool isReserved(const char* section, const char* key);

// ---- The store (callers hold sIniLock) ------------------------------------

// Queries are cut as stored texts are, so an over-long key finds its entry.
static IniEntry* findLocked(const char* section, const char* key) {
    char s[sizeof(IniEntry::section)];
    char k[sizeof(IniEntry::key)];
    copyCut(s, sizeof s, section);
    copyCut(k, sizeof k, key);
    for (int i = 0; i < sIni.numEntries; i++) {
        IniEntry* e = &sIni.entries[i];
        if (!strcasecmp(e->section, s) && !strcasecmp(e->key, k)) return e;
    }
    return nullptr;
}

// False when a new key found no room (counted in sIni.dropped).
static bool setLocked(const char* section, const char* key, const char* value) {
    IniEntry* e = findLocked(section, key);
    if (!e) {
        IniEntry fresh;
        copyCut(fresh.section, sizeof fresh.section, section);
        copyCut(fresh.key, sizeof fresh.key, key);
        bool known = isReserved(fresh.section, fresh.key);
        if (!known && sIni.numOther >= kMaxOtherEntries) {
            sIni.dropped++;
            return false;
        }
        if (!known) sIni.numOther++;
        e = &sIni.entries[sIni.numEntries++];
        *e = fresh;
    }
    copyCut(e->value, sizeof e->value, value);
    return true;
}

// The leading decimal integer after optional blanks and a sign; 0 when there
// is none. Saturates instead of overflowing.
static int intValue(const char* s) {
    while (isspace((unsigned char)*s)) s++;
    bool neg = *s == '-';
    if (*s == '-' || *s == '+') s++;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return int(v);
}

const char* Port_IniGet(const char* section, const char* key, const char* def) {
    std::lock_guard<std::mutex> g(sIniLock);
    IniEntry* e = findLocked(section, key);
    return e ? e->value : def;
}

int Port_IniGetInt(const char* section, const char* key, int def) {
    std::lock_guard<std::mutex> g(sIniLock);
    IniEntry* e = findLocked(section, key);
    return e ? intValue(e->value) : def;
}

void Port_IniSet(const char* section, const char* key, const char* value) {
    std::lock_guard<std::mutex> g(sIniLock);
    if (!setLocked(section, key, value) && !sIni.droppedLogged) {
        sIni.droppedLogged = true;
        Port_Log("config: no room for [%s] %s: the store holds %d keys besides the settings; "
                 "it is not saved", section, key, int(kMaxOtherEntries));
    }
}

void Port_IniSetInt(const char* section, const char* key, int value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", value);
    Port_IniSet(section, key, buf);
}

// ---- Paths -----------------------------------------------------------------

static void setBaseDirLocked(const char* dir) {
    // A cut folder would name some other place: then the current folder.
    if (strlen(dir) >= sizeof sIni.baseDir) dir = "";
    copyCut(sIni.baseDir, sizeof sIni.baseDir, dir);
    snprintf(sIni.iniPath, sizeof sIni.iniPath, "%sgmor.ini", sIni.baseDir);
    sIni.baseDirSet = true;
}

static const char* baseDirLocked(void) {
    if (!sIni.baseDirSet) {
        char* p = SDL_GetBasePath();
        setBaseDirLocked(p ? p : "");
        SDL_free(p);
    }
    return sIni.baseDir;
}

const char* Port_BaseDir(void) {
    std::lock_guard<std::mutex> g(sIniLock);
    return baseDirLocked();
}

void Port_ConfigReset(const char* dir) {
    std::lock_guard<std::mutex> g(sIniLock);
    sIni.numEntries = 0;
    sIni.numOther = 0;
    sIni.dropped = 0;
    sIni.droppedLogged = false;
    sIni.unreadable[0] = 0;
    sIni.refusalLogged = false;
    setBaseDirLocked(dir);
}

// ---- Parsing ---------------------------------------------------------------

// Leading blanks and tabs; trailing tabs, line feeds, carriage returns and
// blanks. Nothing else counts as space.
static char* trim(char* s) {
    while (*s == ' ' || *s == '\t') s++;
    size_t n = strlen(s);
    while (n && (s[n - 1] == '\t' || s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == ' ')) n--;
    s[n] = 0;
    return s;
}

static void parseLineLocked(char* raw, char* section) {
    char* line = trim(raw);
    if (!*line || *line == ';' || *line == '#') return;
    if (*line == '[') {
        char* close = strchr(line, ']');
        if (!close) return;  // not a header: the section stays
        *close = 0;
        copyCut(section, sizeof(IniEntry::section), trim(line + 1));
        return;
    }
    char* eq = strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    setLocked(section, trim(line), trim(eq + 1));
}

// Reads the file in chunks, so its size never matters: each line is kept to
// its first 511 characters and the rest of it is skipped. A UTF-8 byte-order
// mark (editors on some systems put one before the first line) is no part of
// the first section's header; saves never write one.
static void parseFileLocked(FILE* f) {
    char section[sizeof(IniEntry::section)] = "";
    char line[kMaxLine + 1];
    size_t len = 0;
    char chunk[16384];
    size_t got;
    bool first = true;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
        size_t from = 0;
        if (first && got >= 3 && memcmp(chunk, "\xEF\xBB\xBF", 3) == 0) from = 3;
        first = false;
        for (size_t i = from; i < got; i++) {
            char c = chunk[i];
            if (c == '\n') {
                line[len] = 0;
                parseLineLocked(line, section);
                len = 0;
            } else if (len < kMaxLine) {
                line[len++] = c;
            }
        }
    }
    line[len] = 0;
    parseLineLocked(line, section);
}

static void fillConfigLocked(void) {
    for (const Setting& s : sSettings) {
        IniEntry* e = findLocked(s.section, s.key);
        s32 v = e ? intValue(e->value) : s.def;
        if (s.names) {
            const char* text = e ? e->value : "";
            for (int i = 0; s.names[i]; i++)
                if (!strcasecmp(text, s.names[i])) v = i;
        }
        gPortConfig.*s.field = v;
    }
}

// Opens the settings file for reading. Null with missing set when there is
// none; null with the reason in sIni.unreadable when one exists but cannot be
// read: a folder, or a file whose mode grants no reading (the mode decides,
// not the caller's rights, as for writing).
static FILE* openForReadLocked(bool* missing) {
    *missing = false;
    struct stat st;
    int err = 0;
    if (stat(sIni.iniPath, &st) != 0) {
        if (errno == ENOENT) {
            *missing = true;
            return nullptr;
        }
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if ((st.st_mode & 0444) == 0) {
        err = EACCES;
    }
    FILE* f = err ? nullptr : fopen(sIni.iniPath, "rb");
    if (!f) {
        if (!err) err = errno;
        if (err == ENOENT) {
            *missing = true;
            return nullptr;
        }
        snprintf(sIni.unreadable, sizeof sIni.unreadable, "%s", strerror(err));
    }
    return f;
}

void Port_ConfigLoad(void) {
    bool missing = false;
    {
        std::lock_guard<std::mutex> g(sIniLock);
        baseDirLocked();
        sIni.unreadable[0] = 0;
        sIni.dropped = 0;
        FILE* f = openForReadLocked(&missing);
        if (f) {
            parseFileLocked(f);
            if (ferror(f))
                snprintf(sIni.unreadable, sizeof sIni.unreadable, "%s", strerror(errno ? errno : EIO));
            fclose(f);
        }
        if (sIni.unreadable[0]) {
            // Kept as it is for the whole run: writing the defaults over a
            // file that could not be read would lose the player's settings.
            Port_Log("config: could not read %s (%s); settings will not be saved in this run",
                     sIni.iniPath, sIni.unreadable);
        }
        if (sIni.dropped)
            Port_Log("config: %d keys of %s dropped: the store holds %d keys besides the "
                     "settings; they will not be written back",
                     sIni.dropped, sIni.iniPath, int(kMaxOtherEntries));
        sIni.dropped = 0;
        fillConfigLocked();
    }
    if (missing) Port_ConfigSave();
}

// ---- Saving ----------------------------------------------------------------

static bool isKnown(const char* section, const char* key) {
    for (const Setting& s : sSettings)
        if (!strcasecmp(section, s.section) && !strcasecmp(key, s.key)) return true;
    return false;
}
static bool isKnownKey(const IniEntry& e) { return isKnown(e.section, e.key); }

// A key the program itself writes: a setting of the table or a binding.
static bool isReserved(const char* section, const char* key) {
    if (isKnown(section, key)) return true;
    for (const char* bound : kPortBindingSections) {
        if (strcasecmp(section, bound)) continue;
        for (const char* input : kPortInputKeys)
            if (!strcasecmp(key, input)) return true;
    }
    return false;
}

// The stored keys of a section that the table does not know, in store order.
// Every entry of the section is flagged, known or not, so that it is written
// at most once.
static void writeOtherKeysLocked(FILE* f, const char* section, bool* written) {
    for (int i = 0; i < sIni.numEntries; i++) {
        const IniEntry& e = sIni.entries[i];
        if (written[i] || strcasecmp(e.section, section)) continue;
        written[i] = true;
        if (!isKnownKey(e)) fprintf(f, "%s = %s\n", e.key, e.value);
    }
}

static void writeSettingsLocked(FILE* f) {
    bool written[kMaxEntries] = {};
    fputs("; Grindmoor settings. Delete this file to restore the defaults.\n", f);
    const char* prev = nullptr;
    for (const Setting& s : sSettings) {
        s32 v = gPortConfig.*s.field;
        const char* name = nullptr;
        if (s.names) {
            int count = 0;
            while (s.names[count]) count++;
            if (v >= 0 && v < count) name = s.names[v];
        }
        char num[16];
        snprintf(num, sizeof num, "%d", v);
        setLocked(s.section, s.key, name ? name : num);

        if (!prev) {
            fprintf(f, "\n[%s]\n", s.section);
        } else if (strcmp(prev, s.section)) {
            writeOtherKeysLocked(f, prev, written);
            fprintf(f, "\n[%s]\n", s.section);
        }
        prev = s.section;
        if (s.help) fprintf(f, "; %s\n", s.help);
        if (name)
            fprintf(f, "%s = %s\n", s.key, name);
        else
            fprintf(f, "%s = %d\n", s.key, v);
    }
    writeOtherKeysLocked(f, prev, written);
    // Sections the table does not know, in the order their first key was
    // stored, each once.
    for (int i = 0; i < sIni.numEntries; i++) {
        if (written[i]) continue;
        fprintf(f, "\n[%s]\n", sIni.entries[i].section);
        writeOtherKeysLocked(f, sIni.entries[i].section, written);
    }
}

void Port_ConfigSave(void) {
    std::lock_guard<std::mutex> g(sIniLock);
    baseDirLocked();
    if (sIni.unreadable[0]) {
        // Once per run: every toggle would otherwise repeat it.
        if (!sIni.refusalLogged)
            Port_Log("config: settings not saved: %s could not be read at start (%s)",
                     sIni.iniPath, sIni.unreadable);
        sIni.refusalLogged = true;
        return;
    }
    // The text is made in memory and replaces the file whole (filesafe.h):
    // a crash or a full disk half-way leaves the old file as it was, and a
    // file the player made read-only stays as it is.
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    bool ok = false;
    char why[PATH_MAX + 64] = "out of memory";
    if (f) {
        writeSettingsLocked(f);
        ok = fclose(f) == 0 && text;
        ok = ok && Port_ReplaceFile(sIni.iniPath, text, size, why, sizeof why) == 0;
    }
    free(text);
    if (!ok) Port_Log("config: settings not saved: could not write %s (%s)", sIni.iniPath, why);
}
