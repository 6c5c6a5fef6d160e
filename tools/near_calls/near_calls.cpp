/*
 * Turns the compiler's 16-bit assembly, whose calls and returns use 4-byte return addresses, into
 * code with 2-byte near ones. At each `.cfi_startproc` rewriteNearCalls looks ahead over the
 * function and asks frameReach whether it reaches above its return address. If it does, the
 * function is widened: it copies its return address on entry, and its returns and tail jumps have
 * to drop the extra two bytes. Statements get shorter addresses first, then their new call, return
 * or jump form. isCompilerOutput tells a caller whether a text is meant for this rewriting.
 */
#include "tools/near_calls/near_calls.h"

#include <set>
#include <vector>

#include "tools/near_calls/frame_reach.h"
#include "tools/near_calls/rewrite_error.h"
#include "tools/near_calls/sixteen_bit_address.h"
#include "tools/near_calls/statement.h"

namespace near_calls {

namespace {

// The pieces are views into `text`, which has to outlive them. A newline ends a line and does not
// start another: "a\n" gives one line, "a\n\n" gives two.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<Line> parseLines(const std::vector<std::string_view>& raw) {
    std::vector<Line> lines;
    // GCC brackets the text of asm statements with #APP and #NO_APP. The flag travels with each
    // line because frameReach does not trust ESP operands in between.
    bool inlineAssembly = false;
    for (std::string_view text : raw) {
        const std::string_view t = trim(text);
        if (t == "#APP") inlineAssembly = true;
        if (t == "#NO_APP") inlineAssembly = false;
        lines.push_back({splitLine(text), inlineAssembly});
    }
    return lines;
}

bool isCall(const std::string& m) { return m == "call" || m == "calll"; }
bool isReturn(const std::string& m) { return m == "ret" || m == "retl"; }
bool isJump(const std::string& m) { return m == "jmp" || m == "jmpl"; }
bool isConditionalJump(const std::string& m) { return m.size() >= 2 && m[0] == 'j' && !isJump(m); }

// The 16-bit half of a 32-bit register operand ("%edx" -> "%dx"), or the operand as it is.
std::string sixteenBitTarget(const std::string& operand) {
    // Only a starred register fits: *%eax becomes *%ax. A memory operand such as *8(%ebx) stays,
    // and callw then reads just the two bytes there.
    if (operand.size() == 5 && operand.starts_with("*%e")) return "*%" + operand.substr(3);
    return operand;
}

// A jump that stays in the function: to one of its labels, the compiler's local (.L) labels
// or a numbered local label of an asm statement ("1f").
bool staysInFunction(const std::string& target, const std::set<std::string>& labels) {
    if (target.starts_with(".L") || labels.count(target) != 0) return true;
    return target.size() >= 2 && (target.back() == 'f' || target.back() == 'b') &&
           number(target.substr(0, target.size() - 1)).has_value();
}

std::set<std::string> labelsOf(const std::vector<Line>& lines, size_t from, size_t to) {
    std::set<std::string> labels;
    for (size_t i = from; i <= to; ++i) {
        for (const Statement& s : lines[i].statements) {
            std::string_view rest = s.labels;
            while (!rest.empty()) {
                const size_t colon = rest.find(':');
                labels.emplace(rest.substr(0, colon));
                rest.remove_prefix(colon + 1);
            }
        }
    }
    return labels;
}

struct Function {
    bool widened;                  // keeps the 4-byte layout
    std::set<std::string> labels;  // defined in it
};

// The statement as a 16-bit near call or return, or `s` itself; in a widened function a
// tail jump out of it drops the return address's copy first.
std::vector<Statement> rewrite(const Statement& s, const Function* f, size_t line) {
    Statement out = s;
    if (isCall(s.mnemonic)) {
        out.mnemonic = "callw";
        out.operands = sixteenBitTarget(s.operands);
        return {out};
    }
    if (isReturn(s.mnemonic)) {
        out.mnemonic = "retw";
        // A widened function has its return address on the stack twice. retw pops the copy and its
        // operand drops the original, so a plain ret becomes retw $2 and ret $4 becomes retw $6.
        if (f != nullptr && f->widened) {
            const std::optional<long> popped = s.operands.empty() ? 0 : number(s.operands.substr(1));
            if (!popped || (!s.operands.empty() && s.operands[0] != '$')) {
                throw RewriteError(line, "return not understood: " + s.text());
            }
            out.operands = "$" + std::to_string(*popped + 2);
        }
        return {out};
    }
    if (f == nullptr || !f->widened || staysInFunction(s.operands, f->labels)) return {out};
    if (isJump(s.mnemonic)) {
        if (s.operands.starts_with("*")) {
            // A starred operand does not tell whether it lands in this function, as a switch table
            // does, or leaves it, so there is no knowing whether to drop the copy.
            throw RewriteError(line, "indirect jump in a function that keeps its return address's copy: " + s.text());
        }
        // The target expects a single 2-byte return address on top. popw (%esp) works out its
        // destination after the pop, so it writes the copy onto the original: ESP rises by two,
        // and other registers and the flags stay. The labels move to the pop so that a jump to
        // them drops the copy too.
        Statement drop;
        drop.labels = s.labels;
        drop.mnemonic = "popw";
        drop.operands = "(%esp)";
        out.labels.clear();
        return {drop, out};
    }
    if (isConditionalJump(s.mnemonic)) {
        // The copy may go only when the jump is taken; a pop in front would also hit the path that
        // falls through.
        throw RewriteError(line, "conditional tail jump in a function that keeps its return address's copy: " + s.text());
    }
    return {out};
}

// The instruction with 16-bit addressing wherever that computes the same address. A prefix
// written as its own mnemonic ("lock incl ...") is left as it is.
Statement withSixteenBitAddresses(const Statement& s) {
    static const std::set<std::string> kPrefixes = {"rep", "repe", "repz", "repne", "repnz", "lock"};
    if (!s.isInstruction() || kPrefixes.count(s.mnemonic) != 0 || !accessesMemoryItAddresses(s.mnemonic)) return s;
    Statement out = s;
    out.operands.clear();
    for (const std::string& operand : splitOperands(s.operands)) {
        if (!out.operands.empty()) out.operands += ", ";
        out.operands += sixteenBitAddress(operand);
    }
    return out;
}

std::string joined(const std::vector<Statement>& statements) {
    std::string text;
    for (const Statement& s : statements) {
        if (!text.empty()) text += ";";
        text += s.text();
    }
    return text;
}

}  // namespace

