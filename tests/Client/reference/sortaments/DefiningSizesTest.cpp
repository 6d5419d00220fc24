// The defining sizes of a sortament: the frame's operations and their orders, the select window and the
// ordering window, driven through their actions.
#include "tests/Client/reference/propdefs/PropDefTestSupport.h"

#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/ui/grids/GridViews.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace propdeftest;

namespace {

// Drives the ordered list of a sortament's defining sizes through its three front ends: the
// embedded frame, the select window and the ordering window. SetUp makes the definitions,
// Sortament links some of them with chosen stored orders, and Bind puts the result into a frame.
// Commands then run on the focused record, and Names and Orders read the outcome back through
// OrderedDefiningSizes. Answers and window handlers are queued before the call that asks or opens,
// since those calls are modal and return only after the handler has run.
class DefiningSizes : public PropDefFixture {
protected:
    // The base SetUp comes first because the definitions are placed in groups, which it fills.
    void SetUp() override {
        PropDefFixture::SetUp();
        thickness = Def(QStringLiteral("Толщина"), 0, groups[1]);
        width = Def(QStringLiteral("ширина"), 0, groups[1]);
        length = Def(QStringLiteral("Длина"), 0, groups[1]);
        // Quotes and %s in the name: it would come out altered if a step on the way used it as a
        // format string.
        fresh = Def(QStringLiteral("Марка \"А\" %s"), 2, groups[1]);
        // The definitions are stored before a test links them.
        save();
    }
    // A sortament with the definitions linked in the given stored orders (0: none stored).
    TSortament* Sortament(const std::vector<std::pair<TPropDef*, int>>& links) {
        // The order belongs to the link object, not to the definition, so one definition may hold
        // different places in different sortaments.
        auto* s = make<TSortament>();
        s->SetName(QStringLiteral("Лист"));
        for (const auto& [def, order] : links) {
            // Add works on the definitions, and the link object appears as a result; the loop
            // below looks it up by its definition to set the order. {{0, 1}, {1, 1}, {2, 4}} thus
            // ends as stored orders 1, 1, 4, with nothing renumbered yet.
            s->GetPropDef().Add(def);
            for (TSortamentPropDef* link : s->GetSortamentPropDef())
                if (link->GetPropDef() == def)
                    link->SetOptions(order);
        }
        return s;
    }
    // Reads through OrderedDefiningSizes rather than the raw link collection, so the names come in
    // the order the client works with.
    static QStringList Names(TSortament* s) {
        QStringList names;
        for (TSortamentPropDef* link : OrderedDefiningSizes(s))
            names << link->GetPropDef()->GetName();
        return names;
    }
    // Gives the stored numbers in the same sequence as Names. The two are checked together: right
    // names with numbers 1, 3 would mean the list was not renumbered.
    static QList<int> Orders(TSortament* s) {
        QList<int> orders;
        for (TSortamentPropDef* link : OrderedDefiningSizes(s))
            orders << link->GetOptions();
        return orders;
    }
    // The frame as the sortament wizard holds it: editable, on the space.
    void Bind(TfrmSortamentPropDef& frame, TSortament* s) {
        // The space and the mode are set before the sortament is handed over. The mode can still
        // be switched on a bound frame, as the refusal test does.
        frame.SetObjectSpace(&space);
        frame.SetEditable(true);
        frame.SetSortament(s);
    }
    // Leaves the focus as it was when no record holds the definition. The rows that add a size
    // rely on this, since their definition is not linked yet.
    static void FocusDef(TfrmSortamentPropDef& frame, TPropDef* def) {
        for (int i = 0; i < frame.Grid()->GetRecordCount(); ++i)
            if (auto* link = dynamic_cast<TSortamentPropDef*>(frame.Grid()->GetObject(i)); link && link->GetPropDef() == def)
                frame.Grid()->FocusRecord(i);
    }

