#pragma once
// The few Win32 types that appear in the public API, with the widths the API relies on.
#include <cstdint>

using BOOL = int;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using LONG = std::int32_t;
using LPVOID = void*;

// Reasons of a module's entry point.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;   // a module's load base address
using HMODULE = HINSTANCE;
struct HWND__;
using HWND = HWND__*;             // opaque handle from the platform's handle table
struct HICON__;
using HICON = HICON__*;           // opaque handle from the platform's handle table
// Menus, fonts, brushes, bitmaps and device contexts: opaque handles of the same table.
struct HMENU__;
using HMENU = HMENU__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HBITMAP = HGDIOBJ;
struct HDC__;
using HDC = HDC__*;

using COLORREF = DWORD;  // 0x00BBGGRR

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
