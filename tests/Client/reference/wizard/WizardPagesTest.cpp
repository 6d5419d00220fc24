// The common pages by flags and objects, the suppliers page, the name list and duplicate names, and
// the code editor, with recording doubles in the slots.
#include "Client/model/values/PropDefCommon.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTest>
#include <map>

using namespace wizardtest;

namespace {

// Stands in for a description editor without any text widget. The text in hand lives in the text
// field, which tests set directly, and reaches the store under its owner only through Apply, so a
// test can tell typed text from stored text.
class FakeDescription : public QWidget, public IWizardDescriptionEditor {
public:
    // The store is held by reference and must outlive the widget. It belongs to the fixture, so
    // what was applied can still be read after the form and its editors are gone.
    explicit FakeDescription(QWidget* parent, std::map<osys::Object*, QString>& store)
        : QWidget(parent), store_(store) {}
    QWidget* Widget() override { return this; }
    // Loads the new owner's text over the current one without storing it first, so whoever
    // switches owners must call Apply before this. An object without an entry gets an empty one,
    // and so shows an empty text.
    void SetOwnerObject(osys::Object* object) override {
        owner = object;
        text = store_[object];
    }
    void SetEditable(bool e) override { editable = e; }
    // With failApply set the call is still counted but the store stays as it was, which is how a
    // test plays a description that cannot be stored.
    bool Apply() override {
        ++applies;
        if (failApply)
            return false;
        store_[owner] = text;
        return true;
    }
    // Hashes the text in hand, not the stored one, so a change shows in the wizard's checksum
    // before Apply.
    quint64 GetCheckSum() override { return qHash(text); }

    osys::Object* owner = nullptr;
    bool editable = true;
    bool failApply = false;
    int applies = 0;
    QString text;

private:
    std::map<osys::Object*, QString>& store_;
};

// Keeps the last value given to it by each setter, so a test can read what the driver passed. It
// computes nothing: the hash it reports is whatever the test put there.
class FakeZone : public QWidget, public IWizardPropertiesZone {
public:
    using QWidget::QWidget;
    QWidget* Widget() override { return this; }
    void SetViewOptions(int o) override { options = o; }
    void SetObjectSpace(TObjectSpace* s) override { space = s; }
    void SetPropHavingObject(osys::Object* o) override { object = o; }
    void SetEditable(bool e) override { editable = e; }
    void SetShowInherited(bool s) override { inherited = s; }
    quint64 GetValuesHash() override { return hash; }
    int options = 0;
    TObjectSpace* space = nullptr;
    osys::Object* object = nullptr;
    bool editable = true;
    bool inherited = false;
    // A test plays an edit of the property values by giving this another number, as the checksum
    // test does with 77.
    quint64 hash = 1;
};

// Fills the wizard's slots with doubles and starts drivers without a modal run. Tests set chosen,
// and through the doubles failApply or hash, then act on the driver and read what the doubles
// recorded.
class WizardPages : public DriverFixture {
protected:
    // The slots are reached through a shared accessor and these lambdas capture the fixture, so
    // they are usable just while it lives.
    void SetUp() override {
        DriverFixture::SetUp();
        // Editors are listed in order of creation. The parent widget owns them, so the pointers
        // die with the form: a test that starts several drivers must clear the list before it uses
        // index 0 for the new one.
        WizardSlots().DescriptionEditor = [this](QWidget* parent, osys::SystemHandle*) {
            auto* d = new FakeDescription(parent, descriptions);
            editors.push_back(d);
            return d;
        };
        // The latest zone replaces the former pointer. It stays null when no properties page asked
        // for one, so a test should check it before use.
        WizardSlots().PropertiesZone = [this](QWidget* panel) {
            zone = new FakeZone(panel);
            return zone;
        };
        // Answers inside the call, with no window: it notes the current object, then hands over
        // the chosen list. A test must therefore fill chosen before it triggers the insert action.
        WizardSlots().ShowSupplierSelect = [this](TObjectSpace*, osys::Object* current,
                                                  TSupplierChosenProc onChosen, void* data) {
            pickerCurrent.push_back(current);
            onChosen(data, chosen);
        };
    }

