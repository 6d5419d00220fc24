#pragma once

#include "tests/Client/model/hooks/HookScene.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

// A forced rename: an instance without changes gets its name in its row and reads it back from
// there; one with a pending change gets it on the object, its row untouched.
inline void CheckForcedRename(testsupport::Catalogue::Engine engine) {
    HookScene s(engine);
    s.NameInstancesBySortamentAndCode();
    s.first->SetCode(QStringLiteral("1"));
    s.second->SetCode(QStringLiteral("2"));
    RenameSortamentExQueue().Execute(&s.c.persistence());
    s.c.save();
    ASSERT_EQ(s.second->GetName(), QStringLiteral("Лист 2"));

    s.sortament->SetName(QStringLiteral("Лента"));
    s.first->SetOptions(1); // a pending change
    ASSERT_EQ(RenameSortamentExQueue().Count(), 2);
    RenameSortamentExQueue().ExecuteForced(s.c.persistence());
    EXPECT_EQ(RenameSortamentExQueue().Count(), 0);
    EXPECT_EQ(RenameSortamentExQueue().FailedCount(), 0);

    const auto row = [&](TSortamentEx* instance) {
        QSqlQuery q(s.c.connect());
        q.prepare(QStringLiteral("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?"));
        q.addBindValue(instance->id());
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    };
    EXPECT_EQ(row(s.second), QStringLiteral("Лента 2"));
    EXPECT_EQ(s.second->GetName(), QStringLiteral("Лента 2"));
    EXPECT_FALSE(s.second->isDirty());
    EXPECT_EQ(row(s.first), QStringLiteral("Лист 1"));
    EXPECT_EQ(s.first->GetName(), QStringLiteral("Лента 1"));
    EXPECT_TRUE(s.first->isDirty());
}
