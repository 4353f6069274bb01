// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QLocale>

namespace keylark {

// Installs Qt's own translations (qtbase) for `locale`, if Qt has them, into the running
// application; returns whether they were found. The command line answers in the user's language.
bool InstallQtTranslations(const QLocale& locale = QLocale());

// The windows speak Simplified Chinese whatever the user's locale, so Qt's own texts in them
// (the text boxes' context menus, the standard buttons, the print dialog) are Qt's Chinese ones
// (package qt6-translations-l10n). Returns whether they were found.
bool InstallWindowTranslations();

}  // namespace keylark
