// The near-call rewrite of the compiler's 16-bit output: each rule on a small function as
// g++ -m16 -fasynchronous-unwind-tables writes one, and the code it refuses.
#include "tools/near_calls/near_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/near_calls/rewrite_error.h"

namespace {

using near_calls::isCompilerOutput;
using near_calls::rewriteNearCalls;
using near_calls::RewriteError;

// The compiler's output of one function `f` with `body` between its call-frame brackets.
std::string function(const std::string& body) {
    return "\t.code16gcc\n\t.text\nf:\n\t.cfi_startproc\n" + body + "\t.cfi_endproc\n";
}

TEST(NearCalls, OnlyTheCompilersOutputIsRewritten) {
    EXPECT_TRUE(isCompilerOutput("\t.file\t\"x.cpp\"\n\t.code16gcc\n\t.text\n"));
    EXPECT_FALSE(isCompilerOutput("    .code16\n    .text\nf:  calll g\n    retl\n"));
}

TEST(NearCalls, CallsAndReturnsBecomeSixteenBit) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\tcall\t_Z1gv\n", "\tcallw\t_Z1gv\n"},
        {"\tcalll\t_Z1gv\n", "\tcallw\t_Z1gv\n"},
        {"\tcall\t*%edx\n", "\tcallw\t*%dx\n"},             // the 16-bit half holds the offset
        {"\tcall\t*table(,%eax,4)\n", "\tcallw\t*table(,%eax,4)\n"},  // its low word
        {"\tret\n", "\tretw\n"},
        {"\tret\t$4\n", "\tretw\t$4\n"},
        {"\tjmp\t_Z1gv\n", "\tjmp\t_Z1gv\n"},               // a tail jump needs nothing
        {"\tmovl\t4(%esp), %eax\n\tret\n", "\tmovl\t4(%esp), %eax\n\tretw\n"},  // a saved register
        {"#APP\n\tcall g\n#NO_APP\n", "#APP\n\tcallw\tg\n#NO_APP\n"},  // an asm statement's too
    };
    for (const Case& c : cases) {
        const std::string body = std::string("\tpushl\t%esi\n\t.cfi_def_cfa_offset 8\n\tpushl\t%edi\n"
                                             "\t.cfi_def_cfa_offset 12\n") + c.in;
        const std::string expected = std::string("\t.code16gcc\n\t.text\nf:\n\n\tpushl\t%esi\n\n\tpushl\t%edi\n\n") +
                                     c.out + "\n";
        EXPECT_EQ(rewriteNearCalls(function(body)), expected) << c.in;
    }
}

// The CFA offset in force before each instruction tells a local (below the return address)
// from the caller's stack; a function that reaches the caller's keeps the 4-byte layout.
TEST(NearCalls, AFunctionThatReachesAboveItsReturnAddressKeepsTheLayout) {
    struct Case {
        const char* what;
        const char* body;
        bool keeps;
    };
    const Case cases[] = {
        {"locals only", "\tsubl\t$8, %esp\n\t.cfi_def_cfa_offset 12\n\tmovl\t4(%esp), %eax\n", false},
        {"an argument", "\tsubl\t$8, %esp\n\t.cfi_def_cfa_offset 12\n\tmovl\t12(%esp), %eax\n", true},
        {"va_start", "\tleal\t8(%esp), %esi\n", true},
        {"an argument after remember/restore",
         "\tpushl\t%esi\n\t.cfi_def_cfa_offset 8\n\t.cfi_remember_state\n\tpopl\t%esi\n"
         "\t.cfi_def_cfa_offset 4\n\tret\n\t.cfi_restore_state\n\tmovl\t8(%esp), %eax\n", true},
        {"the same offset once the push is undone",
         "\tpushl\t%esi\n\t.cfi_def_cfa_offset 8\n\tpopl\t%esi\n\t.cfi_adjust_cfa_offset -4\n\tmovl\t4(%esp), %eax\n",
         true},
        {"an index from the stack", "\tsubl\t$8, %esp\n\t.cfi_def_cfa_offset 12\n\tmovb\t(%esp,%eax), %al\n", true},
        {"the stack inside an asm statement",
         "\tsubl\t$8, %esp\n\t.cfi_def_cfa_offset 12\n#APP\n\tmovl 0(%esp), %eax\n#NO_APP\n", true},
        {"a frame pointer", "\tpushl\t%ebp\n\t.cfi_def_cfa_offset 8\n\tmovl\t%esp, %ebp\n\t.cfi_def_cfa_register 5\n",
         true},
        {"a realigned stack", "\tleal\t4(%esp), %ecx\n\t.cfi_def_cfa 1, 0\n\tandl\t$-16, %esp\n", true},
        {"the stack pointer as a local's address", "\tsubl\t$8, %esp\n\t.cfi_def_cfa_offset 12\n\tmovl\t%esp, %eax\n",
         false},
    };
    for (const Case& c : cases) {
        const std::string out = rewriteNearCalls(function(std::string(c.body) + "\tret\n"));
        EXPECT_EQ(out.find("\tpushw\t(%esp)\n") != std::string::npos, c.keeps) << c.what << "\n" << out;
        EXPECT_EQ(out.find("\tretw\t$2\n") != std::string::npos, c.keeps) << c.what << "\n" << out;
    }
}

