// The settings parser over whatever a player may have typed into gmor.ini:
// nothing it reads may crash it, and what it writes is a fixed point (load,
// save, load, save gives the same bytes both times).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/src/config.h"

// The program's folder is given by the harness: the platform's base path is
// never asked for.
extern "C" char* SDL_GetBasePath(void) { return nullptr; }
extern "C" void SDL_free(void* p) { free(p); }

namespace {
std::string sDir, sIni;

std::string readAll() {
    std::string s;
    if (FILE* f = fopen(sIni.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
    }
    return s;
}

std::string loadAndSave() {
    Port_ConfigReset(sDir.c_str());
    Port_ConfigLoad();
    Port_ConfigSave();
    return readAll();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (sDir.empty()) {
        // A memory-backed folder when there is one: every save syncs.
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/dev/shm") + "/gmor_fuzz_config_XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            tmpl = "/tmp/gmor_fuzz_config_XXXXXX";
            if (!mkdtemp(tmpl.data())) abort();
        }
        sDir = tmpl + "/";
        sIni = sDir + "gmor.ini";
    }
    if (FILE* f = fopen(sIni.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    std::string first = loadAndSave();
    std::string second = loadAndSave();
    if (first != second) {
        fprintf(stderr, "not a fixed point:\n--- first save\n%s\n--- second save\n%s\n", first.c_str(),
                second.c_str());
        abort();
    }
    return 0;
}
