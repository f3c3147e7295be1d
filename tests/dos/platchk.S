# A far routine for the far-call check: adds 1 to AL and CL and sets the carry,
# then returns far, as the maker's entry point does.
    .code16
    .text
    .globl far_routine
far_routine:
    incb %al
    incb %cl
    movw %ds, %dx
    stc
    lret

    .section .note.GNU-stack, "", @progbits
