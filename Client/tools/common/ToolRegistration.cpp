/*
 * Start-up registration of the tool windows, and the choice of object space for a window opened
 * from the catalogue.
 */
#include "Client/tools/common/ToolRegistration.h"

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/classifier/ClassifierEditors.h"
#include "Client/tools/coatings/SetCoating.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/composites/Composites.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/tools/pairs/CoupleMain.h"
#include "Client/tools/pairs/MainGlue.h"
#include "Client/tools/suppliers/Suppliers.h"

void RegisterTools() {
    RegisterCategoryTools();
    RegisterClassifierTools();
    RegisterCodifierTools();
    RegisterDataDoctorTools();
    RegisterGlueTool();
    RegisterCoupleTool();
    RegisterCoatingTools();
    RegisterCompositesTool();
    RegisterSuppliersTool();
}

TObjectSpace* ToolSpace(const TClientServices::TWindowArgs& args) {
    // A start object for which no space is found is treated like a missing one: both fall through
    // to the lookup without an argument, whose answer is returned unchecked.
    if (args.start)
        if (TObjectSpace* space = FindObjectSpace(args.start))
            return space;
    return FindObjectSpace();
}
