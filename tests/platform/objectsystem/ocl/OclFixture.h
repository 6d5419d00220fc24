#pragma once

#include "platform/objectsystem/ocl/Evaluator.h"
#include "tests/platform/objectsystem/core/SpaceFixture.h"
#include "testsupport/QtPrinting.h"

namespace osys::test {

// A result as the tables write it: nil, true, 3, 2.5, 'text', an object's label, Class(X), {a, b}.
inline QString show(const Value& v) {
    switch (v.type()) {
    case ValueType::Null:
        return QStringLiteral("nil");
    case ValueType::Boolean:
        return v.asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case ValueType::Integer:
        return QString::number(v.asInteger());
    case ValueType::Double:
        return QString::number(v.asDouble());
    case ValueType::String:
        return QLatin1Char('\'') + v.asString() + QLatin1Char('\'');
    case ValueType::Object:
        return label(v.asObject());
    default:
        return QStringLiteral("?");
    }
}

inline QString show(const ocl::Result& r) {
    if (r.classValue())
        return QStringLiteral("Class(%1)").arg(r.classValue()->name);
    if (!r.isCollection())
        return show(r.value());
    QStringList items;
    for (const Value& v : r.items())
        items << show(v);
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The code-derived members of the test model (path, allMembers, massText) computed as the model
// declares them, so OCL can read them.
inline bool deriveCodeMember(Object* o, int member, DeriveContext& ctx) {
    const QString& m = o->memberInfo(member)->name;
    if (m == QLatin1String("path")) {
        Object* p = o->link(memberNo("TreeElement.partOf"));
        const QString own = o->getString(memberNo("Named.name"));
        ctx.setValue(Value::string(p ? p->getString(memberNo("TreeElement.path")) + '\\' + own : own));
    } else if (m == QLatin1String("allMembers")) {
        for (Object* p : o->list(memberNo("TreeNode.parts"))) {
            ctx.list().add(p);
            if (p->isA(QStringLiteral("TreeNode")))
                for (Object* q : p->list(memberNo("TreeNode.allMembers")))
                    ctx.list().add(q);
        }
    } else if (m == QLatin1String("massText")) {
        const int mass = memberNo("Instance.mass");
        ctx.setValue(Value::string(o->isNull(mass) ? QString() : QString::number(o->getDouble(mass))));
    } else {
        return false;
    }
    return true;
}

// A space of the test model with an OCL evaluator installed.
class OclSpaceTest : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        callouts.derive = deriveCodeMember;
        ocl = std::make_unique<ocl::Evaluator>(*space);
    }
    void TearDown() override {
        ocl.reset();
        SpaceTest::TearDown();
    }

    Object* make(const char* className, const QString& name = {}, Object* group = nullptr) {
        Object* o = SpaceTest::make(className, name);
        if (group)
            o->setLink(partOf, group);
        return o;
    }

    // The result shown as the tables write it; an error as "error: message".
    QString eval(const QString& text, Object* self, const ocl::Variables* vars = nullptr,
                 Subscriber* subscriber = nullptr) {
        try {
            return show(ocl->evaluate(text, self, vars, subscriber));
        } catch (const ocl::Error& e) {
            return QStringLiteral("error: ") + e.message();
        } catch (const Error& e) {
            return QStringLiteral("error: ") + e.message();
        }
    }

    std::unique_ptr<ocl::Evaluator> ocl;
};

} // namespace osys::test
