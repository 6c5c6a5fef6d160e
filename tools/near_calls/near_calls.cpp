#include "tools/near_calls/near_calls.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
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

// A jump that stays in the function: to one of its labels or a numbered local label of an
// asm statement ("1f"). A local name defined elsewhere (a thunk's `.set` alias of the function
// it adjusts for) is another function.
bool staysInFunction(const std::string& target, const std::set<std::string>& labels) {
    if (labels.count(target) != 0) return true;
    return target.size() >= 2 && (target.back() == 'f' || target.back() == 'b') &&
           number(target.substr(0, target.size() - 1)).has_value();
}

// The jump taken exactly when `jump` is not; none for JCXZ and JECXZ.
std::optional<std::string> oppositeCondition(const std::string& jump) {
    static const char* const kPairs[][2] = {
        {"je", "jne"}, {"jz", "jnz"}, {"jl", "jge"}, {"jnge", "jnl"}, {"jle", "jg"}, {"jng", "jnle"},
        {"jb", "jae"}, {"jnae", "jnb"}, {"jc", "jnc"}, {"jbe", "ja"}, {"jna", "jnbe"}, {"js", "jns"},
        {"jo", "jno"}, {"jp", "jnp"}, {"jpe", "jpo"},
    };
    for (const auto& pair : kPairs) {
        if (jump == pair[0]) return pair[1];
        if (jump == pair[1]) return pair[0];
    }
    return std::nullopt;
}

bool isInterruptReturn(const std::string& m) { return m == "iret" || m == "iretl" || m == "iretw"; }

// The symbols an operand names: its words of symbol characters.
std::vector<std::string> symbolsIn(std::string_view operands) {
    std::vector<std::string> symbols;
    std::string word;
    for (const char c : std::string(operands) + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$') {
            word += c;
        } else if (!word.empty()) {
            symbols.push_back(word[0] == '$' ? word.substr(1) : word);
            word.clear();
        }
    }
    return symbols;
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
    size_t firstLine;              // of its .cfi_startproc, from 0
    Frame frame;
    bool computedGoto;             // the address of a label of its own is taken
    bool loadsStackPointer;        // ESP loaded from memory (a nonlocal goto's jump)
};

// How the statement leaves a function that keeps the 4-byte layout by an indirect jump: true
// when it is a tail jump (the copy goes first), false when it stays in the function (a
// computed goto) or goes to a frame that a nonlocal goto restores.
bool isIndirectTailJump(const Statement& s, const Function& f, size_t index) {
    const bool atReturnAddress = f.frame.atReturnAddress[index - f.firstLine];
    if (f.loadsStackPointer) return false;
    if (atReturnAddress && !f.computedGoto) return true;
    if (!atReturnAddress && f.computedGoto) return false;
    throw RewriteError(index + 1, std::string(atReturnAddress ? "indirect jump that may be a tail call or a computed goto"
                                                              : "indirect jump with the stack not at the return address, "
                                                                "neither a tail call nor a computed goto") +
                                      ": build with near calls off (kvcc --near-calls=off): " + s.text());
}

// The statement as a 16-bit near call or return, or `s` itself; in a widened function a
// tail jump out of it drops the return address's copy first.
std::vector<Statement> rewrite(const Statement& s, const Function* f, size_t index) {
    const size_t line = index + 1;
    Statement out = s;
    if (isCall(s.mnemonic)) {
        out.mnemonic = "callw";
        out.operands = sixteenBitTarget(s.operands);
        return {out};
    }
    // INT pushes a 16-bit frame in real mode: the 16-bit IRET, said so (the assembler warns
    // of a plain one in the compiler's 32-bit-minded output).
    if (s.mnemonic == "iret") {
        out.mnemonic = "iretw";
        return {out};
    }
    if (isReturn(s.mnemonic)) {
        out.mnemonic = "retw";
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
        if (s.operands.starts_with("*") && !isIndirectTailJump(s, *f, index)) return {out};
        Statement drop;
        drop.labels = s.labels;
        drop.mnemonic = "popw";
        drop.operands = "(%esp)";
        out.labels.clear();
        return {drop, out};
    }
    if (isConditionalJump(s.mnemonic)) {
        // Taken, the copy goes first; not taken, the function goes on with it.
        const std::optional<std::string> opposite = oppositeCondition(s.mnemonic);
        if (!opposite || s.operands.starts_with("*")) {
            throw RewriteError(line, "conditional tail jump in a function that keeps its return address's copy: "
                                     "build with near calls off (kvcc --near-calls=off): " + s.text());
        }
        const std::string stay = ".Lnear_calls_stay" + std::to_string(line);
        return {{s.labels, *opposite, stay}, {"", "popw", "(%esp)"}, {"", "jmp", s.operands}, {stay + ":", "", ""}};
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

// Where each line of the compiler's output comes from, "file.cpp:12", by the line tables'
// .file and .loc directives; "" before the first.
std::vector<std::string> sourceLines(const std::vector<Line>& lines) {
    std::map<std::string, std::string> files;
    std::vector<std::string> at(lines.size());
    std::string current;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const Statement& s : lines[i].statements) {
            const std::vector<std::string> args = splitOperands(s.operands);
            if (s.mnemonic == ".file" && !args.empty()) {
                const size_t space = args[0].find(' ');
                if (space == std::string::npos) continue;
                std::string name = std::string(trim(args[0].substr(space + 1)));
                if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
                files[args[0].substr(0, space)] = name;
            } else if (s.mnemonic == ".loc") {
                const std::vector<std::string> words = symbolsIn(s.operands);
                if (words.size() >= 2 && files.count(words[0]) != 0) current = files[words[0]] + ":" + words[1];
            }
        }
        at[i] = current;
    }
    return at;
}

