# Start of a .COM program: CS = DS = ES = SS = the program segment prefix, the
# image loaded at offset 100h. Moves the stack into the image (DOS leaves it
# at the top of the 64 KB segment, which the program gives back when it shrinks
# its block), clears the zero-initialised data, runs the constructors and
# program_main(), and ends with status 0 if program_main() returns.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $__stack_top, %esp
    sti
    cld
    xorl %eax, %eax
    movl %eax, %ebp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    rep stosb
    movw $__init_array_start, %si
1:
    cmpw $__init_array_end, %si
    jae 2f
    calll *(%si)
    addw $4, %si
    jmp 1b
2:
    calll run_program
    movw $0x4C00, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
