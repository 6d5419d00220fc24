#pragma once

// The patterns the editor tests open, built on a connected catalogue session and saved:
// - the technical conditions "ТУ 14-1-5228": main line attribute 13, the property "Диаметр прутка"
//   and the text "мм"; upper storey the special symbol "Symbol:176"; lower storey attribute 4; right
//   part the text "ТУ". An instance of a sortament under these conditions holds a value of the
//   property, so that field is blocked;
// - a sortament "Пруток тестовый" with the defining size "Диаметр прутка": one auxiliary field;
// - a coating "Цинкование": one text field;
// - two report templates (with and without materials): three text fields each.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/ui/ClipBoard.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QString>
#include <gtest/gtest.h>

namespace patterntest {

struct PatternScene {
    TObjectSpace& space;
    TGOST_TU* tu = nullptr;
    TDesignationPattern* pattern = nullptr;
    TFieldDef *attr = nullptr, *prop = nullptr, *text = nullptr, *symbol = nullptr, *lower = nullptr,
              *right = nullptr;
    TPropDef* diameter = nullptr;
    TPropDef* unused = nullptr;
    TSortamentEx* instance = nullptr;
    TSortament* sortament = nullptr;
    TDesignationPattern* sortamentPattern = nullptr;
    TCoating* coating = nullptr;
    TDesignationPattern* coatingPattern = nullptr;
    TReportTemplate* reportWithMaterials = nullptr;
    TReportTemplate* report = nullptr;

    explicit PatternScene(TObjectSpace& s) : space(s) {}

    template <class T> T* make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    template <class T> T* named(const QString& name) {
        T* o = make<T>();
        o->SetName(name);
        return o;
    }
    static void clear(TDesignationPattern* p) {
        for (TFieldDefList fields = p->GetFieldDef(); !fields.IsEmpty(); fields = p->GetFieldDef())
            fields[0]->deleteObject();
    }
    TFieldDef* field(TDesignationPattern* p, int type, const QString& expression,
                     TFieldDef* basedOn = nullptr, int alignment = 1) {
        auto* f = make<TFieldDef>();
        const int position = p->GetFieldDef().Count();
        f->SetDesignationPattern(p);
        f->SetFieldType(type);
        f->SetExpression(expression);
        f->SetBasedOn(basedOn);
        f->SetAlignment(basedOn ? alignment : 0);
        f->SetNativeNumb(position);
        f->SetNumb(position);
        return f;
    }
    // Three text fields "1", "2", "3" on the main line.
    void threeTexts(TDesignationPattern* p) {
        clear(p);
        TFieldDef* last = nullptr;
        for (const char* t : {"1", "2", "3"})
            last = field(p, 3, QString::fromUtf8(t), last);
    }

    void build() {
        diameter = named<TPropDef>(QStringLiteral("Диаметр прутка"));
        diameter->SetPropType(0);
        unused = named<TPropDef>(QStringLiteral("Твёрдость"));
        unused->SetPropType(0);

        auto* document = named<TGOST>(QStringLiteral("ТУ 14-1-5228"));
        tu = make<TGOST_TU>();
        tu->SetGost(document);
        pattern = EnsureDesignationPattern(tu);
        clear(pattern);
        attr = field(pattern, 0, QStringLiteral("13"));
        prop = field(pattern, 1, {}, attr);
        prop->SetPropDef(diameter);
        text = field(pattern, 3, QStringLiteral("мм"), prop);
        TFieldDef* line = field(pattern, 4, {}, text);
        symbol = field(pattern, 2, QStringLiteral("Symbol:176"), line, 2);
        lower = field(pattern, 0, QStringLiteral("4"), line, 3);
        right = field(pattern, 3, QStringLiteral("ТУ"), line, 1);
        // The marker took a number; the visible fields run 0..5.
        int n = 0;
        for (TFieldDef* f : {attr, prop, text, symbol, lower, right}) {
            f->SetNativeNumb(n);
            f->SetNumb(n++);
        }

        auto* material = named<TMaterial>(QStringLiteral("Сталь 45 тестовая"));
        sortament = named<TSortament>(QStringLiteral("Пруток тестовый"));
        sortament->GetPropDef().Add(diameter);
        material->GetSortament().Add(sortament);
        TSortamentMaterial* pair = material->GetSortamentMaterial()[0];
        pair->SetGost_TU(tu);
        instance = make<TSortamentEx>();
        instance->SetSortamentMaterial(pair);
        instance->SetName(QStringLiteral("Пруток 20 тестовый"));
        auto* value = make<TPropValue>();
        value->SetPropDef(diameter);
        value->SetPropHavingObject(instance);
        value->SetFormatType(1);
        value->SetBu_Origin(0.02);
        value->SetBu_Min(0.02);
        value->SetBu_Max(0.02);

        sortamentPattern = EnsureDesignationPattern(sortament);
        clear(sortamentPattern);
        field(sortamentPattern, 5, {});

        coating = named<TCoating>(QStringLiteral("Цинкование"));
        coatingPattern = EnsureDesignationPattern(coating);
        clear(coatingPattern);
        field(coatingPattern, 3, QStringLiteral("Ц"));

        reportWithMaterials = named<TReportTemplate>(QStringLiteral("Отчет по материалам"));
        reportWithMaterials->SetIncludeVodudorud(true);
        threeTexts(EnsureDesignationPattern(reportWithMaterials));
        report = named<TReportTemplate>(QStringLiteral("Отчет по сортаментам"));
        report->SetIncludeVodudorud(false);
        threeTexts(EnsureDesignationPattern(report));

        for (TDesignationPattern* p :
             {pattern, sortamentPattern, coatingPattern, reportWithMaterials->GetDesignationPattern(),
              report->GetDesignationPattern()})
            p->needRecalculateDesignations = false;
        space.SystemPersistence()->save();
    }
};

// A session on a seeded SQLite catalogue holding the scene, with questions answered by the test.
class SeededSession : public ::testing::Test {
protected:
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TObjectSpace space;
    TTestDialogService dialogs;
    PatternScene scene{space};

    void SetUp() override {
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        scene.build();
    }
    // The program clipboard is one window for the process; it goes before the session's space.
    void TearDown() override {
        if (ClipBoardExists())
            delete ClipBoard();
    }
};

} // namespace patterntest
