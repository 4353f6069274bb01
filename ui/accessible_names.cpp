// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/accessible_names.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <initializer_list>

#include "ui/unit1.h"

namespace keylark {

namespace {

// A display named by its role (the character display, the fill set's length); what it shows goes
// to its description, kept up to date whenever it is painted (a plain label would be announced by
// what it shows, with nothing to say what that is).
class DescribeByText : public QObject {
  public:
    explicit DescribeByText(QLabel* label) : QObject(label), label_(label) {
        label->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && label_->accessibleDescription() != label_->text()) {
            label_->setAccessibleDescription(label_->text());
        }
        return false;
    }

  private:
    QLabel* label_;
};

// A field named after the label beside it; the label also becomes its buddy, so that a screen
// reader sees which label belongs to which field.
void NameByLabel(QWidget* field, QLabel* label) {
    label->setBuddy(field);
    field->setAccessibleName(label->text());
}

}  // namespace

void NameAccessibleControls(TForm1& f) {
    f.Memo1->setAccessibleName(QCoreApplication::translate("TForm1", "练习文本"));

    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             f.Button1, f.Button2, f.Button3, f.Button4, f.Button5, f.Button6, f.Button7, f.Button8,
             f.Button9, f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5,
             f.RadioButton1, f.RadioButton2}) {
        b->setAccessibleName(b->text().trimmed());
    }

    NameByLabel(f.Edit1, f.Label1);
    NameByLabel(f.Edit2, f.Label2);
    NameByLabel(f.Edit3, f.Label3);
    NameByLabel(f.Edit7, f.Label5);
    // Fields alone in their group take the group's caption.
    f.Edit4->setAccessibleName(f.GroupBox5->title().trimmed());
    f.Edit8->setAccessibleName(f.GroupBox8->title().trimmed());
    f.TrackBar1->setAccessibleName(f.GroupBox7->title().trimmed());

    f.Panel1->setAccessibleName(QCoreApplication::translate("TForm1", "运行指示"));
    f.Panel2->setAccessibleName(QCoreApplication::translate("TForm1", "当前字符"));
    new DescribeByText(f.Panel2);
    f.Edit5->setAccessibleName(QCoreApplication::translate("TForm1", "字符计数"));
    f.Edit6->setAccessibleName(QCoreApplication::translate("TForm1", "已读数量"));
    // The fill set's length is named for what it counts; the count itself is its description.
    f.Label4->setAccessibleName(QCoreApplication::translate("TForm1", "填充字符的长度"));
    new DescribeByText(f.Label4);
}

}  // namespace keylark
