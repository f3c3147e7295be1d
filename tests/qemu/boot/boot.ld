/* The boot floppy's loader: one flat image at offset 0 of segment 07C0h. The
   first 512 bytes are the boot sector (with the BIOS's AA55h signature); the
   rest of the file follows it on the floppy, then the directory sector (see
   loader.h). Zero-initialised data and the stacks follow the file in memory;
   the DOS memory arena starts at the first paragraph past them. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0;
    .boot : {
        KEEP(*(.text.boot))
        . = 510;
        SHORT(0xAA55)
    }
    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    . = ALIGN(512);
    __file_end = .;
    __boot_sectors = __file_end / 512;
    .bss (NOLOAD) : ALIGN(16) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    __image_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.ctors) *(.fini_array*) *(.dtors) }
}

/* Read in one go below the first 64 KB boundary (7C00h + the file), and
   addressed with 16-bit offsets. */
ASSERT(__file_end <= 0x8000, "the loader file is too large for its load address")
ASSERT(__image_end <= 0xFFF0, "the loader does not fit one segment")
