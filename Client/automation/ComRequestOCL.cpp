/*
 * Answers a client's expression request: the text is evaluated on the object the request names, or
 * without one, and the result is turned into reply entries. Prepare declares the parameters and
 * keeps pointers to them, and Execute reads their values through those pointers, so Prepare has to
 * come first. The shape of the result decides the reply: objects go through WriteObject, other
 * values become unnamed text attributes.
 */
#include "Client/automation/ComRequestOCL.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/core/space/ClientOcl.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

using automation::Ptr;

namespace {

class TComRequestEvaluateExpression : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        TBOParams& p = e.Params();
        TBOParamClass* cls = p.AddClass(nullptr, QStringLiteral("ClassID"));
        cls->SetRequired(false);
        object_ = p.AddObject(cls, QStringLiteral("ObjectID"));
        object_->SetRequired(false);
        options_ = p.Add(QStringLiteral("Options"), 0, TBOParam::vtInteger);
        options_->Default = 0;
        expression_ = p.Add(QStringLiteral("Expression"), TBOParam::pfRequired, TBOParam::vtText);
    }

    void Execute(TComRequestEvaluator& e) override {
        e.Response()->clear();
        const QString text = expression_->Value.toString();
        osys::ocl::Evaluator* ocl = e.ObjectSpace() ? e.ObjectSpace()->Evaluator() : nullptr;
        // A text of exactly 8000 characters still goes on; one of 8001 is refused with its first
        // 200 quoted. A missing evaluator gets the same answer.
        if (!ocl || text.size() > comocl::MaxExpressionLength) {
            SetRequestError(e, comocl::ExpressionError, comocl::kExpressionError, {text.left(200)});
            return;
        }
        // A count, a name or a selection gives no sign of the objects it read: it is answered only while
        // everything the session holds is what the file holds.
        RequireSessionAsTheFile(e);
        osys::ocl::Result result;
        try {
            // The bounds hold for the evaluation alone: the scope ends with the try block, while
            // the result, declared outside it, is read afterwards.
            TClientOclScope bounded(ocl);
            result = ocl->evaluate(text, object_->FoundObject);
        } catch (const std::exception& error) {
            // A read the database turned down is no fault of the client's expression: the request's frame
            // answers it with the database's code.
            if (IsReadFailure(error))
                throw;
            SetRequestError(e, comocl::ExpressionError, comocl::kExpressionError, {text});
            return;
        }
        const int options = options_->Value.toInt();
        const Ptr<trelmo::IBOObjectCollection> objects = e.Response()->objects();
        const Ptr<trelmo::IBOAttributeCollection> attributes = e.Response()->attributes();
        if (result.isCollection()) {
            if (result.type().kind == osys::ocl::TypeKind::Object) {
                const osys::ObjectList list = result.objects();
                // The listed objects are fetched in one call before the loop writes them one by
                // one. With another kind of persistence handler this step is skipped and the loop
                // still runs.
                if (auto* persistence =
                        dynamic_cast<osys::persist::Persistence*>(e.BoldSystem()->persistenceHandler()))
                    persistence->fetchObjects(list.items());
                for (osys::Object* o : list)
                    WriteObject(o, objects, {}, nullptr, {}, options);
                return;
            }
            // The attributes have empty names, so their order is what tells them apart: a
            // collection of 3, 5 and 8 gives three attributes in that order.
            for (const osys::Value& item : result.items())
                attributes->add(QString(), ocl->text(item));
            return;
        }
        if (osys::Object* o = result.object()) {
            WriteObject(o, objects, {}, nullptr, {}, options);
            return;
        }
        const osys::ocl::Type& type = result.type();
        // The result held no object above, so the Object type here means an empty reference. Like
        // Nil and a class, it gives an empty reply without an error.
        if (type.kind == osys::ocl::TypeKind::Nil || type.kind == osys::ocl::TypeKind::Object ||
            type.kind == osys::ocl::TypeKind::Class)
            return;
        attributes->add(QString(), ocl->text(result.value()));
    }

private:
    TBOParamObject* object_ = nullptr;
    TBOParam* options_ = nullptr;
    TBOParam* expression_ = nullptr;
};

} // namespace

void RegisterComRequestOCL() {
    RegisterRequestTopic<TComRequestEvaluateExpression>(QStringLiteral("EvaluateExpression"));
    AddComRequestErrors({{comocl::ExpressionError, QString::fromUtf8(comocl::kExpressionError)}});
}