    // A driver started on the object, outside a modal run.
    struct Started {
        // Members are destroyed in reverse order, so the driver goes before the form whose wizard
        // it points to. Swapping these two lines would leave the driver with a dead form while it
        // is being destroyed.
        std::unique_ptr<TestWizardForm> form;
        std::unique_ptr<TqorWizard> driver;
    };
    // With leaf set, the driver is the one that also handles the name field and the parent's path;
    // without it, the plain driver. In insert mode the tests pass a null object and take the new
    // one from the driver's Object().
    Started Start(quint8 mode, int flags, osys::Object* object, const char* className, bool leaf = true,
                  osys::Object* parent = nullptr) {
        Started s;
        // The kind of name field is fixed here from comboName, so a test that wants another kind
        // must set it before calling Start.
        s.form = std::make_unique<TestWizardForm>(comboName);
        s.form->SetObjectSpace(&space);
        if (leaf)
            s.driver = std::make_unique<TAbsTreeLeafWizard>(
                &s.form->wizard, &space, Params(mode, parent), &TestWizardForm::staticMetaObject, flags,
                cls(className), QString::fromUtf8(className), s.form->name, s.form->lblPartOf);
        else
            s.driver = std::make_unique<TqorWizard>(&s.form->wizard, &space, Params(mode, parent),
                                                    &TestWizardForm::staticMetaObject, flags, cls(className));
        // The panel is handed over before Start, so that the pages the driver builds can dock the
        // description in it instead of giving it a step.
        s.driver->SetDescriptionPanel(s.form->pnDescription);
        s.driver->Start(object);
        return s;
    }
    // Returns the step keys in the order of the steps. The form's own first step has key 0, so a
    // wizard with no added step gives {0}.
    static std::vector<int> StepKinds(TkxCustomWizard& w) {
        std::vector<int> kinds;
        for (int i = 0; i < w.Steps().Count(); ++i)
            kinds.push_back(w.Steps().GetItem(i)->Key);
        return kinds;
    }
    // A control that is not a combo box gives an empty list, the same result as an empty combo:
    // the null test in the loop condition covers that case.
    static QStringList ComboItems(QWidget* control) {
        auto* combo = qobject_cast<QComboBox*>(control);
        QStringList items;
        for (int i = 0; combo && i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    std::map<osys::Object*, QString> descriptions;
    std::vector<FakeDescription*> editors;
    FakeZone* zone = nullptr;
    // What the picker double returns at its next call; the fixture never clears it.
    std::vector<osys::Object*> chosen;
    std::vector<osys::Object*> pickerCurrent;
};

// ---- Pages by flags and objects --------------------------------------------------------------------

TEST_F(WizardPages, StepsFollowFlagsModesAndClasses) {
    auto* description = make<TDescription>();
    auto* gost = named<TGOST>(QStringLiteral("ГОСТ 2"));
    struct Case {
        const char* name;
        quint8 mode;
        int flags;
        osys::Object* object;
        const char* className;
        bool leaf;
        // Expected step keys in order, beginning with the form's own 0.
        std::vector<int> kinds;
        // The flags left once Start has dropped those that do not apply. A flag can survive
        // without giving a step: the suppliers flag on a document is kept, yet the steps stay {0}.
        int flagsAfter;
    };
    const int all = wfSummary | wfProperties | wfDescription | wfSuppliers | wfNameList | wfDuplicateCheck;
    // The summary flag is dropped in update and view and survives in insert. The full set gives
    // four steps, not five, because the description is docked in the form's panel; the name list
    // and the duplicate check have no page.
    const Case cases[] = {
        {"empty set", wmUpdate, 0, steel, "Material", true, {0}, 0},
        {"bit 4 without property values", wmUpdate, wfProperties, description, "Description", false, {0}, 0},
        {"bit 16 on a document", wmUpdate, wfSuppliers, gost, "GOST", false, {0}, wfSuppliers},
        {"bit 2 in update", wmUpdate, wfSummary, steel, "Material", true, {0}, 0},
        {"bit 2 in view", wmInform, wfSummary, steel, "Material", true, {0}, 0},
        {"all bits, material, insert",
         wmInsert,
         all,
         nullptr,
         "Material",
         true,
         {0, wkProperties, wkSuppliers, wkSummary},
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s = Start(c.mode, c.flags, c.object, c.className, c.leaf, steels);
        EXPECT_EQ(StepKinds(s.form->wizard), c.kinds);
        EXPECT_EQ(s.driver->Flags(), c.flagsAfter);
        // The common pages depend on the flags asked for, not on those left: the summary flag in
        // update mode ends as 0, but the pages object has still been made.
        EXPECT_EQ(s.driver->CommonPages() != nullptr, c.flags != 0);
        if (c.flags == all) {
            EXPECT_TRUE(s.driver->GetSummaryPage());
            EXPECT_EQ(s.driver->GetPropertiesPage(), zone);
            EXPECT_TRUE(s.driver->GetDescriptionPage());
            EXPECT_TRUE(s.driver->GetSuppliersView());
            EXPECT_EQ(s.driver->FindStep(wkDescription), nullptr); // docked, no step of its own
            EXPECT_EQ(s.driver->CommonPages()->DescriptionPage->parentWidget(), s.form->pnDescription);
            EXPECT_EQ(zone->options, 1);
            EXPECT_TRUE(zone->inherited);
            EXPECT_EQ(s.form->wizard.Steps().GetItem(1)->Caption(), QStringLiteral("Свойства"));
        }
        s.driver->Cancel();
    }
}

TEST_F(WizardPages, ViewModeIsReadOnlyAndADocumentProxyShowsItsDocument) {
    auto* document = named<TGOST>(QStringLiteral("ГОСТ 3"));
    auto* proxy = make<TGOST_Mat>();
    proxy->SetGost(document);
    // The text is put under the document, not under the proxy, so finding it in the editor proves
    // that the driver went from the proxy to its document.
    descriptions[document] = QStringLiteral("Текст документа");
    // Saved so that the object space starts with nothing dirty; otherwise the last check of this
    // test would see the objects made above.
    space.SystemPersistence()->save();
    Started s = Start(wmInform, wfProperties | wfDescription, proxy, "GOST_Mat", false);
    ASSERT_FALSE(editors.empty());
    // The description belongs to the document, while the properties zone below still gets the
    // proxy itself.
    EXPECT_EQ(editors[0]->owner, document);
    EXPECT_EQ(editors[0]->text, QStringLiteral("Текст документа"));
    EXPECT_FALSE(editors[0]->editable);
    ASSERT_TRUE(zone);
    EXPECT_FALSE(zone->editable);
    EXPECT_EQ(zone->object, proxy);
    // Inform mode writes nothing, even asked to apply.
    editors[0]->text = QStringLiteral("Другой");
    // The call succeeds although nothing is stored: a view has nothing to refuse, and the changed
    // text must not reach the store.
    EXPECT_TRUE(s.driver->ApplyPages());
    EXPECT_EQ(descriptions[document], QStringLiteral("Текст документа"));
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

TEST_F(WizardPages, ChecksumFollowsDescriptionPropertiesAndName) {
    comboName = false;
    Started s = Start(wmUpdate, wfProperties | wfDescription, steel, "Material", true, steels);
    s.driver->UpdateButtons();
    TkxCustomWizard& w = s.form->wizard;
    // Each later value is compared with the one just before it, not with this one, so the
    // description, the property values and the name must each move the checksum by themselves.
    const quint64 start = w.GetWizardCheckSum();
    editors[0]->text = QStringLiteral("описание");
    const quint64 afterDescription = w.GetWizardCheckSum();
    EXPECT_NE(afterDescription, start);
    zone->hash = 77;
    const quint64 afterValues = w.GetWizardCheckSum();
    EXPECT_NE(afterValues, afterDescription);
    s.form->TypeName(QStringLiteral("Новое имя"));
    EXPECT_NE(w.GetWizardCheckSum(), afterValues);
    s.driver->Cancel();
}

// A description the page cannot store keeps the wizard open.
TEST_F(WizardPages, UnstorableDescriptionRefusesTheApply) {
    Started s = Start(wmUpdate, wfDescription, steel, "Material", true, steels);
    editors[0]->failApply = true;
    // The handler answers through this variant. It starts as true, so a false after the call can
    // come only from the refusal.
    QVariant ok = true;
    s.form->wizard.OnApply(&s.form->wizard, ok);
    EXPECT_FALSE(ok.toBool());
    // The second call, on the same wizard, shows that a refusal does not stick: once the editor
    // can store its text, the apply goes through.
    editors[0]->failApply = false;
    ok = true;
    s.form->wizard.OnApply(&s.form->wizard, ok);
    EXPECT_TRUE(ok.toBool());
    s.driver->Cancel();
}

TEST_F(WizardPages, EmptySlotsAddNoPage) {
    // Throws away the doubles SetUp installed. Properties and description lose their step and
    // their flag with the slot; the suppliers step remains, since it needs a slot just for
    // picking.
    WizardSlots() = TWizardSlots{};
    Started s = Start(wmUpdate, wfProperties | wfDescription | wfSuppliers, steel, "Material", true, steels);
    EXPECT_EQ(StepKinds(s.form->wizard), (std::vector<int>{0, wkSuppliers}));
    EXPECT_EQ(s.driver->Flags(), wfSuppliers);
    // Adding does nothing without a picker.
    s.driver->CommonPages()->ActionInsertSupplier->trigger();
    EXPECT_EQ(steel->GetSupplier().Count(), 0);
    s.driver->Cancel();
}

// ---- Suppliers -------------------------------------------------------------------------------------

TEST_F(WizardPages, AddingSuppliers) {
    steel->GetSupplier().Add(bolt);
    steel->GetSupplier().Add(cable);
    steel->GetSupplier().Add(abc);
    // The three links are saved before a driver starts, so Cancel has a stored state of 3
    // suppliers to go back to.
    space.SystemPersistence()->save();
    auto* fresh1 = leaf<TSupplier>(QStringLiteral("Новый 1"), suppliers);
    auto* fresh2 = leaf<TSupplier>(QStringLiteral("Новый 2"), suppliers);
    struct Case {
        const char* name;
        std::vector<osys::Object*> chosen;
        QStringList messages;
        int added;
    };
    // One linked supplier is told by name, several by their number. In the mix the linked one is
    // reported and the two new ones are added all the same, so the count goes from 3 to 5.
    const Case cases[] = {
        {"one linked", {bolt}, {QStringLiteral("Производитель/поставщик \"Bolt\" уже выбран")}, 0},
        {"three linked",
         {bolt, cable, abc},
         {QStringLiteral("3 из производителей/поставщиков уже выбрано")},
         0},
        {"mix", {fresh1, bolt, fresh2}, {QStringLiteral("Производитель/поставщик \"Bolt\" уже выбран")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        // The fixture keeps these lists across cases, so they are emptied for the size to count
        // the additions of this case alone.
        space.lockedLists.clear();
        Started s = Start(wmUpdate, wfSuppliers, steel, "Material", true, steels);
        chosen = c.chosen;
        s.driver->CommonPages()->ActionInsertSupplier->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), c.messages);
        EXPECT_EQ(steel->GetSupplier().Count(), 3 + c.added);
        EXPECT_EQ(int(space.lockedLists.size()), c.added);
        if (c.added) {
            // Each added supplier was offered with its groups; the last added is focused.
            EXPECT_EQ(space.lockedLists[0], (std::vector<osys::Object*>{fresh1, suppliers}));
            EXPECT_EQ(s.driver->CommonPages()->FocusedSupplier(), fresh2);
        }
        s.driver->Cancel();
        // Cancel undoes the additions: in the mixed case the count falls from 5 back to 3, which
        // also gives the next case its starting state.
        EXPECT_EQ(steel->GetSupplier().Count(), 3);
    }
}

TEST_F(WizardPages, RefusedSupplierNotifiesKindTwo) {
    // The object space refuses cable, so of the two chosen suppliers bolt is linked and cable is
    // left out with a single notice. A refusal does not undo the supplier accepted before it.
    space.refused = {cable};
    Started s = Start(wmUpdate, wfSuppliers, steel, "Material", true, steels);
    chosen = {bolt, cable};
    s.driver->CommonPages()->ActionInsertSupplier->trigger();
    EXPECT_EQ(steel->GetSupplier().Count(), 1);
    EXPECT_TRUE(steel->GetSupplier().Includes(bolt));
    EXPECT_EQ(space.notified, std::vector<int>{2});
    s.driver->Cancel();
}

TEST_F(WizardPages, RemovingSuppliersAsks) {
    struct Case {
        const char* name;
        int selected;
        int answer;
        QString question;
        int left;
    };
    // A single supplier is asked about by name, several by their number. No leaves the 3 links
    // alone; Yes leaves 2 after removing one and 0 after removing three.
    const Case cases[] = {
        {"one, No", 1, mrNo, QStringLiteral("Удалить связь с производителем/поставщиком: \"Bolt\"?"), 3},
        {"one, Yes", 1, mrYes, QStringLiteral("Удалить связь с производителем/поставщиком: \"Bolt\"?"), 2},
        {"three, Yes", 3, mrYes,
         QStringLiteral("Удалить связи с выбранными производителями/поставщиками (3 шт)?"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s = Start(wmUpdate, wfSuppliers, steel, "Material", true, steels);
        // Linked after Start and not saved, so Cancel takes the links off again and the next case
        // can link the same three.
        for (TSupplier* supplier : {bolt, cable, abc})
            steel->GetSupplier().Add(supplier);
        TfrmCommonWizardPages* pages = s.driver->CommonPages();
        // The links were made on the object, past the page, so the grid has to be refreshed before
        // a row can be focused or selected.
        pages->tvSuppliers->RefreshData();
        if (c.selected == 1)
            pages->tvSuppliers->FocusRecord(0);
        else
            pages->tvSuppliers->SelectAll();
        dialogs.Clear();
        // The question is asked inside the trigger below, so the answer has to be waiting before
        // it.
        dialogs.Answer(c.answer);
        space.preparedLists.clear();
        pages->ActionDeleteSupplier->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{c.question});
        EXPECT_EQ(steel->GetSupplier().Count(), c.left);
        // One list is prepared for each link removed, and none when the answer is No: 0, 1 and 3
        // for the three cases.
        EXPECT_EQ(int(space.preparedLists.size()), 3 - c.left);
        s.driver->Cancel();
    }
}

TEST_F(WizardPages, CommentFollowsTheFocusAndIsStoredOnLeaving) {
    steel->GetSupplier().Add(bolt);
    steel->GetSupplier().Add(cable);
    space.SystemPersistence()->save();
    Started s = Start(wmUpdate, wfSuppliers, steel, "Material", true, steels);
    TfrmCommonWizardPages* pages = s.driver->CommonPages();
    ASSERT_EQ(editors.size(), 1u); // the comment editor
    FakeDescription* comment = editors[0];
    // A comment is kept under the link between the material and the supplier, not under the
    // supplier, so the two suppliers must give two different owners.
    osys::Object* boltLink = pages->SupplierLink(bolt);
    osys::Object* cableLink = pages->SupplierLink(cable);
    ASSERT_TRUE(boltLink && cableLink);
    EXPECT_NE(boltLink, cableLink);
    pages->tvSuppliers->LocateObject(bolt);
    EXPECT_EQ(comment->owner, boltLink);
    EXPECT_TRUE(comment->editable);
    comment->text = QStringLiteral("надёжный");
    // The double has no input widget that could lose the focus, so the test calls the page's
    // callback by hand.
    comment->OnFocusLeft();
    EXPECT_EQ(descriptions[boltLink], QStringLiteral("надёжный"));
    // No focus callback follows this change, so the text can reach the store only through the move
    // to the other row.
    comment->text = QStringLiteral("не сохранён при уходе");
    pages->tvSuppliers->LocateObject(cable);
    // Moving the focus stores the text for the supplier it belonged to, then shows the next one's.
    EXPECT_EQ(descriptions[boltLink], QStringLiteral("не сохранён при уходе"));
    EXPECT_EQ(comment->owner, cableLink);
    EXPECT_EQ(comment->text, QString());
    s.driver->Cancel();
}

TEST_F(WizardPages, SupplierActionsByMode) {
    steel->GetSupplier().Add(bolt);
    space.SystemPersistence()->save();
    for (quint8 mode : {quint8(wmUpdate), quint8(wmInform)}) {
        SCOPED_TRACE(int(mode));
        // The editor of the former round died with its form; without this, index 0 would still
        // point to it.
        editors.clear();
        Started s = Start(mode, wfSuppliers, steel, "Material", true, steels);
        TfrmCommonWizardPages* pages = s.driver->CommonPages();
        const bool edit = mode == wmUpdate;
        EXPECT_EQ(pages->ActionInsertSupplier->isVisible(), edit);
        EXPECT_EQ(pages->ActionDeleteSupplier->isVisible(), edit);
        // The form is never shown here, so isVisible() would be false for the buttons in both
        // modes. isVisibleTo() tells whether a button would appear once its parent does.
        EXPECT_EQ(pages->btnInsertSupplier->isVisibleTo(pages), edit);
        EXPECT_EQ(pages->btnDeleteSupplier->isVisibleTo(pages), edit);
        EXPECT_TRUE(pages->btnInformSupplier->isVisibleTo(pages));
        EXPECT_TRUE(pages->ActionInformSupplier->isEnabled()); // the first row is focused
        EXPECT_EQ(pages->FocusedSupplier(), bolt);
        EXPECT_EQ(editors[0]->editable, edit);
        RecordInformOpeners();
        pages->ActionInformSupplier->trigger();
        EXPECT_EQ(informed, std::vector<osys::Object*>{bolt});
        informed.clear();
        s.driver->Cancel();
    }
}

TEST_F(WizardPages, SummarySectionsInTheirOrders) {
    Started s = Start(wmInsert, wfSummary | wfProperties | wfSuppliers, nullptr, "Material", true, steels);
    auto* m = static_cast<TMaterial*>(s.driver->Object());
    // Linked out of alphabetical order on purpose, as the property names below are, so that the
    // summary has to sort both lists to pass.
    m->GetSupplier().Add(cable);
    m->GetSupplier().Add(abc);
    m->GetSupplier().Add(bolt);
    for (const char* name : {"Цвет", "Плотность"}) {
        auto* d = named<TPropDef>(QString::fromUtf8(name));
        d->SetPropType(2);
        TPropValueRec rec;
        rec.FormatType = 4;
        rec.Text = QStringLiteral("значение ") + QString::fromUtf8(name);
        m->EnsurePropValue(d, nullptr, rec, true);
    }
    s.driver->FillSummary();
    TSummarySections& sections = s.driver->GetSummaryPage()->Sections();
    // A fatal check, since the lines below read sections 0 and 1 by index.
    ASSERT_EQ(sections.Count(), 2);
    EXPECT_EQ(sections.Name(0), QStringLiteral("Свойства"));
    EXPECT_EQ(sections.Section(0)->Names, (QStringList{"Плотность", "Цвет"}));
    EXPECT_EQ(sections.Name(1), QStringLiteral("Производители/поставщики"));
    EXPECT_EQ(sections.Section(1)->Names, (QStringList{"ABC", "Bolt", "Cable"}));
    s.driver->Cancel();
}

// ---- Names -----------------------------------------------------------------------------------------

TEST_F(WizardPages, NameList) {
    struct Case {
        const char* name;
        quint8 mode;
        QString typed;
        QStringList items;
    };
    // The text is looked for anywhere in the name, whatever the case: "ab" finds both ABC and
    // Cable. A name equal to the typed text but for case is listed as typed, so the typing is not
    // changed. Marks such as %s are plain text and match nothing here.
    const Case cases[] = {
        {"ab", wmUpdate, QStringLiteral("ab"), {"ABC", "Cable"}},
        {"case differs", wmUpdate, QStringLiteral("BOLT"), {"BOLT"}},
        {"blank lists all", wmUpdate, QStringLiteral("  "), {"ABC", "Bolt", "Cable"}},
        {"%s", wmUpdate, QStringLiteral("%s"), {}},
        {"view: no list", wmInform, QStringLiteral("ab"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bolt twice (another group) shows once.
        Started s = Start(c.mode, wfNameList, bolt, "Supplier", true, suppliers);
        auto* combo = qobject_cast<QComboBox*>(s.form->name);
        // Empties the list and the text, so that the items read below come from the typing. In
        // view mode the name Bolt must be back afterwards and the list still empty.
        combo->clear();
        s.form->TypeName(c.typed);
        if (c.mode == wmInform)
            s.driver->UpdateButtons();
        QStringList items = ComboItems(s.form->name);
        if (c.mode != wmInform)
            EXPECT_EQ(combo->maxVisibleItems(), 12);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(combo->currentText(), c.mode == wmInform ? QStringLiteral("Bolt") : c.typed);
        s.driver->Cancel();
    }
    // Insert mode leaves the new object out.
    Started s = Start(wmInsert, wfNameList, nullptr, "Supplier", true, suppliers);
    // Abacus contains "ab" too, so it would be listed if the new object were not left out.
    static_cast<TSupplier*>(s.driver->Object())->SetName(QStringLiteral("Abacus"));
    s.form->TypeName(QStringLiteral("ab"));
    EXPECT_EQ(ComboItems(s.form->name), (QStringList{"ABC", "Cable"}));
    s.driver->Cancel();
    // Letter case of Cyrillic names is ignored too.
    leaf<TSupplier>(QStringLiteral("Болтовой завод"), suppliers);
    Started cyrillic = Start(wmUpdate, wfNameList, bolt, "Supplier", true, suppliers);
    cyrillic.form->TypeName(QStringLiteral("БОЛТ"));
    EXPECT_EQ(ComboItems(cyrillic.form->name), (QStringList{"Болтовой завод"}));
    cyrillic.driver->Cancel();
}

TEST_F(WizardPages, DuplicateNames) {
    RecordInformOpeners();
    // A group without Bolt: the same name under another parent is not a duplicate.
    auto* empty = named<TSupplierGroup>(QStringLiteral("Пустая"));
    const QString format = QStringLiteral("Производитель/поставщик \"%s\" уже существует. Показать его?");
    struct Case {
        const char* name;
        int flags;
        TSupplierGroup* parent;
        QString typed;
        int answer;
        bool duplicate;
        QString question;
        bool opens;
    };
    // " bolt " matches Bolt after trimming and without regard to case, and the question quotes the
    // trimmed typed text, not the stored name. Both answers report a duplicate; Yes also opens the
    // supplier found.
    const Case cases[] = {
        {"bolt, Yes", wfDuplicateCheck, suppliers, QStringLiteral(" bolt "), mrYes, true,
         QStringLiteral("Производитель/поставщик \"bolt\" уже существует. Показать его?"), true},
        {"bolt, No", wfDuplicateCheck, suppliers, QStringLiteral("bolt"), mrNo, true,
         QStringLiteral("Производитель/поставщик \"bolt\" уже существует. Показать его?"), false},
        {"another group", wfDuplicateCheck, empty, QStringLiteral("Bolt"), mrYes, false, {}, false},
        {"bit 64 off", 0, suppliers, QStringLiteral("Bolt"), mrYes, false, {}, false},
        {"%s and quotes", wfDuplicateCheck, suppliers, QStringLiteral("%s \"%1\""), mrYes, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        informed.clear();
        Started s = Start(wmInsert, c.flags, nullptr, "Supplier", true, c.parent);
        s.form->TypeName(c.typed);
        dialogs.Answer(c.answer);
        auto* leaf = static_cast<TAbsTreeLeafWizard*>(s.driver.get());
        EXPECT_EQ(leaf->CheckDuplicate(format), c.duplicate);
        EXPECT_EQ(dialogs.MessageTexts(), c.question.isEmpty() ? QStringList{} : QStringList{c.question});
        EXPECT_EQ(informed, c.opens ? std::vector<osys::Object*>{bolt} : std::vector<osys::Object*>{});
        s.driver->Cancel();
    }
    // A name holding a mark shows as typed.
    auto* marked = leaf<TSupplier>(QStringLiteral("%s \"%1\""), suppliers);
    Q_UNUSED(marked);
    dialogs.Clear();
    Started s = Start(wmInsert, wfDuplicateCheck, nullptr, "Supplier", true, suppliers);
    // Differs from the stored name in the case of one letter. The typed text must come through
    // whole: neither its %S nor its %1 may be taken for a place to fill in.
    s.form->TypeName(QStringLiteral("%S \"%1\""));
    dialogs.Answer(mrNo);
    EXPECT_TRUE(static_cast<TAbsTreeLeafWizard*>(s.driver.get())->CheckDuplicate(format));
    EXPECT_EQ(
        dialogs.MessageTexts(),
        QStringList{QStringLiteral("Производитель/поставщик \"%S \"%1\"\" уже существует. Показать его?")});
    s.driver->Cancel();
}

TEST_F(WizardPages, BlankNameKeepsNextAndOkDisabled) {
    for (quint8 mode : {quint8(wmInsert), quint8(wmUpdate)}) {
        SCOPED_TRACE(int(mode));
        // The checks below run inside the modal window; this proves that they ran at all, as a
        // window that never called act would otherwise pass.
        bool checked = false;
        act = [&](TestWizardForm* f, TkxWizardForm* w) {
            f->TypeName(QStringLiteral("   "));
            // Insert mode finishes through "Готово", update mode through OK.
            EXPECT_FALSE((mode == wmInsert ? w->ActionNext : w->ActionOK)->isEnabled());
            Confirm(w); // refused: the window stays
            EXPECT_EQ(QApplication::activeModalWidget(), w);
            checked = true;
            // Queued for the question that closing may raise, before the cancel is triggered.
            dialogs.Answer(mrYes);
            w->ActionCancel->trigger();
        };
        EXPECT_EQ(ShowObjectWizard(&space, bolt, Params(mode, suppliers), Entry(0, "Supplier")), nullptr);
        EXPECT_TRUE(checked);
        EXPECT_EQ(bolt->GetName(), QStringLiteral("Bolt"));
        dialogs.Clear();
    }
}

TEST_F(WizardPages, NameAndStatusTexts) {
    Started s = Start(wmUpdate, 0, bolt, "Supplier", true, suppliers);
    auto* leaf = static_cast<TAbsTreeLeafWizard*>(s.driver.get());
    // The outer blanks are trimmed wherever the name is read, while %s stays as typed in the
    // status text.
    s.form->TypeName(QStringLiteral("  Болт %s  "));
    EXPECT_EQ(leaf->GetName(), QStringLiteral("Болт %s"));
    EXPECT_EQ(leaf->GetStatusText(QStringLiteral("Наименование")), QStringLiteral("Наименование: Болт %s"));
    QVariant status;
    s.form->wizard.OnGetStatusBar(&s.form->wizard, status);
    EXPECT_EQ(status.toString(), bolt->GetDisplayName() + QStringLiteral(": Болт %s"));
    EXPECT_EQ(s.form->lblPartOf->text(), suppliers->GetPath());
    // Applying writes the name into the object but does not save it, so the Cancel below can still
    // bring Bolt back.
    EXPECT_TRUE(s.driver->ApplyPages());
    EXPECT_EQ(bolt->GetName(), QStringLiteral("Болт %s"));
    s.driver->Cancel();
    EXPECT_EQ(bolt->GetName(), QStringLiteral("Bolt"));
}

// ---- Codes -----------------------------------------------------------------------------------------

TEST_F(WizardPages, DuplicateCodes) {
    RecordInformOpeners();
    TSortamentEx* instance =
        find<TSortamentEx>(QStringLiteral("Круг 20 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013"));
    TSortamentEx* otherInstance =
        find<TSortamentEx>(QStringLiteral("Круг 25 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013"));
    ASSERT_TRUE(instance && otherInstance);
    auto* coded = leaf<TMaterial>(QStringLiteral("С кодом"), steels);
    // Two objects of different kinds now share one code, which is what the two "both kinds" cases
    // need.
    coded->SetCode(QStringLiteral("КР20-20")); // the instance's code too
    steel->SetCode(QStringLiteral("СТ-1"));
    space.SystemPersistence()->save();
    const QString question = QStringLiteral("Объект с кодом \"%1\" уже присутствует в справочнике.\n"
                                            "Наименование: %2\nПоказать указанный объект в справочнике?");
    struct Case {
        const char* name;
        osys::Object* object;
        const char* className;
        QString code;
        int answer;
        osys::Object* found;
    };
    // A blank code is not looked up, and an object's own code is no duplicate. When both kinds
    // hold the code, the object of the other kind is reported: the instance wizard finds the
    // material, the material wizard finds the instance.
    const Case cases[] = {
        {"empty", steel, "Material", QStringLiteral("   "), mrYes, nullptr},
        {"own code", steel, "Material", QStringLiteral(" СТ-1 "), mrYes, nullptr},
        {"another's, No", otherInstance, "SortamentEx", QStringLiteral("СТ-1"), mrNo, steel},
        {"another's, Yes", otherInstance, "SortamentEx", QStringLiteral("СТ-1"), mrYes, steel},
        {"both kinds, instance wizard", otherInstance, "SortamentEx", QStringLiteral("КР20-20"), mrNo, coded},
        {"both kinds, material wizard", steel, "Material", QStringLiteral("КР20-20"), mrNo, instance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        informed.clear();
        Started s = Start(wmUpdate, 0, c.object, c.className, false);
        s.driver->BindCodeEditor(s.form->edCode, s.form->btnUnlink, s.form->btnInfo, {});
        // setText() does not emit textEdited, so the object keeps its code and the check has to
        // read the field itself.
        s.form->edCode->setText(c.code);
        dialogs.Answer(c.answer);
        EXPECT_EQ(s.driver->CheckDuplicateCode(), c.found != nullptr);
        if (c.found) {
            // The two-argument arg() fills both places in one pass, so a mark inside the code
            // would not be replaced by the name.
            EXPECT_EQ(dialogs.MessageTexts(),
                      QStringList{question.arg(c.code.trimmed(), DisplayValueOrEmpty(c.found))});
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        }
        EXPECT_EQ(informed, c.answer == mrYes && c.found ? std::vector<osys::Object*>{c.found}
                                                         : std::vector<osys::Object*>{});
        s.driver->Cancel();
    }
}

TEST_F(WizardPages, CodeButtonsByMode) {
    for (quint8 mode : {quint8(wmUpdate), quint8(wmInform)}) {
        SCOPED_TRACE(int(mode));
        Started s = Start(mode, 0, steel, "Material", false);
        // Positions and sizes are set before the binding, because the buttons are laid out from
        // them.
        s.form->edCode->setGeometry(10, 10, 200, 20);
        s.form->btnInfo->resize(20, 20);
        s.form->btnUnlink->resize(20, 20);
        s.driver->BindCodeEditor(s.form->edCode, s.form->btnUnlink, s.form->btnInfo, {});
        s.driver->UpdateButtons();
        const bool edit = mode == wmUpdate;
        EXPECT_EQ(s.form->btnUnlink->toolTip(), QStringLiteral("Удалить связь с кодификатором"));
        EXPECT_EQ(s.form->btnInfo->toolTip(), QStringLiteral("Подробнее"));
        EXPECT_EQ(s.form->btnUnlink->isVisibleTo(s.form.get()), edit);
        EXPECT_EQ(s.driver->CodeEditButton()->isVisible(), edit);
        // No codification object: both disabled.
        EXPECT_FALSE(s.form->btnInfo->isEnabled());
        EXPECT_FALSE(s.form->btnUnlink->isEnabled());
        // The button stands 2 above the field: 10 - 2 = 8.
        EXPECT_EQ(s.form->btnInfo->y(), 8);
        // QRect::right() is x + width - 1, so 1 is added to get the field's real edge. In update
        // mode the field ends 4 before the unlink button; in view mode, with that button hidden, 2
        // before the info button.
        EXPECT_EQ(s.form->edCode->geometry().right() + 1,
                  edit ? s.form->btnUnlink->x() - 4 : s.form->btnInfo->x() - 2);
        s.driver->Cancel();
    }
}

// Typing a code writes it trimmed and calls the caller back; the codifier's answer replaces the text.
TEST_F(WizardPages, CodeEditWritesAndTheCodifierAnswers) {
    int calls = 0;
    WizardSlots().ExecuteCodifierDialog = [&](TObjectSpace*, int mode, osys::Object* object, const QString&,
                                              bool) {
        ++calls;
        EXPECT_EQ(mode, int(wmUpdate));
        EXPECT_EQ(object, steel);
        // False means that the codifier gave no code, so the field must keep its text, blanks
        // included.
        return false;
    };
    Started s = Start(wmUpdate, 0, steel, "Material", false);
    int changed = 0;
    s.driver->BindCodeEditor(s.form->edCode, s.form->btnUnlink, s.form->btnInfo, [&] { ++changed; });
    s.form->edCode->setText(QStringLiteral(" К-9 "));
    // Emitted by hand, since setText() does not do it; this signal is what makes the driver write
    // the code and call back.
    emit s.form->edCode->textEdited(s.form->edCode->text());
    EXPECT_EQ(steel->GetCode(), QStringLiteral("К-9"));
    EXPECT_EQ(changed, 1);
    s.driver->CodeEditButton()->trigger();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.form->edCode->text(), QStringLiteral(" К-9 ")); // nothing assigned
    s.driver->Cancel();
    // The code was written straight into the object while typing, so it is Cancel that has to take
    // it back.
    EXPECT_EQ(steel->GetCode(), QString());
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the suppliers step of a material in insert and in view mode.
TEST_F(WizardPages, ScreenshotOfTheSuppliersStep) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    steel->GetSupplier().Add(bolt);
    steel->GetSupplier().Add(cable);
    space.SystemPersistence()->save();
    for (quint8 mode : {quint8(wmInsert), quint8(wmInform)}) {
        const QString file =
            dir + (mode == wmInsert ? "/wizard-suppliers-insert.png" : "/wizard-suppliers-view.png");
        // The file name and the mode are captured by value, because the callback is kept in the
        // fixture, beyond this round of the loop.
        act = [&, file, mode](TestWizardForm* f, TkxWizardForm* w) {
            if (mode == wmInsert) {
                f->TypeName(QStringLiteral("Сталь 40Х"));
                auto* m = static_cast<TMaterial*>(f->driver->Object());
                m->GetSupplier().Add(abc);
                m->GetSupplier().Add(bolt);
                f->driver->CommonPages()->tvSuppliers->RefreshData();
            }
            w->resize(640, 420);
            TkxWizardStep* step = f->driver->FindStep(wkSuppliers);
            ASSERT_TRUE(step);
            // Goes straight to the suppliers step by its index, without walking through the steps
            // before it.
            f->wizard.Steps().SetCurrentIndex(step->Index());
            f->driver->CommonPages()->UpdateActions();
            // Lets the event loop lay out and paint the window before it is grabbed.
            QTest::qWait(200);
            EXPECT_TRUE(w->grab().save(file));
            w->ActionCancel->trigger();
        };
        dialogs.Answer(mrYes);
        ShowObjectWizard(&space, steel, Params(mode, steels),
                         Entry(wfSummary | wfDescription | wfSuppliers, "Material"));
        dialogs.Clear();
        EXPECT_TRUE(QFile::exists(file));
    }
}

// With a codification object the info button shows it (update and view); unlink, offered only in
// update mode, deletes it.
TEST_F(WizardPages, CodificationObjectButtons) {
    std::vector<osys::Object*> shownInfo;
    WizardSlots().ShowCodificationObjectInfo = [&](osys::Object* o, bool, const QString&) {
        shownInfo.push_back(o);
    };
    for (quint8 mode : {quint8(wmInform), quint8(wmUpdate)}) {
        SCOPED_TRACE(int(mode));
        // Made anew in each round, since unlinking in the update round does away with it.
        auto* codification = make<TCodificationObject>();
        steel->SetCodificationObject(codification);
        shownInfo.clear();
        Started s = Start(mode, 0, steel, "Material", false);
        s.driver->BindCodeEditor(s.form->edCode, s.form->btnUnlink, s.form->btnInfo, {});
        s.driver->UpdateButtons();
        const bool edit = mode == wmUpdate;
        EXPECT_TRUE(s.form->btnInfo->isEnabled());
        EXPECT_EQ(s.form->btnUnlink->isEnabled(), edit);
        s.form->btnInfo->click();
        EXPECT_EQ(shownInfo, std::vector<osys::Object*>{codification});
        if (edit) {
            s.form->btnUnlink->click();
            // Either outcome counts as unlinked: the object is deleted, or the material no longer
            // refers to it.
            EXPECT_TRUE(codification->isDeleted() || steel->GetCodificationObject() == nullptr);
            EXPECT_FALSE(s.form->btnInfo->isEnabled());
            EXPECT_FALSE(s.form->btnUnlink->isEnabled());
        }
        s.driver->Cancel();
        // Cancel may have restored the link, so the material is detached first; the object is then
        // deleted only if unlinking has not done so already.
        steel->SetCodificationObject(nullptr);
        if (!codification->isDeleted())
            codification->deleteObject();
    }
}

} // namespace
