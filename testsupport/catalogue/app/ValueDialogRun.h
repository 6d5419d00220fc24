#pragma once
// Drives the property value dialog as the user fills it in: the number typed into its numeric field,
// then OK. The dialog's own tests and the window walks of the program share it.
#include "Client/catalogue/propvalues/NumericPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/PropValueEditor.h"
#include "testsupport/ui/ModalDriver.h"

#include <QLineEdit>
#include <QPushButton>

namespace testsupport {

// The dialog's numeric field (the docked numeric editor's); null when the value is no number.
inline QLineEdit* NumberField(TfrmPropValueEditor* dialog) {
    auto* numeric = dynamic_cast<TfrmNumericPropValueEditor*>(dialog->Editor());
    return numeric ? numeric->edNumberSimple : nullptr;
}

// The number typed into the numeric field in place of its text, then OK, which must be enabled.
inline void TypeNumberAndOK(TfrmPropValueEditor* dialog, const QString& number) {
    QLineEdit* field = NumberField(dialog);
    ASSERT_NE(field, nullptr);
    RetypeText(field, number);
    ASSERT_TRUE(dialog->btnOK->isEnabled());
    dialog->btnOK->click();
}

} // namespace testsupport
