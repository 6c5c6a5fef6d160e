// A memory operand of the compiler's output with 16-bit addressing where that computes the
// same address: base and index among EBX, ESI, EDI, EBP in one of the pairs 16-bit addressing
// has (bx+si, bx+di, bp+si, bp+di, or one alone), no scale.
//
// The 32-bit form costs an address-size prefix, and a 32-bit displacement where 16 bits do.
// An access that does not fault in real mode has a 32-bit address below 64 KB (the segment's
// limit), and the 16-bit form adds the same parts modulo 64 KB: the same address. A segment
// override stays; without one, a 16-bit address through BP uses SS where the 32-bit form with
// BP as the index used DS, and compiled code runs with SS = DS. LEA computes a number, not an
// access, and a string instruction's operands name its registers: both are left alone.
#pragma once
#include <string>

namespace near_calls {

// The operand with 16-bit addressing, or as it is.
std::string sixteenBitAddress(const std::string& operand);

// Whether an instruction's memory operands may take 16-bit addressing.
bool accessesMemoryItAddresses(const std::string& mnemonic);

}  // namespace near_calls
