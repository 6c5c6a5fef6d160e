/*
 * Cuts assembler text into smaller and smaller pieces. splitLine finds where statements end and
 * has parseStatement divide each into labels, mnemonic and operands; splitOperands, memoryOperand
 * and number then take the operand text further apart when asked. No state is kept between calls.
 * The results own their text, except that trim returns a view into its argument, which must
 * outlive it.
 */
#include "tools/near_calls/statement.h"

#include <cctype>
#include <cstdlib>

namespace near_calls {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

namespace {

bool isSymbolChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }

Statement parseStatement(std::string_view text) {
    Statement s;
    text = trim(text);
    // Labels: a symbol (or a number, for a local label) ending in ':' at the start.
    for (;;) {
        size_t n = 0;
        while (n < text.size() && isSymbolChar(text[n])) ++n;
        // A run of symbol characters without a ':' after it is the mnemonic, so text is left
        // untouched for the code below. "1: foo: ret" gives labels "1:foo:" and mnemonic "ret".
        if (n == 0 || n >= text.size() || text[n] != ':') break;
        s.labels.append(text.substr(0, n + 1));
        text = trim(text.substr(n + 1));
    }
    size_t end = 0;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    s.mnemonic = std::string(text.substr(0, end));
    s.operands = std::string(trim(text.substr(end)));
    return s;
}

}  // namespace

std::string Statement::text() const {
    std::string t = labels;
    if (!mnemonic.empty()) t += "\t" + mnemonic;
    if (!operands.empty()) t += "\t" + operands;
    return t;
}

std::vector<Statement> splitLine(std::string_view line) {
    std::vector<Statement> statements;
    std::string current;
    bool quoted = false;
    auto finish = [&] {
        // Blank pieces are dropped, so "ret;;" gives one statement.
        if (!trim(current).empty()) statements.push_back(parseStatement(current));
        current.clear();
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            current += c;
            // The character after a backslash is taken along with it, so an escaped quote does not
            // end the string.
            if (c == '\\' && i + 1 < line.size()) current += line[++i];
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
            current += c;
        } else if (c == '#') {
            // What was gathered before the '#' is still turned into a statement by the finish()
            // after the loop.
            break;
        } else if (c == ';') {
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return statements;
}

std::vector<std::string> splitOperands(std::string_view operands) {
    std::vector<std::string> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= operands.size(); ++i) {
        // The index runs one past the end so that the last operand is closed here too; the size
        // test must come first to guard the access. In "4(%eax,%ebx), %ecx" the first comma is at
        // depth 1 and does not split.
        if (i == operands.size() || (operands[i] == ',' && depth == 0)) {
            const std::string_view part = trim(operands.substr(start, i - start));
            if (!part.empty()) parts.emplace_back(part);
            start = i + 1;
        } else if (operands[i] == '(') {
            ++depth;
        } else if (operands[i] == ')') {
            --depth;
        }
    }
    return parts;
}

std::optional<MemoryOperand> memoryOperand(std::string_view operand) {
    operand = trim(operand);
    if (!operand.empty() && operand.front() == '*') operand.remove_prefix(1);
    const size_t open = operand.find('(');
    // The npos test comes first, so back() and front() are not reached on an empty operand. A
    // leading '$' marks an immediate, even one with parentheses.
    if (open == std::string_view::npos || operand.back() != ')' || operand.front() == '$') return std::nullopt;
    MemoryOperand m;
    std::string_view before = operand.substr(0, open);
    // A segment override ("%fs:") names no address part.
    if (const size_t colon = before.find(':'); colon != std::string_view::npos && before.front() == '%') {
        before = before.substr(colon + 1);
    }
    m.displacement = std::string(trim(before));
    // base,index,scale, each part maybe empty ("(,%esi,2)").
    std::string* const parts[] = {&m.base, &m.index, &m.scale};
    size_t part = 0;
    for (char c : operand.substr(open + 1, operand.size() - open - 2)) {
        if (c == ',') {
            // A third comma would move past the end of parts, so the operand is refused.
            if (++part == 3) return std::nullopt;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            *parts[part] += c;
        }
    }
    return m;
}

std::optional<long> number(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    const std::string s(text);
    char* end = nullptr;
    const long value = std::strtol(s.c_str(), &end, 0);
    // Base 0 reads "0x10" as 16. Conversion must consume the whole text, so "4+sym", where it
    // stops at the '+', gives nothing.
    if (end != s.c_str() + s.size()) return std::nullopt;
    return value;
}

}  // namespace near_calls
