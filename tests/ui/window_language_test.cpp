// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Qt's own texts in the windows: the context menus of the text boxes and the print dialog are
// in Chinese whatever the user's locale, as the program installs them before its first window.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/language.h"
#include "practice/print_practice_text.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/two_windows.h"
#include "ui/message_box.h"

using namespace keylark;

namespace {

// The English words in a text: runs of two or more Latin letters, less the key names of a
// shortcut and abbreviations that are no English word.
QStringList EnglishWords(const QString& text) {
    static const QStringList notWords = {"Ctrl", "Shift", "Alt", "Del", "Ins", "PDF", "CUPS"};
    QStringList words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!notWords.contains(w)) words << w;
    }
    return words;
}

// The entries of the context menu that `target` opens for the keyboard's menu key (a menu
// that runs its own loop or one that stays open after the event).
QStringList ContextMenuEntries(QWidget* target) {
    QStringList entries;
    bool read = false;
    const auto readMenu = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || read) return;
        read = true;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) entries << a->text();
        }
        menu->close();
    };
    QTimer::singleShot(0, readMenu);
    target->setFocus();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    readMenu();
    return entries;
}

// Every caption a user reads in a window: its title, labels, buttons and group titles.
QStringList Captions(QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (auto* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
    }
    texts.removeAll(QString());
    return texts;
}

}  // namespace

class WindowLanguageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void contextMenusAreChinese();
    void printDialogIsChinese();
    void messageBoxesKeepTheirOk();

  private:
    std::unique_ptr<testing::TwoWindows> windows_;
};

void WindowLanguageTest::initTestCase() {
    QVERIFY2(InstallTranslations(Language::Chinese),
             "Qt's Chinese translation (qt6-translations-l10n)");
}

void WindowLanguageTest::init() {
    windows_ = std::make_unique<testing::TwoWindows>();
    windows_->form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows_->form1));
}

void WindowLanguageTest::cleanup() {
    windows_.reset();
}

void WindowLanguageTest::contextMenusAreChinese() {
    TForm1& form1 = windows_->form1;
    TForm2& form2 = windows_->form2;
    form2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form2));

    const struct {
        const char* what;
        QWidget* box;
    } boxes[] = {{"practice text", form1.Memo1},
                 {"frequency field", form1.Edit1},
                 {"message box", form2.Memo1},
                 {"remote address field", form2.Edit4}};
    for (const auto& b : boxes) {
        const QStringList entries = ContextMenuEntries(b.box);
        qInfo() << b.what << entries;
        QVERIFY2(entries.size() >= 5, b.what);
        for (const QString& entry : entries) {
            QVERIFY2(EnglishWords(entry).isEmpty(),
                     qPrintable(QStringLiteral("%1: \"%2\"").arg(b.what, entry)));
        }
    }
}

void WindowLanguageTest::printDialogIsChinese() {
    TForm1& form1 = windows_->form1;
    QStringList captions;
    SetPrintDialogOpenHook([&](QPrintDialog& dialog) {
        captions = Captions(&dialog);
        dialog.reject();
    });
    form1.Print1->trigger();
    SetPrintDialogOpenHook({});
    qInfo() << captions;
    QVERIFY(captions.size() > 5);
    QStringList english;
    for (const QString& c : captions) {
        if (!EnglishWords(c).isEmpty()) english << c;
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));
}

void WindowLanguageTest::messageBoxesKeepTheirOk() {
    TForm1& form1 = windows_->form1;
    // The About box and the error box have the one button "OK" of the program's own, not Qt's
    // Chinese "确定".
    QStringList buttons;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons()) buttons << b->text();
        box.done(QMessageBox::Ok);
    });
    form1.AboutKeylark1->trigger();
    form1.Edit1->setText(QStringLiteral("x"));  // not a whole number: the error box
    MessageBox::SetOpenHook({});
    QCOMPARE(buttons, (QStringList{"OK", "OK"}));
}

KEYLARK_GUI_TEST_MAIN(WindowLanguageTest)
#include "window_language_test.moc"
