// race_sim: a headless race of computer-driven cars over the synthetic
// cart, for checking the drivers and their determinism.
//   race_sim [--game loop|battle|tag|flag] [--cars N] [--seed S] [--laps N]
//            [--seconds S] [--check]
#include <cstdio>
#include <string>

#include "tests/kit/game_thread.h"
#include "tools/race_sim/race_sim.h"

int main(int argc, char** argv) {
    SimOptions o;
    std::string error;
    if (!Sim_ParseArgs(argc, argv, &o, &error)) {
        fprintf(stderr, "race_sim: %s\nusage: race_sim [--game loop|battle|tag|flag] [--cars N] [--seed S] "
                        "[--laps N] [--seconds S] [--check]\n", error.c_str());
        return 2;
    }
    SimResult r;
    RunOnGameStack([&] { r = Sim_Run(o, stdout); });
    fflush(stdout);
    return r.ok() ? 0 : 1;
}
