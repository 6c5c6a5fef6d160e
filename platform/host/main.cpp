// The host `korvel`: the port report on the default simulated PC.
#include "platform/host/pc.h"

int main() {
    host::Pc pc;
    return pc.run();
}
