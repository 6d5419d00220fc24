// The links view: per class, the headers that show and the texts under them over fixture objects, a
// header hidden when nothing is under it, the targets and enabling of "Подробнее...", the modal form.
#include "tests/Client/reference/delete/DeleteTestSupport.h"

#include "Client/reference/delete/ObjectLinks.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "testsupport/catalogue/ScopedRights.h"

#include <QAction>
#include <QPushButton>

using namespace deletetest;
using testsupport::Catalogue;

namespace {

class ObjectLinks : public DeleteFixture {
protected:
    // "header: text, text | header: ..." of the first two levels.
    static QString Outline(TfrmObjectExInfo& view) {
        osys::ObjectTreeModel* model = view.Tree()->GetBoldProperties();
        model->displayAll();
        QStringList headers;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex header = model->index(r, 0);
            if (model->canFetchMore(header))
                model->fetchMore(header);
            QStringList texts;
            for (int c = 0; c < model->rowCount(header); ++c)
                texts << model->index(c, 0, header).data().toString();
            headers << header.data().toString() + QStringLiteral(": ") + texts.join(QStringLiteral(", "));
        }
        return headers.join(QStringLiteral(" | "));
    }
    TBoldTreeNode Node(TfrmObjectExInfo& view, const QList<int>& rows) {
        osys::ObjectTreeModel* model = view.Tree()->GetBoldProperties();
        QModelIndex i;
        for (int r : rows) {
            if (model->canFetchMore(i))
                model->fetchMore(i);
            i = model->index(r, 0, i);
        }
        return view.Tree()->NodeOf(i);
    }
    // The texts of the children of the node at rows.
    QStringList Below(TfrmObjectExInfo& view, const QList<int>& rows) {
        osys::ObjectTreeModel* model = view.Tree()->GetBoldProperties();
        const QModelIndex parent = Node(view, rows).Index();
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        QStringList out;
        for (int r = 0; r < model->rowCount(parent); ++r)
            out << model->index(r, 0, parent).data().toString();
        return out;
    }
};

