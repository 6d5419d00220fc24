#pragma once

// What the instance pane and the all-instances window tests share: the seeded catalogue of the
// deletion tests (lock hooks, recording journal writer, a delete module manager of the test's own,
// queued dialog answers) with a sortament whose pair P has a two-storey technical-conditions pattern
// and five instances on two typo-sizes (statuses 0, 1 and 2; one locked by another connection, one
// codified under a differing code, one hidden by the categories), a pair P2 whose pattern has one
// line, a pair P3 without technical-conditions document, and a sortament without instances under a
// group of three levels. Names carry quotes and "%s".
#include "tests/Client/reference/delete/DeleteTestSupport.h"

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/model/designations/Designations.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

namespace instancetest {

class InstanceFixture : public deletetest::DeleteFixture {
protected:
    void SetUp() override {
        DeleteFixture::SetUp();
        // Instances are listed whatever their material's applicability.
        space.GetCurrentConfig()->SetAbilityChecked(false);
        top = named<TSortamentGroup>(QStringLiteral("Прокат"));
        middle = named<TSortamentGroup>(QStringLiteral("Сортовой"), top);
        bottom = named<TSortamentGroup>(QStringLiteral("Полосовой"), middle);
        S = named<TSortament>(QStringLiteral("Полоса \"Г\" %s"), bottom);
        Lonely = named<TSortament>(QStringLiteral("Лента"), bottom);
        Other = named<TSortament>(QStringLiteral("Уголок"), top);
        rows = {testsupport::FirstTypoSize(S), make<TTypoSizeValue>()};
        rows[0]->SetItemValue(QStringLiteral("10"));
        rows[1]->SetSortament(S);
        rows[1]->SetItemValue(QStringLiteral("12"));
        M = named<TMaterial>(QStringLiteral("Сталь \"20\" %s"), steels);
        M2 = named<TMaterial>(QStringLiteral("Сталь 45"), steels);
        M3 = named<TMaterial>(QStringLiteral("Сталь 3"), steels);
        P = testsupport::Catalogue::pair(S, M);
        P2 = testsupport::Catalogue::pair(S, M2);
        P3 = testsupport::Catalogue::pair(S, M3);
        precision = named<TPropDef>(QStringLiteral("Точность"));
        precision->SetPropType(1);
        const char* items[] = {"А", "Б", "В", "Г", "Д"};
        for (const char* text : items) {
            auto* item = make<TPropDefEnumItem>();
            item->SetPropDef(precision);
            item->SetItemValue(QString::fromUtf8(text));
        }
        tu = Document(P, QStringLiteral("ТУ 14-1"));
        tu2 = Document(P2, QStringLiteral("ТУ 14-2"));
        // P: the sortament's name, then a fraction: the precision above, "ГОСТ" below.
        {
            TDesignationPattern* p = tu->GetDesignationPattern();
            TFieldDef* name = Field(p, 0, QStringLiteral("6"), nullptr, 0);
            TFieldDef* line = Field(p, 4, {}, name, 1);
            Field(p, 1, {}, line, 2)->SetPropDef(precision);
            Field(p, 3, QStringLiteral("ГОСТ"), line, 3);
        }
        // P2: the name and the precision on one line.
        {
            TDesignationPattern* p = tu2->GetDesignationPattern();
            TFieldDef* name = Field(p, 0, QStringLiteral("6"), nullptr, 0);
            Field(p, 1, {}, name, 1, QStringLiteral(" "))->SetPropDef(precision);
        }
        const int statuses[] = {0, 1, 2, 0, 1};
        for (int i = 0; i < 5; ++i) {
            TSortamentEx* e = make<TSortamentEx>();
            e->SetSortamentMaterial(P);
            e->SetTypoSizeValue(rows[i < 3 ? 0 : 1]);
            e->SetOptions(statuses[i]);
            e->AddEnumPropValue(precision->GetItemsOrdered()[i]);
            e->SetCode(QStringLiteral("E%1").arg(i));
            EXPECT_TRUE(e->EnsureValidDesignation());
            E << e;
        }
        one = make<TSortamentEx>();
        one->SetSortamentMaterial(P2);
        one->SetTypoSizeValue(rows[0]);
        one->AddEnumPropValue(precision->GetItemsOrdered()[0]);
        EXPECT_TRUE(one->EnsureValidDesignation());
        save();
        // E[3] is locked by another connection.
        auto* root = make<TRDRoot>();
        root->SetPublicID(QStringLiteral("мы"));
        auto* theirs = make<TConnection>();
        theirs->SetPublicID(QStringLiteral("они"));
        auto* lock = make<TLock>();
        lock->SetConnection(theirs);
        lock->SetLockType(4);
        lock->SetId(QString::number(E[3]->id()));
        // E[4] stays outside the one checked category.
        category = named<TAdmCategory>(QStringLiteral("Выбранные"));
        for (int i = 0; i < 4; ++i)
            category->GetHavingObject().Add(E[i]);
        category->GetHavingObject().Add(one);
        category->SetChecked(true);
        clearRecords();
    }

