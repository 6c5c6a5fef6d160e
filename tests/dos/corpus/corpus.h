// What the programs of the differential corpus share. Each is built for the host (g++ -m32)
// and with kvcc, and must print the same on both; each also checks itself and ends with a
// non-zero status when a check fails. KEEP_CALL marks the functions meant to stay calls:
// noinline, or noipa (-DCORPUS_NOIPA), which also keeps link-time optimisation from
// propagating constants into them and folding away the stack arguments and tail calls.
#pragma once

extern "C" int printf(const char* format, ...);

#ifdef CORPUS_NOIPA
#define KEEP_CALL __attribute__((noipa))
#else
#define KEEP_CALL __attribute__((noinline))
#endif

// The DOS printf has no 64-bit conversion: a 64-bit value as its two 32-bit halves.
inline void print64(const char* what, unsigned long long v) {
    printf("%s %08lx%08lx\n", what, static_cast<unsigned long>(v >> 32), static_cast<unsigned long>(v));
}

// A check that failed is printed, and counted into the exit status.
inline int failures = 0;
inline void check(bool ok, const char* what) {
    if (!ok) {
        printf("FAILED %s\n", what);
        ++failures;
    }
}
