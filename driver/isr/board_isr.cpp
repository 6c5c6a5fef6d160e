// The board handlers, until boards are served: acknowledge the controller and return.
#include "driver/serial/uart.h"

void boardAIsr() { platform::outb(pic::kCommand, pic::kEoi); }
void boardBIsr() { platform::outb(pic::kCommand, pic::kEoi); }
