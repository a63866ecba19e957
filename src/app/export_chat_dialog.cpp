/*
 * Shows the chats of an export as rows and turns the selected row into the text that identifies
 * the chat. The rows are added in the order of chats_, and choice() uses the row number as an
 * index into it, so the list must not be sorted or filtered on its own. The text goes both ways:
 * choice() gives a name or an id, and the constructor accepts either as `current` to find the row
 * again.
 */
#include "app/export_chat_dialog.h"

#include "app/page_layout.h"
#include "app/style.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex::app {

namespace {

// The chat is itself in the list, so a count of one means that no other has its name. With "Gold",
// "Gold" and "News", only "News" stands alone.
bool named_alone(const std::vector<run::ExportChat>& chats, const run::ExportChat& chat) {
    return !chat.name.empty() &&
           std::count_if(chats.begin(), chats.end(), [&](const run::ExportChat& other) {
               return other.name == chat.name;
           }) == 1;
}

} // namespace

ExportChatDialog::ExportChatDialog(const std::vector<run::ExportChat>& chats,
                                   const QString& current, QWidget* parent)
    : QDialog(parent), chats_(chats) {
    setObjectName(QStringLiteral("export_chat_dialog"));
    setWindowTitle(QStringLiteral("ORVEX · Choose the chat"));
    // The selector names this dialog, so the background does not spread to its child widgets.
    setStyleSheet(QStringLiteral("QDialog#export_chat_dialog { background: %1; }").arg(BG));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(8);
    layout->addWidget(
        make_label(QStringLiteral("WHOLE-ACCOUNT EXPORT"), GOLD, BG, 11, FontStyle::Bold));
    layout->addWidget(
        help_text(QStringLiteral("This export holds several chats. Choose the one whose signals "
                                 "are tested.\nPublic channels hold only your own posts here: "
                                 "export them with \"Export chat history\".")));

    list = new QTreeWidget;
    list->setObjectName(QStringLiteral("export_chats"));
    list->setColumnCount(4);
    list->setHeaderLabels({QStringLiteral("Chat"), QStringLiteral("Type"), QStringLiteral("ID"),
                           QStringLiteral("Messages")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setFont(app_font(9));
    list->header()->setFont(app_font(9, FontStyle::Bold));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->setStyleSheet(
        QStringLiteral("QTreeWidget { background: %1; color: %2; border: 1px solid %3; "
                       "selection-background-color: #2a2000; selection-color: %4; }"
                       "QTreeWidget::item { padding: 2px 10px 2px 0px; }"
                       "QHeaderView::section { background: %5; color: %4; border: none; "
                       "padding: 4px; }")
            .arg(FIELD, TEXT, DIM_GOLD, GOLD, CARD));
    QTreeWidgetItem* selected = nullptr;
    for (const run::ExportChat& chat : chats_) {
        auto* item =
            new QTreeWidgetItem(list, {QString::fromStdString(run::display_name(chat)) +
                                           (chat.left ? QStringLiteral("  (left)") : QString()),
                                       QString::fromStdString(chat.type), QString::number(chat.id),
                                       QString::number(chat.messages)});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // Chats without messages are dimmed but can still be selected.
        if (chat.messages == 0) {
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, QColor(QString::fromLatin1(DIM_GOLD)));
            }
        }
        const bool is_current =
            !current.isEmpty() &&
            (current == QString::fromStdString(chat.name) || current == QString::number(chat.id));
        // A given `current` is matched by name or id, even if that chat has no messages. If it
        // matches no row, none is preselected, rather than a different chat being offered unasked.
        // The first chat with messages is the default only when `current` is empty.
        if (is_current || (!selected && current.isEmpty() && chat.messages > 0)) {
            selected = item;
        }
    }
    if (selected) {
        list->setCurrentItem(selected);
    }
    // Widths are measured from the contents, so this has to follow the filling of the rows. The
    // first column stretches over what is left.
    for (int c = 1; c < 4; ++c) {
        list->resizeColumnToContents(c);
        list->setColumnWidth(c, list->columnWidth(c) + 16);
    }
    list->setMinimumWidth(560);
    // The height grows with the rows up to a limit: 5 chats give 180, and from 13 on it stays at
    // 360.
    list->setMinimumHeight(std::min(360, 60 + 24 * static_cast<int>(chats_.size())));
    layout->addWidget(list);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    set_button_style(cancel, ButtonStyle::Dim, 6);
    btn_choose = new QPushButton(QStringLiteral("Use this chat"));
    btn_choose->setObjectName(QStringLiteral("btn_choose"));
    set_button_style(btn_choose, ButtonStyle::Gold, 6);
    buttons->addWidget(cancel);
    buttons->addWidget(btn_choose);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // The preselection above happened before the connection below, so its signal went unheard and
    // the button's first state has to be set by hand.
    btn_choose->setEnabled(selected != nullptr);
    connect(list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { btn_choose->setEnabled(item != nullptr); });
}

// This reads the current row whether the dialog was accepted or cancelled, so the caller has to
// check the dialog's result first. The name comes from the chat and not from the row's text, which
// may carry the "(left)" suffix.
QString ExportChatDialog::choice() const {
    const int row = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    if (row < 0) {
        return {};
    }
    const run::ExportChat& chat = chats_[static_cast<std::size_t>(row)];
    return named_alone(chats_, chat) ? QString::fromStdString(chat.name) : QString::number(chat.id);
}

} // namespace orvex::app
