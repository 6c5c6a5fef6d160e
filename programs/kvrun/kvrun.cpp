// KVRUN [options] program [arguments]: runs a DOS program that talks through BIOS INT 14h
// on the driver's interrupt-driven, buffered port. It loads the driver, opens and sets up
// the port, runs the program as a child, and when the child has ended closes the port,
// unloads the driver and ends with the child's exit status. Every failure of its own is a
// message and exit status 255, with the driver unloaded and the vectors as they were.
#include "client/korvel.h"
#include "programs/kvrun/child_vectors.h"
#include "programs/kvrun/flow_marks.h"
#include "programs/kvrun/line_filter.h"
#include "programs/kvrun/options.h"
#include "programs/kvrun/port_setup.h"
#include "programs/kvrun/program_search.h"

namespace {

constexpr int kFailed = 255;

// DOS's EXEC errors that a user can act on; the rest are told by number.
const char* execErrorText(u16 error) {
    switch (error) {
    case 2:
    case 3: return "was not found";
    case 5: return "could not be opened";
    case 8: return "does not fit in the memory left";
    case 11: return "is not a program DOS can run";
    default: return nullptr;
    }
}

// A command line KVRUN cannot run: why, and how it is written.
int usage(const char* why) {
    printf("KVRUN: %s\n", why);
    printf("usage: KVRUN [/COM:n] [/BAUD:rate] [/LINE:8N1] [/FLOW:NONE|XON|CTS] [/POOL:kb] [/FIFO:ON|OFF]\n"
           "             [/INIT] program [arguments]\n");
    return kFailed;
}

const char* setupText(PortSetup s) {
    switch (s) {
    case PortSetup::NoUart: return "no UART answers at COM%d\n";
    case PortSetup::NoBlock: return "no buffer block for COM%d\n";
    default: return "the driver refused to open COM%d (its interrupt is taken)\n";
    }
}

// The child's end as KVRUN's exit status, told when it is not the child's own.
int statusOf(const char* program, const platform::ChildOutcome& child) {
    if (child.error != 0) {
        const char* text = execErrorText(child.error);
        if (text) printf("KVRUN: %s %s\n", program, text);
        else printf("KVRUN: DOS could not run %s (error %u)\n", program, child.error);
        return kFailed;
    }
    switch (child.end) {
    case platform::ChildEnd::CtrlC: printf("KVRUN: %s was ended by Ctrl-Break\n", program); return kFailed;
    case platform::ChildEnd::CriticalError:
        printf("KVRUN: %s was ended by a critical error\n", program);
        return kFailed;
    case platform::ChildEnd::Resident:
        printf("KVRUN: %s stayed resident; the port it used is closed now\n", program);
        return child.status;
    default: return child.status;
    }
}

int runOnPort(const RunOptions& options, const char* path, int blocks) {
    const PortSetup setup = openPort(options, blocks);
    if (setup == PortSetup::NoRate) return usage(kRateRefused);
    if (setup == PortSetup::PoolTooSmall) {
        printf("KVRUN: a pool of %d KB is too small for /FLOW:XON at %lu baud; it takes /POOL:%d or more\n", blocks,
               static_cast<unsigned long>(options.rate), fewestBlocksFor(options.rate));
        return kFailed;
    }
    if (setup != PortSetup::Ready) {
        printf("KVRUN: ");
        printf(setupText(setup), options.port + 1);
        return kFailed;
    }
    if (!options.childInitChangesLine) installLineFilter(options.port);
    keepVectors();
    const platform::ChildOutcome child = platform::runChild(path, options.tail);
    repairVectors(options.program);
    if (!options.childInitChangesLine && !removeLineFilter())
        printf("KVRUN: %s left a hook on INT 14h; it is cut off\n", options.program);
    closePort(options);
    return statusOf(options.program, child);
}

}  // namespace

int programMain(int argc, char** argv) {
    RunOptions options;
    const char* why = nullptr;
    if (!parseOptions(argc, argv, options, why)) return usage(why);
    char path[kMostPathChars + 1];
    if (!findProgram(options.program, path)) {
        printf("KVRUN: %s was not found\n", options.program);
        return kFailed;
    }
    const int loaded = kv_entr(options.poolBlocks);
    int status = kFailed;
    if (loaded < 0) printf("KVRUN: the driver could not be loaded (kv_entr error %d)\n", loaded);
    else status = runOnPort(options, path, loaded > 0 ? loaded : options.poolBlocks);
    kv_exit();
    return status;
}