std::string demangled(const std::string& name) {
    if (!name.starts_with("_Z")) return name;  // a C name: "f" would read as the type float
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && d ? std::string(d.get()) : name;
}

// Whether the address of one of `labels` is taken anywhere in the program's text or data, as
// a computed goto's table or an immediate operand holds it; a jump or call to it takes none,
// nor the line tables.
bool takesAddressOf(const std::set<std::string>& labels, const std::vector<Line>& lines) {
    static const std::set<std::string> kData = {".long", ".4byte", ".word", ".value", ".2byte", ".quad", ".8byte"};
    bool debugSection = false;
    for (const Line& l : lines) {
        for (const Statement& s : l.statements) {
            if (s.mnemonic == ".section") debugSection = s.operands.starts_with(".debug");
            if (s.mnemonic == ".text" || s.mnemonic == ".data" || s.mnemonic == ".bss") debugSection = false;
            const bool data = kData.count(s.mnemonic) != 0 && !debugSection;
            if (!data && (!s.isInstruction() || isJump(s.mnemonic) || isConditionalJump(s.mnemonic) ||
                          isCall(s.mnemonic))) {
                continue;
            }
            for (const std::string& symbol : symbolsIn(s.operands)) {
                if (labels.count(symbol) != 0) return true;
            }
        }
    }
    return false;
}

bool loadsStackPointer(const std::vector<Line>& body) {
    for (const Line& l : body) {
        for (const Statement& s : l.statements) {
            if (s.mnemonic.starts_with("mov") && s.operands.ends_with(", %esp") && !s.operands.starts_with("%")) {
                return true;
            }
        }
    }
    return false;
}

bool isInterruptHandler(const std::vector<Line>& body) {
    for (const Line& l : body) {
        for (const Statement& s : l.statements) {
            if (!l.inlineAssembly && isInterruptReturn(s.mnemonic)) return true;
        }
    }
    return false;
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

namespace {

std::string rewriteLines(const std::vector<std::string_view>& raw, const std::vector<Line>& lines,
                         std::string& functionName) {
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
                size_t end = i;
                while (end < lines.size() && !(lines[end].statements.size() == 1 &&
                                               lines[end].statements[0].mnemonic == ".cfi_endproc")) {
                    ++end;
                }
                if (end == lines.size()) throw RewriteError(lineNumber, ".cfi_startproc without .cfi_endproc");
                const std::vector<Line> body(lines.begin() + long(i), lines.begin() + long(end) + 1);
                // An interrupt handler is entered by INT and left by IRET, whose frame near
                // calls do not change: its own stack stays as the compiler laid it out.
                const Frame frame = isInterruptHandler(body)
                                        ? Frame{FrameReach::BelowReturnAddress, std::vector<bool>(body.size(), false)}
                                        : frameOf(body, lineNumber);
                const std::set<std::string> labels = labelsOf(lines, i, end);
                const bool widened = frame.reach == FrameReach::AboveReturnAddress;
                function = Function{widened, labels, i, frame, widened && takesAddressOf(labels, lines),
                                    loadsStackPointer(body)};
                if (function->widened) written.push_back({s.labels, "pushw", "(%esp)"});
                changed = true;
                continue;
            }
            if (s.mnemonic == ".cfi_endproc") {
                function.reset();
                functionName.clear();
            }
            if (s.mnemonic.starts_with(".cfi_")) {
                if (!s.labels.empty()) written.push_back({s.labels, "", ""});
                changed = true;
                continue;
            }
            // A function's own label, not a local one: the name errors give.
            if (!function && !s.labels.empty() && !s.labels.starts_with(".L")) {
                functionName = s.labels.substr(0, s.labels.find(':'));
            }
            if (s.isInstruction() && !function) {
                // An asm statement outside any function is hand-written assembly, as a .S
                // file is: it calls and returns as the guide says, and stays as it is.
                if (lines[i].inlineAssembly) {
                    written.push_back(s);
                    continue;
                }
                throw RewriteError(lineNumber, "instruction outside a function with call-frame information "
                                               "(compile with -fasynchronous-unwind-tables): " + s.text());
            }
            const std::vector<Statement> r = rewrite(withSixteenBitAddresses(s), function ? &*function : nullptr, i);
            if (r.size() != 1 || r[0].mnemonic != s.mnemonic || r[0].operands != s.operands) changed = true;
            written.insert(written.end(), r.begin(), r.end());
        }
        out += changed ? joined(written) : std::string(raw[i]);
        out += '\n';
    }
    return out;
}

}  // namespace

std::string rewriteNearCalls(std::string_view text) {
    const std::vector<std::string_view> raw = splitLines(text);
    const std::vector<Line> lines = parseLines(raw);
    std::string functionName;
    try {
        return rewriteLines(raw, lines, functionName);
    } catch (RewriteError& e) {
        e.function = demangled(functionName);
        if (e.line >= 1 && e.line <= lines.size()) e.source = sourceLines(lines)[e.line - 1];
        throw;
    }
}

}  // namespace near_calls
