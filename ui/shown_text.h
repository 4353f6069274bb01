// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The program's texts as the windows and the command line show them: in the language chosen at
// start, that is, through the translators installed in the application (app/translations.h).

#include <QString>

#include "keying/ui_text.h"

namespace keylark {

QString Shown(const UiText& text);

}  // namespace keylark
