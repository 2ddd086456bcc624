// Starting the program as a player would: a copy in a folder of its own, run
// unattended with a chosen environment, its log and screenshots read back.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/port/src/temp_folder.h"

// Starts the command args (args[0] the program's path, the rest its
// arguments) in folder cwd with exactly the environment env, as a desktop
// would: no signal blocked, and SIGINT and SIGTERM at their default (the
// caller may ignore them, and a child would inherit that). Its standard
// output and error go to the file `output`; with output "" its standard
// error is thrown away. Its process id, or -1 when it did not start.
inline pid_t StartCommand(std::vector<std::string> args, std::vector<std::string> env, const char* cwd,
                          const std::string& output) {
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (output.empty()) {
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    posix_spawn_file_actions_addchdir_np(&fa, cwd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    sigaddset(&reset, SIGINT);
    sigaddset(&reset, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &reset);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Starts program alone (no arguments), its standard error thrown away.
inline pid_t StartProgram(const std::string& program, std::vector<std::string> env, const char* cwd) {
    return StartCommand({program}, std::move(env), cwd, "");
}

// The exit code of a program ended, or -1 when a signal ended it.
inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs the command as StartCommand starts it and waits for its end; the
// exit code, or -1 when it did not start or exit.
inline int RunCommand(std::vector<std::string> args, std::vector<std::string> env, const char* cwd,
                      const std::string& output) {
    pid_t pid = StartCommand(std::move(args), std::move(env), cwd, output);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return ExitCode(status);
}

// Runs program in folder cwd with exactly the environment env, its standard
// error thrown away; the exit code, or -1 when it did not start or exit.
inline int RunProgram(const std::string& program, std::vector<std::string> env, const char* cwd) {
    return RunCommand({program}, std::move(env), cwd, "");
}

// The settings of a placed program: a 640 x 480 window showing one present
// per game frame (no interpolation, the display's own rate). The game is
// drawn at its own 240 lines without multisampling: the software renderer's
// cost is per sample drawn, and at the defaults (4 samples at 480 lines) a
// run needs several cores to show 60 frames a second; the renderer's own
// tests cover both.
inline constexpr char kPlacedProgramSettings[] =
    "[video]\nwindow_width = 640\nwindow_height = 480\nwidescreen = 0\nshow_fps = 0\n"
    "interpolation = 0\nmsaa = 1\ninternal_height = 240\n";

// program copied to the file `to`, executable; false when it cannot be.
inline bool CopyProgram(const std::string& program, const std::string& to) {
    return WriteFile(to, ReadFile(program)) && chmod(to.c_str(), 0755) == 0;
}

// A test build of the program copied into dir as "gmor", with the placed
// settings (kPlacedProgramSettings) and a runtime folder of its own. False
// when it cannot be placed.
inline bool PlaceProgram(const TempFolder& dir, const std::string& program) {
    if (!CopyProgram(program, dir / "gmor") || mkdir((dir / "rt").c_str(), 0700) != 0) return false;
    WriteFile(dir / "gmor.ini", kPlacedProgramSettings);
    return true;
}

// The environment of the placed program in dir: the test display (or SDL's
// offscreen driver without one), no sound device, a sanitizer build's
// settings, and `extra`.
inline std::vector<std::string> PlacedProgramEnv(const TempFolder& dir, std::vector<std::string> extra) {
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "MESA_SHADER_CACHE_DISABLE=true",
                                    "HOME=/nonexistent", "XDG_RUNTIME_DIR=" + (dir / "rt")};
    const char* display = getenv("DISPLAY");
    env.push_back(display && *display ? std::string("DISPLAY=") + display : "SDL_VIDEODRIVER=offscreen");
    for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The test display's authority file added to env: a display started with
// one (xvfb-run's) refuses clients without it, and SDL would fall back to
// its offscreen driver, which has no window (nor a Vulkan surface).
inline void AddDisplayAuthority(std::vector<std::string>* env) {
    const char* display = getenv("DISPLAY");
    const char* auth = getenv("XAUTHORITY");
    if (display && *display && auth) env->push_back(std::string("XAUTHORITY=") + auth);
}

// Runs the placed program in dir on the test display (or SDL's offscreen
// driver without one), with no sound device and `extra` added to its
// environment; a sanitizer build's settings reach it. Its standard output
// and error go to the file `output` (with "" they are thrown away). The
// exit code, or -1.
inline int RunPlacedProgram(const TempFolder& dir, std::vector<std::string> extra, const std::string& output = "") {
    return RunCommand({dir / "gmor"}, PlacedProgramEnv(dir, std::move(extra)), dir.path().c_str(), output);
}

// A run ended by a signal from outside, as a desktop's session or a
// terminal's Ctrl+C ends a program.
struct SignalledRun {
    int rc = -1;         // the exit code, or -1 (not started, killed, or out of time)
    bool sent = false;   // the condition held while the program ran, and the signal went
    bool ranOut = false; // the condition or the exit took longer than the time allowed
};

// Runs the placed program as RunPlacedProgram does and, once `until` holds
// (looked at every 20 ms), sends it `sig` and waits for it to end. A program
// that ends before is reported as it ended; one that has not met the
// condition, or not ended after the signal, within `limitSeconds` is killed.
inline SignalledRun RunPlacedProgramUntil(const TempFolder& dir, std::vector<std::string> extra,
                                          const std::function<bool()>& until, int sig, int limitSeconds,
                                          const std::string& output = "") {
    SignalledRun out;
    pid_t pid = StartCommand({dir / "gmor"}, PlacedProgramEnv(dir, std::move(extra)), dir.path().c_str(), output);
    if (pid < 0) return out;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            out.rc = ExitCode(status);
            return out;
        }
        if (r < 0) return out;
        if (std::chrono::steady_clock::now() > limit) {
            out.ranOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return out;
        }
        if (!out.sent && until()) {
            out.sent = kill(pid, sig) == 0;
            continue;
        }
        const timespec step = {0, 20 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}
