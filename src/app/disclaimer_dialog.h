#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvex::app {

// The legal notices shown before the first start.
extern const char* const DISCLAIMER_TEXT;

// Modal dialog with the notices, two statements to tick and the CONTINUE button.
class DisclaimerDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog over `master` and shows it at once.
    explicit DisclaimerDialog(QWidget* master = nullptr);

    // True only after CONTINUE was pressed with both statements ticked.
    bool is_accepted() const { return accepted_; }

    QPlainTextEdit* notice = nullptr;
    QCheckBox* statement_1 = nullptr;
    QCheckBox* statement_2 = nullptr;
    QPushButton* btn_continue = nullptr;

    void _on_check();
    void _on_accept();
    void _on_close();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool all_ticked() const;

    bool accepted_ = false;
};

} // namespace orvex::app
