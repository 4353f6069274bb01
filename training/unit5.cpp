// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/unit5.h"

#include <QDate>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QSaveFile>
#include <QShowEvent>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>

#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "ui/form_building.h"
#include "ui/shown_text.h"

namespace keylark {

namespace {

// Shows recorded practice as tabbed pages, each with a chart above a table, and writes the same
// figures to a CSV file. Refresh loads the store's progress into series_, fills the tables at once
// and clears the drawn_ flags; ShowPage then builds a page's chart through MakeChart only when
// that page is needed. Tables, charts and export all draw on series_, which is why they agree with
// each other. Loading and saving run through the dispatcher's RunHandler, while a callback
// registered with the store repeats the loading for each new round. The controls have to exist
// before the constructor connects their signals.
constexpr int kClientWidth = 820;   // [px]
constexpr int kClientHeight = 600;  // [px]

QString Q(std::u32string_view text) {
    return QString::fromStdString(ToUtf8(text));
}

// A day of the history ("2027-01-02", the learner's own) at its local noon, where its point sits.
qreal DayAt(const std::string& day) {
    // Without a zone argument QDateTime takes the noon as local time. Midnight would be a poorer
    // choice, since some clock changes skip it.
    const QDate date = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
    return static_cast<qreal>(QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch());
}

// No range is set here: the axis takes it from the first series attached, so a series needs its
// points before it goes to Attach.
QDateTimeAxis* TimeAxis(const QString& format) {
    auto* axis = new QDateTimeAxis;
    axis->setFormat(format);
    axis->setTickCount(6);
    return axis;
}

// Keeps the range at least 1 wide, so that equal or reversed bounds still give a usable axis: 1
// and 0, as for an empty list of items, become 1 to 2. applyNiceNumbers may then widen the range
// to round tick values, so it has to come after setRange.
QValueAxis* ValueAxis(const QString& title, qreal lowest, qreal highest) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(lowest, std::max(highest, lowest + 1));
    axis->applyNiceNumbers();
    return axis;
}

// The series goes into the chart first, because attachAxis works only between a series and an axis
// of the same chart. Several series can share a pair of axes: a second call with the same x and y
// finds them in place and only attaches. The chart owns what is added to it.
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addSeries(series);
    if (!chart->axes(Qt::Horizontal).contains(x)) chart->addAxis(x, Qt::AlignBottom);
    if (!chart->axes(Qt::Vertical).contains(y)) chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

}  // namespace

TForm5::TForm5(HistoryStore& store, StepDispatcher& dispatcher)
    : QMainWindow(nullptr), store_(store), dispatcher_(dispatcher) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("学习进度"));
    // Qt leaves this window out when it decides whether the last window has closed, so an open
    // progress window does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(WindowFont(12));
    resize(kClientWidth, kClientHeight);
    // Comes after setWindowTitle, whose text names the tab control, and before the connections,
    // which need the control pointers. Adding the first tab also changes the current index; as
    // currentChanged is not connected yet, no chart is built at that point.
    BuildControls();
    chooseFile_ = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, tr("导出学习进度"), tr("学习进度.csv"),
                                            tr("CSV 文件 (*.csv)"));
    };
    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm5::ShowPage);
    // A round recorded by any practice window shows at once.
    store_.AddRecorded(this, [this] {
        // A hidden window can ignore the round, since showEvent loads everything afresh.
        if (isVisible()) Refresh();
    });
}

// The callback in the store holds this window's pointer, so it has to go before the window does.
// The store must therefore outlive the window.
TForm5::~TForm5() {
    store_.RemoveRecorded(this);
}

