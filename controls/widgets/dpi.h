#pragma once
// Sizes in pixels are written for 96 DPI and drawn at the window's DPI: at
// 150 % a 24-pixel font is 36 pixels high. Dialog units scale by themselves;
// what the code sizes in pixels (fonts, icons, pictures, margins) goes
// through here.

#include <windows.h>

constexpr int kBaseDpi = 96;

// The DPI of window's monitor where the system keeps one per monitor
// (Windows 10 1607 and later), else the system's DPI.
int WindowDpi(HWND window);

inline int ScaleToDpi(int pixels, int dpi) { return ::MulDiv(pixels, dpi, kBaseDpi); }

// The icon resource id at the size of its first image (the one drawn for 96
// DPI) scaled to dpi: at 96 DPI that image as stored, elsewhere the image
// the system picks and scales for the size. The caller destroys it; null
// when missing.
HICON LoadIconForDpi(UINT id, int dpi);
