// KVARGS.COM: prints the arguments the runtime split from its command tail, one a line
// in brackets, so that the harness sees every space and quote where it ended up.
#include "platform/platform.h"

int programMain(int argc, char** argv) {
    printf("argc %d\n", argc);
    // argv[0] is the path DOS ran the program from; only its end is the same everywhere.
    const char* name = argv[0];
    usize n = 0;
    while (name[n] != 0) ++n;
    printf("argv[0] ends %s\n", n >= 10 ? name + n - 10 : name);
    for (int i = 1; i < argc; ++i) printf("[%s]\n", argv[i]);
    printf("argv[argc] %s\n", argv[argc] == nullptr ? "null" : "set");
    return 0;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
