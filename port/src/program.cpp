// The program's entry: the host layer over the game's boot. No command-line
// switch is read.
#include "port/src/main.h"
#include "src/main/boot.h"

int main(int, char**) { return Port_RunProgram(boot); }
