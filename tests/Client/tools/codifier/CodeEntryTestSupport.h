#pragma once
// The code entry tests' catalogue: the codifier fixture plus the sortament's typo-size codes (a value
// with a code, one without, one without an instance), coded instances of the first two, and helpers
// that enter a grid cell as the user does.
#include "Client/model/classification/CodificationCommon.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/codifier/CodifierTestSupport.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

class CodeEntryTest : public CodifierTest {
protected:
    void SetUp() override {
        CodifierTest::SetUp();
        osys::ObjectSpace& s = *space.GetSystem();
        sizeAttribute = Make<TCodificationAttribute>();
        sizeAttribute->SetName(QStringLiteral("Размер"));
        sizeAttribute->SetCodificationTopic(c.topics[2]);
        sizeItem = Make<TCodificationAttributeItem>();
        sizeItem->SetAttribute(sizeAttribute);
        sizeItem->SetItemValue(QStringLiteral("-"));
        c.typoSizeTable->SetAttribute(sizeAttribute);
        c.typoSizeTable->SetCodeSize(3);
        size1 = c.instance->GetTypoSizeValue();
        for (TTypoSizeValue* v : c.sortament->GetTypoSizeValue())
            if (v != size1 && !size2)
                size2 = v;
        size3 = Make<TTypoSizeValue>();
        size3->SetSortament(c.sortament);
        size3->SetItemValue(QStringLiteral("3"));
        size1Code = testsupport::CodificationContent::Code(s, c.typoSizeTable, size1, sizeItem,
                                                           QStringLiteral("A01"));
        instance2 = testsupport::Catalogue::instance(s, c.instance->GetSortamentMaterial(), size2,
                                                     QStringLiteral("Уголок 63 Сталь 20 (2)"));
        instance2Coded = Make<TCodificationObject>();
        instance2Coded->SetNativeObject(instance2);
        instance2Coded->SetCodificationGroup(c.thin);
        Save();
    }

    QStringList Errors() const { return dialogs.MessageTexts(); }

    TCodificationAttribute* sizeAttribute = nullptr;
    TCodificationAttributeItem* sizeItem = nullptr;
    TTypoSizeValue* size1 = nullptr; // coded "A01", instance c.instance (coded in "Тонкие")
    TTypoSizeValue* size2 = nullptr; // no code, instance2 (coded in "Тонкие")
    TTypoSizeValue* size3 = nullptr; // no code, no instance
    TCodificationCode* size1Code = nullptr;
    TSortamentEx* instance2 = nullptr;
    TCodificationObject* instance2Coded = nullptr;
};
