#pragma once

// What the competition, lock-message and window tests share: another client's manager as the service
// would list it, and a small material tree.
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

inline rc::TCustomRCManager* AddOtherManager(rc::TCustomRCManager& manager, const QString& publicId,
                                             osys::ObjectSpace& system) {
    auto* m = manager.Managers.Add(std::make_unique<rc::TCustomRCManager>(true));
    m->SetValue(QStringLiteral("publicID"), publicId);
    m->System = &system;
    return m;
}

// "Металлы" > "Стали"; the caller saves.
struct MaterialTree {
    explicit MaterialTree(testsupport::Catalogue& c)
        : top(c.named<TMaterialGroup>(QStringLiteral("Металлы"))),
          group(c.named<TMaterialGroup>(QStringLiteral("Стали"))) {
        group->SetPartOf(top);
    }
    TMaterialGroup* top;
    TMaterialGroup* group;
};
