#include "tools/near_calls/frame_reach.h"

#include <string>

#include "tools/near_calls/rewrite_error.h"

namespace near_calls {

namespace {

constexpr long kReturnAddressSize = 4;  // as the compiler lays the frame out
constexpr long kEspRegister = 4;        // DWARF's number for ESP

// Where the caller's stack begins (the CFA), as the call-frame information says.
struct Cfa {
    bool onEsp = true;  // false: from another register or an expression
    long offset = kReturnAddressSize;
};

long cfiNumber(const Statement& s, std::string_view text, size_t line) {
    const std::optional<long> n = number(text);
    if (!n) throw RewriteError(line, "call-frame directive not understood: " + s.text());
    return *n;
}

// Follows one call-frame directive; false when it is not one this analysis knows.
bool follow(const Statement& s, Cfa& cfa, std::vector<Cfa>& remembered, size_t line) {
    const std::string& d = s.mnemonic;
    const std::vector<std::string> args = splitOperands(s.operands);
    if (d == ".cfi_def_cfa_offset" && args.size() == 1) {
        cfa.offset = cfiNumber(s, args[0], line);
    } else if (d == ".cfi_adjust_cfa_offset" && args.size() == 1) {
        cfa.offset += cfiNumber(s, args[0], line);
    } else if (d == ".cfi_def_cfa" && args.size() == 2) {
        cfa.onEsp = number(args[0]) == kEspRegister || args[0] == "%esp";
        cfa.offset = cfiNumber(s, args[1], line);
    } else if (d == ".cfi_def_cfa_register") {
        cfa.onEsp = number(s.operands) == kEspRegister || s.operands == "%esp";
    } else if (d == ".cfi_escape") {
        // A rule written as a DWARF expression: only a realigned or dynamic frame needs one.
        cfa.onEsp = false;
    } else if (d == ".cfi_remember_state") {
        remembered.push_back(cfa);
    } else if (d == ".cfi_restore_state") {
        if (remembered.empty()) throw RewriteError(line, ".cfi_restore_state with nothing remembered");
        cfa = remembered.back();
        remembered.pop_back();
    } else {
        // Where registers are saved says nothing of the CFA.
        static const char* const kRegisterRules[] = {".cfi_startproc", ".cfi_endproc",  ".cfi_offset",
                                                     ".cfi_rel_offset", ".cfi_restore", ".cfi_register",
                                                     ".cfi_same_value", ".cfi_undefined", ".cfi_sections"};
        for (const char* known : kRegisterRules) {
            if (d == known) return true;
        }
        return false;
    }
    return true;
}

bool isPop(const std::string& mnemonic) { return mnemonic.starts_with("pop"); }

const std::string kReadsReturnAddress =
    "reads its own return address (__builtin_return_address, __builtin_frame_address), whose size "
    "near calls change: use neither, or build with near calls off (kvcc --near-calls=off): ";

}  // namespace

Frame frameOf(const std::vector<Line>& lines, size_t firstLine) {
    Frame frame{FrameReach::BelowReturnAddress, std::vector<bool>(lines.size(), false)};
    Cfa cfa;
    std::vector<Cfa> remembered;
    bool above = false;
    bool framePointer = false;  // EBP set from ESP right after it was pushed
    bool ebpJustPushed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t line = firstLine + i;
        for (const Statement& s : lines[i].statements) {
            if (s.mnemonic.starts_with(".cfi_")) {
                if (!follow(s, cfa, remembered, line)) {
                    throw RewriteError(line, "call-frame directive not understood: " + s.text());
                }
                if (!cfa.onEsp) above = true;
                continue;
            }
            if (!s.isInstruction()) continue;
            frame.atReturnAddress[i] = cfa.onEsp && cfa.offset == kReturnAddressSize;
            for (const std::string& operand : splitOperands(s.operands)) {
                const std::optional<MemoryOperand> m = memoryOperand(operand);
                if (!m) continue;
                const std::optional<long> displacement = m->displacement.empty() ? 0 : number(m->displacement);
                if (m->base == "%esp" || m->index == "%esp") {
                    // Below a realigned frame ESP addresses locals only; the function keeps
                    // the 4-byte layout anyway.
                    if (!cfa.onEsp) continue;
                    if (lines[i].inlineAssembly || !m->index.empty() || !displacement || isPop(s.mnemonic)) {
                        above = true;  // a distance from the CFA this analysis cannot vouch for
                    } else if (*displacement >= cfa.offset) {
                        above = true;
                    } else if (*displacement >= cfa.offset - kReturnAddressSize) {
                        throw RewriteError(line, kReadsReturnAddress + s.text());
                    }
                } else if (framePointer && m->base == "%ebp" && m->index.empty() && displacement &&
                           *displacement >= 4 && *displacement < 4 + kReturnAddressSize) {
                    throw RewriteError(line, kReadsReturnAddress + s.text());
                }
            }
            if (ebpJustPushed && s.mnemonic == "movl" && s.operands == "%esp, %ebp") framePointer = true;
            ebpJustPushed = s.mnemonic == "pushl" && s.operands == "%ebp";
        }
    }
    if (above) frame.reach = FrameReach::AboveReturnAddress;
    return frame;
}

}  // namespace near_calls
