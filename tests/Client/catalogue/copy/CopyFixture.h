#pragma once
// A session on a seeded catalogue (SQLite, or the Firebird test server) with what the copy reads: a
// sortament with shape, processing, document, defining sizes its designation pattern uses, three pairs
// (their technical-conditions documents) and 20 typo-size rows with three values each; a second group
// holding a sortament of the same name with another processing; a material with document,
// description, substitutes and values; shape and processing groups.
#include "Client/base/IdleExecutor.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/richtext/Rtf.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/RecordingSpace.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextDocument>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace copytest {

// Opens a modal window of class W and runs the act on it once it shows; a window the act leaves open
// is rejected. The poll is a timer of this call, so nothing of it outlives the call (a poll left from
// an earlier call would act on a later window). Answers whether the act ran.
template <class W> bool DriveModal(const std::function<void()>& open, const std::function<void(W*)>& act) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (ran || !window || !window->isVisible())
            return;
        ran = true;
        poll.stop();
        act(window);
        if (QApplication::activeModalWidget() == window)
            window->reject();
    });
    poll.start();
    open();
    return ran;
}

// The catalogue window's materials tree shown, the object selected in it and the tree commands brought
// up to date, as the user's click does; false when the object was not found.
inline bool SelectInMaterials(TfrmClient* form, osys::Object* object) {
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    form->PageControl()->setCurrentWidget(tree->parentWidget());
    QCoreApplication::processEvents();
    if (!TAbsTreeElementTreeViewManager::LocateNode(tree, object, false))
        return false;
    form->TreeZone()->UpdateView();
    return true;
}

class CopyFixture {
public:
    // Connects and builds the content; false (with a test failure) when the catalogue did not open.
    bool Open(const QString& connectionString) {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([connectionString] { return connectionString; });
        if (!space.ConnectDatabase()) {
            ADD_FAILURE() << "the catalogue did not open";
            return false;
        }
        Build();
        space.SystemPersistence()->save();
        return true;
    }

    template <class T> T* make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    template <class T> T* named(const QString& name) {
        T* o = make<T>();
        o->SetName(name);
        return o;
    }
    template <class T> T* named(const QString& name, TAbsTreeNode* group) {
        T* o = named<T>(name);
        o->SetPartOf(group);
        return o;
    }
    TDescription* description(const QString& text) {
        auto* d = make<TDescription>();
        QTextDocument document;
        document.setPlainText(text);
        d->SetStrings(richtext::writeRtf(document));
        return d;
    }
    TPropValue* value(TPropHavingObject* owner, TPropDef* def, double origin, const QString& text = {}) {
        auto* v = make<TPropValue>();
        v->SetPropDef(def);
        v->SetPropHavingObject(owner);
        v->SetFormatType(1);
        v->SetBu_Origin(origin);
        v->SetBu_Min(origin - 0.5);
        v->SetBu_Max(origin + 0.5);
        v->SetTextValue(text);
        return v;
    }

    void Build() {
        auto* defs = named<TPropDefGroup>(QStringLiteral("Размеры"));
        for (const char* n : {"Толщина", "Ширина", "Длина"}) {
            auto* def = named<TPropDef>(QString::fromUtf8(n));
            def->SetPropType(0);
            def->SetPartOf(defs);
            sizes.push_back(def);
        }
        sheets = named<TSortamentGroup>(QStringLiteral("Листы"));
        others = named<TSortamentGroup>(QStringLiteral("Прочие листы"));
        shapes = named<TShapeGroup>(QStringLiteral("Формы"));
        processings = named<TProcessingGroup>(QStringLiteral("Обработки"));
        shape = named<TShape>(QStringLiteral("Прямоугольник"), shapes);
        rolled = named<TProcessing>(QStringLiteral("Горячекатаный"), processings);
        cold = named<TProcessing>(QStringLiteral("Холоднокатаный"), processings);
        document = make<TGOST_SORT>();
        document->SetGost(named<TGOST>(QStringLiteral("ГОСТ 19903-74")));

        sortament = testsupport::Catalogue::sortament(*space.GetSystem(), QStringLiteral("Лист"), 20, sheets);
        sortament->SetShape(shape);
        sortament->SetProcessing(rolled);
        sortament->SetGost_SORT(document);
        sortament->SetOptions(3);
        sortament->SetDescription(description(QStringLiteral("Лист стальной")));
        for (TPropDef* def : sizes)
            sortament->GetPropDef().Add(def);
        TDesignationPattern* pattern = sortament->GetDesignationPattern();
        testsupport::Catalogue::clearFieldDefs(pattern);
        testsupport::Catalogue::fieldDef(pattern, 1, {}, nullptr, 0)->SetPropDef(sizes[0]);
        value(sortament, sizes[2], 6000);
        int row = 0;
        for (TTypoSizeValue* size : sortament->GetTypoSizeValue()) {
            size->SetItemKey(QStringLiteral("K%1").arg(row));
            size->SetHidden(QStringLiteral("скрыто %1").arg(row));
            size->SetOptions(row % 3);
            for (int k = 0; k < 3; ++k)
                value(size, sizes[size_t(k)], row * 10 + k, QStringLiteral("т%1.%2").arg(row).arg(k));
            ++row;
        }
        auto* steels = named<TMaterialGroup>(QStringLiteral("Стали копий"));
        for (int i = 0; i < 3; ++i) {
            TMaterial* m = named<TMaterial>(QStringLiteral("Сталь К%1").arg(i), steels);
            TSortamentMaterial* pair = testsupport::Catalogue::pair(sortament, m);
            auto* tu = make<TGOST_TU>();
            tu->SetGost(named<TGOST>(QStringLiteral("ТУ %1").arg(i)));
            pair->SetGost_TU(tu);
            pairMaterials.push_back(m);
        }
        namesake = testsupport::Catalogue::sortament(*space.GetSystem(), QStringLiteral("Лист"), 2, others);
        namesake->SetProcessing(cold);
        namesake->SetGost_SORT(document);

        materialDocument = make<TGOST_Mat>();
        materialDocument->SetGost(named<TGOST>(QStringLiteral("ГОСТ 1050-88")));
        material = named<TMaterial>(QStringLiteral("Сталь 45"), steels);
        material->SetGost_Mat(materialDocument);
        material->SetDescription(description(QStringLiteral("Сталь качественная")));
        substitute = named<TMaterial>(QStringLiteral("Сталь 40"), steels);
        material->GetSubstitutes().Add(substitute);
        value(material, sizes[0], 7.85);
        bareMaterial = named<TMaterial>(QStringLiteral("Сталь 50"), steels);
    }

    // The first column of the first row of the statement with bound values.
    QVariant Scalar(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(space.Connection());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }
    int Count(const QString& table) {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    int Counter() { return Scalar(QStringLiteral("SELECT BOLD_ID FROM BOLD_ID")).toInt(); }

    testsupport::RecordingSpace space;
    std::vector<TPropDef*> sizes;
    TSortamentGroup* sheets = nullptr;
    TSortamentGroup* others = nullptr;
    TShapeGroup* shapes = nullptr;
    TProcessingGroup* processings = nullptr;
    TShape* shape = nullptr;
    TProcessing* rolled = nullptr;
    TProcessing* cold = nullptr;
    TGOST_SORT* document = nullptr;
    TSortament* sortament = nullptr;
    TSortament* namesake = nullptr;
    std::vector<TMaterial*> pairMaterials;
    TGOST_Mat* materialDocument = nullptr;
    TMaterial* material = nullptr;
    TMaterial* substitute = nullptr;
    TMaterial* bareMaterial = nullptr;
};

} // namespace copytest
