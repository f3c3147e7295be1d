# Software interrupts, the far call and the entry thunks for the program's own
# interrupt handlers. Real-mode code called from gcc's -m16 output: every call
# arrives through a 32-bit near call (4-byte return address, arguments on the
# stack) and expects EBX, ESI, EDI, EBP kept and DS = ES = SS on return.

    .code16
    .text

# Registers record (common/platform.h).
    .set REG_AX, 0
    .set REG_BX, 2
    .set REG_CX, 4
    .set REG_DX, 6
    .set REG_SI, 8
    .set REG_DI, 10
    .set REG_DS, 12
    .set REG_ES, 14
    .set REG_CARRY, 16
    .set REG_ZERO, 17

    .set FLAG_CARRY, 0x0001
    .set FLAG_ZERO_SHIFT, 6

# Loads the record at SS:BP into the registers. BP-based addressing uses SS,
# so the record stays reachable while DS changes.
    .macro LOAD_RECORD
    movw REG_AX(%bp), %ax
    movw REG_BX(%bp), %bx
    movw REG_CX(%bp), %cx
    movw REG_DX(%bp), %dx
    movw REG_SI(%bp), %si
    movw REG_DI(%bp), %di
    movw REG_ES(%bp), %es
    movw REG_DS(%bp), %ds
    .endm

# After the service: the flags and then the service's BP are pushed on top of
# the record's address. Stores the results and the two flags, puts the
# caller's segments back.
    .macro STORE_RECORD
    pushw %bp
    movw %sp, %bp
    movw 4(%bp), %bp
    movw %ax, REG_AX(%bp)
    movw %bx, REG_BX(%bp)
    movw %cx, REG_CX(%bp)
    movw %dx, REG_DX(%bp)
    movw %si, REG_SI(%bp)
    movw %di, REG_DI(%bp)
    movw %ds, REG_DS(%bp)
    movw %es, REG_ES(%bp)
    popw %ax
    popw %ax
    movb %al, %dl
    andb $FLAG_CARRY, %dl
    movb %dl, REG_CARRY(%bp)
    shrb $FLAG_ZERO_SHIFT, %al
    andb $1, %al
    movb %al, REG_ZERO(%bp)
    popw %bp
    popw %es
    popw %ds
    cld
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .endm

    .macro SAVE_CALLER
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    .endm

# void interrupt_NN(Registers* regs)
    .macro INTERRUPT_CALL number
    .globl interrupt_\number
    .type interrupt_\number, @function
interrupt_\number:
    SAVE_CALLER
    movl 20(%esp), %ebp
    pushw %ds
    pushw %es
    pushw %bp
    LOAD_RECORD
    int $0x\number
    pushfw
    STORE_RECORD
    .size interrupt_\number, . - interrupt_\number
    .endm

    INTERRUPT_CALL 10
    INTERRUPT_CALL 11
    INTERRUPT_CALL 13
    INTERRUPT_CALL 15
    INTERRUPT_CALL 16
    INTERRUPT_CALL 21

# void far_call_entry(Registers* regs, const FarPointer* entry)
    .globl far_call_entry
    .type far_call_entry, @function
far_call_entry:
    SAVE_CALLER
    movl 24(%esp), %eax
    movl (%eax), %eax
    movl %eax, far_call_target
    movl 20(%esp), %ebp
    pushw %ds
    pushw %es
    pushw %bp
    LOAD_RECORD
    lcallw *%cs:far_call_target
    pushfw
    STORE_RECORD
    .size far_call_entry, . - far_call_entry

# Entry thunks: the vector points at one of these. A thunk saves everything,
# moves to the program's own segments and a stack of its own, calls the
# handler stored for it in handler_table and returns with IRET. The handler
# stack is not shared between nested entries: a handler must not be entered
# again while it runs.
    .set THUNK_COUNT, 4

    .macro HANDLER_THUNK number
    .globl handler_thunk_\number
handler_thunk_\number:
    pushw $(\number * 4)
    jmp handler_common
    .endm

    HANDLER_THUNK 0
    HANDLER_THUNK 1
    HANDLER_THUNK 2
    HANDLER_THUNK 3

handler_common:
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushal
    movw %sp, %bp
    movw 40(%bp), %si
    movw %ss, %dx
    movl %esp, %ebx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movw %ax, %ss
    movl $handler_stack_top, %esp
    sti
    cld
    pushw %dx
    pushl %ebx
    movl handler_table(%si), %eax
    calll *%eax
    popl %ebx
    popw %dx
    cli
    movw %dx, %ss
    movl %ebx, %esp
    popal
    popw %gs
    popw %fs
    popw %es
    popw %ds
    addw $2, %sp
    iret

    .bss
    .balign 4
    .globl handler_table
handler_table:
    .space THUNK_COUNT * 4
far_call_target:
    .space 4
    .balign 16
handler_stack:
    .space 1024
handler_stack_top:

    .section .note.GNU-stack, "", @progbits
