# The key feeder's resident part: hooks on int 16h (keyboard) and int 13h (fixed
# disk, counted for the {disk:N} pause and the idle rule) and the exec call.
# The keyboard hook moves to the feeder's own segments and stack and asks
# keyboard_request() (runkeys.cpp) for the answer.

    .code16
    .text

    .set FLAG_ZERO, 0x0040
    .set SAVED_AX, 28          # EAX in the PUSHAL frame
    .set SAVED_FLAGS, 40       # the caller's FLAGS above PUSHAL, ES, DS, IP, CS

    .globl int16_hook
int16_hook:
    cmpb $0x01, %ah
    jbe 1f
    cmpb $0x10, %ah
    je 1f
    cmpb $0x11, %ah
    je 1f
    ljmp *%cs:old_int16
1:
    movw %ss, %cs:child_segment
    pushw %ds
    pushw %es
    pushal
    movw %ss, %dx
    movl %esp, %ebx
    movw %cs, %cx
    movw %cx, %ds
    movw %cx, %es
    cli
    movw %cx, %ss
    movl $hook_stack_top, %esp
    sti
    cld
    pushw %dx
    pushl %ebx
    movzwl %ax, %eax
    pushl %eax
    calll keyboard_request
    addl $4, %esp
    popl %ebx
    popw %dx
    cli
    movw %dx, %ss
    movl %ebx, %esp
    movw %sp, %bp
    movw %ax, SAVED_AX(%bp)
    andw $~FLAG_ZERO, SAVED_FLAGS(%bp)
    testl $0x10000, %eax
    jz 2f
    orw $FLAG_ZERO, SAVED_FLAGS(%bp)
2:
    popal
    popw %es
    popw %ds
    iret

# Int 21h: at the program's end (4Ch) its stack segment is its own segment
# (a .COM); kept for the stack measurement.
    .globl int21_hook
int21_hook:
    cmpb $0x4C, %ah
    jne 5f
    pushw %ax
    pushw %bx
    movw %ss, %ax
    movw %cs, %bx
    cmpw %ax, %bx
    je 4f
    movw %ax, %cs:child_segment
4:
    popw %bx
    popw %ax
5:
    ljmp *%cs:old_int21

    .set COUNTED_FUNCTIONS, 16

    .globl int13_hook
int13_hook:
    incl %cs:disk_calls
    cmpb $COUNTED_FUNCTIONS, %ah
    jae 6f
    pushw %bx
    movzbw %ah, %bx
    shlw $2, %bx
    incl %cs:function_calls(%bx)
    popw %bx
6:
    ljmp *%cs:old_int13

# uint32_t exec_program(const char* path, const void* parameter_block):
# AX of the exec call, bit 16 set when it failed. DOS 2 lost every register
# over an exec, so the stack is kept in the code segment.
    .globl exec_program
exec_program:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %edx
    movl 24(%esp), %ebx
    pushw %ds
    pushw %es
    movw %ss, %cs:exec_ss
    movl %esp, %cs:exec_esp
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs:exec_ss, %ss
    movl %cs:exec_esp, %esp
    sti
    popw %es
    popw %ds
    cld
    movzwl %ax, %eax
    jnc 3f
    orl $0x10000, %eax
3:
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .data
    .balign 4
    .globl old_int16, old_int13, old_int21, disk_calls, function_calls, child_segment
old_int16:
    .long 0
old_int13:
    .long 0
old_int21:
    .long 0
child_segment:
    .word 0
disk_calls:
    .long 0
function_calls:
    .space COUNTED_FUNCTIONS * 4
exec_esp:
    .long 0
exec_ss:
    .word 0

    .bss
    .balign 16
hook_stack:
    .space 2048
hook_stack_top:

    .section .note.GNU-stack, "", @progbits
