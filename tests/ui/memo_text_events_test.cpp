// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// What a screen reader is told when the practice text changes, in every way it can change: each
// change is an event of the class its type names, at the right place, with the text that went
// and the text that came. Runs with Qt's bridge to a private accessibility bus switched on
// (tests/ui/with_accessibility_bus.sh), which is when the box tells anything.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "keying/text8.h"
#include "net/unit2.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_window.h"
#include "ui/message_box.h"
#include "ui/practice_memo.h"
#include "ui/unit1.h"

using namespace keylark;

namespace {

// A text change as a screen reader receives it.
struct TextEvent {
    QAccessible::Event type;
    int position;
    QString removed;
    QString inserted;
    bool operator==(const TextEvent&) const = default;
};

QString Describe(const std::vector<TextEvent>& events) {
    QStringList out;
    for (const TextEvent& e : events) {
        out << QStringLiteral("%1@%2 -\"%3\" +\"%4\"")
                   .arg(int(e.type), 0, 16)
                   .arg(e.position)
                   .arg(e.removed.left(20), e.inserted.left(20));
    }
    return out.join(QStringLiteral("; "));
}

// What the handler below sees; set while a test listens.
struct Listener {
    QObject* watched = nullptr;
    std::vector<TextEvent> events;
    QString copy;  // the text as the events build it
    QStringList faults;
};
Listener* listener = nullptr;

// Takes each text event of the watched box as the class its type names (as the desktop bridge
// does) and applies it to a copy of the text.
void RecordTextEvent(QAccessibleEvent* event) {
    if (listener == nullptr || event->object() != listener->watched) return;
    TextEvent e{event->type(), -1, {}, {}};
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            e.position = insert->changePosition();
            e.inserted = insert->textInserted();
            break;
        }
        case QAccessible::TextRemoved: {
            auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            e.position = remove->changePosition();
            e.removed = remove->textRemoved();
            break;
        }
        case QAccessible::TextUpdated: {
            auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            e.position = update->changePosition();
            e.removed = update->textRemoved();
            e.inserted = update->textInserted();
            break;
        }
        default:
            return;
    }
    if (e.position < 0 || listener->copy.mid(e.position, e.removed.size()) != e.removed) {
        listener->faults << QStringLiteral("the removed text is not at %1").arg(e.position);
    }
    listener->copy.replace(e.position, e.removed.size(), e.inserted);
    listener->events.push_back(e);
}

}  // namespace

class MemoTextEventsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void everyTextChangeIsToldAsItHappened();

  private:
    TForm1& Form() { return window_->form; }

    std::unique_ptr<testing::RecordedWindow> window_;
};

void MemoTextEventsTest::init() {
    MessageBox::SetOpenHook([](QMessageBox& box) { box.done(QMessageBox::Ok); });
    window_ = std::make_unique<testing::RecordedWindow>();
    Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form()));
}

void MemoTextEventsTest::cleanup() {
    window_.reset();
    MessageBox::SetOpenHook({});
}

void MemoTextEventsTest::everyTextChangeIsToldAsItHappened() {
    QVERIFY2(QAccessible::isActive(), "run with tests/ui/with_accessibility_bus.sh");
    PracticeMemo& memo = *Form().Memo1;
    memo.setFocus();
    memo.SetText(U"");
    Listener heard;
    heard.watched = &memo;
    listener = &heard;
    QAccessible::installUpdateHandler(RecordTextEvent);
    const auto stop = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        listener = nullptr;
    });
    constexpr auto Insert = QAccessible::TextInserted;
    constexpr auto Remove = QAccessible::TextRemoved;
    constexpr auto Update = QAccessible::TextUpdated;
    const QString pasted = QString::fromUtf8("中\U0001F600x");

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<TextEvent> expected;
    };
    const Case cases[] = {
        {"typing",
         [&] { QTest::keyClicks(&memo, QStringLiteral("ab")); },
         {{Insert, 0, {}, "a"}, {Insert, 1, {}, "b"}}},
        {"backspace", [&] { QTest::keyClick(&memo, Qt::Key_Backspace); }, {{Remove, 1, "b", {}}}},
        {"paste",
         [&] {
             QGuiApplication::clipboard()->setText(pasted);
             memo.paste();
         },
         {{Insert, 1, {}, pasted}}},
        // After the emoji's two units.
        {"typing after a character beyond U+FFFF",
         [&] { QTest::keyClicks(&memo, QStringLiteral("y")); },
         {{Insert, 5, {}, "y"}}},
        {"undo", [&] { memo.undo(); }, {{Remove, 5, "y", {}}}},
        {"undo again", [&] { memo.undo(); }, {{Remove, 1, pasted, {}}}},
        {"redo", [&] { memo.redo(); }, {{Insert, 1, {}, pasted}}},
        {"cut",
         [&] {
             memo.SetCursorOffset(1);
             memo.SetCursorOffset(3, true);
             memo.cut();
         },
         {{Remove, 1, "中", {}}}},
        {"typing over a selection",
         [&] {
             memo.SetCursorOffset(0);
             memo.SetCursorOffset(1, true);
             QTest::keyClicks(&memo, QStringLiteral("Q"));
         },
         {{Update, 0, "a", "Q"}}},
        {"a line break", [&] { QTest::keyClick(&memo, Qt::Key_Return); }, {{Insert, 1, {}, "\n"}}},
        {"drop",
         [&] {
             QMimeData data;
             data.setText(QStringLiteral("de "));
             const QPointF at = memo.CursorRectAt(0).center();
             QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(memo.viewport(), &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(memo.viewport(), &drop);
         },
         {{Insert, 0, {}, "de "}}},
        {"lowercasing", [&] { memo.SetText(LowercaseText(memo.Text())); }, {{Update, 3, "Q", "q"}}},
        {"a received line", [&] { memo.AppendLine(U"cq K"); }, {{Insert, 8, {}, "\ncq K\n"}}},
        {"clear",
         [&] { memo.Clear(); },
         {{Remove, 0, QString::fromUtf8("de q\n\U0001F600x\ncq K\n"), {}}}},
    };
    for (const Case& c : cases) {
        heard.events.clear();
        c.act();
        QVERIFY2(heard.events == c.expected,
                 qPrintable(QStringLiteral("%1: %2").arg(c.what, Describe(heard.events))));
        QVERIFY2(heard.faults.isEmpty(),
                 qPrintable(c.what + QStringLiteral(": ") + heard.faults.join(", ")));
        QCOMPARE(heard.copy, memo.toPlainText());
    }

    // A generator's groups, and another generator's over them: the events, applied in turn,
    // give the text.
    for (QPushButton* generator : {Form().Button2, Form().Button3, Form().Button3}) {
        heard.events.clear();
        generator->click();
        QVERIFY(!heard.events.empty());
        QVERIFY2(heard.faults.isEmpty(), qPrintable(heard.faults.join(", ")));
        QCOMPARE(heard.copy, memo.toPlainText());
    }
}

KEYLARK_GUI_TEST_MAIN(MemoTextEventsTest)

#include "memo_text_events_test.moc"