    TPropDef* thickness = nullptr;
    TPropDef* width = nullptr;
    TPropDef* length = nullptr;
    TPropDef* fresh = nullptr;
};

// Each row builds its own sortament and frame, runs one command, and then compares three things:
// the names in order, the stored numbers, and the records of the grid.
TEST_F(DefiningSizes, OrdersAfterEachCommand) {
    enum Op { Add, Delete, Up, Down, SortByName };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> links; // definition index, stored order
        Op op;
        int focus; // definition index
        // Expected names after the command; their count also gives the expected numbers 1..n.
        QStringList names;
    };
    const QString t = QStringLiteral("Толщина"), w = QStringLiteral("ширина"), l = QStringLiteral("Длина"),
                  f = QStringLiteral("Марка \"А\" %s");
    // The rows stored as 1 1 4 have a tie and a gap. Moving "ширина" up from there must give
    // ширина 1, Толщина 2, Длина 3; exchanging the two equal numbers would change nothing, so the
    // command has to renumber the whole list.
    const Case cases[] = {
        {"added to a sortament without sizes: order 1", {}, Add, 3, {f}},
        {"added after the others", {{0, 1}, {1, 2}, {2, 3}}, Add, 3, {t, w, l, f}},
        {"deleted, the rest renumbered", {{0, 1}, {1, 2}, {2, 3}}, Delete, 1, {t, l}},
        {"up", {{0, 1}, {1, 2}, {2, 3}}, Up, 1, {w, t, l}},
        {"down", {{0, 1}, {1, 2}, {2, 3}}, Down, 0, {w, t, l}},
        {"by name, ignoring case", {{0, 1}, {1, 2}, {2, 3}}, SortByName, 0, {l, t, w}},
        {"stored 1 1 4: up from the second", {{0, 1}, {1, 1}, {2, 4}}, Up, 1, {w, t, l}},
        {"stored 1 1 4: added", {{0, 1}, {1, 1}, {2, 4}}, Add, 3, {t, w, l, f}},
    };
    // The indexes in the table point into this array, so its order must match the rows.
    TPropDef* defs[] = {thickness, width, length, fresh};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delete row compares the whole list of messages, so texts of earlier rows must not
        // remain.
        dialogs.Clear();
        std::vector<std::pair<TPropDef*, int>> links;
        for (const auto& [index, order] : c.links)
            links.push_back({defs[index], order});
        TSortament* s = Sortament(links);
        TfrmSortamentPropDef frame;
        Bind(frame, s);
        // For the rows that add, index 3 is not linked yet and this call changes nothing.
        FocusDef(frame, defs[c.focus]);
        switch (c.op) {
        case Add:
            EXPECT_TRUE(frame.AddPropDef(defs[c.focus]));
            EXPECT_EQ(frame.FocusedPropDef(), defs[c.focus]);
            break;
        case Delete:
            // Queued before the command, because the question is asked inside it.
            dialogs.Answer(mrYes);
            frame.DeleteDefiningSize();
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Удалить определяемый размер \"ширина\"?")});
            // Record 1 of three was deleted, and the focus goes to the record before it, not to
            // the one that moved into its place.
            EXPECT_EQ(frame.Grid()->GetFocusedRecordIndex(), 0);
            break;
        case Up:
            frame.MoveDefiningSizeUp();
            // The focus travels with the moved size, so repeated presses keep moving the same one.
            EXPECT_EQ(frame.FocusedPropDef(), defs[c.focus]);
            break;
        case Down:
            frame.MoveDefiningSizeDown();
            EXPECT_EQ(frame.FocusedPropDef(), defs[c.focus]);
            break;
        case SortByName:
            frame.SortDefiningSizesByName();
            break;
        }
        EXPECT_EQ(Names(s), c.names);
        // The numbers must be gapless from 1: deleting order 2 out of 1 2 3 has to leave 1 2, not
        // 1 3.
        QList<int> expected;
        for (int i = 1; i <= c.names.size(); ++i)
            expected << i;
        EXPECT_EQ(Orders(s), expected);
        // The grid shows the same order.
        QStringList shown;
        // Read from the grid's own records, so a grid not refreshed after the command fails here
        // even when the stored orders are right.
        for (int i = 0; i < frame.Grid()->GetRecordCount(); ++i)
            shown << static_cast<TSortamentPropDef*>(frame.Grid()->GetObject(i))->GetPropDef()->GetName();
        EXPECT_EQ(shown, c.names);
    }
}

