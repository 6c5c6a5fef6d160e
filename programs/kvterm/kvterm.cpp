// KVTERM (being built).
#include "client/korvel.h"
int programMain(int, char**) { return 0; }
