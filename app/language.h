// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The language of the windows and of the command line: Simplified Chinese, or English on request.

#include <QByteArray>
#include <QStringList>

namespace keylark {

enum class Language { Chinese, English };

// The language the user asks for: "--lang en" or "--lang zh" (also "--lang=en") on the command
// line; without it, English when the first entry of LANGUAGE (`languageVariable`, the variable
// by which a user chooses a language explicitly) is English; Chinese in every other case,
// whatever the locale. A --lang with another value keeps Chinese (the command line refuses it).
Language ChosenLanguage(const QStringList& arguments, const QByteArray& languageVariable);

// The value of --lang on the command line, if it is given (the last one counts).
QString LanguageOption(const QStringList& arguments);

// Installs the texts of `language` into the running application and returns whether they were
// found: for Chinese, Qt's own Chinese texts (the text boxes' context menus, the standard
// buttons, the print dialog; package qt6-translations-l10n), as the program's own texts are
// written in Chinese; for English, the program's English translation (Qt's own texts are
// English already).
bool InstallTranslations(Language language);

}  // namespace keylark
