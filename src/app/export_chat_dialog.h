#pragma once

#include "run/message_file.h"

#include <QDialog>
#include <QString>

#include <vector>

class QPushButton;
class QTreeWidget;

namespace orvex::app {

// The chat choice of a whole-account export: one row per chat with its type, id and number of
// messages, the chat chosen before (or else the first with messages) selected.
class ExportChatDialog : public QDialog {
    Q_OBJECT
public:
    ExportChatDialog(const std::vector<run::ExportChat>& chats, const QString& current,
                     QWidget* parent = nullptr);

    // The chat selected, as the Chat field keeps it: its name, or its id when another chat has
    // the same name (or it has none); empty without a selection.
    QString choice() const;

    QTreeWidget* list = nullptr;
    QPushButton* btn_choose = nullptr;

private:
    std::vector<run::ExportChat> chats_;
};

} // namespace orvex::app
