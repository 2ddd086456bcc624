// gmor_findcart PROGRAM: whether PROGRAM would find a cart image it accepts.
// It runs the program's own search (Port_RomLoadFrom) from PROGRAM's folder
// with the digest this build gives the program, so it can only agree with
// the program: setup.sh asks it before starting the game, and without an
// image starts the demo game instead of the program's fatal message.
// Exit 0 when an image is accepted; 1 when none is, with one line on
// standard output saying where it looked; 2 on a bad argument. The search's
// own lines (each file refused and why, or the image loaded) go to standard
// error, as the program logs them.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "port/src/rom.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_findcart PROGRAM\n");
        return 2;
    }
    // The program's folder as it sees it: the resolved path of its file up to
    // the last separator, kept (links resolved, as the system names a
    // running program's file).
    char real[PATH_MAX];
    if (!realpath(argv[1], real)) {
        fprintf(stderr, "gmor_findcart: %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    std::string dir(real);
    dir.erase(dir.rfind('/') + 1);
    if (Port_RomLoadFrom(dir.c_str())) return 0;

    const char* env = getenv("GMOR_ROM");
    std::string at = env ? std::string("GMOR_ROM (") + env + ")" : "GMOR_ROM (not set)";
    std::string digest = gPortRomSha1[0] ? std::string("it accepts only the image whose SHA-1 is ") + gPortRomSha1
                                         : std::string("it knows no cart digest, so it accepts none");
    printf("No cart image this build of the game accepts at %s, in %sData/ or in %s: %s.\n", at.c_str(),
           dir.c_str(), dir.c_str(), digest.c_str());
    return 1;
}
