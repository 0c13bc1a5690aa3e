/* Yield's own switch, x86-64 System V: the body of quorin::Yield().

   Called as a function; saves a switch frame (context_switch_x86_64.S)
   under a keep block (yield_frame.h), calls QuorinYieldBegin for the whole
   choice, and then loads the chosen context and jumps to the address its
   frame holds. It never returns to its caller with ret when it switched:
   the flow it resumes returns to its own caller by an indirect jump, so the
   processor's prediction of that jump follows the flows' history rather
   than the return-address stack, which still holds the calls of the flow
   that left. When nothing is to switch it returns normally.

   QuorinYieldBegin(keep) runs with interrupts as the caller had them and
   leaves them off when it returns a switch: %rax = the slot for the
   leaving context's position (0: no switch, interrupts already restored),
   %rdx = the position to load.

   QuorinYieldResume is the return address of every frame saved here.
   Reached by a jump or a ret with the stack pointer at the keep, it calls
   QuorinYieldResumed(keep), which finishes the switch for the resumed flow
   and restores its interrupts, then jumps to the flow's caller.

   In the section quorin_switch with the rest of the switch: a tick that
   lands here never switches. */
#include "kernel/context_frame.h"
#include "kernel/yield_frame.h"

        .section quorin_switch,"ax",@progbits

/* quorin::Yield() */
        .globl  _ZN6quorin5YieldEv
        .type   _ZN6quorin5YieldEv, @function
        .p2align 4
_ZN6quorin5YieldEv:
        .cfi_startproc
        subq    $QUORIN_YIELD_KEEP_SIZE + 8, %rsp
        .cfi_adjust_cfa_offset QUORIN_YIELD_KEEP_SIZE + 8
        leaq    QuorinYieldResume(%rip), %rax
        movq    %rax, (%rsp)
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
        leaq    QUORIN_FRAME_SIZE(%rsp), %rdi
        callq   QuorinYieldBegin@PLT
        testq   %rax, %rax
        jz      1f
        movq    %rsp, (%rax)
        movq    %rdx, %rsp
        ldmxcsr QUORIN_FRAME_MXCSR(%rsp)
        fldcw   QUORIN_FRAME_FPU_CW(%rsp)
        addq    $8, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        popq    %rcx
        jmpq    *%rcx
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
        addq    $QUORIN_YIELD_KEEP_SIZE + 8, %rsp
        .cfi_adjust_cfa_offset -(QUORIN_YIELD_KEEP_SIZE + 8)
        ret
        .cfi_endproc
        .size   _ZN6quorin5YieldEv, .-_ZN6quorin5YieldEv

/* The stack pointer at the keep, the caller's return address above it; the
   callee-saved registers are the flow's own again. */
        .type   QuorinYieldResume, @function
        .p2align 4
QuorinYieldResume:
        .cfi_startproc
        .cfi_def_cfa %rsp, QUORIN_YIELD_KEEP_SIZE + 8
        movq    %rsp, %rdi
        callq   QuorinYieldResumed@PLT
        addq    $QUORIN_YIELD_KEEP_SIZE, %rsp
        .cfi_adjust_cfa_offset -QUORIN_YIELD_KEEP_SIZE
        popq    %rcx
        .cfi_adjust_cfa_offset -8
        jmpq    *%rcx
        .cfi_endproc
        .size   QuorinYieldResume, .-QuorinYieldResume

        .section .note.GNU-stack,"",@progbits