bool isCompilerOutput(std::string_view text) {
    for (std::string_view line : splitLines(text)) {
        for (const Statement& s : splitLine(line)) {
            if (s.mnemonic == ".code16gcc") return true;
        }
    }
    return false;
}

std::string rewriteNearCalls(std::string_view text) {
    const std::vector<std::string_view> raw = splitLines(text);
    const std::vector<Line> lines = parseLines(raw);
    std::string out;
    std::optional<Function> function;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t lineNumber = i + 1;
        const std::vector<Statement>& statements = lines[i].statements;
        std::vector<Statement> written;
        bool changed = false;
        for (const Statement& s : statements) {
            // A part split off a function is entered by a jump, not a call: it has no frame
            // of its own to lay out.
            if (s.labels.find(".cold") != std::string::npos) {
                throw RewriteError(lineNumber, "a function split into hot and cold parts (compile with -Oz, "
                                               "as kvcc does): " + s.labels);
            }
            if (s.mnemonic == ".cfi_startproc") {
                // Widening depends on operands anywhere in the function, yet its push has to be
                // written at the start, so the end is found first. A .cfi_endproc counts only when
                // alone on its line.
                size_t end = i;
                while (end < lines.size() && !(lines[end].statements.size() == 1 &&
                                               lines[end].statements[0].mnemonic == ".cfi_endproc")) {
                    ++end;
                }
                if (end == lines.size()) throw RewriteError(lineNumber, ".cfi_startproc without .cfi_endproc");
                const std::vector<Line> body(lines.begin() + long(i), lines.begin() + long(end) + 1);
                function = Function{frameReach(body, lineNumber) == FrameReach::AboveReturnAddress,
                                    labelsOf(lines, i, end)};
                // After callw the first stack argument is at 2(%esp). pushw (%esp) reads before
                // ESP moves, so it copies the return address, and the argument lands at 4(%esp),
                // where the compiler expects it.
                if (function->widened) written.push_back({s.labels, "pushw", "(%esp)"});
                changed = true;
                continue;
            }
            if (s.mnemonic == ".cfi_endproc") function.reset();
            if (s.mnemonic.starts_with(".cfi_")) {
                // The directive itself is dropped, since it describes the compiler's 4-byte
                // frames, but a label on it is kept because jumps may name it.
                if (!s.labels.empty()) written.push_back({s.labels, "", ""});
                changed = true;
                continue;
            }
            if (s.isInstruction() && !function) {
                throw RewriteError(lineNumber, "instruction outside a function with call-frame information "
                                               "(compile with -fasynchronous-unwind-tables): " + s.text());
            }
            const std::vector<Statement> r =
                rewrite(withSixteenBitAddresses(s), function ? &*function : nullptr, lineNumber);
            if (r.size() != 1 || r[0].mnemonic != s.mnemonic || r[0].operands != s.operands) changed = true;
            written.insert(written.end(), r.begin(), r.end());
        }
        // An unchanged line is copied with its spacing as it came. Each input line gives one
        // output line, empty if everything on it was dropped, so the assembler's messages keep the
        // input's line numbers.
        out += changed ? joined(written) : std::string(raw[i]);
        out += '\n';
    }
    return out;
}

}  // namespace near_calls
