/*
 * Checks that a model's derived members can be computed, and wires an OCL evaluator to translation
 * and object loading. The check binds each OCL derivation in its declaring class, looks code
 * derivations up in the list of routed members, and returns those that fail with a reason. The
 * wiring is a separate step that shares no state with the check.
 */
#include "Client/model/BusinessClasses.h"

#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"
#include "platform/objectsystem/ocl/Binder.h"
#include "platform/objectsystem/ocl/Error.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Parser.h"

#include <QSet>

namespace {

// Why the OCL derivation of a member does not bind in its class; empty when it does.
QString oclFault(const osys::Model& model, const osys::ClassInfo* cls, const osys::MemberInfo* m) {
    try {
        // An OCL error thrown here becomes a reason, so one bad expression does not end the check
        // of the other members.
        const auto bound = osys::ocl::bindExpression(osys::ocl::parse(m->derivation.expression), model,
                                                     osys::ocl::Type::object(cls));
        if (!osys::ocl::fitsMember(bound->resultType(), m))
            return QStringLiteral("OCL gives %1, the member holds %2")
                .arg(bound->resultType().name(), osys::ocl::Type::member(m).name());
    } catch (const osys::ocl::Error& e) {
        return QStringLiteral("OCL does not bind at %1: %2").arg(e.position()).arg(e.message());
    }
    return {};
}

} // namespace

std::vector<UnboundDerivation> CheckBusinessClassesBinding(const osys::Model& model) {
    const QStringList& routedList = BusinessClassesRoutedMembers();
    const QSet<QString> routed(routedList.begin(), routedList.end());
    std::vector<UnboundDerivation> out;
    for (const osys::ClassInfo* c : model.classes())
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
            const osys::MemberInfo* m = c->member(i);
            const osys::Derivation& d = m->derivation;
            // Routed members are matched by this exact "Class.Member" text, so a renamed member
            // needs its routing entry renamed too.
            const QString name = c->name + QLatin1Char('.') + m->name;
            QString reason;
            // Pending is tested first, so a pending expression is not parsed. Other derivation
            // kinds leave the reason empty and are not reported.
            if (d.kind == osys::DerivationKind::Ocl)
                reason = d.pending ? QStringLiteral("OCL pending") : oclFault(model, c, m);
            else if (d.kind == osys::DerivationKind::Code)
                reason = d.pending               ? QStringLiteral("code pending")
                         : routed.contains(name) ? QString()
                                                 : QStringLiteral("code without routing");
            if (!reason.isEmpty())
                out.push_back({name, reason});
        }
    return out;
}

void ConnectBusinessClasses(osys::ocl::Evaluator& evaluator, osys::persist::Persistence* persistence) {
    evaluator.setTranslator([](const QString& text) {
        return Localizer().Translate(text, QStringLiteral("OCLadds"), QStringLiteral("OCLadds"));
    });
    // The lambda keeps the raw pointer, so the persistence must outlive any lookup; calling again
    // with null replaces the lookup with an empty one.
    if (persistence)
        evaluator.setObjectLookup([persistence](qint32 id) { return GetObjectByIntID(*persistence, id); });
    else
        evaluator.setObjectLookup({});
}