    TGOST_TU* Document(TSortamentMaterial* pair, const QString& name) {
        auto* proxy = make<TGOST_TU>();
        proxy->SetGost(named<TGOST>(name));
        pair->SetGost_TU(proxy);
        EnsureDesignationPattern(proxy);
        testsupport::Catalogue::clearFieldDefs(proxy->GetDesignationPattern());
        return proxy;
    }
    TFieldDef* Field(TDesignationPattern* p, int type, const QString& expression, TFieldDef* basedOn,
                     int alignment, const QString& prefix = {}) {
        auto* f = make<TFieldDef>();
        const int position = p->GetFieldDef().Count();
        f->SetDesignationPattern(p);
        f->SetFieldType(type);
        f->SetExpression(expression);
        f->SetPrefix(prefix);
        f->SetBasedOn(basedOn);
        f->SetAlignment(basedOn ? alignment : 0);
        f->SetNativeNumb(position);
        f->SetNumb(position);
        return f;
    }
    // The user's drawing settings: on or off, pictures for the statuses given.
    void Drawing(bool enabled, std::initializer_list<int> withPicture) {
        TUserConfig* config = space.GetCurrentConfig();
        config->GetDrawSortamentEx()->SetEnabled(enabled);
        const QRgb colours[] = {qRgb(0, 128, 0), qRgb(200, 120, 0), qRgb(200, 0, 0)};
        for (int status = 0; status < 3; ++status) {
            TSortamentExDrawing* d = config->EnsureSortamentExDrawing(status);
            d->SetColor(qint32(RGBColor(colours[status])));
            QImage picture(16, 16, QImage::Format_ARGB32);
            picture.fill(QColor(colours[status]));
            bool has = false;
            for (int s : withPicture)
                has = has || s == status;
            d->SetBitmap(has ? &picture : nullptr);
        }
        config->GetDrawSortamentEx()->SetTrigger(!config->GetDrawSortamentEx()->GetTrigger());
    }
    static quint32 RGBColor(QRgb rgb) {
        return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
    }

    TSortamentGroup *top = nullptr, *middle = nullptr, *bottom = nullptr;
    TSortament *S = nullptr, *Lonely = nullptr, *Other = nullptr;
    QList<TTypoSizeValue*> rows;
    TMaterial *M = nullptr, *M2 = nullptr, *M3 = nullptr;
    TSortamentMaterial *P = nullptr, *P2 = nullptr, *P3 = nullptr;
    TGOST_TU *tu = nullptr, *tu2 = nullptr;
    TPropDef* precision = nullptr;
    QList<TSortamentEx*> E;
    TSortamentEx* one = nullptr;
    TAdmCategory* category = nullptr;
};

} // namespace instancetest
