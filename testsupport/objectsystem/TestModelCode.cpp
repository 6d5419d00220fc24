// The bodies of the test model's code-derived members, written against its generated code classes.
#include "testsupport/objectsystem/generated/TestModelClasses.h"

namespace osys::test::code {

// "top\sub\leaf": the names from the top of the tree down.
void TTreeElement::DerivePath(DeriveContext& ctx) {
    const TTreeNode* parent = GetPartOf();
    ctx.setValue(Value::string(parent ? parent->GetPath() + QLatin1Char('\\') + GetName() : GetName()));
}

// Every element below the node, each part followed by the members below it.
void TTreeNode::DeriveAllMembers(DeriveContext& ctx) {
    for (TTreeElement* part : GetParts()) {
        ctx.list().add(part);
        if (auto* node = dynamic_cast<TTreeNode*>(part))
            for (TTreeElement* below : node->GetAllMembers())
                ctx.list().add(below);
    }
}

// The mass as text; empty while there is none.
void TInstance::DeriveMassText(DeriveContext& ctx) {
    ctx.setValue(Value::string(isNull(M_mass) ? QString() : QString::number(GetMass())));
}

// A number sets the mass, an empty text clears it; anything else changes nothing.
void TInstance::ReverseDeriveMassText(const Value& value) {
    const QString text = value.asString().trimmed();
    if (text.isEmpty()) {
        setNull(M_mass);
        return;
    }
    bool ok = false;
    const double mass = text.toDouble(&ok);
    if (ok)
        SetMass(mass);
}

void TNamed::SetCode(const QString& code) {
    const QString trimmed = code.trimmed();
    if (getString(M_code) != trimmed)
        setString(M_code, trimmed);
}

// A new named object is shown until hidden.
void TNamed::completeCreate() {
    TRoot::completeCreate();
    SetShown(true);
}

} // namespace osys::test::code
