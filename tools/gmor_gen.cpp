// Build-time generator of the tables derived from include/registry.def:
//   gmor_addr.h          GameAddr::name for every row, GameTypeAt<addr> for typed rows
//   gmor_fix.cpp         slot and overlay tables of the program
//   gmor_widths.cpp      static-width runs of the program
//   gmor_fix_test.cpp, gmor_widths_test.cpp   the same with the test rows
//   gmor_rows.h          the program's rows that lie in RAM, by address
// Usage: gmor_gen <output folder>. Stops with a message and exit code 1 when
// the registry is inconsistent, so a bad row fails the build, not the game.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "gptr.h"
#include "types.h"

namespace {

enum Kind { kHeader, kFunc, kNoFunc, kGlobal, kTyped };

struct Row {
    Kind kind;
    bool test;
    u32 addr;  // 0: GMOR_AUTO
    const char* name;
    const char* type;  // typed rows
    u32 width;         // typed rows: bytes per value
    u32 count;         // typed rows: number of values
};

template <typename T>
constexpr u32 widthOf() { return u32(sizeof(std::remove_all_extents_t<T>)); }
template <typename T>
constexpr u32 countOf() { return u32(sizeof(T) / sizeof(std::remove_all_extents_t<T>)); }

#define GMOR_AUTO 0u
#define GMOR_HEADER(path) {kHeader, false, 0, path, nullptr, 0, 0},
#define GMOR_FUNC(addr, name) {kFunc, false, addr, #name, nullptr, 0, 0},
#define GMOR_NOFUNC(addr, name) {kNoFunc, false, addr, #name, nullptr, 0, 0},
#define GMOR_GLOBAL(addr, name) {kGlobal, false, addr, #name, nullptr, 0, 0},
#define GMOR_TYPED(addr, name, ...) \
    {kTyped, false, addr, #name, #__VA_ARGS__, widthOf<__VA_ARGS__>(), countOf<__VA_ARGS__>()},
#define GMOR_TEST_HEADER(path) {kHeader, true, 0, path, nullptr, 0, 0},
#define GMOR_TEST_FUNC(addr, name) {kFunc, true, addr, #name, nullptr, 0, 0},
#define GMOR_TEST_NOFUNC(addr, name) {kNoFunc, true, addr, #name, nullptr, 0, 0},
#define GMOR_TEST_TYPED(addr, name, ...) \
    {kTyped, true, addr, #name, #__VA_ARGS__, widthOf<__VA_ARGS__>(), countOf<__VA_ARGS__>()},
Row sRows[] = {
#include "registry.def"
};

// The memory image's fixed layout (the same numbers as port/src/ram.h, which
// the generator cannot include: it is built before any table exists).
constexpr u32 kCodeFirst = 0x80000400u;  // the console game's entry point
constexpr u32 kCodeLast = 0x8007ADC4u;   // last address whose 5-byte jump fits below RAM
constexpr u32 kRamStart = 0x8007ADD0u;
constexpr u32 kRamLimit = 0x80810000u;
constexpr u32 kSlotBytes = 5;

int sErrors;

void fail(const char* fmt, const char* a, u32 x = 0) {
    fprintf(stderr, "registry.def: ");
    fprintf(stderr, fmt, a, x);
    fputc('\n', stderr);
    sErrors++;
}

bool isCode(const Row& r) { return r.kind == kFunc || r.kind == kNoFunc; }
bool isSlot(u32 a) { return a >= kCodeFirst && a <= kCodeLast; }

u32 fnv1a(const char* s) {
    u32 h = 2166136261u;
    for (; *s; s++) h = (h ^ u8(*s)) * 16777619u;
    return h;
}

// Gives every GMOR_AUTO function an 8-byte-aligned slot no other row's jump
// touches. Rows are placed in name order, each from a home found by hashing
// its name, so an address depends only on the names in the registry.
void assignAuto(std::vector<Row*>& code) {
    std::set<u32> taken;
    for (Row* r : code)
        if (r->addr) taken.insert(r->addr);
    std::vector<Row*> autos;
    for (Row* r : code)
        if (!r->addr) autos.push_back(r);
    std::sort(autos.begin(), autos.end(), [](Row* a, Row* b) { return strcmp(a->name, b->name) < 0; });
    const u32 positions = (kCodeLast - kCodeFirst) / 8 + 1;
    for (Row* r : autos) {
        u32 pos = fnv1a(r->name) % positions;
        for (u32 tries = 0; tries < positions; tries++, pos = (pos + 1) % positions) {
            u32 a = kCodeFirst + pos * 8;
            auto near = taken.lower_bound(a > 4 ? a - 4 : 0);
            if (near != taken.end() && *near < a + 8) continue;
            r->addr = a;
            taken.insert(a);
            break;
        }
        if (!r->addr) fail("no free slot left for %s", r->name);
    }
}

void check(std::vector<Row*>& code, std::vector<Row*>& typed) {
    std::map<std::string, const Row*> names;
    for (Row& r : sRows) {
        if (r.kind == kHeader) continue;
        if (!names.emplace(r.name, &r).second) fail("%s is registered twice", r.name);
        if (r.kind == kGlobal || r.kind == kTyped) {
            if (r.addr == 0) fail("global %s needs its fixed address", r.name);
        }
    }
    std::map<u32, const Row*> byAddr;
    for (Row* r : code) {
        if (r->addr % 4) fail("%s: code address %08X is not 4-byte aligned", r->name, r->addr);
        if (!isSlot(r->addr) && !(r->addr >= kRamStart && r->addr <= kRamLimit - kSlotBytes))
            fail("%s: code address %08X is neither base code nor RAM", r->name, r->addr);
        if (!byAddr.emplace(r->addr, r).second) fail("%s: code address %08X is taken", r->name, r->addr);
    }
    // A jump is 5 bytes: a row 4 bytes after another overwrites its last
    // byte. The game has such rows, but never with a host function in the
    // first of the pair.
    const Row* prev = nullptr;
    for (auto& [a, r] : byAddr) {
        if (prev && prev->kind == kFunc && a - prev->addr < kSlotBytes)
            fail("%s: the next code address leaves its slot no room for a jump", prev->name);
        prev = r;
    }
    std::sort(typed.begin(), typed.end(), [](Row* a, Row* b) { return a->addr < b->addr; });
    const Row* last = nullptr;
    for (Row* r : typed) {
        if (r->addr < kRamStart || r->addr + u64(r->width) * r->count > kRamLimit)
            fail("%s: typed global at %08X lies outside RAM", r->name, r->addr);
        if (r->width != 1 && r->width != 2 && r->width != 4 && r->width != 8)
            fail("%s: values of %u bytes cannot be converted (1, 2, 4 or 8 only)", r->name, r->width);
        if (r->addr % r->width) fail("%s: typed global at %08X is not aligned to its width", r->name, r->addr);
        if (last && r->addr < last->addr + last->width * last->count)
            fail("%s: typed global overlaps the one before it", r->name);
        last = r;
    }
}

// Writes a file only when its content changed, so that an unchanged registry
// rebuilds nothing.
void writeIfChanged(const std::string& path, const std::string& text) {
    if (FILE* f = fopen(path.c_str(), "rb")) {
        std::string old;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) old.append(buf, n);
        fclose(f);
        if (old == text) return;
    }
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0 ||
        rename(tmp.c_str(), path.c_str()) != 0) {
        perror(path.c_str());
        exit(1);
    }
}

std::string hex(u32 v) {
    char b[16];
    snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

std::string addrHeader() {
    std::string s =
        "// Generated from include/registry.def by tools/gmor_gen.cpp. Do not edit.\n"
        "#pragma once\n#include \"gptr.h\"\n#include \"types.h\"\n\n"
        "namespace GameAddr {\nenum : u32 {\n";
    for (Row& r : sRows)
        if (r.kind != kHeader) s += "    " + std::string(r.name) + " = " + hex(r.addr) + "u,\n";
    s += "};\n}  // namespace GameAddr\n\n"
         "// The registered type of the global at an address (void: untyped row).\n"
         "template <u32 A>\nstruct GameTypeAt { using type = void; };\n";
    for (Row& r : sRows)
        if (r.kind == kTyped)
            s += "template <>\nstruct GameTypeAt<" + hex(r.addr) + "u> { using type = " + r.type + "; };\n";
    return s;
}

std::string fixSource(bool test, const std::vector<Row*>& code) {
    std::string s = "// Generated from include/registry.def by tools/gmor_gen.cpp. Do not edit.\n";
    for (Row& r : sRows)
        if (r.kind == kHeader && (test || !r.test)) s += "#include \"" + std::string(r.name) + "\"\n";
    s += "#include \"port/src/ram.h\"\n\n";
    auto row = [](const Row* r) {
        std::string fn = r->kind == kFunc ? "reinterpret_cast<const void*>(&" + std::string(r->name) + ")"
                                          : std::string("nullptr");
        return "    {" + hex(r->addr) + "u, " + fn + "},  // " + r->name + "\n";
    };
    u32 slots = 0, overlays = 0;
    std::string all, ovl;
    for (const Row* r : code) {
        if (r->test && !test) continue;
        if (isSlot(r->addr)) { all += row(r); slots++; }
        else { ovl += row(r); overlays++; }
    }
    // A zero-length array is not C++: an unused end row keeps each table valid.
    s += "const PortFuncAddr gPortAllFuncs[] = {\n" + all + "    {0, nullptr},\n};\n";
    s += "const u32 gPortAllFuncCount = " + std::to_string(slots) + ";\n\n";
    s += "const PortFuncAddr gPortOverlayFuncs[] = {\n" + ovl + "    {0, nullptr},\n};\n";
    s += "const u32 gPortOverlayFuncCount = " + std::to_string(overlays) + ";\n";
    return s;
}

std::string widthsSource(bool test, const std::vector<Row*>& typed) {
    // Test executables convert only the test rows: a test's count of converted
    // values must not change when the game gains typed globals.
    std::string s =
        "// Generated from include/registry.def by tools/gmor_gen.cpp. Do not edit.\n"
        "#include \"port/src/ram.h\"\n\n"
        "const u32 gPortStaticWidths[][2] = {\n";
    u32 n = 0;
    u32 runAddr = 0, runWidth = 0, runCount = 0;
    auto flush = [&] {
        if (!runCount) return;
        s += "    {" + hex(runAddr) + "u, " + hex(runWidth << 24 | runCount) + "u},\n";
        n++;
        runCount = 0;
    };
    for (const Row* r : typed) {
        if (r->test != test) continue;
        // Consecutive values of one width merge into one run.
        if (runCount && r->width == runWidth && r->addr == runAddr + runWidth * runCount &&
            runCount + r->count <= 0xFFFFFFu) {
            runCount += r->count;
            continue;
        }
        flush();
        runAddr = r->addr;
        runWidth = r->width;
        runCount = r->count;
    }
    flush();
    s += "    {0, 0},\n};\nconst u32 gPortStaticWidthCount = " + std::to_string(n) + ";\n";
    return s;
}

// The rows of the program (no test rows) at RAM addresses, ascending, as a
// header of its own: only what names RAM bytes by their rows includes it.
std::string ramRowsHeader() {
    std::vector<const Row*> rows;
    for (const Row& r : sRows)
        if (r.kind != kHeader && !r.test && r.addr >= kRamStart && r.addr < kRamLimit) rows.push_back(&r);
    std::stable_sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->addr < b->addr; });
    std::string s =
        "// Generated from include/registry.def by tools/gmor_gen.cpp. Do not edit.\n"
        "// The program's registry rows in RAM, ascending: a RAM byte belongs to the\n"
        "// last row at or below it.\n"
        "#pragma once\n#include \"types.h\"\n\n"
        "struct GameRamRow {\n    u32 addr;\n    const char* name;\n};\n"
        "inline constexpr GameRamRow kGameRamRows[] = {\n";
    for (const Row* r : rows) s += "    {" + hex(r->addr) + "u, \"" + r->name + "\"},\n";
    s += "};\ninline constexpr u32 kGameRamRowCount = " + std::to_string(rows.size()) + ";\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_gen <output folder>\n");
        return 2;
    }
    std::vector<Row*> code, typed;
    for (Row& r : sRows) {
        if (isCode(r)) code.push_back(&r);
        if (r.kind == kTyped) typed.push_back(&r);
    }
    assignAuto(code);
    check(code, typed);
    if (sErrors) return 1;
    std::sort(code.begin(), code.end(), [](Row* a, Row* b) { return a->addr < b->addr; });
    std::string dir = argv[1];
    writeIfChanged(dir + "/gmor_addr.h", addrHeader());
    writeIfChanged(dir + "/gmor_fix.cpp", fixSource(false, code));
    writeIfChanged(dir + "/gmor_fix_test.cpp", fixSource(true, code));
    writeIfChanged(dir + "/gmor_widths.cpp", widthsSource(false, typed));
    writeIfChanged(dir + "/gmor_widths_test.cpp", widthsSource(true, typed));
    writeIfChanged(dir + "/gmor_rows.h", ramRowsHeader());
    return 0;
}
