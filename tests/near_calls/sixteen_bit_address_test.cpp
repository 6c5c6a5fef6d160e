// Memory operands of the compiler's output with 16-bit addressing where that computes the
// same address, and left as they are elsewhere.
#include "tools/near_calls/sixteen_bit_address.h"

#include <gtest/gtest.h>

#include "tools/near_calls/near_calls.h"

namespace {

using near_calls::sixteenBitAddress;

TEST(SixteenBitAddress, TheRegistersAndPairsOfSixteenBitAddressing) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"(%esi)", "(%si)"},
        {"4(%edi)", "4(%di)"},
        {"-2(%ebx)", "-2(%bx)"},
        {"(%ebp)", "(%bp)"},
        {"boardRoute+6(%ebp)", "boardRoute+6(%bp)"},  // a symbol's value lies in the segment
        {"%fs:(%ebp)", "%fs:(%bp)"},                   // the override stays
        {"*8(%esi)", "*8(%si)"},                       // an indirect call's target
        {"(%ebx,%esi)", "(%bx,%si)"},
        {"(%esi,%ebx)", "(%bx,%si)"},
        {"2(%edi,%ebx,1)", "2(%bx,%di)"},
        {"(%ebp,%esi)", "(%bp,%si)"},
        {"(%edi,%ebp)", "(%bp,%di)"},
        {"(,%esi,1)", "(%si)"},
        // No 16-bit form: another register, a scale, a pair 16-bit addressing lacks, a
        // displacement wider than 16 bits; and what is no memory operand.
        {"4(%eax)", "4(%eax)"},
        {"(%esp)", "(%esp)"},
        {"table(,%esi,2)", "table(,%esi,2)"},
        {"(%esi,%edi)", "(%esi,%edi)"},
        {"(%ebx,%ebp)", "(%ebx,%ebp)"},
        {"(%esi,%esi)", "(%esi,%esi)"},
        {"65536(%esi)", "65536(%esi)"},
        {"%esi", "%esi"},
        {"$4", "$4"},
        {"table", "table"},
    };
    for (const Case& c : cases) EXPECT_EQ(sixteenBitAddress(c.in), c.out) << c.in;
}

TEST(SixteenBitAddress, OnlyWhereAnInstructionAccessesWhatItAddresses) {
    const std::string out = near_calls::rewriteNearCalls(
        "\t.code16gcc\n\t.text\nf:\n\t.cfi_startproc\n\tmovl\t4(%esi), %eax\n\tleal\t5(%esi), %edx\n"
        "\tmovsb\t(%esi), %es:(%edi)\n\tlock incl\t(%esi)\n\tcmpb\t$3, (%ebx,%edi)\n\tret\n\t.cfi_endproc\n");
    EXPECT_EQ(out, "\t.code16gcc\n\t.text\nf:\n\n\tmovl\t4(%si), %eax\n\tleal\t5(%esi), %edx\n"
                   "\tmovsb\t(%esi), %es:(%edi)\n\tlock incl\t(%esi)\n\tcmpb\t$3, (%bx,%di)\n\tretw\n\n");
}

}  // namespace
