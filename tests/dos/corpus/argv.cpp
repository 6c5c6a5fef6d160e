// int main(int argc, char** argv) as the entry: the arguments after the program's name.
#include "corpus.h"

int main(int argc, char** argv) {
    printf("argv\n");
    printf("count %d\n", argc - 1);
    for (int i = 1; i < argc; ++i) printf("%d [%s]\n", i, argv[i]);
    check(argv[argc] == nullptr, "argv ends in a null pointer");
    return failures;
}
