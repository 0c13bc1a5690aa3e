/* The context switch, AArch64 (AAPCS64).

   void QuorinSwitch(void** saveSp, void* loadSp);

   Saves the caller's context on its own stack, stores the stack position in
   *saveSp, loads loadSp and resumes the context saved there. It returns when
   some later switch resumes the saved context. Saved: the callee-saved
   registers x19-x29, the return address (x30), the low halves d8-d15 of the
   vector registers v8-v15 (all the procedure call standard keeps) and FPCR.
   Not saved: the caller-saved registers (the call itself clobbers them),
   FPSR (its cumulative flags belong to no call), the signal mask, errno and
   the kernel's interrupt flag (the callers keep those).

   Frame, from loadSp upward (offsets in context_frame.h), 16-byte aligned
   like the stack pointer itself:

          +------------------------+
    +168  | pad                    |
    +160  | fpcr                   |
    +152  | d15                    |
    +144  | d14                    |
     ...  |  ...                   |
     +96  | d8                     |
     +88  | x30: the resume address|
     +80  | x29                    |
     +72  | x28                    |
     ...  |  ...                   |
      +8  | x20                    |
      +0  | x19                    |  <- saved stack position
          +------------------------+

   The saved x30 is where the flow resumes: after the call of this routine,
   or the resume stub of a yield frame (context_yield.S).

   A start frame has the same layout: the trampoline's address as the resume
   address, the start function in x19 and its argument in x20, FPCR 0 (round
   to nearest, no traps, no flush to zero), zero elsewhere (x29 0 ends the
   chain of frame records).

   x5 is cleared on the way out: a yield frame's resume stub tells by it that
   this routine loaded the frame.

   Two endings exist: QuorinSwitchRet returns with ret, QuorinSwitchJmp
   branches to the resume address with br. QuorinSwitch is the one the
   kernel uses (QUORIN_SWITCH_JMP selects the second).

   Everything here sits in the section quorin_switch with the timer signal
   handler: a tick that lands in that range never switches. */
#include "kernel/switch/aarch64/context_frame.h"
#include "kernel/switch/aarch64/context_frame_switch.inc"

        .section quorin_switch,"ax",%progbits

.macro SAVE_AND_LOAD
        sub     sp, sp, #QUORIN_FRAME_SIZE
        STORE_AND_LOAD_FRAME
        add     sp, sp, #QUORIN_FRAME_SIZE
        mov     x5, xzr
.endm

        .globl  QuorinSwitchRet
        .type   QuorinSwitchRet, %function
        .p2align 4
QuorinSwitchRet:
        SAVE_AND_LOAD
        ret
        .size   QuorinSwitchRet, .-QuorinSwitchRet

        .globl  QuorinSwitchJmp
        .type   QuorinSwitchJmp, %function
        .p2align 4
QuorinSwitchJmp:
        SAVE_AND_LOAD
        br      x30
        .size   QuorinSwitchJmp, .-QuorinSwitchJmp

        .globl  QuorinSwitch
        .type   QuorinSwitch, %function
#ifdef QUORIN_SWITCH_JMP
        .set    QuorinSwitch, QuorinSwitchJmp
#else
        .set    QuorinSwitch, QuorinSwitchRet
#endif

/* Entered by the first switch into a start frame, with the stack pointer at
   the top of the fresh stack (16-byte aligned). Calls start(arg), which never
   returns. */
        .globl  QuorinStartTrampoline
        .type   QuorinStartTrampoline, %function
        .p2align 4
QuorinStartTrampoline:
        .cfi_startproc
        .cfi_undefined x30
        mov     x0, x20
        blr     x19
        brk     #0
        .cfi_endproc
        .size   QuorinStartTrampoline, .-QuorinStartTrampoline

        .section .note.GNU-stack,"",%progbits
