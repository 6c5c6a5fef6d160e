// The BIOS serial requests as the driver serves them for its open ports.
#pragma once
#include "contract/port_record.h"

constexpr u8 kBiosSerialVector = 0x14;

// The INT 14h handler that held the vector before serial start-up; requests for other ports
// go there.
extern FarPtr oldInt14;

// Line status (AH) and modem status (AL); bit 7 of AH marks a time-out.
constexpr u8 kStatusTimeout = 0x80;
constexpr u8 kStatusDataReady = 0x01;

// Programs the divisor from baudTable by bits 7-5 of the line byte, and the line control from
// bits 4-0; returns the status.
u16 int14Init(PortRecord& rec, u8 lineByte);
// Sends one character through the interrupt-driven transmitter; returns the line status once
// it has left the holding register.
u8 int14Send(PortRecord& rec, u8 c);
// The oldest received byte in the low byte, the line status in the high one; or the status
// with a time-out once waitCount passes found nothing or rxAbort ended the wait.
u16 int14Receive(PortRecord& rec);
// The line status a request reports from the UART's (lsr): the captured lineStatus bits ORed
// in, data ready taken from the chain.
u8 reportedLineStatus(const PortRecord& rec, u8 lsr);
// The status pair once LSR was read into lsr (by a read that kept the error bits it clears in
// lineStatus): the line status as reported, and the modem status, read last.
u16 statusAfter(PortRecord& rec, u8 lsr);
// The status pair, followed by the recovery delay: a pass of a receive's wait reads the UART
// again at once.
u16 int14Status(PortRecord& rec);

// int14Quick (driver/bios/int14_quick.cpp), an entry point's C++ side and so declared in
// platform.h, answers before int14Hook what needs no wait: a receive that finds a byte in the
// chain, a status, and the codes that ask nothing.
