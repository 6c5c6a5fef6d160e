// The port report: for COM1 to COM4, whether a UART answers at the port's address.
#include "client/korvel.h"

namespace {

// Indexed by kv_status plus one.
constexpr const char* kStatusText[3] = {
    "Not Supported by KORVEL",
    "Installed",
    "Supported by KORVEL but not installed",
};

constexpr int kBufferBlocks = 1;
constexpr int kReportedPorts = 4;

}  // namespace

int programMain() {
    const int loaded = kv_entr(kBufferBlocks);
    if (loaded != 0) printf(" kv_entr error = [%d]\n", loaded);
    // Negative: the driver is not reachable, so no service may be called.
    if (loaded >= 0) {
        kv_board(0, 1, 5, 2, 0);
        kv_board(0, 1, 7, 3, 1);
        for (int port = 0; port < kReportedPorts; ++port)
            printf(" COM%d is %s\n", port + 1, kStatusText[kv_status(port) + 1]);
    }
    kv_exit();
    return 0;
}
