/*
 * Checks how a date entry reads typed text and how its calendar pop-up writes a day back into the
 * field. The Calendar fixture opens the pop-up by clicking the button, and its tests then pick a
 * day, close the pop-up or press Enter. Each outcome is read from the field's text and from
 * whether a modal widget is still active.
 */
#include "app/date_entry.h"
#include "app/widget_test_support.h"
#include "settings/date_text.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace orvex::app {
namespace {

using std::chrono::year_month_day;
using testing::settle;

TEST(DateEntry, GetterReadsOnlyRealDatesInYearMonthDayForm) {
    using std::chrono::day;
    using std::chrono::month;
    using std::chrono::year;
    struct Case {
        const char* text;
        std::optional<year_month_day> expected;
    };
    // Single-digit months and days and outer spaces are accepted. A year without exactly four
    // digits, a three-digit month, another separator, trailing text or a day the calendar lacks,
    // such as 29 February 2023, gives nothing.
    const Case cases[] = {
        {"2023-01-15", year_month_day{year{2023}, month{1}, day{15}}},
        {" 2023-01-15 ", year_month_day{year{2023}, month{1}, day{15}}},
        {"2023-1-5", year_month_day{year{2023}, month{1}, day{5}}},
        {"2024-02-29", year_month_day{year{2024}, month{2}, day{29}}},
        {"2023-02-29", std::nullopt},
        {"2023-02-30", std::nullopt},
        {"2023-13-01", std::nullopt},
        {"15.01.2023", std::nullopt},
        {"23-01-15", std::nullopt},
        {"02023-01-15", std::nullopt},
        {"2023-001-15", std::nullopt},
        {"2023-01-15x", std::nullopt},
        {"2023/01/15", std::nullopt},
        {"2023-01-", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    QWidget parent;
    auto* grid = new QGridLayout(&parent);
    DateEntry entry = make_date_entry(&parent, grid, {1, 1, Qt::AlignLeft, {10, 5, 10, 5}});
    EXPECT_TRUE(entry.field->text().isEmpty());
    for (const auto& c : cases) {
        entry.field->setText(QString::fromUtf8(c.text));
        // The quotes in the failure message make blank and padded inputs visible.
        EXPECT_EQ(entry.get_fn(), c.expected) << '"' << c.text << '"';
    }
    // Writing pads month and day to two digits, although the getter also reads them unpadded.
    EXPECT_EQ(settings::date_text(year_month_day{year{2024}, month{3}, day{7}}), "2024-03-07");
}

class Calendar : public ::testing::Test {
protected:
    void SetUp() override {
        grid = new QGridLayout(&parent);
        // The field starts with a known date, so the tests can tell an untouched field from a
        // written one.
        entry =
            make_date_entry(&parent, grid, {0, 0, Qt::AlignLeft, {}}, QStringLiteral("2020-01-01"));
        parent.show();
        QTest::mouseClick(parent.findChild<QPushButton*>(QStringLiteral("calendar_button")),
                          Qt::LeftButton);
        settle();
        // The click returns while the pop-up is still open, which lets the tests drive it. Without
        // an active dialog this stays null, so each test asserts it before use.
        popup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    }
    QWidget parent;
    QGridLayout* grid = nullptr;
    DateEntry entry;
    QDialog* popup = nullptr;
};

TEST_F(Calendar, SelectWritesTheDayIntoTheField) {
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Select Date"));
    EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
    // The pop-up opens 30 pixels below the field's top edge, aligned with its left edge.
    EXPECT_EQ(popup->pos(), entry.field->mapToGlobal(QPoint(0, 30)));
    popup->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 3, 7));
    auto* select = popup->findChild<QPushButton*>();
    // findChild returns the first push button it meets, so the text confirms that it is the right
    // one before the click.
    ASSERT_EQ(select->text(), QStringLiteral("✔ Select"));
    QTest::mouseClick(select, Qt::LeftButton);
    settle();
    EXPECT_EQ(entry.field->text(), QStringLiteral("2024-03-07"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Calendar, ClosingOtherwiseLeavesTheField) {
    ASSERT_NE(popup, nullptr);
    popup->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 3, 7));
    // Selecting a day only changes the calendar; closing without Select must not carry it into the
    // field.
    popup->close();
    settle();
    EXPECT_EQ(entry.field->text(), QStringLiteral("2020-01-01"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Calendar, OpensOnTheFieldsDayAndEnterPicksADay) {
    ASSERT_NE(popup, nullptr);
    auto* calendar = popup->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->yearShown(), 2020);
    EXPECT_EQ(calendar->monthShown(), 1);
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1));
    calendar->setSelectedDate(QDate(2020, 1, 15));
    // This is the name Qt gives the day grid inside QCalendarWidget. The key has to go to that
    // view, as it is the one that handles Enter on a day.
    auto* days = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    settle();
    // Enter both writes the day and closes the pop-up, with no click on Select.
    EXPECT_EQ(entry.field->text(), QStringLiteral("2020-01-15"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(CalendarOfAField, OpensOnTodayWithoutADateInTheField) {
    QWidget parent;
    auto* grid = new QGridLayout(&parent);
    // Month 13 is no date, so the calendar has nothing to open on and falls back to the current
    // day.
    DateEntry entry =
        make_date_entry(&parent, grid, {0, 0, Qt::AlignLeft, {}}, QStringLiteral("2024-13-01"));
    QDialog* popup = open_calendar(entry.field);
    auto* calendar = popup->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    popup->close();
    settle();
}

} // namespace
} // namespace orvex::app
