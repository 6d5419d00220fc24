#include "testsupport/catalogue/app/WindowTable.h"

#include "Client/automation/UHtmlReport.h"
#include "Client/base/ConfigFile.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/catalogue/applicability/AbilityEditorImpl.h"
#include "Client/catalogue/docsystem/UPerlaxIntegrator.h"
#include "Client/catalogue/favourites/MsgLoadFavorites.h"
#include "Client/catalogue/favourites/SelFolderEditor.h"
#include "Client/catalogue/legacy/LegacyProperties.h"
#include "Client/catalogue/legacy/LegacySelectPrototype.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/pickers/SelectSortamentEx.h"
#include "Client/catalogue/pickers/SortamentExSelect.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/propdefs/PropDefProperties.h"
#include "Client/catalogue/properties/InheritedPropValueInfo.h"
#include "Client/catalogue/properties/OrderingProperties.h"
#include "Client/catalogue/properties/PropDefFilter.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/catalogue/propvalues/PropValueEditor.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Composites.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/reference/contexts/ContextObjects.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/delete/DeleteForms.h"
#include "Client/reference/delete/ObjectLinks.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/designation/FieldDefEditor.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/instances/SortamentPickers.h"
#include "Client/reference/materials/GroupSelect.h"
#include "Client/reference/materials/MaterialAbility.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/members/SortamentMembers.h"
#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/propdefs/MeasurementSelect.h"
#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/reference/suppliers/SupplierWindows.h"
#include "Client/reference/typosizes/AllowedTypoSizes.h"
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/search/windows/CustomSearchItemEditor.h"
#include "Client/search/windows/EnumSetEditor.h"
#include "Client/search/windows/PropValueSearchItemEditor.h"
#include "Client/search/windows/qorSearchContext.h"
#include "Client/search/windows/qorSearchForm.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/classifier/ClassifierEditors.h"
#include "Client/tools/coatings/CoatingFilters.h"
#include "Client/tools/coatings/SetCoating.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/tools/codifier/CodificationDependentObjects.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationObjectForm.h"
#include "Client/tools/codifier/CodificationSetup.h"
#include "Client/tools/codifier/CodificationTSV.h"
#include "Client/tools/composites/ComponentEditor.h"
#include "Client/tools/pairs/CoupleFilters.h"
#include "Client/tools/pairs/MainGlue.h"
#include "Client/tools/pairs/PairSearch.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/LockWindows.h"
#include "Client/ui/SetupTools.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/Fake1C.h"
#include "testsupport/catalogue/app/WalkOracles.h"
#include "testsupport/catalogue/classifier/ClassifierContent.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

bool WindowTableTest::OverFirebird() {
    return qEnvironmentVariableIntValue("VD_WINDOW_TABLE_FIREBIRD") != 0;
}

void WindowTableTest::SetUp() {
    ProgramWindowTest::SetUp();
    if (OverFirebird()) {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        ASSERT_NE(OpenEditingOnOwnServer(FirebirdDemoCatalogue), nullptr);
    } else {
        // The catalogue window where its first show with fresh settings puts it.
        ASSERT_NE(OpenEditing(QSize()), nullptr);
    }
    AddCodifierObjects();
    AddWalkObjects();
}

void WindowTableTest::TearDown() {
    delete CoatingManagerInstance();
    delete ExistingPropDefManager();
    // The search window is kept between openings too, with the space of the test that opened it, and
    // so is the prototype picker of the classifier's leaf editor.
    FreeSearch();
    FreeLegacySelectPrototype();
    // The next test loads the classification library afresh.
    // (The dispatcher is the present configuration's: "Обновить" reads the configuration anew.)
    if (TUserConfig* config = classifier_ && space ? space->GetCurrentConfig() : nullptr)
        if (TClassificationDispatcher* dispatcher = config->GetClassificationDispatcher())
            for (TClassificationLibrary* each : dispatcher->GetLibraries())
                each->Close();
    classifier_ = false;
    if (documentSystem_) {
        testsupport::RevokeFakeResolver();
        perlax::FreePerlaxIntegrator();
    }
    documentSystem_ = false;
    ProgramWindowTest::TearDown();
}

void WindowTableTest::Show(osys::Object* object) {
    ASSERT_NE(object, nullptr);
    bool shown = false;
    Reaching([&] {
        shown = form->LocateInCatalogue(GetObjectLocationText(object), 0);
        form->TreeZone()->UpdateView();
        form->UpdateCommands();
    });
    ASSERT_TRUE(shown);
}

void WindowTableTest::Go(const char* command) {
    form->UpdateCommands();
    QAction* action = A(command);
    ASSERT_TRUE(action && action->isEnabled()) << command;
    action->trigger();
}

bool WindowTableTest::InCaseWindow(const TWindowCase& c, const std::function<void(QDialog*)>& act,
                                   QStringList* seen) {
    const QString name = CaseWindowName(c);
    bool ran = false;
    auto done = std::make_shared<bool>(false);
    testsupport::WhenModalWindow(
        [name, seen](QDialog* dialog) {
            // While the opening waits for the database its wait window takes no input: the user acts on
            // the window once it is up, and a client's call waits for the wait's end meanwhile.
            if (WaitForm())
                return false;
            auto* wizard = qobject_cast<TkxWizardForm*>(dialog);
            const bool match = IsWindow(dialog, name) && (!wizard || testsupport::WizardSettled(wizard));
            if (!match && seen)
                *seen << WindowName(dialog);
            return match;
        },
        act, &ran, done);
    {
        // The wait ends with the opening however it ends: an opening that throws must not leave it
        // polling with this frame's flags and the caller's act.
        const auto end = qScopeGuard([&] { *done = true; });
        c.open(this);
    }
    if (!ran) {
        // The act may end other windows than its own (a window closed with its owner): each is looked at
        // only while it still lives.
        QList<QPointer<QDialog>> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<QDialog*>(top))
                shown << window;
        for (const QPointer<QDialog>& window : shown) {
            if (!window || !window->isVisible() || !IsWindow(window, name))
                continue;
            ran = true;
            act(window);
            if (window && window->isVisible())
                window->close();
        }
    }
    return ran;
}

