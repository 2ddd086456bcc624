// A fresh folder under $TMPDIR (else /tmp) for one test, removed with
// everything in it when the test ends; and small whole-file helpers.
#pragma once
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

// Makes a fresh folder named prefix and six random characters under $TMPDIR
// (else /tmp); returns its path without a trailing separator, or "".
inline std::string MakeTempFolder(const char* prefix) {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    const char* p = mkdtemp(tmpl.data());
    return p ? std::string(p) : std::string();
}

class TempFolder {
public:
    TempFolder() {
        std::string p = MakeTempFolder("gmor_test_");
        path_ = p.empty() ? p : p + "/";
    }
    ~TempFolder() {
        if (!path_.empty())
            nftw(path_.c_str(), [](const char* f, const struct stat*, int, FTW*) { return remove(f); },
                 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with its trailing separator, as the program's base folder is given.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// The whole file, or "<missing>" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// The whole file as bytes; empty when it cannot be read.
inline std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    std::vector<unsigned char> data;
    if (!f) return data;
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// Replaces the file with those bytes; false when it could not be written whole.
inline bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool whole = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && whole;
}
inline bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    return WriteFileBytes(path, bytes.data(), bytes.size());
}
inline bool WriteFile(const std::string& path, const std::string& text) {
    return WriteFileBytes(path, text.data(), text.size());
}
