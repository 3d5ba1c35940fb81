#pragma once

/** Assembles the file at `path` (a string literal) into the program's read-only data, 16-byte aligned
    and followed by one zero byte, and declares `symbol_begin` and `symbol_end`: its first byte and the
    byte after its last. Use once per symbol in the whole program, at namespace scope.

    The assembler reads the file, so neither the compiler's dependency scan nor a compiler cache sees
    it: the build must list the file among the source's OBJECT_DEPENDS, and a file whose contents can
    change under the same path must also change something the compiler does see (a generated stamp
    header), or a cache may hand back an object that still holds the old contents. */
#define LIRADO_EMBED_FILE(symbol, path)                           \
    __asm__ (".pushsection .rodata\n"                             \
             ".balign 16\n"                                       \
             ".global " #symbol "_begin\n" #symbol "_begin:\n"    \
             ".incbin \"" path "\"\n"                             \
             ".global " #symbol "_end\n" #symbol "_end:\n"        \
             ".byte 0\n"                                          \
             ".popsection\n");                                    \
    extern "C" const unsigned char symbol##_begin[];              \
    extern "C" const unsigned char symbol##_end[];