TEST_F(ObjectLinks, HeadersAndTextsPerClass) {
    // A fat material: a pair with two instances, a substitute, a gluing where it is a member and one
    // where it is the glue, a pair of materials with common properties, an assigned coating and a
    // composite that contains it.
    TMaterial* steel = Catalogue::fatMaterial(system(), QStringLiteral("Сталь 45"), steels);
    auto* other = named<TMaterial>(QStringLiteral("Сталь 40Х"), steels);
    auto* glue = named<TMaterial>(QStringLiteral("Клей БФ"), steels);
    steel->GetSubstitutedby().Add(other);
    auto* gluing = make<TGluing>();
    gluing->SetLeftMember(steel);
    gluing->SetRightMember(other);
    gluing->SetMaterial(glue);
    auto* glued = make<TGluing>();
    glued->SetLeftMember(other);
    glued->SetRightMember(glue);
    glued->SetMaterial(steel);
    auto* couple = make<TCouple>();
    couple->SetLeftMember(glue);
    couple->SetRightMember(steel);
    auto* zinc = named<TCoating>(QStringLiteral("Цинкование"));
    auto* coated = make<TCoatingEx>();
    coated->SetLeftMember(steel);
    coated->SetRightMember(zinc);
    auto* composite = named<TMaterial>(QStringLiteral("Композит"), steels);
    composite->GetCompositeMembers().Add(steel);
    // A sortament with the material's pair, a processing and a shape of sortaments, a supplier, a
    // material document.
    TSortament* profile = find<TSortament>(QStringLiteral("Сталь 45 профиль"));
    ASSERT_TRUE(profile);
    auto* processing = named<TProcessing>(QStringLiteral("Калибровка"));
    auto* shape = named<TShape>(QStringLiteral("Шестигранник"));
    profile->SetProcessing(processing);
    profile->SetShape(shape);
    auto* supplier = named<TSupplier>(QStringLiteral("Завод"));
    supplier->GetProduct().Add(steel);
    supplier->GetProduct().Add(profile->GetSortamentMaterial()[0]->GetSortamentEx()[0]);
    auto* document = make<TGOST_Mat>();
    document->SetGost(named<TGOST>(QStringLiteral("ГОСТ 4543")));
    steel->SetGost_Mat(document);
    // Without links: the substitute's tree shows only what it has.
    struct Case {
        const char* name;
        osys::Object* object;
        const char* outline;
    };
    const Case cases[] = {
        {"material", steel,
         "Имеет экземпляры сортаментов, которые будут удалены: Сталь 45 профиль | "
         "Является заменителем для...: Сталь 40Х | "
         "Инструменты: Является клеем для..., Склеивается с..., Имеет общие свойства с..., Имеет назначенные "
         "покрытия, Является компонентом для..."},
        {"sortament", profile, "Имеет экземпляры сортаментов, которые будут удалены: Сталь 45 ГОСТ 4543"},
        {"processing", processing, "Имеет ссылки от сортаментов: Сталь 45 профиль"},
        {"shape", shape, "Имеет ссылки от сортаментов: Сталь 45 профиль"},
        {"supplier", supplier, "Производитель/поставщик для: Материалы, Экземпляры сортаментов"},
        {"material document", document, "Имеет ссылки от материалов: Сталь 45 ГОСТ 4543"},
        {"a header with nothing under it is hidden", other, "Инструменты: Склеивается с..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmObjectExInfo view;
        view.SetObject(c.object);
        EXPECT_EQ(Outline(view), QString::fromUtf8(c.outline));
        EXPECT_TRUE(view.windowTitle().startsWith(QStringLiteral("Связи объекта \"")));
    }
    // The material's tools one level further.
    TfrmObjectExInfo view;
    view.SetObject(steel);
    const auto texts = [&](const QList<int>& rows) { return Below(view, rows); };
    EXPECT_EQ(texts({0, 0}), (QStringList{"Сталь 45 1", "Сталь 45 2"}));
    EXPECT_EQ(texts({2, 0}), QStringList{"Сталь 40Х - Клей БФ"});
    EXPECT_EQ(texts({2, 1}), QStringList{"Сталь 40Х"}) << "the other member";
    EXPECT_EQ(texts({2, 2}), QStringList{"Клей БФ"});
    EXPECT_EQ(texts({2, 3}), QStringList{"Цинкование"});
    EXPECT_EQ(texts({2, 4}), QStringList{"Композит"});
}

TEST_F(ObjectLinks, HeadersOfGroupsDocumentsShapesAndDefinitions) {
    // The TU document "ОСТ 1 90173-75" has three pairs (Пруток / Д16, Лист / бронза, Лист / Д16); an
    // instance on Лист / Д16 gives it a pair with instances. Its pattern names the shape and the
    // property "Диаметр". The other TU document's pattern names the sortament document, which is made
    // the document of "Пруток калиброванный" too, where that TU document defines a pair (Пруток / Ст3).
    auto* tu = find<TGOST_TU>(QStringLiteral("ОСТ 1 90173-75"));
    auto* tu2 = find<TGOST_TU>(QStringLiteral("ОСТ 1 92020-82"));
    auto* sheetShape = find<TShape>(QStringLiteral("Лист"));
    auto* sheet = find<TSortament>(QStringLiteral("Лист горячекатаный"));
    auto* round = find<TSortament>(QStringLiteral("Круг горячекатаный"));
    auto* diameter = find<TPropDef>(QStringLiteral("Диаметр"));
    auto* d16 = find<TMaterial>(QStringLiteral("Д16"));
    ASSERT_TRUE(tu && tu2 && sheetShape && sheet && round && diameter && d16);
    TSortamentMaterial* sheetD16 = nullptr;
    for (TSortamentMaterial* pair : sheet->GetSortamentMaterial())
        if (pair->GetMaterial() == d16)
            sheetD16 = pair;
    ASSERT_TRUE(sheetD16);
    auto* instance = make<TSortamentEx>();
    instance->SetSortamentMaterial(sheetD16);
    instance->SetName(QStringLiteral("Лист 2 Д16"));
    TDesignationPattern* pattern = tu->GetDesignationPattern();
    testsupport::Catalogue::clearFieldDefs(pattern);
    TFieldDef* shapeField = testsupport::Catalogue::fieldDef(pattern, 0, QStringLiteral("9"));
    testsupport::Catalogue::fieldDef(pattern, 1, {}, shapeField)->SetPropDef(diameter);
    auto* bar = find<TSortament>(QStringLiteral("Пруток калиброванный"));
    ASSERT_TRUE(bar);
    bar->SetGost_SORT(round->GetGost_SORT());
    TDesignationPattern* pattern2 = tu2->GetDesignationPattern();
    testsupport::Catalogue::clearFieldDefs(pattern2);
    testsupport::Catalogue::fieldDef(pattern2, 0, QStringLiteral("8"));
    // A material group glued to a material and with an assigned coating.
    auto* glue = named<TMaterial>(QStringLiteral("Клей БФ"), steels);
    auto* gluing = make<TGluing>();
    gluing->SetLeftMember(steels);
    gluing->SetRightMember(d16);
    gluing->SetMaterial(glue);
    auto* coated = make<TCoatingEx>();
    coated->SetLeftMember(steels);
    coated->SetRightMember(named<TCoating>(QStringLiteral("Цинкование")));

    struct Case {
        const char* name;
        osys::Object* object;
        const char* outline;
    };
    const Case cases[] = {
        {"material group", steels, "Инструменты: Склеивается с..., Имеет назначенные покрытия"},
        {"TU document", tu,
         "Имеет экземпляры сортаментов, которые будут удалены: Лист горячекатаный | "
         "Определяет пару сортамент-материал: Лист горячекатаный, Пруток калиброванный ГОСТ 2590-2006"},
        {"sortament document", round->GetGost_SORT(),
         "Имеет ссылки от сортаментов: Круг горячекатаный ГОСТ 2590-2006, Пруток калиброванный ГОСТ 2590-2006 | "
         "Участвует в обозначениях экземпляров сортаментов: ОСТ 1 92020-82"},
        {"shape", sheetShape,
         "Имеет ссылки от сортаментов: Лист горячекатаный | "
         "Участвует в обозначениях экземпляров сортаментов: ОСТ 1 90173-75"},
        {"property definition", diameter,
         "Участвует в обозначениях: ОСТ 1 90173-75 | Определяемый размер для...: Круг горячекатаный ГОСТ 2590-2006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.object);
        TfrmObjectExInfo view;
        view.SetObject(c.object);
        EXPECT_EQ(Outline(view), QString::fromUtf8(c.outline));
    }
    // One level further: the pairs of this document under their sortament with their instances, the
    // instances of the pattern's owner that have the shape.
    const auto below = [&](osys::Object* object, const QList<int>& rows) {
        TfrmObjectExInfo view;
        view.SetObject(object);
        return Below(view, rows);
    };
    EXPECT_EQ(below(tu, {0, 0}), QStringList{"Д16"});
    EXPECT_EQ(below(tu, {0, 0, 0}), QStringList{"Лист 2 Д16"});
    EXPECT_EQ(below(tu, {1, 0}), QStringList{"бронза БрАЖ9-4"}) << "only the pairs without instances";
    EXPECT_EQ(below(sheetShape, {1, 0}), QStringList{"Лист 2 Д16"});
    EXPECT_EQ(below(steels, {0, 0}), QStringList{"Д16"});
}

TEST_F(ObjectLinks, InfoTargetsAndEnabling) {
    TMaterial* steel = Catalogue::fatMaterial(system(), QStringLiteral("Сталь 45"), steels);
    auto* other = named<TMaterial>(QStringLiteral("Сталь 40Х"), steels);
    auto* couple = make<TCouple>();
    couple->SetLeftMember(steel);
    couple->SetRightMember(other);
    TSortament* profile = find<TSortament>(QStringLiteral("Сталь 45 профиль"));
    ASSERT_TRUE(profile);
    std::vector<osys::Object*> informed;
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* o, const TNewObjectParams&) {
        informed.push_back(o);
        return o;
    });
    RegisterEditor(TEditorKind::SortamentWizard, [&](osys::Object* o, const TNewObjectParams&) {
        informed.push_back(o);
        return o;
    });
    struct Case {
        const char* name;
        osys::Object* object;
        QList<int> rows;
        osys::Object* target;
        bool enabled;
    };
    const Case cases[] = {
        {"a header stands for nothing", steel, {0}, nullptr, false},
        {"a pair in a material's tree: its sortament", steel, {0, 0}, profile, true},
        {"a pair in a sortament's tree: its material", profile, {0, 0}, steel, true},
        {"an instance", steel, {0, 0, 0}, profile->GetSortamentMaterial()[0]->GetSortamentEx()[0], true},
        {"a couple is no tree element", steel, {1, 0, 0}, couple, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmObjectExInfo view;
        view.SetObject(c.object);
        view.show();
        const TBoldTreeNode node = Node(view, c.rows);
        ASSERT_TRUE(node.IsValid());
        view.Tree()->SetSelected(node);
        EXPECT_EQ(view.InfoTarget(node), c.target);
        EXPECT_EQ(view.ActionInfo()->isEnabled(), c.enabled);
        informed.clear();
        view.ActionInfo()->trigger();
        if (c.enabled && (c.target == steel || c.target == profile)) {
            EXPECT_EQ(informed, std::vector<osys::Object*>{c.target});
        } else if (!c.enabled) {
            EXPECT_TRUE(informed.empty());
        }
    }

    // A material that a category the user may not view holds: its node stays in the sortament's tree
    // and names it, but "Подробнее..." does not open it.
    auto* closed = named<TAdmCategory>(QStringLiteral("Закрытые"));
    closed->GetHavingObject().Add(steel);
    save();
    closed->SetIsNew(false); // a category is open to the user who made it
    testsupport::ScopedRights rights({{closed->GetBoldID(), TdmAdmin::akView}});
    ASSERT_FALSE(steel->GetCategoriesPermited());
    {
        TfrmObjectExInfo view;
        view.SetObject(profile);
        view.show();
        const TBoldTreeNode node = Node(view, {0, 0});
        ASSERT_TRUE(node.IsValid());
        view.Tree()->SetSelected(node);
        EXPECT_EQ(view.InfoTarget(node), steel);
        EXPECT_FALSE(view.ActionInfo()->isEnabled());
        informed.clear();
        view.ActionInfo()->trigger();
        EXPECT_TRUE(informed.empty());
    }
    for (int k = 0; k <= int(TEditorKind::AdmElementEditor); ++k)
        RegisterEditor(TEditorKind(k), {});
}

TEST_F(ObjectLinks, ModalWithItsOwnCloseButton) {
    TMaterial* steel = Catalogue::fatMaterial(system(), QStringLiteral("Сталь \"%s\" <b>"), steels);
    QString caption;
    bool closeShown = false;
    windows.steps["TfrmObjectExInfo"] = [&](QWidget* w) {
        auto* view = static_cast<TfrmObjectExInfo*>(w);
        caption = view->windowTitle();
        closeShown = view->CloseButton()->isVisible();
        view->CloseButton()->click();
    };
    EXPECT_EQ(ShowObjectLinks(steel, nullptr), nullptr);
    EXPECT_EQ(caption, QStringLiteral("Связи объекта \"Сталь \"%s\" <b>\""));
    EXPECT_TRUE(closeShown);
    // Docked: no button of its own.
    QWidget site;
    TfrmObjectExInfo* docked = ShowObjectLinks(steel, &site);
    ASSERT_TRUE(docked);
    EXPECT_EQ(docked->parentWidget(), &site);
    EXPECT_TRUE(docked->CloseButton()->isHidden());
    EXPECT_FALSE(docked->IsEmpty());
    docked->Detach();
    EXPECT_TRUE(docked->IsEmpty());
    EXPECT_EQ(docked->Tree()->model()->rowCount(), 0);
}

} // namespace
