// The driver's data as the program image holds it, before any service runs.
#include "driver/core/chains.h"
#include "driver/core/control.h"
#include "driver/core/pool.h"

void driverLoad() {
    poolLoad();
    controlLoad();
    portTableLoad();
    serialLoad();
    timerLoad();
    breakLoad();
}
