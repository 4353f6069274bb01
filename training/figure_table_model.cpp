// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/figure_table_model.h"

#include "ui/shown_text.h"

namespace keylark {

// Hands a table of ready-made texts to Qt views. SetTable swaps the table between the begin and
// end of a model reset, so that views drop the indexes they hold and ask again. Counts, cells and
// headers are all read from that one stored table.
void FigureTableModel::SetTable(FigureTable table) {
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

int FigureTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int FigureTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.captions.size());
}

QVariant FigureTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    // A row may be shorter than the captions: the column is held against this row's own length, so
    // a missing cell reads as empty.
    if (row >= table_.rows.size() || column >= table_.rows[row].size()) return {};
    return QString::fromStdString(table_.rows[row][column]);
}

QVariant FigureTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Row headers count from 1: section 0 reads 1.
    if (orientation == Qt::Vertical) return section + 1;
    const auto at = static_cast<std::size_t>(section);
    return at < table_.captions.size() ? Shown(table_.captions[at]) : QVariant();
}

}  // namespace keylark
