#pragma once

#include "engine/period_figures.h"
#include "engine/stats.h"

#include <QString>
#include <QWidget>
#include <Qt>

#include <array>
#include <optional>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace orvex::app {

// The colour of a profit: green above 0, red below, muted at 0.
const char* profit_colour(double value);

// A profit factor as the tables show it: "--" without decided trades, "∞" without a loss.
QString profit_factor_text(std::optional<double> pf);

// A cell of the results' tables in the given colour, bold for totals.
QTableWidgetItem* figure_cell(const QString& text, const char* colour, bool bold,
                              Qt::Alignment align);

// The TP levels table, named "tp_levels": for every TP number what the same run closed there
// gives; the row of the best net points in gold with its mark, this run's target marked.
QTableWidget* tp_levels_widget();
void fill_tp_levels(QTableWidget* table, const std::vector<engine::TpLevelStats>& sweep,
                    int tp_target);

// The decided trades by the message's hour of the day and by its weekday (UTC), side by side:
// tables named "hours" and "weekdays".
class HoursPage : public QWidget {
    Q_OBJECT
public:
    explicit HoursPage(QWidget* parent = nullptr);
    void fill(const engine::Stats& stats) const;

    QTableWidget* hours = nullptr;
    QTableWidget* weekdays = nullptr;
};

} // namespace orvex::app
