#pragma once

#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QAction>
#include <gtest/gtest.h>

// Steps a property definition's wizard on to its enumeration values, as a user clicks "Далее", and
// focuses the first value; *page is the wizard's page set.
inline void GoToTheFirstEnumValue(TkxWizardForm* wizard, TfrmPropDefWizard** page) {
    *page = qobject_cast<TfrmPropDefWizard*>(wizard->Wizard()->parent());
    ASSERT_NE(*page, nullptr);
    while (wizard->ActionNext->isEnabled() && !(*page)->tvEnums->isVisible())
        wizard->ActionNext->trigger();
    ASSERT_TRUE((*page)->tvEnums->isVisible());
    (*page)->tvEnums->FocusRecord(0);
}
