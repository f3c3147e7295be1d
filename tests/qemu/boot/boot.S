# The boot floppy's machine code: the boot sector, the floppy read, the entry
# points of the DOS services (int 20h, 21h, the default int 23h and 24h) and
# the start of a program.
#
# The whole loader is one flat image linked at offset 0 and run at segment
# 07C0h (linear 7C00h, where the BIOS puts the boot sector), with CS = DS =
# ES = SS. The boot sector reads the rest of the image from the sectors that
# follow it, clears the zero-initialised data and calls loader_main().
#
# Functions called from C++ (gcc -m16) arrive by a 32-bit near call with their
# arguments on the stack and keep EBX, ESI, EDI, EBP.

    .code16
    .set LOAD_SEGMENT, 0x07C0
    .set SECTORS_PER_TRACK, 18
    .set HEADS, 2
    .set READ_TRIES, 4
    .set EXIT_PORT, 0xF4          # QEMU's isa-debug-exit
    .set BOOT_FAILED, 0x7F

    .section .text.boot, "ax"
    .globl _start
_start:
    ljmp $LOAD_SEGMENT, $1f
1:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $main_stack_top, %esp
    sti
    cld
    movb %dl, boot_drive
    # The BIOS's own disk entry: the loader's floppy reads go there, not
    # through the int 13h vector, so that a program's hook sees only its own calls.
    xorw %ax, %ax
    movw %ax, %fs
    movl %fs:0x13 * 4, %eax
    movl %eax, bios_disk
    movw $1, %si
    movw $0x200, %bx
2:
    cmpw $__boot_sectors, %si
    jae 3f
    call read_sector
    jc boot_failed
    addw $0x200, %bx
    incw %si
    jmp 2b
3:
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll loader_main
boot_failed:
    movw $boot_failed_text, %si
4:
    lodsb
    testb %al, %al
    jz 5f
    movb $0x0E, %ah
    movw $0x0007, %bx
    int $0x10
    jmp 4b
5:
    movb $BOOT_FAILED, %al
    outb %al, $EXIT_PORT
6:
    hlt
    jmp 6b

# Reads the floppy sector SI (from 0) to ES:BX; carry set when it fails.
read_sector:
    pushw %di
    movw $READ_TRIES, %di
7:
    movw %si, %ax
    xorw %dx, %dx
    movw $SECTORS_PER_TRACK, %cx
    divw %cx
    movb %dl, %cl
    incb %cl                    # sector, from 1
    movb %al, %ch
    shrb $1, %ch                # cylinder: track / heads
    movb %al, %dh
    andb $HEADS - 1, %dh        # head
    movb boot_drive, %dl
    movw $0x0201, %ax
    pushfw
    lcallw *%cs:bios_disk
    jnc 8f
    xorb %ah, %ah               # reset the controller, then try again
    pushfw
    lcallw *%cs:bios_disk
    decw %di
    jnz 7b
    stc
8:
    popw %di
    ret

boot_failed_text:
    .asciz "boot floppy: cannot read the loader\r\n"
boot_drive:
    .byte 0
    .balign 4
bios_disk:
    .long 0

    .text

# bool floppy_read(uint16_t sector, void* buffer): one sector into the loader's segment.
    .globl floppy_read
floppy_read:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %esi
    movl 24(%esp), %ebx
    call read_sector
    setnc %al
    movzbl %al, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

# The DOS entry. The caller's registers are pushed on its own stack (the frame
# of loader.h: PUSHAL, ES, DS, then the IRET words); dos_call() reads and
# writes them there through frame_ss:frame_sp and may move those to another
# frame (a program's end resumes its parent's exec call). Runs on the loader's
# own stack with interrupts enabled, as DOS does; not re-entered.
    .set ACTION_START_PROGRAM, 1

    .globl int21_entry
int21_entry:
    pushw %ds
    pushw %es
    pushal
    movw %ss, %cs:frame_ss
    movw %sp, %cs:frame_sp
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $dos_stack_top, %esp
    sti
    cld
    calll dos_call
    cli
    cmpl $ACTION_START_PROGRAM, %eax
    je start_program
    movw frame_ss, %ss
    movzwl frame_sp, %esp
    popal
    popw %es
    popw %ds
    iret

# A new program at program_segment:0100h, every segment register its PSP, the
# stack at the top of its 64 KB (exec left a zero word there, so that a RET
# reaches the INT 20h at PSP:0000h), interrupts on.
start_program:
    movw program_segment, %ax
    movw %ax, %ss
    movl $0xFFFE, %esp
    pushw $0x0202
    pushw %ax
    pushw $0x0100
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %fs
    movw %ax, %gs
    xorl %eax, %eax
    xorl %ebx, %ebx
    xorl %ecx, %ecx
    xorl %edx, %edx
    xorl %esi, %esi
    xorl %edi, %edi
    xorl %ebp, %ebp
    iret

# Int 20h: the end of a program with status 0.
    .globl int20_entry
int20_entry:
    movw $0x4C00, %ax
    jmp int21_entry

# DOS's own Ctrl-Break handler: the program ends (termination type 1).
    .globl int23_default
int23_default:
    movb $1, %cs:break_ending
    movw $0x4C00, %ax
    jmp int21_entry

# The critical-error handler: fail the call.
    .globl int24_default
int24_default:
    movb $3, %al
    iret

# uint32_t run_program(const char* path, const void* parameter_block): the
# loader's own exec call; AX of the call, bit 16 set when it failed.
    .globl run_program
run_program:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %edx
    movl 24(%esp), %ebx
    movw $0x4B00, %ax
    int $0x21
    movzwl %ax, %eax
    jnc 9f
    orl $0x10000, %eax
9:
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

# void power_off(uint8_t status): QEMU ends with status * 2 + 1.
    .globl power_off
power_off:
    movl 4(%esp), %eax
    outb %al, $EXIT_PORT
10:
    cli
    hlt
    jmp 10b

    .data
    .globl frame_ss, frame_sp, program_segment, break_ending
frame_ss:
    .word 0
frame_sp:
    .word 0
program_segment:
    .word 0
break_ending:
    .byte 0

    .bss
    .balign 16
dos_stack:
    .space 2048
dos_stack_top:
main_stack:
    .space 2048
main_stack_top:

    .section .note.GNU-stack, "", @progbits
