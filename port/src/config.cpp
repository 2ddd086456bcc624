// Placeholder until the settings file lands: defaults only.
#include "port/src/config.h"

#include <SDL.h>

PortConfig gPortConfig;

static char sBaseDir[1024];
static bool sBaseDirSet;

const char* Port_BaseDir(void) {
    if (!sBaseDirSet) {
        char* p = SDL_GetBasePath();
        if (p) {
            SDL_strlcpy(sBaseDir, p, sizeof sBaseDir);
            SDL_free(p);
        }
        sBaseDirSet = true;
    }
    return sBaseDir;
}

void Port_ConfigLoad(void) {}
void Port_ConfigSave(void) {}
const char* Port_IniGet(const char*, const char*, const char* def) { return def; }
int Port_IniGetInt(const char*, const char*, int def) { return def; }
void Port_IniSet(const char*, const char*, const char*) {}
void Port_IniSetInt(const char*, const char*, int) {}
