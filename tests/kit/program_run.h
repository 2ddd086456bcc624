// Starting the program as a player would: a copy in a folder of its own, run
// unattended with a chosen environment, its log and screenshots read back.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/port/src/temp_folder.h"

// Runs program in folder cwd with exactly the environment env, its standard
// error thrown away; the exit code, or -1 when it did not start or exit.
inline int RunProgram(const std::string& program, std::vector<std::string> env, const char* cwd) {
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {program.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, cwd);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test build of the program copied into dir as "gmor", with a 640 x 480
// window showing one present per game frame (no interpolation, the display's
// own rate) and a runtime folder of its own. False when it cannot be placed.
inline bool PlaceProgram(const TempFolder& dir, const std::string& program) {
    WriteFile(dir / "gmor", ReadFile(program));
    if (chmod((dir / "gmor").c_str(), 0755) != 0 || mkdir((dir / "rt").c_str(), 0700) != 0) return false;
    WriteFile(dir / "gmor.ini",
              "[video]\nwindow_width = 640\nwindow_height = 480\nwidescreen = 0\nshow_fps = 0\n"
              "interpolation = 0\n");
    return true;
}

// Runs the placed program in dir on the test display (or SDL's offscreen
// driver without one), with no sound device and `extra` added to its
// environment; a sanitizer build's settings reach it. The exit code, or -1.
inline int RunPlacedProgram(const TempFolder& dir, std::vector<std::string> extra) {
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "MESA_SHADER_CACHE_DISABLE=true",
                                    "HOME=/nonexistent", "XDG_RUNTIME_DIR=" + (dir / "rt")};
    const char* display = getenv("DISPLAY");
    env.push_back(display && *display ? std::string("DISPLAY=") + display : "SDL_VIDEODRIVER=offscreen");
    for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
    env.insert(env.end(), extra.begin(), extra.end());
    return RunProgram(dir / "gmor", env, dir.path().c_str());
}