// One sortament and one frame go through all refusals in turn, so each step starts from what the
// previous one left, and the count at the end covers them together.
TEST_F(DefiningSizes, RefusedAdditionsAndDeletions) {
    TSortament* s = Sortament({{thickness, 1}, {width, 2}, {length, 3}});
    TDesignationPattern* pattern = s->GetDesignationPattern();
    // A pattern the sortament already has is used; one is made only when there is none.
    if (!pattern) {
        pattern = make<TDesignationPattern>();
        s->SetDesignationPattern(pattern);
    }
    auto* field = make<TFieldDef>();
    field->SetDesignationPattern(pattern);
    field->SetFieldType(1);
    // This field makes the designation pattern depend on "ширина", which is what blocks its
    // deletion below.
    field->SetPropDef(width);
    TfrmSortamentPropDef frame;
    Bind(frame, s);

    // A definition already linked is refused with a message naming it, and the call reports false.
    EXPECT_FALSE(frame.AddPropDef(width));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Определяемый размер \"ширина\" уже существует.")});

    dialogs.Clear();
    FocusDef(frame, width);
    // Even an agreed deletion is refused: the question comes first, and the pattern is checked
    // after the answer, so two messages are expected in this order.
    dialogs.Answer(mrYes);
    frame.DeleteDefiningSize();
    EXPECT_EQ(dialogs.MessageTexts(),
              (QStringList{QStringLiteral("Удалить определяемый размер \"ширина\"?"),
                           QStringLiteral("\"ширина\"\n\nШаблон обозначения имеет поля данного типа!\nУдаление невозможно")}));
    EXPECT_EQ(Names(s), (QStringList{QStringLiteral("Толщина"), QStringLiteral("ширина"), QStringLiteral("Длина")}));

    // A definition the object space does not let be edited is not added; declining the question keeps
    // the size; a frame that is not editable deletes nothing.
    dialogs.Clear();
    // The object refused for editing is the sortament, the one that would receive the link.
    space.refused << s;
    EXPECT_FALSE(frame.AddPropDef(fresh));
    // Lifted again, so that the answer alone decides the next deletion.
    space.refused.clear();
    // No pattern field uses "Длина", so nothing but the declined question keeps it.
    FocusDef(frame, length);
    dialogs.Answer(mrNo);
    frame.DeleteDefiningSize();
    frame.SetEditable(false);
    EXPECT_FALSE(frame.CanDeleteDefiningSize());
    // No answer is queued: the command itself must stop in a frame that is not editable, not just
    // report that it cannot delete.
    frame.DeleteDefiningSize();
    EXPECT_EQ(s->GetSortamentPropDef().Count(), 3);
}