TEST(NearCalls, AConditionalTailJumpDropsTheCopyOnlyWhereTaken) {
    const std::string out = rewriteNearCalls(function("\tmovl\t4(%esp), %eax\n\ttestl\t%eax, %eax\n\tjl\t_Z1gv\n\tret\n"));
    EXPECT_EQ(out, "\t.code16gcc\n\t.text\nf:\n\tpushw\t(%esp)\n\tmovl\t4(%esp), %eax\n\ttestl\t%eax, %eax\n"
                   "\tjge\t.Lnear_calls_stay7;\tpopw\t(%esp);\tjmp\t_Z1gv;.Lnear_calls_stay7:\n\tretw\t$2\n\n");
}

TEST(NearCalls, AFunctionKeepingTheLayoutDropsTheCopyBeforeATailJump) {
    const std::string out = rewriteNearCalls(function("\tmovl\t4(%esp), %eax\n\ttestl\t%eax, %eax\n\tje\t.L2\n"
                                                      "\tjmp\t_Z1gv\n.L2:\n\tjmp\t1f\n1:\tret\t$4\n"));
    EXPECT_EQ(out, "\t.code16gcc\n\t.text\nf:\n\tpushw\t(%esp)\n\tmovl\t4(%esp), %eax\n\ttestl\t%eax, %eax\n"
                   "\tje\t.L2\n\tpopw\t(%esp);\tjmp\t_Z1gv\n.L2:\n\tjmp\t1f\n1:\tretw\t$6\n\n");
}

TEST(NearCalls, RefusesWhatItCannotVouchFor) {
    const char* const bodies[] = {
        "\tmovl\t(%esp), %eax\n",                                    // __builtin_return_address(0)
        "\tpushl\t%ebp\n\t.cfi_def_cfa_offset 8\n\tmovl\t%esp, %ebp\n\t.cfi_def_cfa_register 5\n"
        "\tmovl\t4(%ebp), %eax\n",                                   // the same through a frame
        // an indirect jump with a register still pushed: neither a tail call nor a goto of its own
        "\tpushl\t%esi\n\t.cfi_def_cfa_offset 8\n\tmovl\t12(%esp), %eax\n\tjmp\t*%eax\n",
        // a computed goto's jump where a tail call's would be: either could be meant
        "\tmovl\t4(%esp), %ecx\n\tmovl\t$.L3, %eax\n\tjmp\t*%eax\n.L3:\n",
        "\tmovl\t8(%esp), %ecx\n\tjecxz\t_Z1gv\n",               // a conditional tail jump with no opposite
        "\t.cfi_window_save\n",                                      // a directive not known
        "\t.cfi_restore_state\n",                                    // nothing remembered
    };
    for (const char* body : bodies) {
        EXPECT_THROW(rewriteNearCalls(function(std::string(body) + "\tret\n")), RewriteError) << body;
    }
    // A function split in two: its cold part is entered by a jump.
    EXPECT_THROW(rewriteNearCalls(function("\tret\n") + "f.cold:\n\t.cfi_startproc\n\tret\n\t.cfi_endproc\n"),
                 RewriteError);
    // Compiled without call-frame information: no CFA to read.
    EXPECT_THROW(rewriteNearCalls("\t.code16gcc\n\t.text\nf:\n\tmovl\t4(%esp), %eax\n\tret\n"), RewriteError);
}

