#pragma once

/** A 32-byte aligned block of at least `bytes` bytes from the standard malloc (not cleared), or null when
    `bytes` <= 0 or malloc fails. The 8 bytes before the block hold malloc's pointer, which lies 8 to 39
    bytes below the block. Free it with vklFree only. [any thread] Allocates. */
void* vklMalloc (int bytes);

/** Frees a block of vklMalloc; null does nothing. [any thread] */
void vklFree (void* block);
