/*
 * Lists a run's messages in a table, narrows them by verdict and shows the whole text of the
 * current one. Rows sit in MessageTableModel, VerdictFilterModel passes on those its filter
 * accepts, and the table reads from that proxy, so a row number in the view is not a row number in
 * the model. One function, passes(), decides which verdicts belong to which filter, for the proxy
 * and for the counts beside the selector alike. New messages come in through set_messages(), which
 * counts them, hands them to the model and clears the text pane, while the chosen filter stays in
 * force.
 */
#include "app/message_list.h"

#include "app/chart_parts.h"
#include "app/page_layout.h"
#include "app/style.h"
#include "report/value_forms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <chrono>

namespace orvex::app {

namespace {

// Groups several verdicts under one filter: a forwarded post counts as not evaluable, a message
// without text as no signal. The three narrow filters do not overlap, so a message is counted
// under one of them at most.
bool passes(VerdictFilter filter, engine::Verdict verdict) {
    switch (filter) {
    case VerdictFilter::All:
        return true;
    case VerdictFilter::Trades:
        return verdict == engine::Verdict::Trade;
    case VerdictFilter::NotEvaluable:
        return verdict == engine::Verdict::NotEvaluable ||
               verdict == engine::Verdict::NoPriceData || verdict == engine::Verdict::Forwarded;
    case VerdictFilter::NoSignal:
        return verdict == engine::Verdict::NoSignal || verdict == engine::Verdict::NoText;
    }
    // Reached when the value is no enumerator, such as the -1 a combo box reports without a
    // current item; every message is then listed.
    return true;
}

QColor verdict_colour(const engine::MessageVerdict& m) {
    switch (m.verdict) {
    case engine::Verdict::Trade:
        // The result is optional, and an empty one equals neither Loss nor Win, so a trade without
        // a result gets the third colour, as does one with another outcome.
        return QColor(m.result == engine::Outcome::Loss  ? LOSS_TEXT
                      : m.result == engine::Outcome::Win ? WIN_COLOUR
                                                         : "#8ecae6");
    case engine::Verdict::NotEvaluable:
    case engine::Verdict::NoPriceData:
    case engine::Verdict::Forwarded:
        return QColor("#e9c46a");
    case engine::Verdict::NoSignal:
    case engine::Verdict::NoText:
        break;
    }
    return QColor(MUTED_TEXT);
}

QString first_line(const std::string& text) {
    return QString::fromStdString(report::one_line(text, 120));
}

} // namespace

MessageTableModel::MessageTableModel()
    : RowsModel({"Time (UTC)", "Verdict", "Result or reason", "Message"}) {}

// Answers two roles only, the text and its colour; for other roles the empty value leaves the view
// to its defaults. The index must be one of this model, not of the filter proxy, since its row
// goes straight to message().
QVariant MessageTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const engine::MessageVerdict& m = message(index.row());
    if (role == Qt::ForegroundRole) {
        return index.column() == Text ? QColor(TEXT) : verdict_colour(m);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (static_cast<Column>(index.column())) {
    case Time:
        // The last four characters of the formatted time are cut off to shorten the cell.
        return utc_text(
                   std::chrono::duration_cast<std::chrono::milliseconds>(m.time.time_since_epoch())
                       .count())
            .chopped(4);
    case Verdict:
        return QString::fromUtf8(engine::to_text(m.verdict).data(),
                                 static_cast<qsizetype>(engine::to_text(m.verdict).size()));
    case Detail:
        // A result takes precedence over a reason, and with neither the cell stays empty.
        if (m.result) {
            return QString::fromLatin1(engine::to_text(*m.result).data(),
                                       static_cast<qsizetype>(engine::to_text(*m.result).size()));
        }
        if (m.reason) {
            return QString::fromLatin1(engine::to_text(*m.reason).data(),
                                       static_cast<qsizetype>(engine::to_text(*m.reason).size()));
        }
        return QString();
    case Text:
        return first_line(m.text);
    case ColumnCount:
        break;
    }
    return {};
}

void VerdictFilterModel::set_filter(VerdictFilter filter) {
    filter_ = filter;
    // Makes the proxy ask filterAcceptsRow() about its rows again. It has to follow the
    // assignment, or the rows would be judged by the old filter.
    invalidateFilter();
}

bool VerdictFilterModel::filterAcceptsRow(int row, const QModelIndex&) const {
    // The cast is unchecked: the source model must be a MessageTableModel, as the one MessagesPage
    // sets. The row counts in that source model.
    const auto* source = static_cast<const MessageTableModel*>(sourceModel());
    return passes(filter_, source->message(row).verdict);
}

MessagesPage::MessagesPage(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* bar = new QHBoxLayout;
    // The entries must keep the order of VerdictFilter, because the chosen index is cast to it
    // below: index 2, "Not evaluable", becomes VerdictFilter::NotEvaluable.
    filter = selector({QStringLiteral("All messages"), QStringLiteral("Trades"),
                       QStringLiteral("Not evaluable"), QStringLiteral("No signal")});
    filter->setObjectName(QStringLiteral("verdict_filter"));
    filter->setToolTip(QStringLiteral("Show all messages of the period, or only those with one "
                                      "verdict."));
    counts = new QLabel;
    counts->setObjectName(QStringLiteral("verdict_counts"));
    counts->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; %2").arg(HINT_TEXT, font_css(8)));
    bar->addWidget(filter);
    bar->addSpacing(10);
    bar->addWidget(counts, 1);
    column->addLayout(bar);

    model = new MessageTableModel;
    // A proxy does not take ownership of its source model, so the page becomes the parent that
    // deletes it.
    model->setParent(this);
    filtered = new VerdictFilterModel(this);
    filtered->setSourceModel(model);
    table = new QTableView;
    style_results_table(table, QStringLiteral("messages"));
    table->setModel(filtered);
    table->horizontalHeader()->setStretchLastSection(true);

    text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("message_text"));
    text->setReadOnly(true);
    text->setFont(app_font(8));
    text->setStyleSheet(QStringLiteral("QPlainTextEdit#message_text { background: %1; color: %2; "
                                       "border: 1px solid %3; }")
                            .arg(PLOT, TEXT, RULE));
    auto* split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(5);
    split->addWidget(table);
    split->addWidget(text);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);

    connect(filter, &QComboBox::currentIndexChanged, this,
            [this](int index) { filtered->set_filter(static_cast<VerdictFilter>(index)); });
    // The selection model exists only once the table has its model, and another setModel() would
    // replace it, so this connection must come after that call.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The index belongs to the proxy and is mapped back first. If only the third
                // message passes the filter, view row 0 stands for model row 2. An invalid index,
                // as when no row is current, empties the pane.
                text->setPlainText(
                    current.isValid()
                        ? QString::fromStdString(
                              model->message(filtered->mapToSource(current).row()).text)
                        : QString());
            });
}