// How a function that keeps the 4-byte layout leaves by a jump: the copy goes first where the
// jump goes to another function, and stays where the jump stays in this one's frame.
TEST(NearCalls, JumpsOutOfAFunctionKeepingTheLayout) {
    struct Case {
        const char* what;
        std::string text;
        bool dropsCopy;
    };
    const std::string widen = "\tmovl\t4(%esp), %ecx\n";
    const std::string pushed = "\tpushl\t%esi\n\t.cfi_def_cfa_offset 8\n\tmovl\t8(%esp), %ecx\n";
    const Case cases[] = {
        // A this-adjusting thunk of a variadic method: its target is a local alias of another function.
        {"a thunk's jump to a .set alias",
         "\t.code16gcc\n\t.set\t.LTHUNK0,_ZN1C3sumEiz\n_ZThn4_N1C3sumEiz:\n\t.cfi_startproc\n"
         "\tsubl\t$4, 4(%esp)\n\tjmp\t.LTHUNK0\n\t.cfi_endproc\n",
         true},
        {"an indirect tail call", function(widen + "\tjmp\t*%ebx\n"), true},
        {"a tail call through a member pointer's table", function(widen + "\tjmp\t*(%eax,%edx)\n"), true},
        {"a computed goto", function(pushed + "\tjmp\t*%eax\n.L3:\n\tret\n") + "\t.data\nt:\n\t.long\t.L3\n", false},
        {"a label's address as an immediate", function(pushed + "\tmovl\t$.L3, %eax\n\tjmp\t*%eax\n.L3:\n\tret\n"),
         false},
        {"a nonlocal goto", function(widen + "\tmovl\tbuf+8, %esp\n\tjmp\t*%eax\n"), false},
        {"a tail call after the frame pointer's stack comes back",
         function("\tpushl\t%ebp\n\t.cfi_def_cfa_offset 8\n\tmovl\t%esp, %ebp\n\t.cfi_def_cfa_register 5\n"
                  "\tmovl\t%ebp, %esp\n\tpopl\t%ebp\n\t.cfi_def_cfa 4, 4\n\tjmp\t*%eax\n"),
         true},
    };
    for (const Case& c : cases) {
        const std::string out = rewriteNearCalls(c.text);
        EXPECT_NE(out.find("\tpushw\t(%esp)\n"), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(out.find("\tpopw\t(%esp);\tjmp") != std::string::npos, c.dropsCopy) << c.what << "\n" << out;
    }
}

// An interrupt handler's frame is the one INT made, whatever near calls do: nothing is
// copied, IRET stays, and what it reads of that frame is its own.
TEST(NearCalls, AnInterruptHandlerKeepsItsFrame) {
    const std::string body = "\tpushl\t%eax\n\t.cfi_def_cfa_offset 8\n\tsubl\t$8, %esp\n\t.cfi_def_cfa_offset 16\n"
                             "\tmovl\t12(%esp), %edx\n\tmovb\t%al, (%esp,%edx)\n\tcall\tg\n\taddl\t$8, %esp\n"
                             "\tpopl\t%eax\n\tiret\n";
    const std::string out = rewriteNearCalls(function(body));
    EXPECT_EQ(out.find("pushw"), std::string::npos) << out;
    EXPECT_NE(out.find("\tcallw\tg\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\tiretw\n"), std::string::npos) << out;
}

// An asm statement outside any function is hand-written assembly: it stays as it is.
TEST(NearCalls, TopLevelAssemblyStaysAsItIs) {
    const std::string text = "\t.code16gcc\n#APP\n\t.globl h\nh:\tcalll g\n\tretl\n#NO_APP\n";
    EXPECT_EQ(rewriteNearCalls(text), text);
    EXPECT_THROW(rewriteNearCalls("\t.code16gcc\nh:\n\tretl\n"), RewriteError);
}

TEST(NearCalls, AnErrorNamesItsLineFunctionAndSource) {
    try {
        rewriteNearCalls(function("\tnop\n\tmovl\t(%esp), %eax\n\tret\n"));
        FAIL() << "no error";
    } catch (const RewriteError& e) {
        EXPECT_EQ(e.line, 6u);
        EXPECT_EQ(e.function, "f");
        EXPECT_EQ(e.source, "");
    }
    try {
        rewriteNearCalls("\t.code16gcc\n\t.file 1 \"prog.cpp\"\n_Z8callLastPFllElll:\n\t.cfi_startproc\n"
                         "\t.loc 1 7 1\n\tpushl\t%esi\n\t.cfi_def_cfa_offset 8\n\t.loc 1 8 5\n"
                         "\tmovl\t12(%esp), %eax\n\tjmp\t*%eax\n\t.cfi_endproc\n");
        FAIL() << "no error";
    } catch (const RewriteError& e) {
        EXPECT_EQ(e.line, 10u);
        EXPECT_EQ(e.function, "callLast(long (*)(long), long, long, long)");
        EXPECT_EQ(e.source, "prog.cpp:8");
        EXPECT_NE(std::string(e.what()).find("--near-calls=off"), std::string::npos) << e.what();
    }
}

}  // namespace
