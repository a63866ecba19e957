/*
 * Holds the rows of a table in memory and answers Qt's questions about its size and its column
 * titles, while a subclass supplies data() for the cells. The list changes only as a whole,
 * through set_rows.
 */
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace orvex::app {

// A table model over a list of rows with fixed, named columns; a subclass tells each cell.
template <typename Row, int COLUMNS> class RowsModel : public QAbstractTableModel {
public:
    // The reset pair tells attached views to drop their indexes and read everything again, so the
    // swap has to stay between the two calls.
    void set_rows(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // r is not checked: it must lie from 0 to rowCount() - 1.
    const Row& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : COLUMNS;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= COLUMNS) {
            return {};
        }
        return QString::fromLatin1(names_[static_cast<std::size_t>(section)]);
    }

protected:
    explicit RowsModel(std::array<const char*, COLUMNS> names) : names_(names) {}

private:
    std::array<const char*, COLUMNS> names_;
    std::vector<Row> rows_;
};

} // namespace orvex::app
