#pragma once

// Global memory blocks: data handed on by handle (clipboard contents,
// dropped files, shared memory files). Every block is moveable: its bytes
// are reached through GlobalLock, and a handle is never a pointer to them.
// Handles are never reused, so a freed handle is simply invalid. Safe from
// any thread.

#include <cstddef>

#include "platform/win/Types.h"

using HGLOBAL = HANDLE;
using SIZE_T = std::size_t;

constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040,
               GMEM_SHARE = 0x2000, GMEM_DDESHARE = 0x2000, GHND = 0x0042, GPTR = 0x0040;

// A block of bytes, zero-filled whatever the flags; null when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block at a new size, its bytes kept and any growth zero-filled; null
// (the block unchanged) for a locked or unknown block.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// Null for an unknown handle. Locks count: a block stays where it is until
// unlocked as often as it was locked.
void* GlobalLock(HGLOBAL mem);
// TRUE while the block is still locked.
BOOL GlobalUnlock(HGLOBAL mem);
// 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL mem);
// Null when freed (locked or not); the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL mem);
