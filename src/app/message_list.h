#pragma once

#include "app/rows_model.h"
#include "engine/message_verdict.h"

#include <QSortFilterProxyModel>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTableView;

namespace orvex::app {

// Which messages the Messages view lists: all, those that became trades, the signals that did
// not become one (no price data and forwarded posts left out among them), the messages without a
// signal (or text).
enum class VerdictFilter { All, Trades, NotEvaluable, NoSignal };

// Every message of a run's period, one row each: time, verdict, the detail (result or reason)
// and the text's first line.
class MessageTableModel : public RowsModel<engine::MessageVerdict, 4> {
public:
    enum Column { Time, Verdict, Detail, Text, ColumnCount };

    MessageTableModel();
    const engine::MessageVerdict& message(int r) const { return row(r); }
    QVariant data(const QModelIndex& index, int role) const override;
};

// Keeps the rows of one verdict filter.
class VerdictFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set_filter(VerdictFilter filter);

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    VerdictFilter filter_ = VerdictFilter::All;
};

// The Messages view of the results: the verdict filter with its counts, the list, and the whole
// text of the selected message.
class MessagesPage : public QWidget {
    Q_OBJECT
public:
    explicit MessagesPage(QWidget* parent = nullptr);

    void set_messages(std::vector<engine::MessageVerdict> messages) const;

    QComboBox* filter = nullptr;
    QLabel* counts = nullptr;
    QTableView* table = nullptr;
    MessageTableModel* model = nullptr;
    VerdictFilterModel* filtered = nullptr;
    QPlainTextEdit* text = nullptr;
};

} // namespace orvex::app
