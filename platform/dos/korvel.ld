/* A tiny-model .COM: code, data, BSS and both stacks in the one segment DOS loads us
   into, with the image starting at offset 100h, right after the PSP. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* The constructors of global objects, which start-up calls in this order. */
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    /* The tree's own programs initialise with constants (they link with korvelNoConstructors). */
    ASSERT(SIZEOF(.init_array) == 0 || !DEFINED(korvelNoConstructors),
           "a static constructor crept in: initialise with constants instead")

    .bss (NOLOAD) : {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
        /* The stacks come after what start-up clears: the program already runs on one. */
        . = ALIGN(16);
        KEEP(*(.stack))
        __end = .;
    }
    __paragraphs = (__end + 15) / 16;

    /* The top of the stack must stay below 64 KB: -m16 code addresses through all of ESP.
       Start-up shrinks the memory block while still on the stack DOS gave it, near FFFEh;
       DOS writes the header of the freed memory just above the kept part, so that part
       ends well below the registers DOS saves there. */
    ASSERT(__end <= 0xFF00, "the program does not fit in one 64 KB segment")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.got .got.plt) }
}
