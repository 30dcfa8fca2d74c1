#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles the help pages of help/src into help/ZezoVadozAvodovido.chm (needs chmcmd from
# Debian's fp-utils). The compiled file is committed, so a build does not need this.
set -euo pipefail
cd "$(dirname "$0")/../help/src"
chmcmd ZezoVadozAvodovido.hhp
mv ZezoVadozAvodovido.chm ..
