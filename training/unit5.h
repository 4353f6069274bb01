// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The progress window "学习进度": the history's figures as charts (Qt Charts), a page each —
// accuracy per day, speed over time, minutes practised per day, each character's accuracy with
// the weakest marked, the most confused pairs, the speed curve of the last round of items (all of
// copy practice), and send practice's rounds, their accuracy and speed sent — each with its
// figures listed beneath it (what a screen reader reads), and all of them saved as one CSV file
// on request. The figures are loaded from the history each time the window is shown, and again
// after each round recorded while it is shown; what the window shows is what
// training/progress_series.h gives.

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtCharts/QChartView>
#include <array>
#include <functional>

#include "training/figure_table_model.h"
#include "training/history_store.h"
#include "training/progress_series.h"
#include "ui/step_dispatcher.h"

namespace keylark {

class TForm5 : public QMainWindow {
    Q_DECLARE_TR_FUNCTIONS(TForm5)

  public:
    // `dispatcher`: the program's handlers, whose failures are shown in its one place.
    // The window follows the rounds recorded in `store` while it is shown.
    TForm5(HistoryStore& store, StepDispatcher& dispatcher);
    ~TForm5() override;

    // Loads the figures and shows them (when the window is shown).
    void Refresh();
    void Button1Click();  // save the figures as CSV
    // Shows the page of the figure at `index` (its chart built if need be).
    void ShowPage(int index);

    const ProgressSeries& Series() const { return series_; }
    static constexpr std::size_t kPages = std::size(kFigures);

    // Asks where to save the figures; an empty name cancels. A save dialog by default.
    using FileNameChooser = std::function<QString(QWidget* parent)>;
    void SetFileNameChooser(FileNameChooser chooser) { chooseFile_ = std::move(chooser); }

    QTabWidget* PageControl1;                    // a page a figure
    std::array<QChartView*, kPages> Charts;      // the charts, in the order of kFigures
    std::array<QTableView*, kPages> Tables;      // their figures listed
    std::array<FigureTableModel*, kPages> Rows;  // what the lists show
    QLabel* Label1;                              // how many rounds on how many days
    QPushButton* Button1;                        // "导出 CSV…"
    QPushButton* Button2;                        // "关闭"

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    QChart* MakeChart(Figure figure) const;
    bool Dark() const;

    HistoryStore& store_;
    StepDispatcher& dispatcher_;
    ProgressSeries series_;
    std::array<bool, kPages> drawn_{};  // the page's chart shows the figures loaded
    FileNameChooser chooseFile_;
};

}  // namespace keylark