bool WindowTableTest::Saved(const std::function<void()>& make) {
    TUndoManager* undo = space->UndoManager();
    // Inside another session's edit (the user's wizard open under the window) a block of the set-up's
    // would join that session's and go with its Cancel: the making is written at once.
    if (!undo || undo->InChanges()) {
        make();
        try {
            space->SystemPersistence()->save();
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    try {
        undo->BeginChanges();
    } catch (const std::exception&) {
        // Earlier changes still wait for their write (the file held): nothing is made.
        return false;
    }
    try {
        make();
    } catch (...) {
        undo->CancelChanges();
        throw;
    }
    try {
        undo->CommitChanges();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

TCoatingGroup* WindowTableTest::MakeCoatingGroup() {
    // A name of its own at each opening: groups of one name at the top, and kinds of one name in one
    // group, would be the set-up's doubles, which the walk takes for the program's where the window opens
    // under its condition.
    int made = 0;
    for (TCoatingGroup* each : extentOf<TCoatingGroup>(*space->GetSystem()))
        made += each->GetName().startsWith(QStringLiteral("Металлические")) ? 1 : 0;
    auto* group = Make<TCoatingGroup>();
    group->SetName(made == 0 ? QStringLiteral("Металлические")
                             : QStringLiteral("Металлические %1").arg(made + 1));
    return group;
}

TCoatingGroup* WindowTableTest::NewCoatingGroup() {
    TCoatingGroup* group = nullptr;
    return Saved([&] { group = MakeCoatingGroup(); }) ? group : nullptr;
}

TCoating* WindowTableTest::AssignedCoating() {
    for (TCoating* kind : extentOf<TCoating>(*space->GetSystem()))
        if (!CoatingAssignedObjects(kind).empty())
            return kind;
    auto* steel = ByName<TMaterial>("Сталь 20");
    TCoating* kind = Any<TCoating>();
    const bool saved = Saved([&] {
        if (!kind) {
            kind = Make<TCoating>();
            kind->SetName(QStringLiteral("Цинковое"));
            kind->SetPartOf(Any<TCoatingGroup>() ? Any<TCoatingGroup>() : MakeCoatingGroup());
        }
        if (!steel)
            return;
        auto* coated = Make<TCoatingEx>();
        coated->SetLeftMember(steel);
        coated->SetRightMember(kind);
    });
    return saved ? kind : nullptr;
}

void WindowTableTest::AddCodifierObjects() {
    auto* table = Any<TCodificationTable>();
    ASSERT_NE(table, nullptr);
    auto* pattern = Make<TCodificationTemplate>();
    pattern->SetName(QStringLiteral("Прокат круглый"));
    auto* item = Make<TCodificationTemplateItem>();
    item->SetTemplate(pattern);
    item->SetNum(0);
    item->SetCodificationTable(table);
    auto* group = Make<TCodificationGroup>();
    group->SetName(QStringLiteral("Прокат"));
    group->SetCode(QStringLiteral("01"));
    group->SetTemplate(pattern);
    space->SystemPersistence()->save();
}

void WindowTableTest::AddWalkObjects() {
    osys::ObjectSpace& system = *space->GetSystem();
    using C = testsupport::Catalogue;
    auto* steel = ByName<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    // A definition of every kind of value in the common domain, enumerations with their items.
    auto* group = C::make<TPropDefGroup>(system);
    group->SetName(QStringLiteral("Свойства обхода"));
    group->SetPropDefDomainNative(space->GetPropDefDomain(0));
    auto def = [&](const char* name, int type, QStringList items = {}) {
        auto* d = C::make<TPropDef>(system);
        d->SetName(QString::fromUtf8(name));
        d->SetPropType(type);
        d->SetPartOf(group);
        for (int i = 0; i < items.size(); ++i) {
            auto* item = C::make<TPropDefEnumItem>(system);
            item->SetItemValue(items[i]);
            item->SetCode(QString::number(i + 1));
            item->SetPropDef(d);
        }
        return d;
    };
    auto value = [&](TPropDef* d, TContext* context = nullptr) {
        auto* v = C::make<TPropValue>(system);
        v->SetPropDef(d);
        v->SetPropHavingObject(steel);
        v->SetContext(context);
        return v;
    };
    TPropDef* execution = def("Исполнение", 1, {QStringLiteral("Нормальное"), QStringLiteral("Повышенное")});
    for (TPropDefEnumItem* first : execution->GetItemsOrdered()) {
        value(execution)->SetEnumItem(first);
        break;
    }
    TPropDef* note = def("Примечание", 2);
    value(note)->SetAsText(QStringLiteral("Для ответственных деталей"));
    value(def("Магнитный", 3))->SetAsBoolean(true);
    TPropDef* usage =
        def("Применение", 4, {QStringLiteral("Машиностроение"), QStringLiteral("Строительство")});
    auto* set = C::make<TPropSubValue>(system);
    set->SetOwnerPropValue(value(usage));
    for (TPropDefEnumItem* first : usage->GetItemsOrdered()) {
        set->GetItem().Add(first);
        break;
    }
    value(def("Цвет", 5))->SetAsColor(QStringLiteral("51.102.204"));
    // A context, which a value is given for.
    auto* contexts = C::make<TContextGroup>(system);
    contexts->SetName(QStringLiteral("Условия работы"));
    auto* hot = C::make<TContext>(system);
    hot->SetName(QStringLiteral("Горячее состояние"));
    hot->SetPartOf(contexts);
    value(def("Твёрдость", 2), hot)->SetAsText(QStringLiteral("HB 163"));
    // A supplier, a coating kind, an object category.
    auto* suppliers = C::make<TSupplierGroup>(system);
    suppliers->SetName(QStringLiteral("Отечественные"));
    auto* supplier = C::make<TSupplier>(system);
    supplier->SetName(QStringLiteral("Уральский металлургический завод"));
    supplier->SetPartOf(suppliers);
    auto* coatings = C::make<TCoatingGroup>(system);
    coatings->SetName(QStringLiteral("Защитные"));
    auto* zinc = C::make<TCoating>(system);
    zinc->SetName(QStringLiteral("Цинковое"));
    zinc->SetPartOf(coatings);
    auto* categories = C::make<TAdmCategoryGroup>(system);
    categories->SetName(QStringLiteral("Категории обхода"));
    auto* category = C::make<TAdmCategory>(system);
    category->SetName(QStringLiteral("Конструкционные"));
    category->SetPartOf(categories);
    // "Сталь 20" with the zinc coating and paired with "Ст3".
    auto* coated = C::make<TCoatingEx>(system);
    coated->SetLeftMember(steel);
    coated->SetRightMember(zinc);
    auto* couple = C::make<TCouple>(system);
    couple->SetLeftMember(steel);
    couple->SetRightMember(ByName<TMaterial>("Ст3"));
    // The pair holds a value of its own: the pairs tool drops a pair without values when it closes, and
    // the windows opened after it would find "Сталь 20" without a pair.
    auto* coupleNote = C::make<TPropValue>(system);
    coupleNote->SetPropDef(note);
    coupleNote->SetPropHavingObject(couple);
    coupleNote->SetAsText(QStringLiteral("Пара обхода"));
    // "Д16" glued to "Ст3" with "ст10" for a glue, and a bronze made of "Д16".
    auto* gluing = C::make<TGluing>(system);
    gluing->SetLeftMember(ByName<TMaterial>("Д16"));
    gluing->SetRightMember(ByName<TMaterial>("Ст3"));
    gluing->SetMaterial(ByName<TMaterial>("ст10"));
    AddCompositeComponent(ByName<TMaterial>("бронза БрАЖ9-4"), ByName<TMaterial>("Д16"));
    // "Сталь 20" coded in the codifier's group.
    auto* coded = C::make<TCodificationObject>(system);
    coded->SetNativeObject(steel);
    coded->SetCodificationGroup(ByName<TCodificationGroup>("Прокат"));
    space->SystemPersistence()->save();
}

TSortamentMaterial* WindowTableTest::RoundBarPair() {
    auto* round = ByName<TSortament>("Круг горячекатаный");
    auto* steel = ByName<TMaterial>("Сталь 20");
    for (TSortamentMaterial* pair : extentOf<TSortamentMaterial>(*space->GetSystem()))
        if (pair->GetSortament() == round && pair->GetMaterial() == steel)
            return pair;
    return nullptr;
}

TFieldDef* WindowTableTest::RoundBarField() {
    auto* round = ByName<TSortament>("Круг горячекатаный");
    TDesignationPattern* pattern = round ? round->GetDesignationPattern() : nullptr;
    if (pattern)
        for (TFieldDef* field : pattern->GetFieldDefOrdered())
            return field;
    return nullptr;
}

TCodificationObject* WindowTableTest::WalkCodificationObject() {
    auto* steel = ByName<TMaterial>("Сталь 20");
    if (auto* group = ByName<TCodificationGroup>("Прокат"))
        for (TCodificationObject* coded : group->GetCodificationObjects())
            if (coded->GetNativeObject() == steel)
                return coded;
    return nullptr;
}

TPropValue* WindowTableTest::ValueOf(TPropDef* def) {
    // Through the material (which reads them when they are not in memory), not the values in memory.
    auto* steel = ByName<TMaterial>("Сталь 20");
    if (steel && def)
        for (TPropValue* value : steel->GetPropValue())
            if (value->GetPropDef() == def)
                return value;
    return nullptr;
}

osys::Object* WindowTableTest::ToDelete(bool group, const QString& material) {
    using C = testsupport::Catalogue;
    osys::ObjectSpace& system = *space->GetSystem();
    if (osys::Object* kept = group ? static_cast<osys::Object*>(ByName<TMaterialGroup>("Группа для удаления"))
                                   : Named<TMaterial>(material))
        return kept;
    TAbsTreeNode* parent = ByName<TMaterialGroup>("Стали");
    osys::Object* made = nullptr;
    // Refused while the walk's condition holds: no window this time.
    if (!Saved([&] {
            if (group) {
                auto* madeGroup = C::make<TMaterialGroup>(system);
                madeGroup->SetName(QStringLiteral("Группа для удаления"));
                madeGroup->SetPartOf(parent);
                parent = madeGroup;
            }
            made = C::fatMaterial(system, material, parent);
        }))
        return nullptr;
    return group ? static_cast<osys::Object*>(parent) : made;
}

namespace {
// The catalogue's element of the outside classifier with the key, read from the file where it is not
// in memory; none where the file does not answer (the walk's condition).
template <class T> T* ElementByKey(TObjectSpace* space, const char* key) {
    const osys::ClassInfo* cls = space->GetSystem()->model().findClass(QString::fromUtf8(T::ClassName));
    const auto find = [&](const auto& objects) -> T* {
        for (osys::Object* o : objects)
            if (o->getString(TClassificationElement::M_extKey) == QLatin1String(key))
                return static_cast<T*>(o);
        return nullptr;
    };
    if (T* kept = find(space->GetSystem()->extent(cls)))
        return kept;
    try {
        return find(space->SystemPersistence()->loadExtent(cls));
    } catch (const std::exception&) {
        return nullptr;
    }
}
} // namespace

bool WindowTableTest::UseClassifier() {
    TUserConfig* config = space->GetCurrentConfig();
    TClassificationDispatcher* dispatcher = config ? config->GetClassificationDispatcher() : nullptr;
    if (!dispatcher) {
        ADD_FAILURE() << "the program has no classification dispatcher";
        return false;
    }
    // The user makes the classifier's set-up in the catalogue window ("Обновить" among it), which no
    // window may block: under another window (the user's wizard) only a set-up made before is used.
    const bool blocked = QApplication::activeModalWidget() != nullptr;
    if (!ElementByKey<TClassificationNode>(space, "R011")) {
        if (blocked)
            return false;
        // The keys are written while nothing outside is wired, as a catalogue that met the library
        // before keeps them; the library gives the rest once its routine is in use.
        osys::persist::Persistence& store = *space->SystemPersistence();
        const osys::ExternalStorage* outside = store.externalStorage();
        store.setExternalStorage(nullptr);
        const auto rewire = qScopeGuard([&] { store.setExternalStorage(outside); });
        osys::ObjectSpace& system = *space->GetSystem();
        QList<osys::Object*> made;
        auto element = [&](const char* cls, const char* key) {
            osys::Object* o = system.create(QString::fromLatin1(cls));
            o->setString(TClassificationElement::M_extKey, QString::fromLatin1(key));
            made << o;
            return o;
        };
        element("ClassificationNode", "R011");
        element("ClassificationNode", "R012");
        static_cast<TClassificationLeaf*>(element("ClassificationLeaf", "R0110"))
            ->SetProtoType(ByName<TMaterial>("Сталь 20"));
        element("ClassificationLeaf", "R0111");
        // The keys of the leaf's properties, their definitions and enumeration values.
        const auto outsideElements = [&] {
            QSet<osys::Object*> all;
            for (const char* cls :
                 {"ExternalPropDefCategory", "ExternalPropDef", "ExternalProp", "ExternalEnum"})
                for (osys::Object* o : system.extent(system.model().findClass(QString::fromLatin1(cls))))
                    all << o;
            return all;
        };
        const QSet<osys::Object*> before = outsideElements();
        testsupport::AddClassifierPropertyKeys(system);
        for (osys::Object* o : outsideElements())
            if (!before.contains(o))
                made << o;
        try {
            store.save();
        } catch (const std::exception&) {
            // Refused while the walk's condition holds: no classifier this time, and nothing of it left
            // for a later save to write.
            for (osys::Object* o : made)
                o->deleteObject();
            return false;
        }
    }
    classifier_ = true;
    // In use already after an earlier opening, or again once "Обновить" read the user's settings anew.
    TClassificationRoutine* routine = dispatcher->GetActiveRoutine();
    if (!routine) {
        if (blocked)
            return false;
        TClassificationLibrary* library = dispatcher->EnsureLibrary(QStringLiteral("libtest.so"));
        if (!library->Open()) {
            ADD_FAILURE() << "the test classification library does not open";
            return false;
        }
        library->Refresh();
        if (library->GetRoutines().Count() != 1) {
            ADD_FAILURE() << "the test classification library has no routine";
            return false;
        }
        routine = library->GetRoutines()[0];
        routine->SetActive(true);
        // The elements read anew, the library now answering what they hold (the properties before the
        // object that lists them).
        osys::ObjectSpace& system = *space->GetSystem();
        for (const char* cls : {"ExternalPropDefCategory", "ExternalPropDef", "ExternalEnum", "ExternalProp",
                                "ClassificationNode", "ClassificationLeaf"}) {
            const osys::ObjectList elements =
                system.extent(system.model().findClass(QString::fromLatin1(cls)));
            for (osys::Object* o : elements)
                ReloadClassificationElement(o);
        }
    }
    // A library that lets every element be made, changed and linked (the test library grants less).
    routine->SetAbility(127);
    return true;
}

void WindowTableTest::LeaveClassifier() {
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    TClassificationDispatcher* dispatcher = config ? config->GetClassificationDispatcher() : nullptr;
    if (TClassificationRoutine* routine = dispatcher ? dispatcher->GetActiveRoutine() : nullptr)
        routine->SetActive(false);
}

void WindowTableTest::UseDocumentSystem() {
    if (!documentSystem_) {
        auto system = std::make_shared<testsupport::FakeDocumentSystem>();
        const QString card = QStringLiteral(
            "<CardInView favorite_name=\"ГОСТ 1050-2013\" cardURL=\"https://docs.example.org/cards/1050-%1\">"
            "<file hasFile=\"false\" url=\"\"/><val idCardFieldSpec=\"stName\">%2</val></CardInView>");
        system->pages[QStringLiteral("ГОСТ 1050-2013")] = {
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cards pagesCount=\"1\">%1%2</cards>")
                .arg(card.arg(QStringLiteral("a"), QStringLiteral("Прокат сортовой")),
                     card.arg(QStringLiteral("b"), QStringLiteral("Прокат сортовой (редакция 2)")))};
        testsupport::RegisterFakeResolver(system);
        perlax::FreePerlaxIntegrator();
        documentSystem_ = true;
    }
    if (TUserConfig* config = space->GetCurrentConfig())
        if (auto* link = config->GetPerlaxIntegrator()) {
            link->SetLogin(QStringLiteral("engineer"));
            link->SetPassword(ScramblePassword(QStringLiteral("Пароль инженера")));
        }
}

TClassificationNode* WindowTableTest::ClassifierGroup() {
    return classifier_ ? ElementByKey<TClassificationNode>(space, "R011") : nullptr;
}

TClassificationLeaf* WindowTableTest::ClassifierLeaf() {
    return classifier_ ? ElementByKey<TClassificationLeaf>(space, "R0110") : nullptr;
}

osys::Object* WindowTableTest::ManyInstancesToDelete() {
    const char* name = "Сталь с типоразмерами для удаления";
    if (auto* kept = ByName<TMaterial>(name))
        return kept;
    using C = testsupport::Catalogue;
    osys::ObjectSpace& system = *space->GetSystem();
    TMaterial* material = nullptr;
    // Refused while the walk's condition holds: no window this time.
    if (!Saved([&] {
            material = C::make<TMaterial>(system);
            material->SetName(QString::fromUtf8(name));
            material->SetPartOf(ByName<TMaterialGroup>("Стали"));
            TSortament* sortament =
                C::sortament(system, material->GetName() + QStringLiteral(" профиль"), 300);
            TSortamentMaterial* pair = C::pair(sortament, material);
            for (TTypoSizeValue* row : sortament->GetTypoSizeValue())
                C::instance(system, pair, row, material->GetName() + QLatin1Char(' ') + row->GetItemValue());
        }))
        return nullptr;
    return material;
}

TCodificationGroup* WindowTableTest::CodificationGroupToDelete() {
    const char* name = "Группа кодификации для удаления";
    auto* group = ByName<TCodificationGroup>(name);
    if (group && group->GetCodificationObjects().Count() > 0)
        return group;
    auto* model = ByName<TCodificationGroup>("Прокат");
    if (!model)
        return nullptr;
    // Refused while the walk's condition holds: no window this time.
    if (!Saved([&] {
            if (!group) {
                group = Make<TCodificationGroup>();
                group->SetName(QString::fromUtf8(name));
                group->SetCode(QStringLiteral("02"));
                group->SetTemplate(model->GetTemplate());
            }
            // Its coded material, which the OK of the window of its dependants deletes alone.
            auto* coded = Make<TCodificationObject>();
            coded->SetNativeObject(ByName<TMaterial>("Ст3"));
            coded->SetCodificationGroup(group);
        }))
        return nullptr;
    return group;
}

TWindowCase ShowingMaterial(const char* window, const char* name, TWindowOpenOn act) {
    return {window, [name, act](WindowTableTest* test) { act(test, test->ByName<TMaterial>(name)); }, "",
            act};
}

TWindowOpenOn CommandOn(const char* command) {
    return [command](WindowTableTest* test, osys::Object* object) {
        test->Show(object);
        test->Go(command);
    };
}

TWindowOpen Deleting(bool group) {
    return [group](WindowTableTest* test) {
        if (osys::Object* object = test->ToDelete(group)) {
            test->Show(object);
            test->Go("ActionDelete");
        }
    };
}

void EditInWizard(osys::Object* object) {
    ASSERT_NE(object, nullptr);
    TDialogSettings settings;
    settings.Mode = dmEdit;
    (void)EditObject(object, &settings);
}

TWindowOpen PropValueOf(const char* definition) {
    return [definition](WindowTableTest* test) {
        auto* def = test->ByName<TPropDef>(definition);
        ASSERT_NE(def, nullptr) << definition;
        auto* steel = test->ByName<TMaterial>("Сталь 20");
        if (TPropValue* value = test->ValueOf(def))
            ShowPropValueEditorForValue(test->Space(), PropValueDialogModeEdit(), value, steel);
        else
            ShowPropValueEditorForPropDef(test->Space(), PropValueDialogModeNew(), steel, nullptr, def);
    };
}

TWindowOpen Within(TWindowOpen owner, const char* command, bool edit) {
    return [owner, command, edit](WindowTableTest* test) {
        // Only the owner window is driven (the window its command shows is modal too), and only while
        // this opening runs: an owner that does not show (refused while the server is away) leaves no
        // wait behind to act on the next opening's windows.
        auto done = std::make_shared<bool>(false);
        // The owner is a window this opening shows: a window already open under it (the user's wizard,
        // which has a command of the same name) is not it.
        auto before = std::make_shared<QList<QPointer<QWidget>>>();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                *before << top;
        testsupport::WhenModalWindow(
            [command, before](QDialog* window) {
                return !before->contains(window) &&
                       window->findChild<QAction*>(QLatin1String(command)) != nullptr;
            },
            [command, edit](QDialog* window) {
                if (edit)
                    if (auto* mode = window->findChild<QAction*>(QStringLiteral("ActionEditMode"));
                        mode && !mode->isChecked())
                        mode->trigger();
                // A command the owner refuses now (another session's edit under it) shows no window; the
                // walk tells a window that does not show where nothing is in the way.
                auto* action = window->findChild<QAction*>(QLatin1String(command));
                if (!action || !action->isEnabled()) {
                    window->reject();
                    return;
                }
                // The user's press of the owner's command is an act of its own, not the one that opened
                // the owner: what each meets is told once for each.
                if (auto* acts = dynamic_cast<hostile::TActDialogService*>(&DialogService()))
                    acts->NewAct();
                action->trigger();
                // A window the command shows without a run of its own stays over the owner, modal while
                // it shows: the owner's run ends here, and the walk finds that window open after it.
                if (QApplication::activeModalWidget() != window)
                    window->reject();
            },
            nullptr, done);
        const auto end = qScopeGuard([&] { *done = true; });
        owner(test);
    };
}

TWindowOpen Over(TWindowOpen owner, const char* ownerClass, std::function<void(QDialog*)> act) {
    return [owner, ownerClass, act](WindowTableTest* test) {
        // As Within: only the owner this opening shows is acted on, and only while the opening runs.
        auto done = std::make_shared<bool>(false);
        auto before = std::make_shared<QList<QPointer<QWidget>>>();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                *before << top;
        const QString name = QString::fromLatin1(ownerClass);
        testsupport::WhenModalWindow(
            [name, before](QDialog* window) { return !before->contains(window) && IsWindow(window, name); },
            [act](QDialog* window) {
                const QPointer<QDialog> guarded(window);
                act(window);
                // The user leaves the owner once its window is done; one that shows the window without a
                // run of its own leaves it over the owner, where the walk finds it.
                if (guarded && guarded->isVisible())
                    guarded->reject();
            },
            nullptr, done);
        const auto end = qScopeGuard([&] { *done = true; });
        owner(test);
    };
}

TWindowOpen FromTool(const char* tool, const char* command, bool edit) {
    return Within(Command(tool), command, edit);
}

TWindowOpen Command(const char* command) {
    return [command](WindowTableTest* test) { test->Go(command); };
}

// A new object's record, in insert mode under the parent.
TNewObjectParams InsertUnder(osys::Object* parent) {
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings.Mode = wmInsert;
    params.Parent = parent;
    return params;
}

// The opening with the outside classifier in use while it runs (none when its set-up is refused).
TWindowOpen InClassifier(TWindowOpen open) {
    return [open](WindowTableTest* test) {
        if (!test->UseClassifier())
            return;
        const auto leave = qScopeGuard([test] { test->LeaveClassifier(); });
        open(test);
    };
}

// The editor of the outside classifier's object (its material leaf) or group in edit mode, as a client's
// "ObjectUpdate" request on it opens it (the catalogue window's classifier tab lists no elements).
TWindowOpen Classifier(bool leaf) {
    return InClassifier([leaf](WindowTableTest* test) {
        TBusinessClassesRoot* element =
            leaf ? static_cast<TBusinessClassesRoot*>(test->ClassifierLeaf()) : test->ClassifierGroup();
        if (!element)
            return;
        TDialogSettings settings;
        settings.Mode = dmEdit;
        (void)element->RunUpdate(&settings);
    });
}

// Why a window is not opened here: windows no act of a user or a client over the table's catalogue
// shows, and those that are not windows of their own.
constexpr const char* kTheCatalogueWindow =
    "the catalogue window itself: the hostile walk's case -1 and the window walk's first window";

const std::vector<TWindowCase>& CatalogueWindows() {
    static const std::vector<TWindowCase> windows = {
        {"TfrmAdminCategoryAll", Command("ActionAdminCategoryAll")},
        ShowingMaterial("TfrmAdminCategoryAssign", "Сталь 20", CommandOn("ActionCategoriesManager")),
        {"TfrmCodification", Command("ActionCodificator")},
        {"TfrmCodification2", Command("ActionCodification2")},
        {"TfrmPropDefManager", Command("ActionPropDefManager")},
        {"TfrmToolsDataDoctor", Command("ActionDataDoctor")},
        {"TfrmMainGlue", Command("ActionGlue")},
        {"TfrmCoupleMain", Command("ActionPairProperties")},
        {"TfrmCoatingMain", Command("ActionCoating")},
        {"TfrmComposites", Command("ActionComposites")},
        {"TfrmSuppliers", Command("ActionSuppliers")},
        {"TfrmSetup", Command("ActionSetup")},
        {"TfrmCoatingManager", FromTool("ActionCoating", "ActionCoatingKinds", true)},
        {"TfrmCoatingFilters", FromTool("ActionCoating", "ActionFilters", true)},
        {"TfrmPropDefManager (coating properties)", FromTool("ActionCoating", "ActionCoatingProps", false)},
        // The picker "Настройка свойств…" of the coatings opens with "Добавить…": coating definitions.
        {"Выбор свойства",
         [](WindowTableTest* test) {
             TClientServices::TPropDefManagerArgs args;
             args.owner = test->Form();
             args.selectMode = true;
             args.domains = kCoatingPropDefDomains;
             args.condition = QStringLiteral("propType=1");
             ASSERT_TRUE(ClientServices().SelectPropDef);
             (void)ClientServices().SelectPropDef(test->Space(), args);
         }},
        {"TfrmCodificationSelectTemplate",
         [](WindowTableTest* test) { SelectCodificationTemplate(test->Space(), nullptr); }},
        {"Выбор значения атрибута",
         [](WindowTableTest* test) {
             auto* run = test;
             ShowCodificationTable(run->Space(), true, run->Any<TCodificationTable>(), nullptr,
                                   run->ByName<TMaterial>("Сталь 20"));
         }},
        {"TfrmCodificationTemplateWizard",
         Entry<TCodificationTemplate>(
             [](TObjectSpace* s, TCodificationTemplate* o) { EditCodificationTemplate(s, 2, o); })},
        {"TfrmCodificationAttributeWizard",
         Entry<TCodificationAttribute>(
             [](TObjectSpace* s, TCodificationAttribute* o) { EditCodificationAttribute(s, 2, o); })},
        {"TfrmCodificationAttributeWizard (new)",
         [](WindowTableTest* test) { (void)EditCodificationAttribute(test->Space(), 0, nullptr); }},
        {"TfrmCodificationTemplateItemWizard (new)",
         Entry<TCodificationTemplate>([](TObjectSpace* s, TCodificationTemplate* o) {
             (void)EditCodificationTemplateItem(s, 0, o, nullptr);
         })},
        {"TfrmCodificationTableWizard", Entry<TCodificationTable>([](TObjectSpace* s, TCodificationTable* o) {
             EditCodificationTable(s, 2, o);
         })},
        {"TfrmCodificationGroupWizard", Entry<TCodificationGroup>([](TObjectSpace* s, TCodificationGroup* o) {
             EditCodificationGroup(s, 2, o, nullptr);
         })},
        {"TfrmCodificationTemplateItemWizard",
         Entry<TCodificationTemplateItem>([](TObjectSpace* s, TCodificationTemplateItem* o) {
             EditCodificationTemplateItem(s, 2, o->GetTemplate(), o);
         })},
        ShowingMaterial("TfrmMaterialWizard", "Сталь 20", CommandOn("ActionInform")),
        {"TfrmGroupWizard", On<TMaterialGroup>(nullptr, "ActionInform")},
        {"TfrmSortamentWizard", On<TSortament>("Круг горячекатаный", "ActionInform")},
        {"TfrmSortamentMemberWizard", On<TShape>(nullptr, "ActionInform")},
        {"TfrmDocumWizard", On<TGOST_Mat>(nullptr, "ActionInform")},
        // The instances a deletion takes along: those of the demo's round bar.
        {"TfrmCanDeleteSortamentExList",
         [](WindowTableTest* test) {
             QList<TSortamentEx*> instances;
             for (TSortamentEx* instance : extentOf<TSortamentEx>(*test->Space()->GetSystem()))
                 instances << instance;
             ASSERT_FALSE(instances.isEmpty());
             (void)CanDeleteSortamentExList(instances);
         }},
        // The demo's round bar's pattern, as its sortament's wizard opens it, with a text field after its
        // diameter whose caption is wider than a column's default width. The field is made once, as a
        // user's edit is made and saved (taken back where the save is refused): a change left outside the
        // program's blocks would be written by whatever save comes next, which no user can do.
        {"TfrmDesignationPatternEditor",
         [](WindowTableTest* test) {
             auto* round = test->ByName<TSortament>("Круг горячекатаный");
             ASSERT_TRUE(round && round->GetDesignationPattern());
             TDesignationPattern* pattern = round->GetDesignationPattern();
             const QString wide = QStringLiteral(" повышенной точности прокатки");
             bool made = false;
             for (TFieldDef* field : pattern->GetFieldDef())
                 made = made || field->GetExpression() == wide;
             if (!made && !test->Saved([&] { testsupport::Catalogue::fieldDef(pattern, 3, wide); }))
                 return;
             (void)ShowDesignationPatternEditor(test->Space(), TDesignationPatternEditorParams{1}, pattern,
                                                dpmDesign);
         }},
        // "Сталь 20" given a new zinc kind on the operating conditions, as the coatings tool's edit opens it.
        {"TfrmSetCoating",
         [](WindowTableTest* test) {
             using C = testsupport::Catalogue;
             osys::ObjectSpace& system = *test->Space()->GetSystem();
             TPropDef* conditions = EnsureCoatingPropDefs(test->Space());
             // Inside another session's edit the tool makes its property at a later opening, in a block
             // of its own: the window is not opened then.
             if (!conditions && test->Space()->UndoManager() && test->Space()->UndoManager()->InChanges())
                 return;
             ASSERT_NE(conditions, nullptr);
             TCoating* kind = nullptr;
             if (!test->Saved([&] {
                     kind = C::make<TCoating>(system);
                     kind->SetName(QStringLiteral("Цинковое"));
                     kind->SetPartOf(test->MakeCoatingGroup());
                 }))
                 return;
             auto* steel = test->ByName<TMaterial>("Сталь 20");
             std::vector<TTmpCoatingEx*> rows;
             for (TPropDefEnumItem* item : conditions->GetItemsOrdered()) {
                 auto* row = C::make<TTmpCoatingEx>(system);
                 row->SetLeftMember(steel);
                 row->SetCoating(kind);
                 row->SetEnumItem(item);
                 rows.push_back(row);
             }
             EditCoatingList(test->Space(), steel, kind, conditions, rows);
         }},
        // ---- Opened by the catalogue window's commands on the object its tree shows ----
        ShowingMaterial("TfrmAbilityEditor", "Сталь 20", CommandOn("ActionAbilityEditor")),
        {"TfrmCloneObject", On<TSortament>("Круг горячекатаный", "ActionCloneObject")},
        // A material that a sortament and its instances hold, and a group with such a material in it:
        // the deletion lists what goes with them. A deletion the walk confirms takes them, so the next
        // opening makes them again.
        {"TfrmCanDeleteObjectEx", Deleting(false)},
        {"TfrmCanDeleteGroup", Deleting(true)},
        {"TfrmObjectAnalogs", On<TMaterial>("Сталь 20", "ActionAnalogs")},
        {"TfrmQorSearch", Command("ActionSearch")},
        {"TfrmContextTree", Command("ActionContextManager")},
        {"TfrmSortamentExAll", Command("ActionSortamentExAll")},
        {"TfrmAdminUserRights", Command("ActionFilterCategories")},
        // An instance put on the program's clipboard, as the instances pane's copy puts it.
        {"TfrmClipBoard",
         [](WindowTableTest* t) {
             ClipBoard()->Add(t->Any<TSortamentEx>());
             t->Form()->UpdateClipboardStatus();
             t->Go("ActionClipBoard");
         }},
        {"TfrmFavorites", Command("ActionFavorites")},
        // ---- Opened by the windows of other subsystems, over the objects the set-up adds ----
        {"TfrmCodificationSetup", [](WindowTableTest* t) { (void)ShowCodificationSetup(t->Space(), true); }},
        {"TfrmCodificationObjectForm",
         [](WindowTableTest* t) {
             (void)ExecuteCodeAssignment(t->Space(), t->ByName<TMaterial>("Сталь 20"),
                                         t->ByName<TCodificationGroup>("Прокат"), QString());
         }},
        {"TfrmCodificationObjectInfo",
         [](WindowTableTest* t) { ShowCodificationObjectInfo(t->WalkCodificationObject(), true, QString()); }},
        {"TfrmCodificationTSV",
         [](WindowTableTest* t) { (void)ShowTypoSizeCodes(t->WalkCodificationObject(), true); }},
        // The codifier's group in which "Сталь 20" is coded.
        // Their OK deletes the group: one of the walk's own, made again once deleted.
        {"TfrmCodificationDelete",
         [](WindowTableTest* t) {
             if (TCodificationGroup* group = t->CodificationGroupToDelete())
                 (void)DeleteCodificationObject(group);
         }},
        {"TfrmCodificationDependentObjects",
         [](WindowTableTest* t) {
             if (TCodificationGroup* group = t->CodificationGroupToDelete())
                 (void)ShowDependentObjects({group}, QStringLiteral("dependedObjects"),
                                        nullptr, DeleteCodificationObjectOf, nullptr);
         }},
        {"TfrmAdminElementEditor",
         [](WindowTableTest* t) { (void)EditAdminElement(t->Any<TAdmCategory>(), dmEdit, t->Form()); }},
        {"TfrmAllowedTSV", [](WindowTableTest* t) { (void)ShowAllowedTSV(t->RoundBarPair(), true); }},
        {"TfrmCanDeleteSortamentMaterial",
         [](WindowTableTest* t) { (void)CanDeleteSortamentMaterial(t->RoundBarPair()); }},
        // The context a value of "Сталь 20" is given for.
        {"TfrmCanDeleteContext", [](WindowTableTest* t) { (void)CanDeleteContext(t->Any<TContext>()); }},
        {"TfrmContextProperties",
         [](WindowTableTest* t) { (void)ShowContextObjects(t->Space(), true, t->Any<TContext>()); }},
        {"TfrmContextWizard", [](WindowTableTest* t) { EditInWizard(t->Any<TContext>()); }},
        {"TfrmSupplierWizard", [](WindowTableTest* t) { EditInWizard(t->Any<TSupplier>()); }},
        {"TfrmSupplierSelect",
         [](WindowTableTest* t) { ShowSupplierSelect(t->Space(), t->Any<TSupplier>(), {}, nullptr); }},
        {"TfrmCoatingWizard",
         [](WindowTableTest* t) {
             auto* group = t->Any<TCoatingGroup>();
             (void)NewCoatingKind(t->Space(), group, InsertUnder(group));
         }},
        {"TfrmCoatingAssignedToObjects",
         [](WindowTableTest* t) { (void)ShowCoatingAssignedObjects(t->AssignedCoating(), true); }},
        {"TfrmCoupleFilters", [](WindowTableTest* t) { ShowCoupleFilters(t->Space(), true, t->Form()); }},
        {"TfrmCustomSearchItemEditor",
         [](WindowTableTest* t) {
             TCustomSearchItem* item = nullptr;
             (void)EditSearchItem(t->Space(), 0, item);
             delete item;
         }},
        {"TfrmQorSearchContext",
         [](WindowTableTest* t) {
             TqorSearch search(*t->Space(), 0);
             (void)SelectSearchScope(*search.GetScopeItem(), t->Space());
         }},
        {"TfrmDocumSelect",
         [](WindowTableTest* t) {
             (void)ShowDocumSelect(t->Space(), nullptr, t->Space()->GetSystem()->model().findClass(QStringLiteral("GOST_SORT")),
                                   QStringLiteral("Выбор документа"));
         }},
        {"TfrmDontDeleteFieldDef",
         [](WindowTableTest* t) { ShowDontDeleteFieldDef(t->Space(), t->RoundBarField()); }},
        {"TfrmFieldDefEditor",
         [](WindowTableTest* t) { ShowFieldDefEditor(t->Space(), true, false, t->RoundBarField(), nullptr); }},
        {"TfrmEnumItemEditor",
         [](WindowTableTest* t) {
             TkxWizardLaunchParams launch;
             launch.Mode = wmUpdate;
             launch.OwnerWindow = t->Form();
             TPropDef* def = t->ByName<TPropDef>("Исполнение");
             TPropDefEnumItem* item = nullptr;
             if (def)
                 for (TPropDefEnumItem* first : def->GetItemsOrdered()) {
                     item = first;
                     break;
                 }
             (void)ShowEnumItemEditor(launch, def, item);
         }},
        {"TfrmEnumSetEditor",
         [](WindowTableTest* t) {
             TPropDef* def = t->ByName<TPropDef>("Применение");
             ASSERT_NE(def, nullptr) << "the set-up's definition \"Применение\"";
             ASSERT_NE(t->ValueOf(def), nullptr) << "\"Сталь 20\"'s value of it";
             ASSERT_GT(def->GetItems().Count(), 0) << "its items";
             TPropValue* value = t->ValueOf(def);
             TPropSubValue* set = nullptr;
             for (TPropSubValue* each : value->GetPropSubValue()) {
                 set = each;
                 break;
             }
             ShowEnumSetEditor(value, def, set, false);
         }},
        {"TfrmGroupSelect",
         [](WindowTableTest* t) {
             (void)SelectGroup(t->Space(), t->ByName<TMaterialGroup>("Стали"),
                               t->Space()->GetSystem()->model().findClass(QStringLiteral("MaterialGroup")),
                               nullptr, 0, 0, QString(), QStringLiteral("Выбор группы"));
         }},
        ShowingMaterial("TfrmHtmlReport", "Сталь 20",
                        [](WindowTableTest*, osys::Object* material) { ShowHtmlReport(material); }),
        ShowingMaterial("TfrmInheritedPropValueInfo", "Сталь 20",
                        [](WindowTableTest*, osys::Object* material) { ShowInheritedPropValueInfo(material); }),
        // Two materials without instances made applicable only with their allowed instances, as the
        // program finds them after a change: for this opening only, since the program proposes the
        // window again at the next change anywhere while they stay so.
        {"TfrmMaterialAbilityManager",
         [](WindowTableTest* t) {
             osys::ObjectList chosen;
             for (const char* name : {"Д16", "Ст3"})
                 if (auto* material = t->ByName<TMaterial>(name)) {
                     material->SetAbility(1);
                     chosen.add(material);
                 }
             const auto back = qScopeGuard([&] {
                 for (osys::Object* material : chosen.items())
                     static_cast<TMaterial*>(material)->SetAbility(0);
             });
             ShowMaterialAbilityManager(chosen);
         }},
        {"TfrmMeasurementEntitySelect",
         [](WindowTableTest* t) { (void)ShowMeasurementEntitySelect(nullptr, t->Space()); }},
        {"TfrmMeasurementSelect",
         [](WindowTableTest* t) {
             (void)SelectMeasurementUnit(t->Space(), nullptr, t->Any<TMeasurementEntity>(), t->Form());
         }},
        ShowingMaterial("TfrmObjectExInfo", "Сталь 20",
                        [](WindowTableTest*, osys::Object* material) { (void)ShowObjectLinks(material, nullptr); }),
        {"TfrmOrderingProperties",
         [](WindowTableTest* t) { ShowOrderingProperties(t->Space()->GetCurrentConfig()); }},
        // The glue and the pair the set-up makes.
        {"TfrmPartOfGluing",
         [](WindowTableTest* t) { (void)ShowGluingsOfObject(t->Space(), t->ByName<TMaterial>("Д16")); }},
        ShowingMaterial("TfrmPartOfCouple", "Сталь 20",
                        [](WindowTableTest* t, osys::Object* material) {
                            (void)ShowCouplesOfObject(t->Space(), material, {});
                        }),
        {"TfrmPropDefFilter", [](WindowTableTest* t) { ShowPropDefFilters(t->Space(), nullptr); }},
        {"TfrmPropDefFilterEditor",
         [](WindowTableTest*) {
             QString name = QStringLiteral("Механические");
             (void)EditFilterName(1, name);
         }},
        {"TfrmPropDefProperties",
         [](WindowTableTest* t) { (void)ShowPropDefUsage(t->Space(), t->ByName<TPropDef>("Диаметр"), false, 0); }},
        {"TfrmPropDefWizard", [](WindowTableTest* t) { EditInWizard(t->ByName<TPropDef>("Диаметр")); }},
        // The value window, and in it the editor of each kind of value docked.
        {"TfrmPropValueEditor", PropValueOf("Диаметр")},
        {"TfrmNumericPropValueEditor", PropValueOf("Плотность")},
        {"TfrmEnumPropValueEditor", PropValueOf("Исполнение")},
        {"TfrmTextPropValueEditor", PropValueOf("Примечание")},
        {"TfrmBooleanPropValueEditor", PropValueOf("Магнитный")},
        {"TfrmEnumSetPropValueEditor", PropValueOf("Применение")},
        {"TfrmColorPropValueEditor", PropValueOf("Цвет")},
        {"TfrmSelectSortament", [](WindowTableTest* t) { (void)ShowSelectSortament(t->Space(), nullptr, false); }},
        {"TfrmSelectSortamentEx",
         [](WindowTableTest* t) { (void)ShowSelectSortamentEx(t->Space(), t->RoundBarPair(), true, nullptr); }},
        {"TfrmSortamentExSelect",
         [](WindowTableTest* t) { (void)ShowSortamentExSelect(t->Space(), nullptr, {}, nullptr); }},
        {"TfrmSortamentExWizard",
         [](WindowTableTest* t) {
             TSortamentMaterial* pair = t->RoundBarPair();
             ASSERT_NE(pair, nullptr);
             for (TSortamentEx* instance : pair->GetSortamentEx()) {
                 EditInWizard(instance);
                 break;
             }
         }},
        {"TfrmShapeDependents",
         [](WindowTableTest* t) {
             auto* round = t->ByName<TSortament>("Круг горячекатаный");
             osys::ObjectList instances;
             for (TSortamentEx* instance : extentOf<TSortamentEx>(*t->Space()->GetSystem()))
                 instances.add(instance);
             ShowShapeDependents(t->ByName<TShape>("Круг"), round, instances);
         }},
        {"TfrmSortamentDefSizesOrdering",
         [](WindowTableTest* t) {
             (void)ShowSortamentDefSizesOrdering(t->Space(), t->ByName<TSortament>("Круг горячекатаный"));
         }},
        {"TfrmSortamentMemberSelect", [](WindowTableTest* t) { (void)SelectShape(t->Space(), nullptr); }},
        {"TfrmSortamentPropDefSelect", [](WindowTableTest* t) { (void)ShowSortamentPropDefSelect(t->Space(), nullptr); }},
        {"TfrmSortamentTypoSizes",
         [](WindowTableTest* t) {
             (void)ShowTypoSizesEditor(t->Space(), t->ByName<TSortament>("Круг горячекатаный"), nullptr, true);
         }},
        {"TfrmVodudoruDelect",
         [](WindowTableTest* t) {
             TVodudoruDelectParams record;
             (void)SelectMaterialOrGroup(t->Space(), record);
         }},
        {"TfrmSetupTools", [](WindowTableTest* t) { (void)ShowToolEditor(t->Space(), nullptr, t->Form()); }},
        {"TfrmSelFolderEditor",
         [](WindowTableTest*) {
             QString name = QStringLiteral("Стали");
             bool root = false;
             (void)EditFavoritesFolder(0, true, name, root);
         }},
        {"TfrmClipBoardGlue", FromTool("ActionGlue", "ActionShowClipboard", true)},
        {"TfrmCoupleClipboard", FromTool("ActionPairProperties", "ActionShowClipboard", true)},
        // The glue between "Д16" and "Ст3" the set-up makes.
        {"TfrmGlueMembers",
         [](WindowTableTest* t) { (void)ShowGluingMembers(t->Any<TGluing>(), true, false, t->Form()); }},
        // The share of "Д16" in the bronze the set-up makes of it.
        {"TfrmComponentEditor",
         [](WindowTableTest* t) {
             auto* link = t->Any<TComposite>();
             (void)ShowComponentEditor(t->Space(), true, link ? link->GetPartSostav() : nullptr, nullptr,
                                       t->Form());
         }},
        // A new typo-size row of the round bar, from its typo-sizes window.
        {"TfrmTypoSizeValueEditor",
         Within(
             [](WindowTableTest* t) {
                 (void)ShowTypoSizesEditor(t->Space(), t->ByName<TSortament>("Круг горячекатаный"), nullptr,
                                           true);
             },
             "ActionInsert", false)},
        // The window the program shows while it waits for a long read; it takes no input. It is ended
        // once the walk has read it, as the read's end ends it.
        {"TfrmWait",
         [](WindowTableTest* t) {
             ShowWaitForm(QStringLiteral("Чтение каталога..."), t->Form());
             QTimer::singleShot(0, [] { HideWaitForm(); });
         }},
        // The progress of a job of the program: the instances of "Сталь 20" renamed after their
        // designations, as after a change of the material.
        {"TfrmIndicator",
         [](WindowTableTest* t) {
             RenameSortamentExQueue().AddAffected(t->ByName<TMaterial>("Сталь 20"));
             RenameSortamentExQueue().Execute(t->Space()->SystemPersistence());
         }},
        // What the lock service does when another client's lock keeps a module from starting, and the
        // viewer of the locks that window's "Подробнее" opens.
        {"TfrmRCFailStart",
         [](WindowTableTest*) {
             rc::TResourceCompetitionClientFeature feature;
             TfrmRCManagerViewer viewer;
             viewer.LoadManager(DeleteModuleManager());
             feature.Viewer = &viewer;
             ShowRCFailStart(QStringLiteral("Qorvald"), &feature);
         }},
        {"TfrmRCManagerViewer",
         [](WindowTableTest*) {
             TfrmRCManagerViewer viewer;
             viewer.LoadManager(DeleteModuleManager());
             viewer.ShowViewer(true);
         }},
        // The question of the favourites' "Загрузить..." once the file is chosen.
        {"TfrmMsgLoadFavorites",
         [](WindowTableTest*) {
             QString folder = QStringLiteral("Загруженное");
             (void)AskFavoritesLoadMode(folder);
         }},
        // The outside classifier of the test library in use (its tab of the catalogue window): the filters
        // of "Фильтры...", the editors "Изменить" opens on its group and its object, and what the object's
        // editor opens: the prototype picker of its choose button and a property's value window.
        {"TfrmLegacyFilters", InClassifier([](WindowTableTest* t) {
             t->Form()->PageControl()->setCurrentIndex(5);
             t->Go("ActionApplyLegacyFilters");
         })},
        {"TfrmClassNodeEditor", Classifier(false)},
        {"TfrmClassLeafEditor", Classifier(true)},
        {"TfrmLegacySelectPrototype",
         Over(Classifier(true), "TfrmClassLeafEditor",
              [](QDialog* editor) {
                  auto* leafEditor = qobject_cast<TfrmClassLeafEditor*>(editor);
                  if (leafEditor && leafEditor->btnChoose->isEnabled())
                      QTest::mouseClick(leafEditor->btnChoose, Qt::LeftButton);
              })},
        // The value of the object's numeric property "Length".
        {"TfrmExternalPropEditor",
         Over(Classifier(true), "TfrmClassLeafEditor",
              [](QDialog* editor) {
                  auto* pane = editor->findChild<TfrmLegacyProperties*>();
                  if (!pane)
                      return;
                  QCoreApplication::processEvents();
                  QAbstractItemModel* model = pane->tv->model();
                  for (int row = 0; row < model->rowCount(); ++row)
                      if (model->index(row, TfrmLegacyProperties::colName).data().toString() ==
                          QLatin1String("Length"))
                          pane->tv->setCurrentIndex(model->index(row, TfrmLegacyProperties::colName));
                  pane->UpdateActions();
                  if (pane->ActionChange->isEnabled())
                      pane->ActionChange->trigger();
              })},
        // A new condition of a search over the classifier's objects, its kind chosen as an outside
        // property, and its ellipsis for the definition.
        {"TfrmSelectExternalPropDef",
         Over(
             InClassifier([](WindowTableTest* t) {
                 TqorSearch search(*t->Space(), 0);
                 search.SetObjectKind(skClassified);
                 TCustomSearchItem* item = search.CreateDefaultItem();
                 (void)EditSearchItem(t->Space(), 0, item);
             }),
             "TfrmCustomSearchItemEditor",
             [](QDialog* window) {
                 auto* dialog = qobject_cast<TfrmCustomSearchItemEditor*>(window);
                 if (!dialog || dialog->cbSearchType->count() < 2)
                     return;
                 dialog->cbSearchType->setFocus();
                 while (dialog->cbSearchType->currentIndex() < 1)
                     QTest::keyClick(dialog->cbSearchType, Qt::Key_Down);
                 if (auto* editor = dynamic_cast<TfrmLegacyPropValueSearchItemEditor*>(dialog->Editor);
                     editor && editor->btnPropDef->isEnabled())
                     QTest::mouseClick(editor->btnPropDef, Qt::LeftButton);
             })},
        // The progress of a deletion: "O&K" of the delete window of a material whose instances are many
        // (a user sees the progress while they go).
        {"TfrmDeleteObject",
         Over(
             [](WindowTableTest* t) {
                 if (osys::Object* material = t->ManyInstancesToDelete()) {
                     t->Show(material);
                     t->Go("ActionDelete");
                 }
             },
             "TfrmCanDeleteObjectEx",
             [](QDialog* window) {
                 if (auto* ask = qobject_cast<TfrmCanDeleteObjectEx*>(window); ask && ask->OkButton()->isEnabled())
                     QTest::mouseClick(ask->OkButton(), Qt::LeftButton);
             })},
        // "Открыть в системе Перлакс/Сантрел" on a document whose name two cards of the outside document
        // system answer.
        {"TfrmPerlaxSelect",
         [](WindowTableTest* t) {
             t->UseDocumentSystem();
             On<TGOST_Mat>("ГОСТ 1050-2013", "ActionPerlax")(t);
         }},
        // ---- Not opened, and why ----
        {"TfrmClient", {}, kTheCatalogueWindow},
        {"TfrmDomainPropDefs", {},
         "not a window: the pane of one domain's definitions that the property definitions' manager "
         "(TfrmPropDefManager, walked) docks"},
        {"TfrmLostServer", {}, "no code of the program opens it: the lock service's client has no slot for it"},
        {"TfrmLoadObjects", {},
         "the progress line the codifier's windows (walked under every condition) show while their own loop "
         "loads objects: not modal, without a command, and ended by that loop, so nothing in it is a "
         "user's to press"},
        {"TfrmPatcherTreeListController", {},
         "shown by the program's start on a catalogue of an older structure, before the catalogue window "
         "exists; the table opens its windows from the catalogue window of the current demo, and the "
         "upgrade's own tests drive this one"},
    };
    return windows;
}

QString WindowTableCount() {
    int driven = 0;
    QStringList notDriven;
    for (const TWindowCase& c : CatalogueWindows()) {
        if (c.open) {
            ++driven;
            continue;
        }
        const QString why = QString::fromUtf8(c.why);
        notDriven << QStringLiteral("  %1: %2")
                         .arg(CaseWindowName(c), why.isEmpty() ? QStringLiteral("NO REASON") : why);
    }
    return QStringLiteral("window table: %1 windows, %2 driven, %3 not driven\n%4")
        .arg(CatalogueWindows().size())
        .arg(driven)
        .arg(notDriven.size())
        .arg(notDriven.join(QLatin1Char('\n')));
}

// A window's class, object name and caption, for the report of what showed instead.
QString WindowName(const QDialog* dialog) {
    QString name = QStringLiteral("%1 %2 \"%3\"")
                       .arg(QLatin1String(dialog->metaObject()->className()), dialog->objectName(),
                            dialog->windowTitle());
    if (auto* wizard = qobject_cast<const TkxWizardForm*>(dialog))
        if (TkxCustomWizard* w = wizard->Wizard(); w && w->parent())
            name += QStringLiteral(" of %1").arg(QLatin1String(w->parent()->metaObject()->className()));
    return name;
}

// The class or caption the case names the window by.
bool IsWindow(const QDialog* dialog, const QString& name) {
    if (dialog->windowTitle() == name || QLatin1String(dialog->metaObject()->className()) == name)
        return true;
    // A value's editor by the class of the editor the value window docks.
    for (const QWidget* pane : dialog->findChildren<QWidget*>())
        if (QLatin1String(pane->metaObject()->className()) == name && pane->isVisible() &&
            pane->window() == dialog)
            return true;
    // A window of a class derived from the one named, or of the object name a form of that class has
    // ("TfrmX" and "frmX").
    if (dialog->inherits(name.toLatin1().constData()) || QStringLiteral("T") + dialog->objectName() == name)
        return true;
    // A wizard is known by the class of the form its steps sit on.
    if (auto* wizard = qobject_cast<const TkxWizardForm*>(dialog))
        if (TkxCustomWizard* w = wizard->Wizard(); w && w->parent())
            return QLatin1String(w->parent()->metaObject()->className()) == name;
    return false;
}

QString CaseWindowName(const TWindowCase& c) {
    return QString::fromUtf8(c.window).section(QStringLiteral(" ("), 0, 0);
}
