// The OCL that the catalogue is written in, bound against the catalogue's own model: the derivation
// texts of the model files, and the expressions that the program's windows and tools evaluate.
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/ocl/Binder.h"
#include "platform/objectsystem/ocl/Parser.h"

#include <QFile>
#include <QHash>
#include <gtest/gtest.h>

using namespace osys;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// Why `text` does not bind on a context of type `self`; empty when it binds.
QString bindFault(const Model& model, const std::shared_ptr<const ocl::Expression>& e, const ocl::Type& self,
                  const ocl::Variables* vars) {
    try {
        ocl::bindExpression(e, model, self, vars);
    } catch (const ocl::Error& err) {
        return QStringLiteral("at %1: %2").arg(err.position()).arg(err.message());
    }
    return {};
}

// The variables that the windows and tools declare for their expressions, with the types they give
// them; only names and types matter for binding.
ocl::Variables windowVariables(const Model& model) {
    const struct {
        const char* name;
        const char* type;
    } declared[] = {
        {"varAbilityChecked", "Boolean"},
        {"varArgument", "String"},
        {"varCoupleFilter", "CoupleFilter"},
        {"varCoupleInheritedPropValues", "Sequence(PropValue)"},
        {"varCoupleLeftMember", "AbsTreeElement"},
        {"varCoupleOnlyNative", "Boolean"},
        {"varCoupleRightMember", "AbsTreeElement"},
        {"varDependedObjects", "Sequence(NameAbleObject)"},
        {"varDomain", "PropDefDomain"},
        {"varElements", "Sequence(BusinessClassesRoot)"},
        {"varExtended", "Boolean"},
        {"varFieldDef", "FieldDef"},
        {"varFilter", "PropDefFilter"},
        {"varGluingAbilityOnly", "Boolean"},
        {"varGluingLeftMember", "AbsTreeElement"},
        {"varGluingRightMember", "AbsTreeElement"},
        {"varGluingShowDenied", "Boolean"},
        {"varGluingShowInherited", "Boolean"},
        {"varGostTU", "GOST_TU"},
        {"varGost_TU", "GOST_TU"},
        {"varIsMaterial", "Boolean"},
        {"varItemValue", "String"},
        {"varLeftMember", "Material"},
        {"varOnlyAllowed", "Boolean"},
        {"varPropDef", "PropDef"},
        {"varSortamentExList", "Sequence(SortamentEx)"},
        {"varSortamentMaterial", "SortamentMaterial"},
        {"varSource", "Sequence(BusinessClassesRoot)"},
        {"varSubObject", "PropHavingObject"},
        {"varSupplier", "Supplier"},
        {"varSwitchAbility", "Boolean"},
        {"varTable", "CodificationTable"},
        {"varTreeResults", "Sequence(BusinessClassesRoot)"},
        {"varViewInherited", "Boolean"},
    };
    ocl::Variables vars;
    for (const auto& d : declared) {
        const auto t = ocl::typeFromName(model, QString::fromUtf8(d.type));
        if (!t)
            throw std::invalid_argument(d.type);
        vars.set(QString::fromUtf8(d.name), Value(), *t);
    }
    return vars;
}

// One expression a line; carriage returns inside a line belong to the expression.
QStringList corpus() {
    QFile f(QStringLiteral(VD_OCL_CORPUS));
    return f.open(QIODevice::ReadOnly)
               ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               : QStringList();
}

} // namespace

// Every derivation of the catalogue is bound (its OCL binds in the class that declares it and gives
// what the member holds, its code has a body the generated class calls) except the ones still to be
// written (none now).
TEST(CatalogueDerivations, OnlyThePendingOnesAreUnbound) {
    // Rows "Class.member: code pending" go here while a derivation waits for its code.
    const QStringList expected;
    QStringList unbound;
    for (const UnboundDerivation& u : CheckBusinessClassesBinding(*LoadBusinessClassesModel()))
        unbound << u.member + QStringLiteral(": ") + u.reason;
    const auto sorted = [](QStringList l) {
        l.sort(Qt::CaseInsensitive);
        return l;
    };
    QStringList missing, unexpected;
    for (const QString& e : expected)
        if (!unbound.contains(e))
            missing << e;
    for (const QString& u : unbound)
        if (!expected.contains(u))
            unexpected << u;
    EXPECT_TRUE(unexpected.isEmpty()) << "not bound:\n" << str(sorted(unexpected).join('\n'));
    EXPECT_TRUE(missing.isEmpty()) << "bound now, take off the table:\n" << str(sorted(missing).join('\n'));
}

