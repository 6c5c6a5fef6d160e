/*
 * Swaps the registers of a memory operand for their 16-bit names when the pair exists, the index
 * is unscaled and the displacement fits. An operand that fails a test comes back unchanged.
 * accessesMemoryItAddresses has to be asked separately, since sixteenBitAddress sees the operand
 * but not the instruction.
 */
#include "tools/near_calls/sixteen_bit_address.h"

#include <optional>
#include <set>

#include "tools/near_calls/statement.h"

namespace near_calls {

namespace {

// The 16-bit pair for a 32-bit base and index, in either order, "" for none.
std::string sixteenBitRegisters(const std::string& base, const std::string& index) {
    struct Pair {
        const char* a;
        const char* b;
        const char* sixteen;
    };
    static const Pair kPairs[] = {
        {"%ebx", "", "%bx"},         {"%esi", "", "%si"},         {"%edi", "", "%di"},
        {"%ebp", "", "%bp"},         {"%ebx", "%esi", "%bx,%si"}, {"%ebx", "%edi", "%bx,%di"},
        {"%ebp", "%esi", "%bp,%si"}, {"%ebp", "%edi", "%bp,%di"},
    };
    // An empty part takes part in the match, so a lone register may be base or index: "(,%esi,1)"
    // gives "%si".
    for (const Pair& p : kPairs) {
        if ((base == p.a && index == p.b) || (base == p.b && index == p.a)) return p.sixteen;
    }
    return "";
}

bool fitsSixteenBits(const std::string& displacement) {
    if (displacement.empty()) return true;
    const std::optional<long> n = number(displacement);
    // The range covers both readings of 16 bits, signed from -32768 and unsigned up to 65535.
    return !n || (*n >= -32768 && *n <= 65535);  // a symbol's value lies in the segment
}

}  // namespace

bool accessesMemoryItAddresses(const std::string& mnemonic) {
    static const std::set<std::string> kStringInstructions = {
        "movsb", "movsw", "movsl", "stosb", "stosw", "stosl", "lodsb", "lodsw", "lodsl", "cmpsb", "cmpsw",
        "cmpsl", "scasb", "scasw", "scasl", "insb",  "insw",  "insl",  "outsb", "outsw", "outsl", "xlat", "xlatb"};
    return !mnemonic.starts_with("lea") && kStringInstructions.count(mnemonic) == 0;
}

std::string sixteenBitAddress(const std::string& operand) {
    const std::optional<MemoryOperand> m = memoryOperand(operand);
    if (!m) return operand;
    const std::string registers = sixteenBitRegisters(m->base, m->index);
    const bool scaled = !m->scale.empty() && m->scale != "1";
    if (registers.empty() || scaled || !fitsSixteenBits(m->displacement)) return operand;
    // Text before the parenthesis is copied as written, keeping an override: "%fs:4(%ebx,%esi)"
    // becomes "%fs:4(%bx,%si)".
    return operand.substr(0, operand.find('(')) + "(" + registers + ")";
}

}  // namespace near_calls
