#pragma once

#include <QAction>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace testsupport {

// The shown commands of a tool bar as the bar draws them at its present size. A command the bar has
// no room for goes to its "››" menu, where its button is hidden; a command without a picture draws
// its caption.
struct TBarCommands {
    QStringList inside;         // visible commands whose button is shown within the bar
    QStringList outside;        // visible commands the bar has no room for
    QStringList withoutPicture; // buttons drawing a caption, or no picture at all
    QStringList withoutTip;     // picture-only buttons with nothing to say what they do
    QStringList enabledWrong;   // buttons drawn enabled while their command is not, or the other way
    bool overflow = false;      // the "››" button is shown
};

inline TBarCommands BarCommands(QToolBar* bar) {
    TBarCommands drawn;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
        QWidget* button = bar->widgetForAction(action);
        if (!button || !button->isVisible() || !bar->rect().contains(button->geometry())) {
            drawn.outside << name;
            continue;
        }
        drawn.inside << name;
        auto* tool = qobject_cast<QToolButton*>(button);
        if (!tool)
            continue; // a field or a list of the bar, enabled as its own state says
        if (button->isEnabled() != action->isEnabled())
            drawn.enabledWrong << name;
        if (tool->icon().isNull() || tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
            drawn.withoutPicture << name;
        else if (tool->toolTip().isEmpty())
            drawn.withoutTip << name;
    }
    for (QToolButton* button : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        drawn.overflow = drawn.overflow || button->isVisible();
    return drawn;
}

// Every shown command of the bar is drawn within it, as a picture with a tool tip, enabled as its
// command is.
inline void ExpectEveryCommandDrawn(const TBarCommands& drawn) {
    EXPECT_EQ(drawn.outside, QStringList()) << "pushed out of the bar";
    EXPECT_FALSE(drawn.overflow);
    EXPECT_EQ(drawn.withoutPicture, QStringList());
    EXPECT_EQ(drawn.withoutTip, QStringList());
    EXPECT_EQ(drawn.enabledWrong, QStringList());
}

} // namespace testsupport
