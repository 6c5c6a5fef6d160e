// A null-modem cable between two UARTs: each one's TxD to the other's RxD, RTS to the other's
// CTS, DTR to the other's DSR and DCD. A break held for a character time arrives as a break.
#pragma once
#include "platform/platform.h"
#include "sim/scheduler.h"
#include "sim/serial_line.h"
#include "sim/uart.h"

namespace sim {

class NullModem {
public:
    NullModem(Scheduler& scheduler, Uart& a, Uart& b);
    ~NullModem();
    NullModem(const NullModem&) = delete;
    NullModem& operator=(const NullModem&) = delete;

private:
    class End : public Wire {
    public:
        void frameSent(const Frame& f) override { to->receiveFrame(f); }
        void outputsChanged(u8 lines) override;
        void breakChanged(bool on) override;
        static void onBreakHeld(void* self);

        Scheduler* scheduler;
        Uart* from;
        Uart* to;
        Timer breakTimer;  // a break counts once the line has been spacing for a whole frame
    };

    Scheduler& scheduler_;
    End ends_[2];
};

}  // namespace sim
