# Start of a .COM program: CS = DS = ES = SS = the program segment prefix, the
# image loaded at offset 100h. Moves the stack into the image (DOS leaves it
# at the top of the 64 KB segment, which the program gives back when it shrinks
# its block), clears the zero-initialised data, runs the constructors and
# program_main(), and ends with status 0 if program_main() returns.
#
# The first bytes jump over a small header: "STACK", then the offsets of the
# stack's bottom and top. The stack starts filled with CCh, so that a test can
# tell from the image left in memory how deep the program's stack went.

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

    .section .note.GNU-stack, "", @progbits
