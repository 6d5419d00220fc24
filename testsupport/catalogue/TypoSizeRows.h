#pragma once

#include "Client/model/BusinessClasses.h"

namespace testsupport {

// The sortament's first typo-size row. A new sortament has none until the user enters one, so a test
// that works on a row enters one (empty, as the editor starts it) when there is none yet.
inline TTypoSizeValue* FirstTypoSize(TSortament* sortament) {
    if (sortament->GetTypoSizeValue().Count() == 0) {
        auto* row = static_cast<TTypoSizeValue*>(
            sortament->space().create(QString::fromUtf8(TTypoSizeValue::ClassName)));
        row->SetSortament(sortament);
    }
    return sortament->GetTypoSizeValue()[0];
}

} // namespace testsupport
