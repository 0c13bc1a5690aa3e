/* Yield's switch, x86-64 System V.

   void QuorinYieldSwitch(void** saveSp, void* loadSp, void* caught,
                          uint64_t uncaughtAndErrno, uint64_t flags);

   Yield (dispatcher.cpp) enters it by a tail jump, so the return address
   on the stack is that of Yield's own caller. It saves the yielding flow
   in a yield frame (yield_frame.h): the keep filled from the last three
   arguments, the resume stub as the switch frame's return address, the
   callee-saved registers, MXCSR and the x87 control word. Then it stores
   the stack position in *saveSp, loads loadSp and jumps to the address the
   loaded frame holds: the stub of another yield frame, or the place after
   the switch routine's call in a flow that left through it (either frame
   may be loaded by either switch; their layouts are the same).

   No flow returns with ret from here: the resumed flow's return to its
   caller is an indirect jump, predicted from that jump's own history,
   rather than a return the processor's return-address stack would predict
   from the calls of the flow that left.

   QuorinYieldResume, the return address of every frame saved here, runs
   with the stack pointer at the keep, the caller's return address above
   it, the callee-saved registers the flow's own again. Reached from this
   switch (with the line in %r9), it puts errno and the exception record
   back and turns interrupts on when the flow had them on, taking a tick
   held meanwhile; reached by the ret of the switch routine (which clears
   %r9), QuorinYieldResumed does the whole end of that switch. Either way
   it then jumps to the flow's caller.

   Runs with interrupts off. In the section quorin_switch with the rest of
   the switch: a tick that lands here never switches. */
#include "kernel/switch/x86_64/context_frame.h"
#include "kernel/switch/x86_64/context_frame_switch.inc"
#include "kernel/switch/x86_64/yield_frame.h"

        .section quorin_switch,"ax",@progbits

        .globl  QuorinYieldSwitch
        .type   QuorinYieldSwitch, @function
        .p2align 4
QuorinYieldSwitch:
        .cfi_startproc
        subq    $QUORIN_YIELD_KEEP_SIZE + 8, %rsp
        .cfi_adjust_cfa_offset QUORIN_YIELD_KEEP_SIZE + 8
        movq    %rdx, QUORIN_YIELD_KEEP_CAUGHT + 8(%rsp)
        movq    %rcx, QUORIN_YIELD_KEEP_UNCAUGHT + 8(%rsp)
        movq    %r8, QUORIN_YIELD_KEEP_FLAGS + 8(%rsp)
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
        STORE_AND_LOAD_FRAME
        popq    %rcx
        leaq    QuorinYieldResume(%rip), %rax
        cmpq    %rax, %rcx
        je      QuorinYieldResume
        jmpq    *%rcx
        .cfi_endproc
        .size   QuorinYieldSwitch, .-QuorinYieldSwitch

        .type   QuorinYieldResume, @function
        .p2align 4
QuorinYieldResume:
        .cfi_startproc
        .cfi_def_cfa %rsp, QUORIN_YIELD_KEEP_SIZE + 8
        testq   %r9, %r9
        jz      3f
        movq    _ZN6quorin12switch_state10ErrnoPlaceE(%rip), %rax
        movl    QUORIN_YIELD_KEEP_UNCAUGHT + 4(%rsp), %ecx
        movl    %ecx, (%rax)
        movq    _ZN6quorin12switch_state11RecordPlaceE(%rip), %rax
        movq    QUORIN_YIELD_KEEP_CAUGHT(%rsp), %rcx
        movq    %rcx, (%rax)
        movl    QUORIN_YIELD_KEEP_UNCAUGHT(%rsp), %ecx
        movl    %ecx, 8(%rax)
        testb   $1, QUORIN_YIELD_KEEP_FLAGS(%rsp)
        jz      1f
        movl    $1, QUORIN_LINE_ENABLED(%r9)
        cmpl    $0, QUORIN_LINE_PENDING(%r9)
        jne     2f
1:
        addq    $QUORIN_YIELD_KEEP_SIZE, %rsp
        .cfi_remember_state
        .cfi_adjust_cfa_offset -QUORIN_YIELD_KEEP_SIZE
        popq    %rcx
        .cfi_adjust_cfa_offset -8
        jmpq    *%rcx
        .cfi_restore_state
2:
        callq   QuorinYieldTakeHeld@PLT
        jmp     1b
3:
        movq    %rsp, %rdi
        callq   QuorinYieldResumed@PLT
        jmp     1b
        .cfi_endproc
        .size   QuorinYieldResume, .-QuorinYieldResume

        .section .note.GNU-stack,"",@progbits
