// Writes the collision mesh fuzz target's seeds: the mesh builder's four
// meshes in host byte order with offsets for pointers (base address 0).
// fuzz_mesh_seeds <dir>.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/mkcart/mesh.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct {
        const char* name;
        MeshDesc desc;
    } seeds[] = {
        {"plane", Mesh_Plane(4, 16)},
        {"ramp", Mesh_Ramp(30)},
        {"wall", Mesh_Wall()},
        {"loop", Mesh_Loop()},
    };
    for (const auto& s : seeds) {
        MeshBlock b = Mesh_Build(s.desc, 0, false);
        std::string path = dir + "/" + s.name;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(b.bytes.data(), 1, b.bytes.size(), f) != b.bytes.size()) {
            perror(path.c_str());
            return 1;
        }
        fclose(f);
    }
    return 0;
}
