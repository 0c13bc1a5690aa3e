/* Byte offsets of the saved switch frame on x86-64, shared by the switch
   routines (context_switch.S, context_yield.S) and the C++ view of the
   frame (switch_frame.h). Only
   preprocessor definitions here: the assembler reads this file too. */
#pragma once

#define QUORIN_FRAME_MXCSR 0
#define QUORIN_FRAME_FPU_CW 4
#define QUORIN_FRAME_R15 8
#define QUORIN_FRAME_R14 16
#define QUORIN_FRAME_R13 24
#define QUORIN_FRAME_R12 32
#define QUORIN_FRAME_RBX 40
#define QUORIN_FRAME_RBP 48
#define QUORIN_FRAME_RETURN 56
#define QUORIN_FRAME_SIZE 64
