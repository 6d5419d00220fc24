// DeleteGroupWithCheck over a group tree of three levels with 25 materials, two of them fat:
// interactive and not, "Стоп" with No and Yes, a close request, the elements located in the tree, the
// callback before the deletion, the record, an empty group, document groups and bad input.
#include "tests/Client/reference/delete/DeleteTestSupport.h"

#include "Client/ui/BoldTreeView.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

using namespace deletetest;
using testsupport::Catalogue;

namespace {

class DeleteGroup : public DeleteFixture {
protected:
    // "Удаляемые" under "Стали" with the tree; saved.
    void Build(int leaves = 25, std::vector<int> fat = {5, 17}) {
        root = named<TMaterialGroup>(QStringLiteral("Удаляемые"), steels);
        materials = Catalogue::materialTree(system(), root, leaves, fat);
        save();
        materialsBefore = stored("Material");
        groupsBefore = stored("MaterialGroup");
        clearRecords();
    }
    bool AllThere() const {
        if (root->isDeleted())
            return false;
        for (TMaterial* m : materials)
            if (m->isDeleted())
                return false;
        return true;
    }

    TMaterialGroup* root = nullptr;
    std::vector<TMaterial*> materials;
    int materialsBefore = 0;
    int groupsBefore = 0;
};

TEST_F(DeleteGroup, InteractiveAndNot) {
    for (int flags : {3, 0}) {
        SCOPED_TRACE(flags);
        Build();
        const int cursors = CursorManager().Depth();
        QString caption, barText;
        int help = 0;
        windows.steps["TfrmCanDeleteGroup"] = [&](QWidget* w) {
            auto* form = static_cast<TfrmCanDeleteGroup*>(w);
            caption = form->windowTitle();
            barText = form->BarText()->text();
            help = form->GetHelpContext();
            form->OkButton()->click();
        };
        int before = 0;
        bool nothingDeletedBefore = false;
        const bool result = DeleteGroupWithCheck(
            root, flags,
            [&](void* data) {
                ++before;
                nothingDeletedBefore = AllThere() && data == &before;
            },
            &before);
        EXPECT_TRUE(result);
        EXPECT_EQ(before, 1);
        EXPECT_TRUE(nothingDeletedBefore);
        EXPECT_TRUE(root->isDeleted());
        EXPECT_EQ(stored("Material"), materialsBefore - 25);
        EXPECT_EQ(stored("MaterialGroup"), groupsBefore - 4);
        EXPECT_EQ(windows.shown.contains("TfrmCanDeleteGroup"), flags == 3);
        if (flags == 3) {
            EXPECT_EQ(caption, QStringLiteral("Удаление группы \"Удаляемые\""));
            EXPECT_EQ(barText, QStringLiteral("Компоненты группы будут удалены!"));
            EXPECT_EQ(help, 6);
            ASSERT_EQ(writer.records.size(), 1);
            EXPECT_EQ(writer.records[0].Details,
                      QStringLiteral("Родительская группа \"%1\"").arg(steels->GetPath()));
        } else {
            EXPECT_TRUE(writer.records.isEmpty());
        }
        EXPECT_EQ(module.codes, (std::vector<int>{rc::rcnStart, rc::rcnCommit}));
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        EXPECT_TRUE(system().dirtyObjects().empty());
        EXPECT_EQ(CursorManager().Depth(), cursors);
    }
}

// "Стоп" is asked about at the next element: No goes on, Yes leaves everything in place; a close
// request stops at once.
TEST_F(DeleteGroup, StopAndCloseRequest) {
    enum How { StopNo, StopYes, Close };
    for (How how : {StopNo, StopYes, Close}) {
        SCOPED_TRACE(int(how));
        Build();
        QString status;
        bool stopShown = false, okHidden = false;
        windows.steps["TfrmCanDeleteGroup"] = [&](QWidget* w) {
            auto* form = static_cast<TfrmCanDeleteGroup*>(w);
            // Runs inside the deletion loop, once it lets the application process its messages.
            QTimer::singleShot(0, form, [&, form] {
                stopShown = form->StopButton()->isVisible();
                okHidden = !form->OkButton()->isVisible() && !form->CancelButton()->isVisible() &&
                           !form->HelpButton()->isVisible();
                status = form->Status()->currentMessage();
                if (how == Close)
                    form->TrackedFormNotify(1);
                else
                    form->StopButton()->click();
            });
            form->OkButton()->click();
        };
        if (how != Close)
            dialogs.Answer(how == StopYes ? mrYes : mrNo);
        const bool result = DeleteGroupWithCheck(root, 3);
        EXPECT_EQ(result, how == StopNo);
        EXPECT_TRUE(stopShown);
        EXPECT_TRUE(okHidden);
        EXPECT_TRUE(status.startsWith(QStringLiteral("Удалено 1 из "))) << status.toStdString();
        if (how == Close)
            EXPECT_TRUE(dialogs.Asked().empty());
        else
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Остановить удаление?")});
        EXPECT_EQ(AllThere(), how != StopNo);
        EXPECT_EQ(stored("Material"), materialsBefore - (how == StopNo ? 25 : 0));
        EXPECT_EQ(writer.records.size(), how == StopNo ? 1 : 0);
        EXPECT_EQ(module.codes.back(), how == StopNo ? rc::rcnCommit : rc::rcnRollback);
        EXPECT_TRUE(system().dirtyObjects().empty());
    }
}

// Every fat element is located in the tree, and every tenth other one, counted afresh after a fat one.
TEST_F(DeleteGroup, LocatedElements) {
    Build();
    TfrmCanDeleteGroup form(root, 3, {}, nullptr);
    form.show();
    QCoreApplication::processEvents();
    QList<osys::Object*> selected;
    QObject::connect(
        form.Tree()->selectionModel(), &QItemSelectionModel::currentChanged,
        [&](const QModelIndex& index) { selected << form.Tree()->GetBoldProperties()->objectAt(index); });
    ASSERT_TRUE(form.RunDeletion());
    const QList<osys::Object*>& located = form.Located();
    for (int fat : {5, 17})
        EXPECT_TRUE(located.contains(materials[size_t(fat)]));
    // 29 elements (the group, three sub-groups, 25 materials) from the last collected to the first:
    // the two fat ones, and of the 27 others those 0, 10, 20, ... after the start or after a fat one:
    // between 3 and 6 of them, however the fat ones fall.
    const int others = int(located.size()) - 2;
    EXPECT_GE(others, 3);
    EXPECT_LE(others, 6);
    // The tree reached the located leaves.
    for (osys::Object* o : located) {
        if (dynamic_cast<TMaterial*>(o)) {
            EXPECT_TRUE(selected.contains(o));
        }
    }
}

TEST_F(DeleteGroup, AnEmptyGroupAfterOneQuestionAndAOneLeafGroupOpensTheWindow) {
    auto* empty = named<TMaterialGroup>(QStringLiteral("Пустая \"%s\" <b>"), steels);
    auto* single = named<TMaterialGroup>(QStringLiteral("С одним"), steels);
    named<TMaterial>(QStringLiteral("Одинокий"), single);
    save();
    clearRecords();
    const int groups = stored("MaterialGroup");
    dialogs.Answer(mrYes);
    int before = 0;
    // Committed, the deletion saves and frees the group: only its place is looked at afterwards.
    const osys::Object* emptyObject = empty;
    EXPECT_TRUE(DeleteGroupWithCheck(empty, 3, [&](void*) { ++before; }));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Удалить объект\n\n\"Пустая \"%s\" <b>\"?")});
    EXPECT_TRUE(windows.shown.isEmpty());
    EXPECT_EQ(before, 1);
    for (osys::Object* part : steels->GetParts())
        EXPECT_NE(part, emptyObject);
    EXPECT_EQ(stored("MaterialGroup"), groups - 1) << "committed in a block of its own";
    EXPECT_EQ(writer.records.size(), 1);
    // No keeps it.
    clearRecords();
    auto* kept = named<TMaterialGroup>(QStringLiteral("Оставленная"), steels);
    save();
    dialogs.Answer(mrNo);
    EXPECT_FALSE(DeleteGroupWithCheck(kept, 3));
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(module.codes.back(), rc::rcnRollback);
    // One leaf: the window.
    clearRecords();
    windows.steps["TfrmCanDeleteGroup"] = [](QWidget* w) {
        static_cast<TfrmCanDeleteGroup*>(w)->CancelButton()->click();
    };
    EXPECT_FALSE(DeleteGroupWithCheck(single, 3));
    EXPECT_EQ(windows.shown, QStringList{"TfrmCanDeleteGroup"});
    EXPECT_FALSE(single->isDeleted());
}