void MessagesPage::set_messages(std::vector<engine::MessageVerdict> messages) const {
    // Indexed by VerdictFilter. Slot 0 stays unused, as the number of all messages is the vector's
    // size. With 3 Trade, 2 NotEvaluable, 1 Forwarded, 3 NoSignal and 1 NoText, slots 1 to 3 end
    // at 3, 3 and 4.
    std::array<int, 4> count{};
    for (const engine::MessageVerdict& m : messages) {
        for (int f = 1; f < 4; ++f) {
            count[static_cast<std::size_t>(f)] += passes(static_cast<VerdictFilter>(f), m.verdict);
        }
    }
    counts->setText(QStringLiteral("%1 messages \u00b7 %2 trades \u00b7 %3 not evaluable \u00b7 %4 "
                                   "without a signal")
                        .arg(messages.size())
                        .arg(count[1])
                        .arg(count[2])
                        .arg(count[3]));
    // The vector is moved from here, so its counting and size() have to come before.
    model->set_rows(std::move(messages));
    // Measured after the rows are in, so that the widths fit the new contents. The detail column
    // has a fixed width and the message column takes the rest.
    table->resizeColumnToContents(MessageTableModel::Time);
    table->resizeColumnToContents(MessageTableModel::Verdict);
    table->setColumnWidth(MessageTableModel::Detail, 190);
    text->clear();
}

} // namespace orvex::app
