// The address of the program's main, whichever of its two forms it defines, or 0 when it
// defines none: C++ cannot declare one name with two types, and the link would see both.
    .section .rodata.mainAddress, "a"
    .weak main
    .globl mainAddress
    .balign 4
mainAddress:
    .long main
