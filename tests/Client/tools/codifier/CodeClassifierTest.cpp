// The classifier by code over the codifier fixture, called as the automation request and the catalogue
// window call it: positioned by a full code or a location, choosing rows, showing an object in the
// catalogue through the caller's callback, and refusing a second call while it shows.
#include "Client/core/space/LocationObjects.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/Codification2.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/tools/codifier/CodifierWindowTestSupport.h"
#include "testsupport/ui/BarCommands.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTreeView>

namespace {

class CodeClassifierTest : public CodifierWindowTest {
protected:
    void TearDown() override {
        delete GetCodeClassifierForm(&space);
        CodifierWindowTest::TearDown();
    }
    // One call of the classifier with the act run on it while it shows; answers the call's result.
    osys::Object* Call(bool selecting, const QString& locate, std::function<void(TfrmCodification2*)> act,
                       TShowObjectCallback show = {}) {
        bool ran = false;
        WhenModal([&](QDialog* d) { act(qobject_cast<TfrmCodification2*>(d)); }, &ran);
        osys::Object* chosen = SelectByCodeClassifier(&space, selecting, locate, 0, std::move(show));
        EXPECT_TRUE(ran) << "the classifier did not show";
        return chosen;
    }
    static QStringList Rows(TfrmCodification2* w) {
        QStringList rows;
        for (int r = 0; r < w->Objects->rowCount(); ++r)
            rows << w->Objects->index(r, 2).data().toString();
        return rows;
    }
    static void SelectRows(TfrmCodification2* w, int count) {
        for (int r = 0; r < count; ++r)
            w->tvObjects->selectionModel()->select(w->Objects->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->tvObjects->selectionModel()->setCurrentIndex(w->Objects->index(0, 0),
                                                        QItemSelectionModel::NoUpdate);
    }
};

TEST_F(CodeClassifierTest, ALocateTextOpensAtTheGroupAndObjectItNames) {
    QString uncodedLocation = static_cast<TSelectedAbleObject*>(c.sortament)->DefaultLocation();
    const QString quote = QStringLiteral("C01'07");
    const struct {
        const char* name;
        QString locate;
        TCodificationGroup* group;
        osys::Object* focused;
    } cases[] = {
        // Сталь 20 has 010712 in Листы, but the lookup reads 1 as Тонкие: the deepest group wins.
        {"full code read down to the deepest group", QStringLiteral("C010712"), c.thin, nullptr},
        {"full code of a coded object", QStringLiteral("C") + c.instanceCoded->GetFullCode(), c.thin,
         c.instance},
        {"full code of a group only", QStringLiteral("C0107"), c.sheets, nullptr},
        {"a code nothing has", QStringLiteral("C99"), nullptr, nullptr},
        {"a code of 300 characters, cut to 255", QStringLiteral("C0107") + QString(296, QLatin1Char('9')),
         c.sheets, nullptr},
        {"a code holding a quote", quote, c.metals, nullptr},
        {"location of a coded object", QStringLiteral("L") + c.steel->DefaultLocation(), c.sheets, c.steel},
        {"location of an uncoded object", QStringLiteral("L") + uncodedLocation, nullptr, nullptr},
        {"an unreadable location", QStringLiteral("L@@@'\";"), nullptr, nullptr},
        {"no text", QString(), nullptr, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TCodificationGroup* group = nullptr;
        osys::Object* focused = nullptr;
        QString path;
        Call(true, row.locate, [&](TfrmCodification2* w) {
            group = w->CurrentGroup();
            focused = w->FocusedObject();
            path = w->lbPath->text();
            w->ActionExit->trigger();
        });
        EXPECT_EQ(group, row.group);
        EXPECT_EQ(focused, row.focused);
        if (row.focused) {
            const QString name = static_cast<TNameAbleObject*>(row.focused)->GetReallyName();
            EXPECT_TRUE(path.endsWith(row.group->GetFullName() + QLatin1Char('\\') + name))
                << path.toStdString();
        }
    }
}

TEST_F(CodeClassifierTest, TreeShowsEveryRootInTheChosenOrder) {
    Call(false, {}, [&](TfrmCodification2* w) {
        EXPECT_EQ(TreeTexts(w->tvGroups), (QStringList{" - Без кода", "01 - Металлы", "/07 - Листы",
                                                       "//1 - Тонкие", "02 - Пластики", "03 - Прочие"}));
        w->ActionSortByName->trigger();
        EXPECT_FALSE(w->OrderByCode());
        EXPECT_EQ(TreeTexts(w->tvGroups), (QStringList{"Без кода - ", "Металлы - 01", "/Листы - 07",
                                                       "//Тонкие - 1", "Пластики - 02", "Прочие - 03"}));
        EXPECT_FALSE(w->ActionSelect->isVisible()) << "a browser chooses nothing";
        w->ActionExit->trigger();
    });
}

TEST_F(CodeClassifierTest, ChoosingThreeRowsAnswersTheFirstAndKeepsAllThree) {
    std::vector<osys::Object*> rows;
    osys::Object* first = Call(true, QStringLiteral("C01071"), [&](TfrmCodification2* w) {
        ASSERT_EQ(w->Objects->rowCount(), 3);
        for (int r = 0; r < 3; ++r)
            rows.push_back(w->Objects->objectAt(r));
        for (osys::Object* row : rows)
            EXPECT_EQ(TfrmCodification2::CodeColour(row), QColor(Qt::red)) << "no typo-size or grade codes";
        EXPECT_EQ(TfrmCodification2::CodeColour(c.steel), QColor()) << "complete";
        SelectRows(w, 3);
        w->UpdateActions();
        ASSERT_TRUE(w->ActionSelect->isEnabled());
        w->ActionSelect->trigger();
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(first, rows[0]);
    EXPECT_EQ(GetCodeClassifierForm(&space)->Chosen(), rows);
    EXPECT_EQ(GetCodeClassifierForm(&space)->tvObjects->selectionMode(), QAbstractItemView::SingleSelection)
        << "several rows only during the call";

    // An object deleted before the caller reads the list leaves it.
    rows[1]->deleteObject();
    EXPECT_EQ(GetCodeClassifierForm(&space)->Chosen(), (std::vector<osys::Object*>{rows[0], rows[2]}));

    // Closing with "Выход" after an earlier choice leaves the list empty.
    EXPECT_EQ(Call(true, QStringLiteral("C01071"), [](TfrmCodification2* w) { w->ActionExit->trigger(); }),
              nullptr);
    EXPECT_TRUE(GetCodeClassifierForm(&space)->Chosen().empty());
}

TEST_F(CodeClassifierTest, ShowingAnObjectClosesOnlyWhenTheCatalogueSaysSo) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        QStringList asked;
        bool stillVisible = false;
        Call(
            false, QStringLiteral("C") + c.instanceCoded->GetFullCode(),
            [&](TfrmCodification2* w) {
                ASSERT_TRUE(w->ActionShowObject->isEnabled());
                w->ActionShowObject->trigger();
                stillVisible = w->isVisible();
            },
            [&](const QString& text, int mode) {
                asked << QStringLiteral("%1:%2").arg(text).arg(mode);
                return answer;
            });
        EXPECT_EQ(asked, QStringList{c.instance->DefaultLocation() + QStringLiteral(":7")});
        EXPECT_EQ(stillVisible, !answer);
    }
}

TEST_F(CodeClassifierTest, ASecondCallWhileShownAnswersNothingAndLeavesTheWindow) {
    osys::Object* second = c.steel;
    TCodificationGroup* before = nullptr;
    TCodificationGroup* after = nullptr;
    Call(true, QStringLiteral("C") + c.instanceCoded->GetFullCode(), [&](TfrmCodification2* w) {
        before = w->CurrentGroup();
        second = SelectByCodeClassifier(&space, true, QStringLiteral("C02"), 0, {});
        after = w->CurrentGroup();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->FocusedObject(), c.instance);
        w->ActionExit->trigger();
    });
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(before, c.thin);
    EXPECT_EQ(after, c.thin);
}

TEST_F(CodeClassifierTest, TheStatusShowsTheFocusedObjectsState) {
    Call(false, QStringLiteral("L") + c.instance->DefaultLocation(), [&](TfrmCodification2* w) {
        EXPECT_EQ(w->FocusedObject(), c.instance);
        EXPECT_EQ(w->lbState->text(), "Отсутствует код обязательного элемента кодификации");
        EXPECT_EQ(w->lbStateImage->property("imageIndex").toInt(), 2);
        w->ActionExit->trigger();
    });
}

// The catalogue is read again (a refresh, the data check) while the classifier is hidden between calls:
// it goes with the closed catalogue and the next call shows a new one over the reloaded catalogue.
TEST_F(CodeClassifierTest, ACatalogueReadAgainGivesTheNextCallANewWindow) {
    QStringList before, after;
    Call(false, {}, [&](TfrmCodification2* w) {
        before = Rows(w);
        w->reject();
    });
    QPointer<TfrmCodification2> first = GetCodeClassifierForm(&space);
    ASSERT_TRUE(space.Reconnect());
    EXPECT_TRUE(first.isNull());
    Call(false, {}, [&](TfrmCodification2* w) {
        after = Rows(w);
        w->reject();
    });
    EXPECT_EQ(after, before);
}

// The classifier opens at its own size; its commands show there as pictures with their captions as tool
// tips, none pushed into the bar's "››" menu, whether it chooses or only browses.
TEST_F(CodeClassifierTest, TheToolBarFitsTheDefaultSize) {
    for (bool selecting : {true, false}) {
        SCOPED_TRACE(selecting ? "choosing" : "browsing");
        Call(selecting, {}, [&](TfrmCodification2* w) {
            // The bar lays out the commands shown anew on its next turns of the event loop.
            QTest::qWait(20);
            EXPECT_EQ(w->size(), QSize(760, 520));
            auto* bar = w->findChild<QToolBar*>();
            ASSERT_NE(bar, nullptr);
            const testsupport::TBarCommands drawn = testsupport::BarCommands(bar);
            testsupport::ExpectEveryCommandDrawn(drawn);
            EXPECT_EQ(drawn.inside.contains(QStringLiteral("ActionSelect")), selecting);
            EXPECT_TRUE(drawn.inside.contains(QStringLiteral("ActionExit")))
                << drawn.inside.join(',').toStdString();
            w->ActionExit->trigger();
        });
    }
}

} // namespace
