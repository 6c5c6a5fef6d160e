// How deep the program's stack and the driver's own stack went during a test: both are
// painted at the start and the untouched paint is measured at the end. Printed as a
// "figure:" line, which the harness shows rather than compares.
#pragma once

void stackPaint();
void stackReport();
