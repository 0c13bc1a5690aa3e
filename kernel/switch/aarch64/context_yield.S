/* Yield's switch, AArch64 (AAPCS64).

   void QuorinYieldSwitch(void** saveSp, void* loadSp, void* caught,
                          uint64_t uncaughtAndErrno, uint64_t flags,
                          TMachine::TInterruptLine* line);

   Yield (dispatcher.cpp) enters it by a tail call, so x30 holds the return
   address of Yield's own caller. It saves the yielding flow in a yield
   frame (yield_frame.h): the keep filled from x2-x4 and that return
   address, the resume stub as the switch frame's resume address, the
   callee-saved registers and FPCR. Then it stores the stack position in
   *saveSp, loads loadSp and branches to the resume address the loaded frame
   holds: the stub of another yield frame, or the place after the switch
   routine's call in a flow that left through it (either frame may be
   loaded by either switch; their layouts are the same).

   No flow returns with ret from here: the resumed flow's return to its
   caller is an indirect branch, predicted from that branch's own history,
   rather than a return the processor's return-address stack would predict
   from the calls of the flow that left.

   QuorinYieldResume, the resume address of every frame saved here, runs
   with the stack pointer at the keep and the callee-saved registers the
   flow's own again. Reached from this switch (with the line in x5), it
   puts errno and the exception record back and turns interrupts on when
   the flow had them on, taking a tick held meanwhile; reached by the ret of
   the switch routine (which clears x5), QuorinYieldResumed does the whole
   end of that switch. Either way it then takes the caller's return address
   from the keep and branches to it.

   Runs with interrupts off. In the section quorin_switch with the rest of
   the switch: a tick that lands here never switches. */
#include "kernel/switch/aarch64/context_frame.h"
#include "kernel/switch/aarch64/context_frame_switch.inc"
#include "kernel/switch/aarch64/yield_frame.h"

#define QUORIN_YIELD_FRAME_SIZE (QUORIN_FRAME_SIZE + QUORIN_YIELD_KEEP_SIZE)

        .section quorin_switch,"ax",%progbits

        .globl  QuorinYieldSwitch
        .type   QuorinYieldSwitch, %function
        .p2align 4
QuorinYieldSwitch:
        .cfi_startproc
        sub     sp, sp, #QUORIN_YIELD_FRAME_SIZE
        .cfi_def_cfa_offset QUORIN_YIELD_FRAME_SIZE
        stp     x2, x3, [sp, #QUORIN_FRAME_SIZE + QUORIN_YIELD_KEEP_CAUGHT]
        stp     x4, x30, [sp, #QUORIN_FRAME_SIZE + QUORIN_YIELD_KEEP_FLAGS]
        .cfi_offset x30, QUORIN_YIELD_KEEP_RETURN - QUORIN_YIELD_KEEP_SIZE
        adr     x30, QuorinYieldResume
        STORE_AND_LOAD_FRAME
        add     sp, sp, #QUORIN_FRAME_SIZE
        adr     x9, QuorinYieldResume
        cmp     x30, x9
        b.eq    QuorinYieldResume
        br      x30
        .cfi_endproc
        .size   QuorinYieldSwitch, .-QuorinYieldSwitch

        .type   QuorinYieldResume, %function
        .p2align 4
QuorinYieldResume:
        .cfi_startproc
        .cfi_def_cfa sp, QUORIN_YIELD_KEEP_SIZE
        .cfi_offset x30, QUORIN_YIELD_KEEP_RETURN - QUORIN_YIELD_KEEP_SIZE
        cbz     x5, 3f
        adrp    x9, _ZN6quorin12switch_state10ErrnoPlaceE
        ldr     x9, [x9, :lo12:_ZN6quorin12switch_state10ErrnoPlaceE]
        ldr     w10, [sp, #QUORIN_YIELD_KEEP_UNCAUGHT + 4]
        str     w10, [x9]
        adrp    x9, _ZN6quorin12switch_state11RecordPlaceE
        ldr     x9, [x9, :lo12:_ZN6quorin12switch_state11RecordPlaceE]
        ldr     x10, [sp, #QUORIN_YIELD_KEEP_CAUGHT]
        str     x10, [x9]
        ldr     w10, [sp, #QUORIN_YIELD_KEEP_UNCAUGHT]
        str     w10, [x9, #8]
        ldrb    w10, [sp, #QUORIN_YIELD_KEEP_FLAGS]
        tbz     w10, #0, 1f
        mov     w10, #1
        str     w10, [x5, #QUORIN_LINE_ENABLED]
        ldr     w10, [x5, #QUORIN_LINE_PENDING]
        cbnz    w10, 2f
1:
        ldr     x30, [sp, #QUORIN_YIELD_KEEP_RETURN]
        add     sp, sp, #QUORIN_YIELD_KEEP_SIZE
        .cfi_remember_state
        .cfi_def_cfa_offset 0
        .cfi_restore x30
        br      x30
        .cfi_restore_state
2:
        bl      QuorinYieldTakeHeld
        b       1b
3:
        mov     x0, sp
        bl      QuorinYieldResumed
        b       1b
        .cfi_endproc
        .size   QuorinYieldResume, .-QuorinYieldResume

        .section .note.GNU-stack,"",%progbits
