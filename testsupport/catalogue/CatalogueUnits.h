#pragma once

// Units and numeric values for the catalogue fixture's tests: a measurement manager of the test's own
// read from a units file, and a numeric property value given in basic units.
#include "Client/base/Tracer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/UnitsProvider.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <memory>

namespace testsupport {

// Installs the units file as the units provider while it lives. Units resolve to the first manager
// of the space, so the configuration's manager is deleted and a new one, refreshed from the file,
// takes its place.
class CatalogueUnits {
public:
    CatalogueUnits(Catalogue& catalogue, const QString& unitsFile) {
        SetUnitsProvider(std::make_shared<TFileUnitsProvider>(unitsFile));
        if (TMeasurementManager* configured = catalogue.userConfig()->GetMeasurementManager())
            configured->deleteObject();
        manager = catalogue.make<TMeasurementManager>();
        manager->SetTracer(std::make_shared<TMemoTracer>(true));
        manager->Refresh(false, false);
    }
    ~CatalogueUnits() { SetUnitsProvider(nullptr); }
    CatalogueUnits(const CatalogueUnits&) = delete;
    CatalogueUnits& operator=(const CatalogueUnits&) = delete;

    TMeasurementUnit* unit(const char* id) const {
        return manager->GetMeasurementUnitByID(QString::fromUtf8(id));
    }
    TMeasurementEntity* entity(const char* id) const {
        return manager->GetMeasurementEntityByID(QString::fromUtf8(id));
    }

    TMeasurementManager* manager = nullptr;
};

// A numeric value of the definition held by the owner: origin, minimum and maximum all `basic`.
inline TPropValue* NumberValue(Catalogue& catalogue, TPropHavingObject* owner, TPropDef* def, double basic) {
    auto* v = catalogue.make<TPropValue>();
    v->SetPropDef(def);
    v->SetPropHavingObject(owner);
    v->SetFormatType(1);
    v->SetBu_Origin(basic);
    v->SetBu_Min(basic);
    v->SetBu_Max(basic);
    return v;
}

} // namespace testsupport
