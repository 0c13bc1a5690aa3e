/* The frame a yield leaves on the stack of a flow that gives up the
   processor on x86-64 (context_yield.S), shared by the assembler and the C++
   side (yield_switch.h). Only preprocessor definitions here.

   From the saved stack position upward:

          +------------------------------+
          | the caller's return address  |
          | the keep (QUORIN_YIELD_KEEP  |
          |   _SIZE bytes)               |
          | QuorinYieldResume            |  \
          | rbp rbx r12 r13 r14 r15      |   > a switch frame (context_frame.h)
          | MXCSR, x87 control word      |  /  <- saved stack position
          +------------------------------+

   The switch frame's return address is the resume stub, so every switch,
   whichever way it loads a frame, resumes a yielded flow through the stub:
   it puts back what the keep holds and then jumps to the caller. */
#pragma once

#define QUORIN_YIELD_KEEP_SIZE 40
/* Offsets in the keep. */
#define QUORIN_YIELD_KEEP_CAUGHT 0
#define QUORIN_YIELD_KEEP_UNCAUGHT 8 /* and the errno after it */
#define QUORIN_YIELD_KEEP_FLAGS 16
/* Offsets in the machine's interrupt line (TMachine::TInterruptLine). */
#define QUORIN_LINE_ENABLED 0
#define QUORIN_LINE_PENDING 4
