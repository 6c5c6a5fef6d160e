// The vectors a child leaves behind. A program that ends without giving back a vector it
// set leaves it pointing into memory DOS has freed, where the next program will be loaded,
// and the next interrupt on it runs whatever lies there (FreeDOS's COMMAND.COM, run with /C,
// leaves INT 00h so). Such a vector is put back as it was before the child ran; one that
// leads into memory still held (a resident child's, KVRUN's own) is left alone.
#pragma once
#include "platform/platform.h"

// Keeps the vector table as it is before the child runs.
void keepVectors();
// Puts back every vector the child changed that now leads into freed memory, saying which.
void repairVectors(const char* program);
