// One line of GNU assembler input in AT&T syntax, split into the parts the near-call rewrite
// looks at: statements (a line may hold several, separated by ';'), their labels, mnemonic
// and operands, and the parts of a memory operand.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace near_calls {

struct Statement {
    std::string labels;    // "name:" prefixes as written, "" for none
    std::string mnemonic;  // "call", ".cfi_def_cfa_offset", "" for a label or empty statement
    std::string operands;  // the rest, trimmed

    bool isDirective() const { return !mnemonic.empty() && mnemonic[0] == '.'; }
    bool isInstruction() const { return !mnemonic.empty() && mnemonic[0] != '.'; }
    // Written back as the compiler writes it: a tab before the mnemonic and its operands.
    std::string text() const;
};

// The statements of one line, comments dropped ('#' outside a string), an empty line giving none.
std::vector<Statement> splitLine(std::string_view line);

// A line of compiler output: its statements, and whether it comes from an asm statement of
// the source (between the compiler's #APP and #NO_APP), where the compiler does not track
// the stack.
struct Line {
    std::vector<Statement> statements;
    bool inlineAssembly = false;
};

// The operands of an instruction, split at the commas outside parentheses.
std::vector<std::string> splitOperands(std::string_view operands);

// segment:displacement(base,index,scale), any part but the parentheses left out.
struct MemoryOperand {
    std::string displacement;  // as written: "52", "-4", "sym+2", "" for none
    std::string base;          // "%esp", "" for none
    std::string index;
    std::string scale;         // "" for none
};
// The memory operand an operand names, if it is one with a base or an index register; a
// leading '*' (an indirect call's or jump's target) is allowed.
std::optional<MemoryOperand> memoryOperand(std::string_view operand);

// A plain decimal or hexadecimal number, maybe negative; nothing for a symbol or expression.
std::optional<long> number(std::string_view text);

// The text without the blanks around it.
std::string_view trim(std::string_view text);

}  // namespace near_calls
