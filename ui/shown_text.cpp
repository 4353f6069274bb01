// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/shown_text.h"

#include <QCoreApplication>

namespace keylark {

QString Shown(const UiText& text) {
    return QString::fromStdString(text.Compose([](const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    }));
}

}  // namespace keylark
