/* The context switch, x86-64 System V.

   void QuorinSwitch(void** saveSp, void* loadSp);

   Saves the caller's context on its own stack, stores the stack position in
   *saveSp, loads loadSp and resumes the context saved there. It returns when
   some later switch resumes the saved context. Saved: the callee-saved
   registers, MXCSR and the x87 control word. Not saved: the caller-saved
   registers (the call itself clobbers them), the x87 register stack and the
   vector registers (no callee-saved ones exist), the signal mask, errno and
   the kernel's interrupt flag (the callers keep those).

   Frame, from loadSp upward (offsets in context_frame.h):

          +------------------------+
     +56  | return address         |  <- pushed by the call
     +48  | rbp                    |
     +40  | rbx                    |
     +32  | r12                    |
     +24  | r13                    |
     +16  | r14                    |
      +8  | r15                    |
      +4  | x87 control word | pad |
      +0  | MXCSR                  |  <- saved stack position
          +------------------------+

   A start frame has the same layout: the trampoline's address as the return
   address, the start function in r12 and its argument in r13, the default
   MXCSR and x87 control word, zero elsewhere.

   %r9 is cleared on the way out: a yield frame's resume stub
   (context_yield.S) tells by it that this routine loaded the frame.

   Two endings exist: QuorinSwitchRet returns with ret, QuorinSwitchJmp pops
   the address and jumps to it. QuorinSwitch is the one the kernel uses
   (QUORIN_SWITCH_JMP selects the second).

   Everything here sits in the section quorin_switch with the timer signal
   handler: a tick that lands in that range never switches. */
#include "kernel/switch/x86_64/context_frame.h"
#include "kernel/switch/x86_64/context_frame_switch.inc"

        .section quorin_switch,"ax",@progbits

.macro SAVE_AND_LOAD
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $8, %rsp
        STORE_AND_LOAD_FRAME
        xorl    %r9d, %r9d
.endm

        .globl  QuorinSwitchRet
        .type   QuorinSwitchRet, @function
        .p2align 4
QuorinSwitchRet:
        SAVE_AND_LOAD
        ret
        .size   QuorinSwitchRet, .-QuorinSwitchRet

        .globl  QuorinSwitchJmp
        .type   QuorinSwitchJmp, @function
        .p2align 4
QuorinSwitchJmp:
        SAVE_AND_LOAD
        popq    %rcx
        jmpq    *%rcx
        .size   QuorinSwitchJmp, .-QuorinSwitchJmp

        .globl  QuorinSwitch
        .type   QuorinSwitch, @function
#ifdef QUORIN_SWITCH_JMP
        .set    QuorinSwitch, QuorinSwitchJmp
#else
        .set    QuorinSwitch, QuorinSwitchRet
#endif

/* Entered by the first switch into a start frame, with the stack pointer at
   the top of the fresh stack (16-byte aligned). Calls start(arg), which never
   returns. */
        .globl  QuorinStartTrampoline
        .type   QuorinStartTrampoline, @function
        .p2align 4
QuorinStartTrampoline:
        movq    %r13, %rdi
        callq   *%r12
        ud2
        .size   QuorinStartTrampoline, .-QuorinStartTrampoline

        .section .note.GNU-stack,"",@progbits
