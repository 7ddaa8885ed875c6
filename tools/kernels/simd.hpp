// Code for processors past the 486 lies in a section of its own, `.simd`,
// built for the instruction sets named (GCC's target names, "ssse3",
// "avx2,bmi2", ...), and is reached only through the kernels chosen at run
// time, after the processor and Windows have said it can run. Every other
// section holds the 486's instructions alone, which a look at the image
// proves. Each function of a variant's file carries this mark, the helpers
// that it inlines too.
#pragma once

#define GO_SIMD(isa) __attribute__((section(".simd"), target(isa)))

// An instruction past the 486 that needs no instruction set of the
// compiler's, written in assembly (CPUID): its function stands in `.simd`
// too, never inlined into a caller outside it.
#define GO_SIMD_ASM __attribute__((section(".simd"), noinline))

// Windows keeps a thread's stack aligned to 4 bytes only, where the
// compiler takes 16 for granted and keeps vectors on it: every function of
// a variant that the table of kernels reaches aligns its own frame. What
// it calls keeps that alignment.
#define GO_SIMD_ENTRY __attribute__((force_align_arg_pointer))
