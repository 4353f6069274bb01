// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// One of the progress figures' tables (training/progress_series.h) as a Qt item model, for the
// list beside its chart: what a screen reader reads of the chart. The cells are the table's own
// texts; nothing is computed here.

#include <QAbstractTableModel>

#include "training/progress_series.h"

namespace keylark {

class FigureTableModel : public QAbstractTableModel {
  public:
    explicit FigureTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetTable(FigureTable table);
    const FigureTable& Table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    FigureTable table_;
};

}  // namespace keylark
