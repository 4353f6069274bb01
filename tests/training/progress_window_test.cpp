// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The progress window on a history in a temporary folder (QTest, offscreen): every page's chart
// and list show the history's figures, the weakest characters stand out, a dark palette gets a
// dark chart, the figures are saved as CSV, and a failed save is reported once.

#include <stdlib.h>

#include <QFile>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QStackedBarSeries>
#include <ctime>
#include <vector>

#include "training/copy_alignment.h"
#include "training/unit5.h"

namespace keylark {

namespace {

HistoryRound Round(std::int64_t startedMs, const std::u32string& sent, const std::u32string& copied,
                   double overallWpm) {
    HistoryRound r;
    r.startedMs = startedMs;
    r.source = "Koch 第 2 课";
    r.lesson = 2;
    r.speedField = "20";
    r.spacingField = "10";
    r.characterWpm = 22.0;
    r.overallWpm = overallWpm;
    r.keyedUs = 60'000'000;
    r.sent = sent;
    r.copied = copied;
    r.score = ScoreCopy(AlignCopy(sent, copied));
    return r;
}

QList<QPointF> LinePoints(QChart* chart, int at = 0) {
    const auto series = chart->series();
    if (at >= series.size()) return {};
    auto* line = qobject_cast<QXYSeries*>(series[at]);
    return line ? line->points() : QList<QPointF>();
}

}  // namespace

class ProgressWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        setenv("TZ", "UTC0", 1);
        tzset();
        errors_.clear();
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<HistoryStore>(
            HistoryContext{dir_->path().toStdString() + "/keylark", false, 2000});
        // 2026-01-01 10:00 and 2026-01-02 10:00 (UTC).
        store_->Record(Round(1'767'261'600'000, U"kmkmk kmkmk", U"kmkmk kmkmk", 14.0));
        store_->Record(Round(1'767'348'000'000, U"kmkmk kmkmk", U"kkkmk kmkkk", 15.5));
        HistoryRound items = Round(1'767'348'100'000, U"cq 73 ", U"cq 72", 18.0);
        items.items = {{U"cq", true, 20.0}, {U"73", false, 21.0}};
        store_->Record(items);
        dispatcher_ = std::make_unique<StepDispatcher>(
            [this](const UiText& message) { errors_.push_back(message.Compose()); });
    }
    void cleanup() {
        dispatcher_.reset();
        store_.reset();
        dir_.reset();
    }

    void EveryPageShowsTheHistorysFigures() {
        TForm5 form(*store_, *dispatcher_);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Label1->text(), QStringLiteral("共 3 轮，2 天"));
        for (int page = 0; page < static_cast<int>(TForm5::kPages); ++page) {
            form.PageControl1->setCurrentIndex(page);
            QVERIFY(!form.Charts[page]->accessibleName().isEmpty());
            QVERIFY(
                form.Tables[page]->accessibleName().contains(form.Charts[page]->accessibleName()));
        }
        // Accuracy per day: 100 %, then 8 of 10 groups' characters and the items round's 3 of 4.
        const QList<QPointF> accuracy = LinePoints(form.Charts[0]->chart());
        QCOMPARE(accuracy.size(), 2);
        QCOMPARE(accuracy[0].y(), 100.0);
        QCOMPARE(form.Rows[0]->rowCount(), 2);
        QCOMPARE(form.Rows[0]->data(form.Rows[0]->index(1, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("2026-01-02"));
        QCOMPARE(accuracy[1].y(), 100.0 * 11 / 14);
        // Speed over time: a point a round at the round's start, overall and character speed.
        const QList<QPointF> overall = LinePoints(form.Charts[1]->chart(), 0);
        const QList<QPointF> character = LinePoints(form.Charts[1]->chart(), 1);
        QCOMPARE(overall.size(), 3);
        QCOMPARE(overall[1], QPointF(1'767'348'000'000.0, 15.5));
        QCOMPARE(character[2].y(), 22.0);
        QCOMPARE(form.Rows[1]->rowCount(), 3);
        // Minutes per day: two rounds of a minute on the second day.
        QCOMPARE(LinePoints(form.Charts[2]->chart())[1].y(), 2.0);
        // The characters: m (6 of 8) missed, in the weakest's own set; k (12 of 12) not.
        auto* bars = qobject_cast<QStackedBarSeries*>(form.Charts[3]->chart()->series().at(0));
        QVERIFY(bars);
        const QList<QBarSet*> sets = bars->barSets();
        QCOMPARE(sets.size(), 2);
        QCOMPARE(form.Rows[3]->data(form.Rows[3]->index(1, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("m"));
        QCOMPARE(sets[1]->at(1), 75.0);
        QCOMPARE(sets[0]->at(1), 0.0);
        QCOMPARE(sets[0]->at(0), 100.0);
        QCOMPARE(sets[1]->at(0), 0.0);
        // The last item round's speed curve: a point an item.
        const QList<QPointF> curve = LinePoints(form.Charts[5]->chart());
        QCOMPARE(curve, (QList<QPointF>{{1, 20.0}, {2, 21.0}}));
        QVERIFY(errors_.empty());
    }

    // A round recorded while the window is shown, by any practice window, shows at once; the
    // send rounds on their own page, the copy figures as they were.
    void ARoundRecordedWhileShownShowsAtOnce() {
        TForm5 form(*store_, *dispatcher_);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int sends = static_cast<int>(TForm5::kPages) - 1;
        form.PageControl1->setCurrentIndex(sends);
        QCOMPARE(form.Rows[sends]->rowCount(), 0);
        HistoryRound send = Round(1'767'348'200'000, U"kmkmk", U"kmkkk", 0);
        send.kind = RoundKind::Send;
        send.send = {18.5, 2.5, 10.0, -20.0, std::nullopt};
        store_->Record(send);
        QCOMPARE(form.Label1->text(), QStringLiteral("共 3 轮，2 天；发报 1 轮"));
        QCOMPARE(form.Rows[sends]->rowCount(), 1);
        QCOMPARE(form.Rows[sends]->data(form.Rows[sends]->index(0, 3), Qt::DisplayRole).toString(),
                 QStringLiteral("18.5"));
        // Accuracy on the left, the speed sent on the right: a point each.
        QCOMPARE(LinePoints(form.Charts[sends]->chart(), 0),
                 (QList<QPointF>{{1'767'348'200'000.0, 80.0}}));
        QCOMPARE(LinePoints(form.Charts[sends]->chart(), 1),
                 (QList<QPointF>{{1'767'348'200'000.0, 18.5}}));
        QCOMPARE(form.Rows[0]->rowCount(), 2);
        QCOMPARE(form.Rows[1]->rowCount(), 3);
        // Hidden, the window loads nothing until it is shown again.
        form.hide();
        store_->Record(send);
        QCOMPARE(form.Rows[sends]->rowCount(), 1);
        form.show();
        QCOMPARE(form.Rows[sends]->rowCount(), 2);
        QVERIFY(errors_.empty());
        // A window closed for good is told nothing more.
        {
            TForm5 gone(*store_, *dispatcher_);
            gone.show();
        }
        store_->Record(send);
        QCOMPARE(form.Rows[sends]->rowCount(), 3);
    }

    void ADarkPaletteGetsADarkChart() {
        for (const bool dark : {false, true}) {
            TForm5 form(*store_, *dispatcher_);
            QPalette palette = form.palette();
            palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
            form.setPalette(palette);
            form.show();
            QCOMPARE(form.Charts[0]->chart()->theme(),
                     dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
        }
    }

    void TheFiguresAreSavedAsCsvAndAFailedSaveIsReportedOnce() {
        TForm5 form(*store_, *dispatcher_);
        form.show();
        const QString name = dir_->filePath(QStringLiteral("进度.csv"));
        form.SetFileNameChooser([&name](QWidget*) { return name; });
        form.Button1->click();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray csv = file.readAll();
        QVERIFY(
            csv.startsWith("\xEF\xBB\xBF"
                           "accuracy_per_day\r\n"));
        QVERIFY(csv.contains("\r\n2026-01-02,2,78.6\r\n"));
        QVERIFY(
            csv.contains("\r\nlast_item_round_speed\r\nitem_number,item,right,wpm\r\n"
                         "1,cq,1,20.0\r\n2,73,0,21.0\r\n"));
        QVERIFY(errors_.empty());
        form.SetFileNameChooser([this](QWidget*) { return dir_->filePath("none/进度.csv"); });
        form.Button1->click();
        QCOMPARE(errors_.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(errors_[0]).contains(QStringLiteral("none/进度.csv")));
        // Cancelled: nothing happens.
        form.SetFileNameChooser([](QWidget*) { return QString(); });
        form.Button1->click();
        QCOMPARE(errors_.size(), std::size_t{1});
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<StepDispatcher> dispatcher_;
    std::vector<std::string> errors_;
};

}  // namespace keylark

QTEST_MAIN(keylark::ProgressWindowTest)
#include "progress_window_test.moc"
