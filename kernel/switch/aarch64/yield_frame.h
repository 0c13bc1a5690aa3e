/* The frame a yield leaves on the stack of a flow that gives up the
   processor on AArch64 (context_yield.S), shared by the assembler and the
   C++ side (yield_switch.h). Only preprocessor definitions here.

   From the saved stack position upward:

          +------------------------------+
          | the keep (QUORIN_YIELD_KEEP  |
          |   _SIZE bytes), the caller's |
          |   return address its last    |
          |   word                       |
          | fpcr                         |  \
          | d8 .. d15                    |   \
          | x29, QuorinYieldResume       |    > a switch frame
          | x19 .. x28                   |   /  (context_frame.h)
          |                              |  /  <- saved stack position
          +------------------------------+

   The switch frame's resume address (the x30 slot) is the resume stub, so
   every switch, whichever way it loads a frame, resumes a yielded flow
   through the stub: it puts back what the keep holds, takes the caller's
   return address from the keep and jumps to it. */
#pragma once

#define QUORIN_YIELD_KEEP_SIZE 32
/* Offsets in the keep. */
#define QUORIN_YIELD_KEEP_CAUGHT 0
#define QUORIN_YIELD_KEEP_UNCAUGHT 8 /* and the errno after it */
#define QUORIN_YIELD_KEEP_FLAGS 16
#define QUORIN_YIELD_KEEP_RETURN 24 /* the caller's return address (x30) */
/* Offsets in the machine's interrupt line (TMachine::TInterruptLine). */
#define QUORIN_LINE_ENABLED 0
#define QUORIN_LINE_PENDING 4
