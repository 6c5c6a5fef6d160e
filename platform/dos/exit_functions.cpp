// What runs when the program returns from its main, last registered first: the destructors
// of its global objects (the compiler registers each as its constructor ends) and the
// functions given to atexit. Not when DOS ends the program (Ctrl-Break, a critical error's
// Abort), nor after a fatal error.
#include "platform/platform.h"

namespace {

// Each global object with a destructor takes one.
constexpr int kMostExitFunctions = 32;

struct ExitFunction {
    void (*function)(void*);
    void* argument;
};

ExitFunction exitFunctions[kMostExitFunctions];
int exitFunctionCount;

void callWithoutArgument(void* function) { reinterpret_cast<void (*)()>(function)(); }

}  // namespace

extern "C" {

// The compiler passes it to tell one program's objects from a shared library's; a .COM has none.
void* __dso_handle;

int __cxa_atexit(void (*function)(void*), void* argument, void*) {
    if (exitFunctionCount == kMostExitFunctions) return -1;
    exitFunctions[exitFunctionCount++] = {function, argument};
    return 0;
}

int atexit(void (*function)()) {
    return __cxa_atexit(callWithoutArgument, reinterpret_cast<void*>(function), nullptr);
}

// Start-up calls it after the program's main, before what the program holds goes back.
void runExitFunctions() {
    while (exitFunctionCount > 0) {
        const ExitFunction& f = exitFunctions[--exitFunctionCount];
        f.function(f.argument);
    }
}

}  // extern "C"
