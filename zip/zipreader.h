#pragma once
// ZIP reader: opens an archive on a file name, an open file handle or a memory block,
// describes and finds its entries and extracts them to memory (in pieces), to files and
// to handles. Entry names pass a path guard that makes them relative.
#include "zip/ziparchive.h"

namespace yvzip::reader {

// kind ZIP_HANDLE (source is a seekable HANDLE; the archive starts at its position),
// ZIP_FILENAME (a const wchar_t* name) or ZIP_MEMORY (a block of length bytes).
ZipArchiveHandle* openArchiveFrom(const void* source, std::uint32_t length, ZipSourceKind kind, const char* password);
ZipArchiveHandle* openArchive(const wchar_t* fileName, const char* password);

// Folder to which relative extraction paths are joined (initially the current folder).
ZipResult setBaseDirectory(ZipArchiveHandle* handle, const wchar_t* folder);

// Finds an entry by its stored name. index and info may be null.
ZipResult findEntry(ZipArchiveHandle* handle, const wchar_t* name, bool caseInsensitive, int* index,
                    ZipEntryInfo* info);
// Describes entry index; index -1 gives the number of entries in info->index.
ZipResult getEntry(ZipArchiveHandle* handle, int index, ZipEntryInfo* info);
// *stored: whether getEntry reports the entry's name as the archive stores it (valid
// UTF-8 that the path guard left alone), without reading the entry's local header.
ZipResult isNameStored(ZipArchiveHandle* handle, int index, bool* stored);

// Delivers the entry's content in pieces: ZR_MORE while content remains (the buffer is
// then full), ZR_OK with the last piece.
ZipResult extractToMemory(ZipArchiveHandle* handle, int index, void* buffer, std::uint32_t length);
ZipResult extractToFile(ZipArchiveHandle* handle, int index, const wchar_t* path);
ZipResult extractToHandle(ZipArchiveHandle* handle, int index, HANDLE target);
ZipResult extractEntry(ZipArchiveHandle* handle, int index, void* target, std::uint32_t length, ZipSourceKind kind);

ZipResult closeArchive(ZipArchiveHandle* handle);

bool isReaderHandle(const ZipArchiveHandle* handle);

// Message text of code (of the last reader result for ZR_RECENT): copies at most
// length - 1 characters and a NUL, returns the text's full length.
unsigned resultMessage(ZipResult code, wchar_t* buffer, unsigned length);

}  // namespace yvzip::reader
