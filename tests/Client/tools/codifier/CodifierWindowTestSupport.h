#pragma once
// The codifier window tests' catalogue: the codifier fixture on a session that answers the locks as the
// test says, plus a root group without a code, a root group "Прочие" 03 whose template has only a
// typo-size item (not meant for a material), "Листы" holding the same template as its parent, and two
// more coded materials in "Тонкие".
#include "Client/model/classification/CodificationCommon.h"
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/codifier/CodifierTestSupport.h"
#include "testsupport/catalogue/RecordingSpace.h"

#include <QAbstractItemModel>

class CodifierWindowTest : public CodifierTestOf<testsupport::RecordingSpace> {
protected:
    void SetUp() override {
        CodifierTestOf<testsupport::RecordingSpace>::SetUp();
        RegisterCodificationWizards();
        noCode = Group("Без кода", "", nullptr);
        typoOnly = Make<TCodificationTemplate>();
        typoOnly->SetName(QStringLiteral("Типоразмерный"));
        auto* item = Make<TCodificationTemplateItem>();
        item->SetTemplate(typoOnly);
        item->SetNum(0);
        others = Group("Прочие", "03", nullptr);
        others->SetTemplate(typoOnly);
        c.sheets->SetTemplate(c.rolled);
        for (const char* name : {"Сталь 30", "Сталь 45"}) {
            auto* material = Make<TMaterial>();
            material->SetName(QString::fromUtf8(name));
            auto* coded = Make<TCodificationObject>();
            coded->SetNativeObject(material);
            coded->SetCodificationGroup(c.thin);
            thinMaterials.push_back(material);
        }
        Save();
    }
    TCodificationGroup* Group(const char* name, const char* code, TCodificationGroup* parent) {
        auto* g = Make<TCodificationGroup>();
        g->SetName(QString::fromUtf8(name));
        g->SetCode(QString::fromUtf8(code));
        g->SetPartOf(parent);
        return g;
    }
    // The texts of the tree's nodes, all levels opened, children after their parent with a "/" per level.
    static QStringList TreeTexts(TcxBoldTreeView* tree) {
        tree->DisplayAll();
        tree->FullExpand();
        tree->DisplayAll();
        QStringList out;
        std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& parent,
                                                                           const QString& indent) {
            QAbstractItemModel* m = tree->model();
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex i = m->index(r, 0, parent);
                out << indent + i.data().toString();
                walk(i, indent + QLatin1Char('/'));
            }
        };
        walk({}, {});
        return out;
    }

    TCodificationGroup* noCode = nullptr;
    TCodificationGroup* others = nullptr;
    TCodificationTemplate* typoOnly = nullptr;
    std::vector<TMaterial*> thinMaterials;
};