void TForm5::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    auto* layout = new QVBoxLayout(client);
    Label1 = new QLabel(client);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setAccessibleName(windowTitle());
    layout->addWidget(PageControl1, 1);
    // Pages are added in the order of kFigures, so a tab's index is also the index into Charts,
    // Tables, Rows and drawn_. ShowPage relies on this.
    for (std::size_t i = 0; i < kPages; ++i) {
        // Built from no data, only to obtain the figure's title.
        const FigureTable empty = TableOf({}, kFigures[i]);
        const QString title = Shown(empty.title);
        auto* page = new QWidget(PageControl1);
        auto* pageLayout = new QVBoxLayout(page);
        Charts[i] = new QChartView(page);
        Charts[i]->setObjectName(QStringLiteral("Chart%1").arg(i + 1));
        Charts[i]->setRenderHint(QPainter::Antialiasing);
        Charts[i]->setAccessibleName(title);
        // Keeps the chart out of the keyboard's tab order, so that focus goes to the table with
        // the same figures.
        Charts[i]->setFocusPolicy(Qt::NoFocus);
        pageLayout->addWidget(Charts[i], 3);
        // A view does not own its model; the page as parent frees it.
        Rows[i] = new FigureTableModel(page);
        Tables[i] = new QTableView(page);
        Tables[i]->setObjectName(QStringLiteral("Table%1").arg(i + 1));
        Tables[i]->setModel(Rows[i]);
        Tables[i]->setAccessibleName(tr("%1（数据）").arg(title));
        Tables[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Tables[i]->setSelectionBehavior(QAbstractItemView::SelectRows);
        Tables[i]->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        Tables[i]->verticalHeader()->setDefaultSectionSize(22);
        pageLayout->addWidget(Tables[i], 2);
        PageControl1->addTab(page, title);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(tr("导出 CSV…"), client);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(tr("关闭"), client);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        // text() returns a copy, so the ellipsis disappears from the announced name only and stays
        // on the button.
        b->setAccessibleName(b->text().remove(QChar(0x2026)));
        FitButtonCaption(b);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void TForm5::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Only a show requested by the program reloads the figures.
    if (!event->spontaneous()) Refresh();
}

// Lightness runs from 0 to 255, so a background in the lower half counts as dark. The palette is
// read anew for each chart built.
bool TForm5::Dark() const {
    return palette().color(QPalette::Window).lightness() < 128;
}

void TForm5::Refresh() {
    dispatcher_.RunHandler([this] {
        // Replaced first, because the label, the tables and the charts below are all derived from
        // it.
        series_ = MakeProgressSeries(store_.Progress());
        // The label needs the rounds of all days together: days with 3, 5 and 2 rounds give 10
        // rounds on 3 days.
        int rounds = 0;
        for (const auto& d : series_.days) rounds += d.rounds;
        QString counts = tr("共 %1 轮，%2 天").arg(rounds).arg(series_.days.size());
        if (!series_.sends.empty())
            counts = tr("%1；发报 %2 轮").arg(counts).arg(series_.sends.size());
        Label1->setText(store_.Keeping() ? counts : tr("%1（只在内存中，不写入文件）").arg(counts));
        for (std::size_t i = 0; i < kPages; ++i) {
            Rows[i]->SetTable(TableOf(series_, kFigures[i]));
            Charts[i]->setAccessibleDescription(
                tr("%1 行数据，见下方的表格").arg(Rows[i]->rowCount()));
            // Marks the chart as out of date without building it. All flags are cleared before
            // ShowPage runs, which redraws the current page; the others wait until they are
            // selected.
            drawn_[i] = false;
        }
        ShowPage(PageControl1->currentIndex());
    });
}

// QTabWidget reports -1 when it has no current page, so the sign is tested before the cast to an
// unsigned index.
void TForm5::ShowPage(int index) {
    // A page's chart is built when the page is first shown after the figures were loaded.
    if (index < 0 || static_cast<std::size_t>(index) >= kPages) return;
    const auto i = static_cast<std::size_t>(index);
    if (drawn_[i]) return;
    drawn_[i] = true;
    // The old chart is fetched before the swap and deleted after it, so the view never points at a
    // freed chart. The first time round it is the empty chart that QChartView made for itself.
    QChart* old = Charts[i]->chart();
    Charts[i]->setChart(MakeChart(kFigures[i]));
    // The view lets its old chart go.
    delete old;
}

// Builds a new chart from series_ and hands it over without an owner; ShowPage gives it to the
// view. Each case adds its own series and axes, and the fonts of the axes are set at the end for
// all cases alike.
QChart* TForm5::MakeChart(Figure figure) const {
    auto* chart = new QChart;
    // Applying a theme resets fonts and colours, so it comes before any other styling.
    chart->setTheme(Dark() ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart->setTitleFont(WindowFont(14));
    chart->setTitle(Shown(TableOf({}, figure).title));
    chart->legend()->setFont(WindowFont(12));
    const ProgressSeries& s = series_;
    switch (figure) {
        case Figure::AccuracyPerDay:
        case Figure::MinutesPerDay: {
            // Both figures are one line over the days and differ only in value, name and scale:
            // accuracy has a fixed 0 to 100, minutes go up to the highest day.
            const bool accuracy = figure == Figure::AccuracyPerDay;
            auto* line = new QLineSeries;
            line->setName(accuracy ? tr("正确率 (%)") : tr("分钟"));
            // Up to 120 days each point gets a marker; beyond that only the line is drawn. With a
            // single day there is no line, and the marker alone shows it.
            line->setPointsVisible(s.days.size() <= 120);
            QList<QPointF> points;
            // Starting at 1 keeps the axis usable when there are no days or all values are
            // smaller.
            qreal highest = 1;
            for (const auto& d : s.days) {
                const qreal y = accuracy ? d.accuracyPercent : d.minutes;
                points.append({DayAt(d.day), y});
                highest = std::max(highest, y);
            }
            line->replace(points);
            Attach(
                chart, line, TimeAxis(QStringLiteral("yyyy-MM-dd")),
                accuracy ? ValueAxis(tr("正确率 (%)"), 0, 100) : ValueAxis(tr("分钟"), 0, highest));
            break;
        }
        case Figure::SpeedOverTime: {
            auto* overall = new QLineSeries;
            overall->setName(tr("总速度 (wpm)"));
            auto* character = new QLineSeries;
            character->setName(tr("字符速度 (wpm)"));
            QList<QPointF> o, c;
            qreal highest = 1;
            for (const auto& p : s.speeds) {
                // QDateTimeAxis counts in milliseconds since the epoch, so the start time serves
                // directly as x.
                const auto x = static_cast<qreal>(p.startedMs);
                o.append({x, p.overallWpm});
                c.append({x, p.characterWpm});
                highest = std::max({highest, p.overallWpm, p.characterWpm});
            }
            overall->replace(o);
            character->replace(c);
            // One pair of axes for both lines, so that their heights can be compared.
            auto* x = TimeAxis(QStringLiteral("yyyy-MM-dd"));
            auto* y = ValueAxis(tr("速度 (wpm)"), 0, highest);
            Attach(chart, overall, x, y);
            Attach(chart, character, x, y);
            break;
        }
        case Figure::Characters: {
            // The weakest in a set of their own, so that they stand out in its colour.
            auto* others = new QBarSet(tr("正确率 (%)"));
            auto* weakest = new QBarSet(tr("最弱的字符"));
            QStringList names;
            // Each set needs a value for each character, because a bar belongs to its category by
            // index. A weakest character at 72 % puts 0 into one set and 72 into the other, and
            // stacking shows them as a single bar 72 high.
            for (const auto& c : s.characters) {
                names << Q(std::u32string(1, c.character));
                *others << (c.weakest ? 0.0 : c.accuracyPercent);
                *weakest << (c.weakest ? c.accuracyPercent : 0.0);
            }
            auto* bars = new QStackedBarSeries;
            bars->append(others);
            bars->append(weakest);
            auto* x = new QBarCategoryAxis;
            x->append(names);
            Attach(chart, bars, x, ValueAxis(tr("正确率 (%)"), 0, 100));
            break;
        }
        case Figure::Confused: {
            auto* counts = new QBarSet(tr("次数"));
            QStringList names;
            qreal highest = 1;
            // Most confused at the top: a horizontal chart lists its categories bottom up.
            for (auto p = s.confused.rbegin(); p != s.confused.rend(); ++p) {
                names << tr("%1 抄成 %2")
                             .arg(Q(std::u32string(1, p->sent)), Q(std::u32string(1, p->copied)));
                *counts << p->count;
                highest = std::max<qreal>(highest, p->count);
            }
            auto* bars = new QHorizontalBarSeries;
            bars->append(counts);
            chart->addSeries(bars);
            // In a horizontal bar series the categories belong to the vertical axis and the values
            // to the horizontal one.
            auto* y = new QBarCategoryAxis;
            y->append(names);
            chart->addAxis(y, Qt::AlignLeft);
            bars->attachAxis(y);
            auto* x = ValueAxis(tr("次数"), 0, highest);
            x->setLabelFormat(QStringLiteral("%d"));
            chart->addAxis(x, Qt::AlignBottom);
            bars->attachAxis(x);
            // There is only one set, and the axis title already names it.
            chart->legend()->hide();
            break;
        }
        case Figure::ItemSpeed: {
            auto* line = new QLineSeries;
            line->setName(tr("速度 (wpm)"));
            // The line joins all items in order, and each item also goes into one of two marker
            // series, which tell right from wrong by colour and shape.
            auto* right = new QScatterSeries;
            right->setName(tr("抄对"));
            auto* missed = new QScatterSeries;
            missed->setName(tr("抄错"));
            missed->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
            // Starting values for the search below, each to be replaced by real speeds.
            qreal lowest = 1000, highest = 0;
            for (std::size_t i = 0; i < s.lastItems.size(); ++i) {
                const QPointF p(static_cast<qreal>(i + 1), s.lastItems[i].wpm);
                line->append(p);
                (s.lastItems[i].right ? right : missed)->append(p);
                lowest = std::min(lowest, p.y());
                highest = std::max(highest, p.y());
            }
            // With no items, lowest would still be 1000 and the axis would start at 998; with 0 it
            // runs from 0 to 2.
            if (s.lastItems.empty()) lowest = 0;
            auto* x = ValueAxis(tr("第几项"), 1, static_cast<qreal>(s.lastItems.size()));
            x->setLabelFormat(QStringLiteral("%d"));
            // Leaves 2 wpm of room on both sides, but never goes below 0: speeds from 18 to 25 ask
            // for 16 to 27, before rounding to nice numbers.
            auto* y = ValueAxis(tr("速度 (wpm)"), std::max<qreal>(0, lowest - 2), highest + 2);
            Attach(chart, line, x, y);
            Attach(chart, right, x, y);
            Attach(chart, missed, x, y);
            // A start time of 0 leaves the title without a date.
            if (s.lastItemsStartedMs != 0) {
                chart->setTitle(
                    tr("%1（%2）")
                        .arg(chart->title(), QDateTime::fromMSecsSinceEpoch(s.lastItemsStartedMs)
                                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
            }
            break;
        }
        case Figure::SendRounds: {
            // Accuracy on the left, the speed sent on the right, a point a round.
            auto* accuracy = new QLineSeries;
            accuracy->setName(tr("正确率 (%)"));
            auto* speed = new QLineSeries;
            speed->setName(tr("发送速度 (wpm)"));
            for (QLineSeries* line : {accuracy, speed})
                line->setPointsVisible(s.sends.size() <= 120);
            QList<QPointF> a, w;
            qreal highest = 1;
            for (const SendPoint& p : s.sends) {
                const auto x = static_cast<qreal>(p.startedMs);
                // The accuracy of a send round is a fraction, unlike accuracyPercent of the days:
                // 0.95 becomes 95.
                a.append({x, p.accuracy * 100.0});
                w.append({x, p.figures.wpm});
                highest = std::max(highest, p.figures.wpm);
            }
            accuracy->replace(a);
            speed->replace(w);
            auto* x = TimeAxis(QStringLiteral("yyyy-MM-dd"));
            Attach(chart, accuracy, x, ValueAxis(tr("正确率 (%)"), 0, 100));
            auto* wpm = ValueAxis(tr("速度 (wpm)"), 0, highest);
            // Done by hand because Attach would put the speed axis on the left. The time axis is
            // already in the chart from the call above, so it is only attached here.
            chart->addSeries(speed);
            chart->addAxis(wpm, Qt::AlignRight);
            speed->attachAxis(x);
            speed->attachAxis(wpm);
            break;
        }
    }
    // Runs after the switch, when the axes of the chosen case are in the chart.
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsFont(WindowFont(11));
        axis->setTitleFont(WindowFont(12));
    }
    return chart;
}

void TForm5::Button1Click() {
    const QString name = chooseFile_(this);
    if (name.isEmpty()) return;
    // The name is captured by reference, so the handler has to run before RunHandler returns.
    dispatcher_.RunHandler([this, &name] {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // export leaves an existing file as it was.
        QSaveFile file(name);
        const std::string csv = ProgressCsv(series_);
        // The tests run in this order and stop at the first failure: commit is reached only after
        // a successful open and a write of the full length. A short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(csv.data(), static_cast<qint64>(csv.size())) !=
                static_cast<qint64>(csv.size()) ||
            !file.commit()) {
            // Thrown inside the handler, so that the dispatcher deals with the failure. The error
            // text is read while the file object still exists.
            throw KeylarkError(Tr("TForm5", "无法保存 %1：%2")
                                   .Arg(name.toStdString())
                                   .Arg(file.errorString().toStdString()));
        }
    });
}

}  // namespace keylark
