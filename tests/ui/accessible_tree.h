// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What a screen reader finds in a top-level window, for the window tests: the focusable
// controls that it would announce without a name, and the controls that the keyboard cannot
// reach. Works on any window (QAccessible for names, the Tab key for reaching).

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <functional>

namespace keylark::testing {

// How a control is reported: its object name, or its class where it has none.
inline QString Describe(QObject* object) {
    if (!object) return QStringLiteral("(no object)");
    const QString name = object->objectName();
    return name.isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : name;
}

// The focusable, visible controls in the accessible tree below `window` whose name is empty.
inline QStringList UnnamedFocusableControls(QWidget* window) {
    QStringList unnamed;
    QSet<QAccessibleInterface*> seen;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || !node->isValid() || seen.contains(node)) return;
        seen.insert(node);
        const QAccessible::State state = node->state();
        if (state.focusable && !state.invisible &&
            node->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed << Describe(node->object());
        }
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return unnamed;
}

// The controls of `window` that a keyboard user needs but that Tab never reaches, starting from
// `first`: every enabled, visible button, field, slider or text box, and anything else that
// takes the focus by Tab. An unchecked button of an exclusive radio group counts as reached when a
// checked button of its group is (the arrow keys move between them).
inline QStringList ControlsTabDoesNotReach(QWidget* window, QWidget* first) {
    QSet<QWidget*> reached;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 500; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || reached.contains(focus)) break;
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    auto radioGroupReached = [&](QRadioButton* radio) {
        if (!radio->autoExclusive()) return false;
        for (QRadioButton* sibling : radio->parentWidget()->findChildren<QRadioButton*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (sibling->autoExclusive() && reached.contains(sibling)) return true;
        }
        return false;
    };
    QStringList missing;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool operable = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                              qobject_cast<QAbstractSlider*>(w) ||
                              qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                              qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                              (w->focusPolicy() & Qt::TabFocus);
        const bool needed = operable && w->isEnabled() && w->isVisibleTo(window) &&
                            !w->focusProxy() && !qobject_cast<QScrollBar*>(w);
        if (!needed || reached.contains(w)) continue;
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && radioGroupReached(radio)) {
            continue;
        }
        missing << Describe(w);
    }
    return missing;
}

}  // namespace keylark::testing