TEST_F(DefiningSizes, SelectWindowAddsWithContinuousEntryAndCreates) {
    // Starts without sizes, so the names afterwards are exactly the ones picked.
    TSortament* s = Sortament({});
    TfrmSortamentPropDef frame;
    Bind(frame, s);

    // Several definitions without reopening the window.
    windows.On("TfrmSortamentPropDefSelect", [&](QWidget* w) {
        // The cast relies on the class name given to On, which runs this handler for that window.
        auto* p = static_cast<TfrmSortamentPropDefSelect*>(w);
        EXPECT_TRUE(p->cbContinue->isVisible());
        // With this box ticked, ActionSelect adds the definition and leaves the window open for
        // the next one.
        p->cbContinue->setChecked(true);
        ASSERT_TRUE(p->Locate(groups[1]));
        EXPECT_FALSE(p->ActionSelect->isEnabled()); // a group is not chosen
        ASSERT_TRUE(p->Locate(length));
        p->ActionSelect->trigger();
        ASSERT_TRUE(p->Locate(thickness));
        p->ActionSelect->trigger();
        EXPECT_TRUE(p->isVisible());
        // Closing by reject does not take back the sizes already added.
        p->reject();
    });
    frame.AddDefiningSize();
    EXPECT_EQ(Names(s), (QStringList{QStringLiteral("Длина"), QStringLiteral("Толщина")}));

    // A new size through the property-definition wizard: numbers, enumerations and texts only, into the
    // base block, unlocked afterwards; the new one is focused.
    struct Call {
        QSet<int> forbidden;
        bool commitToBase = false, unlockAfter = false;
        osys::Object* parent = nullptr;
    };
    std::vector<Call> calls;
    TPropDef* made = nullptr;
    ClientServices().ShowPropDefWizard = [&](TObjectSpace*, const TNewObjectParams& p, TPropDef* def, const QSet<int>& f) {
        // The initialisers follow the fields of Call: Flag lands in commitToBase and Flag2 in
        // unlockAfter. Reordering either side would swap the two checks below.
        calls.push_back({f, p.Flag, p.Flag2, p.Parent});
        EXPECT_EQ(def, nullptr);
        // The definition is made in the group the window passed on, so it can turn up in the
        // window's tree.
        made = Def(QStringLiteral("Высота"), 0, static_cast<TPropDefGroup*>(p.Parent));
        return made;
    };
    osys::Object* focused = nullptr;
    windows.On("TfrmSortamentPropDefSelect", [&](QWidget* w) {
        auto* p = static_cast<TfrmSortamentPropDefSelect*>(w);
        // A definition is focused, not a group; the parent handed to the wizard is then the group
        // it lies in, groups[1].
        ASSERT_TRUE(p->Locate(width));
        p->ActionNewPropDef->trigger();
        // Taken before ActionSelect, while the focus still shows where creating the definition
        // left it.
        focused = p->FocusedElement();
        p->ActionSelect->trigger();
    });
    frame.AddDefiningSize();
    // Stops the test unless there was exactly one call, as calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].forbidden, (QSet<int>{3, 4, 5}));
    EXPECT_TRUE(calls[0].commitToBase);
    EXPECT_TRUE(calls[0].unlockAfter);
    EXPECT_EQ(calls[0].parent, groups[1]);
    EXPECT_EQ(focused, made);
    // The new size goes after the two added in the first part.
    EXPECT_EQ(Names(s).last(), QStringLiteral("Высота"));
}

// The texts "Толщина покрытия" and "Толщина слоя" also contain the searched letters, so a search
// leaving the sortament domain would show up among the hits.
TEST_F(DefiningSizes, SelectWindowSearchesTheSortamentDomainOnly) {
    Def(QStringLiteral("Толщина покрытия"), 0, groups[0]); // common domain
    Def(QStringLiteral("Толщина слоя"), 0, groups[3]);     // coating domain
    auto* sub = make<TPropDefGroup>();
    // Capitals against the lower-case search text: the hit on this group shows that case is
    // ignored.
    sub->SetName(QStringLiteral("ТОЛЩИНЫ"));
    sub->SetPartOf(groups[1]);
    TPropDef* wall = Def(QStringLiteral("Толщина стенки"), 0, sub);
    QList<osys::Object*> hits;
    QStringList tops;
    windows.On("TfrmSortamentPropDefSelect", [&](QWidget* w) {
        auto* p = static_cast<TfrmSortamentPropDefSelect*>(w);
        for (int i = 0; i < p->tree->topLevelItemCount(); ++i)
            tops << p->tree->topLevelItem(i)->text(0);
        p->edFind->setText(QStringLiteral("толщ"));
        p->ActionFindFirst->trigger();
        // The steps give sub, wall, thickness, and then thickness again, since searching on from
        // the last hit stays there. ActionFindLast adds the fifth entry, also thickness.
        for (int i = 0; i < 4; ++i) {
            hits << p->FocusedElement();
            p->ActionFindNext->trigger();
        }
        p->ActionFindLast->trigger();
        hits << p->FocusedElement();
    });
    ShowSortamentPropDefSelect(&space, nullptr);
    // Only groups of the sortament domain (the seed has one of its own).
    EXPECT_TRUE(tops.contains(QStringLiteral("Группа сортаментов")));
    for (const char* other : {"Общая группа", "Группа обозначений", "Группа покрытий", "Группа поставщиков"})
        EXPECT_FALSE(tops.contains(QString::fromUtf8(other)));
    // The sub-group, then the definitions in the tree's order; the last hit stays.
    EXPECT_EQ(hits, (QList<osys::Object*>{sub, wall, thickness, thickness, thickness}));
}