// A document group's proxies come with their documents in a number of statements that does not grow
// with them (counted up to the callback before the deletion).
TEST_F(DeleteGroup, DocumentProxiesInAFixedNumberOfStatements) {
    auto statementsFor = [this](int proxies) {
        auto* group = make<TGostTUGroup>();
        group->SetName(QStringLiteral("ТУ %1").arg(proxies));
        for (int i = 0; i < proxies; ++i) {
            auto* proxy = make<TGOST_TU>();
            auto* gost = make<TGOST>();
            gost->SetName(QStringLiteral("ТУ %1-%2").arg(proxies).arg(i));
            proxy->SetGost(gost);
            proxy->SetPartOf(group);
        }
        save();
        const qint32 id = group->id();
        // A fresh session: nothing is loaded yet.
        EXPECT_TRUE(space.Reconnect());
        SetDeleteModuleManager(&module.manager);
        auto* fresh = dynamic_cast<TGostTUGroup*>(space.SystemPersistence()->fetchId(id));
        EXPECT_TRUE(fresh);
        // What it reads before the first deletion (the deletions themselves read per object).
        int selects = 0;
        bool preparing = true;
        space.SystemPersistence()->setStatementObserver([&](const QString& sql) {
            if (preparing && sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
                ++selects;
        });
        EXPECT_TRUE(DeleteGroupWithCheck(fresh, 0, [&](void*) { preparing = false; }));
        // Every proxy came with its document.
        EXPECT_FALSE(preparing);
        space.SystemPersistence()->setStatementObserver({});
        return selects;
    };
    const int few = statementsFor(3);
    const int many = statementsFor(30);
    EXPECT_EQ(few, many);
}

TEST_F(DeleteGroup, BadInput) {
    Build(4, {});
    EXPECT_FALSE(DeleteGroupWithCheck(nullptr, 3));
    EXPECT_FALSE(DeleteGroupWithCheck(materials[0], 3)) << "a leaf is no group";
    // Parts deleted meanwhile are skipped.
    materials[1]->deleteObject();
    materials[2]->deleteObject();
    EXPECT_TRUE(DeleteGroupWithCheck(root, 0));
    EXPECT_TRUE(root->isDeleted());
    EXPECT_TRUE(dialogs.Asked().empty());
    auto* gone = named<TMaterialGroup>(QStringLiteral("Ушедшая"), steels);
    save();
    gone->deleteObject();
    EXPECT_FALSE(DeleteGroupWithCheck(gone, 3));
    EXPECT_TRUE(windows.shown.isEmpty());
}

} // namespace
