# Start of a .COM program: CS = DS = ES = SS = the program segment prefix, the
# image loaded at offset 100h. Moves the stack into the image (DOS leaves it
# at the top of the 64 KB segment, which the program gives back when it shrinks
# its block), clears the zero-initialised data, runs the constructors and
# program_main(), and ends with status 0 if program_main() returns.
#
# The first bytes jump over a small header: "STACK", then the offsets of the
# stack's bottom and top. The stack starts filled with CCh, so that a test can
# tell from the image left in memory how deep the program's stack went.
#
# The rest of the program uses 32-bit registers and instructions, which an
# 8086, 8088 or 286 would run as something else entirely. So the first code
# after the header, assembled for the 8086, tells the processor by what FLAGS
# bits 12-15 (IOPL and NT on a 386) do when written: on an 8086/8088 (and
# 80186) they always read back set; on a 286 in real mode they always read
# back clear; a 386 keeps what was written (in virtual-8086 mode the IOPL bits
# stay as the monitor set them, which is not all set nor all clear either).
# On the older processors the program prints one line and ends with status 1.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    .byte 0xEB, 1f - 0f
0:
    .ascii "STACK"
    .word __stack_bottom
    .word __stack_top
1:
    .arch i8086
    pushf
    popw %bx
    movw %bx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 2f
    movw %bx, %ax
    orw $0xF000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %bx
    popf
    testw $0xF000, %ax
    jnz cpu_checked
2:
    movw $cpu_message, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
    .arch generic32

    .globl cpu_checked
cpu_checked:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $__stack_top, %esp
    sti
    cld
    movw $__stack_bottom, %di
    movw $__stack_top, %cx
    subw %di, %cx
    movb $0xCC, %al
    rep stosb
    xorl %eax, %eax
    movl %eax, %ebp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    rep stosb
    movw $__init_array_start, %si
3:
    cmpw $__init_array_end, %si
    jae 4f
    calll *(%si)
    addw $4, %si
    jmp 3b
4:
    calll run_program
    movw $0x4C00, %ax
    int $0x21

    .section .rodata.cpu_message, "a"
cpu_message:
    .ascii "This program needs a 386 or later processor.\r\n$"

    .section .note.GNU-stack, "", @progbits
