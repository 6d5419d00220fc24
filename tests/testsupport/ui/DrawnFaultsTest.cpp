// The measure the window walk reads windows with, on widgets whose drawing is known: a push button at
// the size its style asks for shows its caption whole (the style draws it inside the frame), one
// squeezed below its caption does not; a cell is measured by the text its delegate draws, a text of the
// delegate's own for an empty value too.
#include "testsupport/ui/DrawnFaults.h"

#include <QPixmap>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

struct TButtonCase {
    const char* caption;
    int width; // 0: the width the style asks for
    bool picture;
    bool whole;
};

const TButtonCase kButtons[] = {
    {"Подробнее", 0, false, true},    {"Шаблон обозначения", 0, false, true},
    {"Добавить...", 0, true, true},   {"...", 24, false, true},
    {"Подробнее", 60, false, false},  {"Шаблон обозначения", 100, false, false},
    {"Добавить...", 72, true, false},
};

TEST(DrawnFaults, APushButtonIsCutOnlyBelowWhatItsCaptionNeedsWhereTheStyleDrawsIt) {
    QWidget window;
    for (const TButtonCase& c : kButtons) {
        SCOPED_TRACE(testing::Message() << c.caption << " at " << c.width);
        auto* button = new QPushButton(QString::fromUtf8(c.caption), &window);
        if (c.picture) {
            QPixmap picture(16, 16);
            picture.fill(Qt::darkGreen);
            button->setIcon(QIcon(picture));
        }
        button->resize(c.width > 0 ? c.width : button->sizeHint().width(), button->sizeHint().height());
        EXPECT_EQ(testsupport::PushButtonShowsWholeText(button), c.whole);
    }
}

// Draws "[не используется]" for an empty value, as the codifier's value columns do.
class TNotUsedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const QString text = QStyledItemDelegate::displayText(value, locale);
        return text.isEmpty() ? QStringLiteral("[не используется]") : text;
    }
};

TEST(DrawnFaults, ACellIsMeasuredByTheTextItsDelegateDraws) {
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Значение"), QStringLiteral("Код")});
    model.setItem(0, 1, new QStandardItem(QStringLiteral("01")));
    QTreeView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(0, new TNotUsedDelegate(&view));
    view.resize(400, 200);
    view.show();
    view.setColumnWidth(0, 80);
    testsupport::LayOutNow();
    EXPECT_EQ(testsupport::CutCellsShown(&view), QStringList{QStringLiteral("[не используется]")});
    view.setColumnWidth(0, 200);
    EXPECT_EQ(testsupport::CutCellsShown(&view), QStringList());
}

} // namespace
