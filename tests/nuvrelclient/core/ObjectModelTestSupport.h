#pragma once

#include "nuvrelclient/core/ObjectModel.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <QDir>

// A session on the fixture parts server whose catalogue is loaded by the common data object. A design
// element of the fixture's catalogue is entered first, so the index's part class of that identifier
// does not replace it.
class ObjectModelTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        auto* kte = dynamic_cast<TAbstractPartNode*>(TContent::AddNode(
            "C_PIN3128", "Штифт ГОСТ 3128-70", 14, nodetype::KTEClass, "BASE_DCEF9A662B9D4B6E"));
        kte->SetMethodCode2D("-");
        kte->SetMethodCode3D("M3D_PIN3128");
        // A part class whose sizes have a key attribute (type 101, its diameter), of part type 21.
        washer = dynamic_cast<TAbstractPartNode*>(TContent::AddNode("C_WASHER11371", "Шайба ГОСТ 11371-78",
                                                                    15, nodetype::PartClass, "F_FASTENERS"));
        washer->SetMethodCode2D("M2D_WASHER");
        washer->SetMethodCode3D("M3D_WASHER");
        washer->SetPartType(21);
        const automation::Ptr<TCommonData> data = automation::make<TCommonData>();
        data->Init(session);
        common = automation::Dispatch(data->as<nvtlb::ICommonData>());
    }
    QStringList log(const QString& level) {
        TSystemLog::Done();
        return LogSubjects(level);
    }
    // A failing late-bound call: its code, message and source.
    static automation::ErrorInfo failureOf(const automation::Dispatch& object, const automation::Member& m,
                                           QVariantList args = {}) {
        qint32 id = m.id;
        if (id == automation::DispIdUnknown)
            object.ptr()->getIdOfName(m.name, &id);
        automation::ErrorInfo error;
        QVariant result;
        const automation::HResult r = object.ptr()->invoke(
            id, automation::invoke::Method | automation::invoke::PropertyGet, args, &result, &error);
        EXPECT_TRUE(automation::failed(r)) << m.name.toStdString();
        return error;
    }
    // Makes a vault folder of the fixture unwritable (the tests may run as root: it is removed).
    void dropVaultFolder(const QString& name) { QDir(server.vaultPath() + name).removeRecursively(); }

    automation::Dispatch common;
    TAbstractPartNode* washer = nullptr;
};
