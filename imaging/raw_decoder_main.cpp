// SPDX-License-Identifier: GPL-3.0-or-later
// rodivivaz-raw-decoder: develops one camera raw file for the program that started it, in a
// process of its own (imaging/raw_process.h).
#include "imaging/raw_process.h"

int main(int argc, char** argv)
{
    return imaging::RawDecoderMain(argc, argv);
}
