// Host settings: the PortConfig record filled from gmor.ini, and the key store
// behind it (which also holds the [keyboard] and [gamepad] bindings).
#pragma once
#include "types.h"

// One int per setting, in record order (the file order differs). Values are
// not range-limited: every user of a field must survive any integer.
struct PortConfig {
    s32 windowWidth;
    s32 windowHeight;
    s32 fullscreen;
    s32 fullscreenExclusive;
    s32 vsync;
    s32 maxFps;
    s32 interpolation;
    s32 msaa;
    s32 n64AA;
    s32 anisotropy;
    s32 internalHeight;
    s32 stretch;
    s32 widescreen;
    s32 textureFilter;
    s32 edgeFill;
    s32 seamlessSky;
    s32 drawDistance;
    s32 showFps;
    s32 renderer;
    s32 volume;
    s32 audioLatency;
    s32 rumble;
    s32 rumbleStrength;
    s32 deadzone;
    s32 stickRange;
    s32 keyboardPlayer;
    s32 freeCamera;
    s32 cameraDeadzone;
    s32 analogPedals;
    s32 raphnet;
    s32 raphnetPlayer;
    s32 doubleField;
    s32 cpuUnlockables;
    s32 skipIntros;
    s32 pakOnAllPorts;
    s32 pakScreens;
};
static_assert(sizeof(PortConfig) == 36 * 4);

extern PortConfig gPortConfig;

// Reads gmor.ini from the program's folder into gPortConfig (defaults for
// missing keys; values are kept as written, not range-limited; a UTF-8
// byte-order mark before the first line is skipped, and saves write none) and
// writes the file with the defaults when there was none. A gmor.ini that exists but
// cannot be read (a folder, no read permission in its mode, an I/O error) is
// logged with a "config: " line and no save replaces it in this run. Keys
// past the store's room are dropped with one "config: " line giving their
// number. Host main thread, at start-up.
void Port_ConfigLoad(void);
// Writes the whole file from gPortConfig and the key store: the header, the
// known keys with their help comments, then every other key and section as
// stored. The file is replaced through gmor.ini.tmp (flushed to disk, then
// renamed over it), so a failed save leaves the previous file whole; a file
// whose mode grants no writing is left alone. A refused save logs one
// "config: settings not saved: ..." line with the reason. Loading a saved
// file and saving it again writes the same bytes.
void Port_ConfigSave(void);

// The key store (512 entries, 72 of them kept for the keys the program writes:
// the 36 settings and the 36 [keyboard] and [gamepad] bindings;
// case-insensitive section and key; sections, keys and values cut to 31, 47
// and 127 characters, then stripped of the blanks the cut left at the end). It has its own lock:
// every call below may come from any thread. Port_IniGet's text stays valid
// for the run (entries are never removed) and changes when the key is set.
const char* Port_IniGet(const char* section, const char* key, const char* def);
// The leading decimal integer of the stored text (0 when there is none;
// beyond the int range it saturates), else def.
int Port_IniGetInt(const char* section, const char* key, int def);
// Overwrites the matching entry's value (the entry keeps its first spelling),
// else appends one; when the store has no room a new key is dropped (the
// first such key of a run is logged).
void Port_IniSet(const char* section, const char* key, const char* value);
void Port_IniSetInt(const char* section, const char* key, int value);

// The program's folder with its trailing separator ("" when the platform
// gives none, or a path too long to keep).
const char* Port_BaseDir(void);

// Empties the key store and makes dir (ending in a separator) the program's
// folder for the settings file and the log. Tests give each case its own folder.
void Port_ConfigReset(const char* dir);
