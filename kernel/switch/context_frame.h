/* Byte offsets of the saved switch frame, shared by the switch routine
   (context_switch_x86_64.S) and the C++ view of the frame (context.h). Only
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
