// KVVECS.COM: prints the interrupt vector table, read straight from memory, and the 8259's
// mask, so that the harness can compare both before and after a program ran.
#include "platform/platform.h"

int programMain() {
    for (u16 v = 0; v < 256; v += 4) {
        printf("%02x", v);
        for (u16 i = v; i < v + 4; ++i) {
            FarPtr entry{u16(i * 4), 0};
            printf(" %04x:%04x", platform::farReadWord(entry + 2), platform::farReadWord(entry));
        }
        printf("\n");
    }
    printf("8259 mask %02x\n", platform::inb(0x21));
    return 0;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