TEST_F(DefiningSizes, OrderingWindowCommitsCancelsAndRespectsTheLock) {
    TSortament* s = Sortament({{thickness, 1}, {width, 2}, {length, 3}});
    // The starting orders are stored, so a cancelled window has a state to return to.
    save();
    const QStringList stored{QStringLiteral("Толщина"), QStringLiteral("ширина"), QStringLiteral("Длина")};
    struct Case {
        const char* name;
        // 0 lets the window open; the value in the last row refuses the lock.
        int lock;
        std::vector<int> answers; // the discard question's answers in turn
        bool ok;
        bool committed;
        QStringList names;
        bool opened;
    };
    // Sorting by name gives Длина, Толщина, ширина, which is stored[2], stored[0], stored[1].
    const Case cases[] = {
        {"OK commits", 0, {}, true, true, {stored[2], stored[0], stored[1]}, true},
        {"cancel, discard agreed", 0, {mrYes}, false, false, stored, true},
        {"cancel declined, then agreed", 0, {mrNo, mrYes}, false, false, stored, true},
        {"refused lock: nothing opens", 11, {}, false, false, stored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        space.notified.clear();
        space.lockAnswer = c.lock;
        for (int a : c.answers)
            dialogs.Answer(a);
        bool opened = false;
        // -1 means that the step was not reached, 0 that the window closed, 1 that it stayed.
        int stayedAfterDecline = -1;
        QList<bool> enabled;
        windows.On("TfrmSortamentDefSizesOrdering", [&](QWidget* w) {
            opened = true;
            auto* o = static_cast<TfrmSortamentDefSizesOrdering*>(w);
            // Order 1 focused: it cannot move up.
            enabled << o->ActionMoveUp->isEnabled() << o->ActionMoveDown->isEnabled() << o->ActionSortByName->isEnabled();
            o->ActionSortByName->trigger(); // Длина, Толщина, ширина
            // The last record after sorting: it cannot move down, which gives the fourth value,
            // false.
            o->frame->Grid()->FocusRecord(2);
            enabled << o->ActionMoveDown->isEnabled();
            if (c.ok) {
                o->btnOK->click();
                return;
            }
            // The sorting has changed the orders, so Cancel asks before discarding. With the
            // answers mrNo, mrYes this click keeps the window, and the second one closes it.
            o->btnCancel->click();
            if (c.answers.size() > 1) {
                stayedAfterDecline = o->isVisible() ? 1 : 0;
                o->btnCancel->click();
            }
        });
        const bool committed = ShowSortamentDefSizesOrdering(&space, s);
        // A refused lock leaves the handler unused; dropping it keeps it from meeting a later
        // window.
        windows.queue.clear();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(Names(s), c.names);
        // However the window ended, no undo block may stay open.
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        if (c.opened) {
            EXPECT_EQ(enabled, (QList<bool>{false, true, true, false}));
        }
        if (c.answers.size() > 1) {
            EXPECT_EQ(stayedAfterDecline, 1);
        }
        // A refused lock is reported once through the space; an opened window reports nothing.
        EXPECT_EQ(space.notified, c.opened ? std::vector<int>{} : std::vector<int>{1});
        if (c.committed) {
            // OK has also written the sortament, so nothing is left for a later save.
            EXPECT_FALSE(s->isDirty());
            // Back to the stored order for the next rows.
            for (TSortamentPropDef* link : s->GetSortamentPropDef())
                link->SetOptions(int(stored.indexOf(link->GetPropDef()->GetName())) + 1);
            // Stores the restored orders; otherwise the next row would begin with unsaved changes.
            save();
        }
    }
}

} // namespace
