/*
 * Builds stress mode's jump from two delivery points around one bounded advance of the scheduler,
 * in that order.
 */
#include "sim/stress_mode.h"

#include "sim/machine.h"

namespace sim {

StressMode::StressMode(bool on, Machine& machine)
    : on_(on), machine_(machine), cpu_(machine.cpu()), scheduler_(machine.scheduler()) {}

void StressMode::jump() {
    machine_.deliveryPoint();
    scheduler_.advanceToNextEvent(kRelaxHorizon);
    machine_.deliveryPoint();
}

}  // namespace sim
