/* The yield's switch, x86-64 System V: entered by a jump from Yield
   (kernel/dispatcher.h), never called.

   On entry the stack pointer stands 128 bytes (the red zone) plus 8 below
   the yielding function's, at the address of the label to resume at, and
   %rdi holds that flow's keep. The entry saves the switch frame of
   context_switch_x86_64.S (the label is its return address), makes a normal
   balanced call of QuorinYieldBegin with the stack aligned, and then either
   loads the context it was given or, when nothing is to switch, pops its own
   frame again; either way it ends with "pop the return address and jump
   there". A frame saved here is resumed by QuorinSwitch's ret as well, and a
   frame QuorinSwitch saved by the jump here: both only pop the address.

   QuorinYieldBegin(keep) returns in %rax the slot where the leaving
   context's position goes (0: no switch) and in %rdx the position to load.

   The call-frame information below describes this frame, so an unwinder
   started inside QuorinYieldBegin finds the yielding function at the label
   with its own stack pointer (the return address slot plus 8 plus the red
   zone).

   In the section quorin_switch with the rest of the switch: a tick that
   lands here never switches. */
#include "kernel/context_frame.h"

        .section quorin_switch,"ax",@progbits

        .globl  QuorinYield
        .type   QuorinYield, @function
        .p2align 4
QuorinYield:
        .cfi_startproc
        .cfi_val_offset %rsp, 128
        pushq   %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbp, 0
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        pushq   %r12
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r12, 0
        pushq   %r13
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r13, 0
        pushq   %r14
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r14, 0
        pushq   %r15
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r15, 0
        subq    $8, %rsp
        .cfi_adjust_cfa_offset 8
        stmxcsr QUORIN_FRAME_MXCSR(%rsp)
        fnstcw  QUORIN_FRAME_FPU_CW(%rsp)
        movq    %rsp, %rbx
        .cfi_def_cfa_register %rbx
        andq    $-16, %rsp
        callq   QuorinYieldBegin@PLT
        movq    %rbx, %rsp
        .cfi_def_cfa_register %rsp
        testq   %rax, %rax
        jz      1f
        movq    %rsp, (%rax)
        movq    %rdx, %rsp
        ldmxcsr QUORIN_FRAME_MXCSR(%rsp)
        fldcw   QUORIN_FRAME_FPU_CW(%rsp)
1:
        addq    $8, %rsp
        .cfi_adjust_cfa_offset -8
        popq    %r15
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r15
        popq    %r14
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r14
        popq    %r13
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r13
        popq    %r12
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r12
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbx
        popq    %rbp
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbp
        popq    %rcx
        .cfi_adjust_cfa_offset -8
        jmpq    *%rcx
        .cfi_endproc
        .size   QuorinYield, .-QuorinYield

        .section .note.GNU-stack,"",@progbits
