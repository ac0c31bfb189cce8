// Grimblewheel: the game on the host the command line chooses.
#include "host/run.h"
#include "shell/main_loop.h"

int main(int argc, char** argv) { return host::Run(argc, argv, shell::Program); }
