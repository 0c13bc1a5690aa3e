/* Byte offsets of the saved switch frame on AArch64, shared by the switch
   routines (context_switch.S, context_yield.S) and the C++ view of the
   frame (switch_frame.h). Only preprocessor definitions here: the assembler
   reads this file too. The frame is drawn in context_switch.S. */
#pragma once

#define QUORIN_FRAME_X19 0
#define QUORIN_FRAME_X21 16
#define QUORIN_FRAME_X23 32
#define QUORIN_FRAME_X25 48
#define QUORIN_FRAME_X27 64
#define QUORIN_FRAME_X29 80
#define QUORIN_FRAME_RESUME 88 /* the x30 slot: where the loaded flow goes on */
#define QUORIN_FRAME_D8 96
#define QUORIN_FRAME_D10 112
#define QUORIN_FRAME_D12 128
#define QUORIN_FRAME_D14 144
#define QUORIN_FRAME_FPCR 160
#define QUORIN_FRAME_SIZE 176
