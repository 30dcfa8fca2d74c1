// SPDX-License-Identifier: GPL-3.0-or-later
// Messages of the command line as single lines: the escaping is the report's too, so it lives
// with the report in the conversion.
#pragma once

#include "core/convert/one_line.h"
