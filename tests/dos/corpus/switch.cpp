// Switches: dense, sparse, on characters with fall-through, and on 64-bit values.
#include "corpus.h"

// dense, sparse and wide turn a value into a result that tells which case was taken, and letters
// adds up a score over a string. main prints them for the labels and for values beside them: dense
// runs from -1 to 8, one step past each end, where both give -1.
KEEP_CALL int dense(int v) {
    switch (v) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 35;
    case 3: return 47;
    case 4: return 59;
    case 5: return 61;
    case 6: return 73;
    case 7: return 85;
    default: return -1;
    }
}
KEEP_CALL int sparse(long v) {
    switch (v) {
    case -5: return 1;
    case 1: return 2;
    case 100: return 3;
    case 1000: return 4;
    case 65536: return 5;
    case 2000000000: return 6;
    default: return 0;
    }
}
KEEP_CALL int letters(const char* s) {
    int score = 0;
    for (; *s != 0; ++s) {
        switch (*s) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        // A vowel scores 1 here and 10 below, y only the 10: "you and i" gives 10 + 4 * 11 + 2 *
        // 100 = 254.
        case 'u': score += 1; [[fallthrough]];
        case 'y': score += 10; break;
        case ' ': break;
        default: score += 100;
        }
    }
    return score;
}
KEEP_CALL int wide(unsigned long long v) {
    switch (v) {
    // The low 32 bits are zero here as in 0x8000000000000000, so the high half must be compared
    // too.
    case 0x100000000ULL: return 1;
    case 0xffffffffULL: return 2;
    case 0x8000000000000000ULL: return 3;
    default: return 4;
    }
}

int main() {
    printf("switch\n");
    printf("dense");
    for (int v = -1; v <= 8; ++v) printf(" %d", dense(v));
    printf("\nsparse");
    const long sparseCases[] = {-5, -4, 1, 2, 100, 1000, 65536, 65535, 2000000000, 0};
    for (long v : sparseCases) printf(" %d", sparse(v));
    printf("\nletters %d %d\n", letters("hello world"), letters("you and i"));
    printf("wide %d %d %d %d\n", wide(0x100000000ULL), wide(0xffffffffULL), wide(0x8000000000000000ULL), wide(5));
    check(dense(7) == 85, "dense");
    return failures;
}
