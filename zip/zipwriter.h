#pragma once
// ZIP writer: creates an archive in one pass on a file name, an open file handle or a
// memory block; entries are deflated (level 8) or stored, optionally with traditional
// encryption. Where the output can seek, local headers are rewritten with the final
// sizes; otherwise a data descriptor follows each entry's data.
#include "zip/ziparchive.h"

namespace yvzip::writer {

// kind ZIP_HANDLE (target is a HANDLE), ZIP_FILENAME (a const wchar_t* name) or
// ZIP_MEMORY (a block of length bytes, or null for a block the writer allocates).
// An empty password is no password. Null on failure, with the reason in the last result.
ZipArchiveHandle* createArchiveFrom(void* target, std::uint32_t length, ZipSourceKind kind, const char* password);
ZipArchiveHandle* createArchive(const wchar_t* fileName, const char* password);

ZipResult addFile(ZipArchiveHandle* handle, const wchar_t* name, const wchar_t* sourcePath);
ZipResult addMemory(ZipArchiveHandle* handle, const wchar_t* name, const void* block, std::uint32_t length);
ZipResult addFolder(ZipArchiveHandle* handle, const wchar_t* name);
ZipResult addHandle(ZipArchiveHandle* handle, const wchar_t* name, HANDLE source);
// length: the size of an unseekable source, when known (0: unknown).
ZipResult addHandle(ZipArchiveHandle* handle, const wchar_t* name, HANDLE source, std::uint32_t length);
ZipResult addEntry(ZipArchiveHandle* handle, const wchar_t* name, const void* source, std::uint32_t length,
                   ZipSourceKind kind);

// Ends the archive when not yet ended and hands out the memory block and the archive's
// length. A block the writer allocated stays valid until closeArchive.
ZipResult getMemory(ZipArchiveHandle* handle, void** block, std::uint32_t* length);

// Ends the archive when not yet ended and frees the writer and the handle.
ZipResult closeArchive(ZipArchiveHandle* handle);

bool isWriterHandle(const ZipArchiveHandle* handle);

// Message text of code (of the last writer result for ZR_RECENT): copies at most
// length - 1 characters and a NUL, returns the text's full length.
unsigned resultMessage(ZipResult code, char* buffer, unsigned length);

}  // namespace yvzip::writer
