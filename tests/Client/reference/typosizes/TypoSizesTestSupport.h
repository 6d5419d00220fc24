#pragma once

// What the typo-size tests share: the seeded catalogue of the property-definition tests, and a
// sortament's pattern built field by field.
#include "tests/Client/reference/propdefs/PropDefTestSupport.h"

#include "Client/model/designations/DesignationEnvironment.h"

namespace typosizetest {

class TypoSizesFixture : public propdeftest::PropDefFixture {
protected:
    // The object's pattern emptied of its fields; the next field starts the main line.
    TDesignationPattern* EmptyPattern(TPropHavingObject* owner) {
        TDesignationPattern* p = EnsureDesignationPattern(owner);
        for (TFieldDefList fields = p->GetFieldDef(); !fields.IsEmpty(); fields = p->GetFieldDef())
            fields[0]->deleteObject();
        last = nullptr;
        return p;
    }
    // A field after the last one made, on the same line; native: its field order (-1: its position).
    TFieldDef* Field(TDesignationPattern* p, int type, TPropDef* def, const QString& expression = {},
                     int native = -1) {
        auto* f = make<TFieldDef>();
        const int position = p->GetFieldDef().Count();
        f->SetDesignationPattern(p);
        f->SetFieldType(type);
        f->SetPropDef(def);
        f->SetExpression(expression);
        f->SetBasedOn(last);
        f->SetAlignment(last ? 1 : 0);
        f->SetNativeNumb(native < 0 ? position : native);
        f->SetNumb(position);
        last = f;
        return f;
    }

    TFieldDef* last = nullptr;
};

} // namespace typosizetest
