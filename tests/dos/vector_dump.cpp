// KVVECS.COM: prints the interrupt vector table, read straight from memory, and the masks
// of both 8259s, so that the harness can compare them before and after a program ran.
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
    printf("8259 masks %02x %02x\n", platform::inb(0x21), platform::inb(0xA1));
    return 0;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
