// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace keylark {

// Loads Qt's own texts for a locale and hands them to the running application, which must already
// exist: it owns the translator and keeps it alive.
bool InstallQtTranslations(const QLocale& locale) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return QCoreApplication::installTranslator(translator);
    }
    // Not installed, so it need not wait for the application's end.
    delete translator;
    return false;
}

bool InstallWindowTranslations() {
    return InstallQtTranslations(
        QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
}

}  // namespace keylark
