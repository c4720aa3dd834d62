#pragma once
// A PNG file from 8-bit RGB pixels, for screenshots a person can look at.
#include <vector>

#include "text/ansi_string.h"

bool WritePng(const AnsiString& path, int width, int height, const std::vector<unsigned char>& rgb);