// The expressions that the windows and tools evaluate carry no context of their own: each must bind
// on some class of the model (or on none), with the variables the windows declare. This catches
// operations and rules the binder lacks and names the model lacks.
TEST(CatalogueOcl, WindowExpressionsBindOnSomeClass) {
    // Texts that are faulty as the documents give them; code that needs them writes them anew.
    const struct {
        const char* text;
        const char* reason;
    } faulty[] = {
        {"if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).status else -1 endif",
         "SortamentEx has no member status (its status is options); a database patch only compares "
         "the text"},
        {"MATERIAL.allInstances->select(extKey='LIB1_K42')",
         "an example with a class that has no extKey (ClassificationElement has); the real lookup takes "
         "class and key from outside"},
        {"sortamentEx->select(typoSizeValue=1203)",
         "compares a TypoSizeValue with an Integer; the typo-size goes in as an object variable"},
    };
    // Conditions that code puts after a list; bound in the form the code completes them to.
    const struct {
        const char* text;
        const char* context;
        const char* prefix;
    } fragments[] = {
        {"select((connection<>self.rdRoot.connection) and lockDelete)->notEmpty", "SelectedAbleObject",
         "locks->"},
        {"select((connection<>self.rdRoot.connection) and lockDelete)->notEmpty", "AbsTreeElement",
         "selfAndParents.locks->"},
    };

    const auto model = LoadBusinessClassesModel();
    const ocl::Variables vars = windowVariables(*model);
    const QStringList lines = corpus();
    ASSERT_FALSE(lines.isEmpty()) << "cannot read " << VD_OCL_CORPUS;
    QHash<QString, QString> excepted;
    for (const auto& f : faulty)
        excepted.insert(QString::fromUtf8(f.text), QString::fromUtf8(f.reason));
    QHash<QString, int> completions;
    for (const auto& f : fragments) {
        const QString text = QString::fromUtf8(f.text);
        completions[text]++;
        const QString fault = bindFault(*model, ocl::parse(QString::fromUtf8(f.prefix) + text),
                                        ocl::Type::object(model->findClass(f.context)), &vars);
        EXPECT_TRUE(fault.isEmpty()) << f.prefix << f.text << " on " << f.context << ": " << str(fault);
    }

    std::vector<ocl::Type> contexts{ocl::Type::nil()};
    for (const ClassInfo* c : model->classes())
        contexts.push_back(ocl::Type::object(c));
    QStringList faults;
    QHash<QString, int> seen;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& text = lines[i];
        const auto e = ocl::parse(text);
        QString furthest; // the error that got furthest into the text, to show
        qsizetype reached = -1;
        bool binds = false;
        for (const ocl::Type& self : contexts) {
            try {
                ocl::bindExpression(e, *model, self, &vars);
                binds = true;
                break;
            } catch (const ocl::Error& err) {
                if (err.position() > reached) {
                    reached = err.position();
                    furthest =
                        QStringLiteral("at %1 on %2: %3").arg(err.position()).arg(self.name(), err.message());
                }
            }
        }
        if (excepted.contains(text) || completions.contains(text)) {
            seen[text]++;
            EXPECT_FALSE(binds) << "line " << i + 1 << " binds now: take it off the exceptions";
            continue;
        }
        if (!binds)
            faults << QStringLiteral("line %1 | %2 | %3").arg(i + 1).arg(text, furthest);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " expressions bind on no class:\n"
                                  << str(faults.join('\n'));
    for (const auto& f : faulty)
        EXPECT_TRUE(seen.contains(QString::fromUtf8(f.text))) << f.text << " is not in the corpus";
    for (const auto& f : fragments)
        EXPECT_TRUE(seen.contains(QString::fromUtf8(f.text))) << f.text << " is not in the corpus";
}
