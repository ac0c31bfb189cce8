// Grimblewheel in a browser page.
#include "host/web/page.h"
#include "shell/main_loop.h"

int main(int argc, char** argv) { return host::web::RunPage(argc, argv, shell::Program); }
