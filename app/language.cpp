// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace keylark {

namespace {

// Picks the language from the raw arguments and the LANGUAGE variable, then loads the matching
// texts. The choice needs no application object, so it can come before one exists. Installing does
// need one: the translators are its children and are destroyed with it, so a new application
// object needs the texts installed again.
bool IsEnglish(const QString& name) {
    // The separator matters: "en_GB.UTF-8" matches, "eng" does not.
    return name == QLatin1String("en") || name.startsWith(QLatin1String("en_")) ||
           name.startsWith(QLatin1String("en.")) || name.startsWith(QLatin1String("en@"));
}

bool Install(const QString& file, const QString& directory) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file, directory)) return QCoreApplication::installTranslator(translator);
    delete translator;
    return false;
}

}  // namespace

QString LanguageOption(const QStringList& arguments) {
    QString value;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // What follows "--" is positional, even if it looks like --lang.
        if (a == QLatin1String("--")) break;
        if ((a == QLatin1String("--lang") || a == QLatin1String("-lang")) &&
            i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (a.startsWith(QLatin1String("--lang="))) {
            // 7 is the length of "--lang=".
            value = a.mid(7);
        }
    }
    return value;
}

Language ChosenLanguage(const QStringList& arguments, const QByteArray& languageVariable) {
    // An option that is present outranks LANGUAGE even with an unknown value: "--lang fr" with
    // LANGUAGE=en gives Chinese.
    if (const QString option = LanguageOption(arguments); !option.isNull()) {
        return option == QLatin1String("en") ? Language::English : Language::Chinese;
    }
    // LANGUAGE is a list of preferences ("en_GB:en"); the first one decides.
    const QString first = QString::fromLocal8Bit(languageVariable).section(QLatin1Char(':'), 0, 0);
    // "zh_CN:en" gives Chinese, as does an unset variable.
    return IsEnglish(first) ? Language::English : Language::Chinese;
}

bool InstallTranslations(Language language) {
    if (language == Language::English) {
        return Install(QStringLiteral("keylark_en"), QStringLiteral(":/i18n"));
    }
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

}  // namespace keylark
