/*
 * Answers the measurement topics by reading entities and units from the object space and writing
 * them as nested reply objects or plain attributes. Topics that take parameters declare them in
 * Prepare and keep the returned pointers, which the parameter list owns; Execute reads the checked
 * results, so it must run after Prepare and validation. The entity lists share AllEntities and its
 * caption order, and the entity and unit replies share WriteMeasurementUnit. The unit picker is
 * the one topic here that opens a window, and it gets the picker from ClientServices.
 */
#include "Client/automation/ComRequestMeasurements.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestObjectDialog.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/DialogTools.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"

#include <algorithm>

using automation::Ptr;

namespace {

// Entity levels written below one another; the catalogue's own tree is shallow, a loop is not.
constexpr int kMaxDepth = 64;

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Ordered by caption ignoring case, equal captions in their first order.
std::vector<TMeasurementEntity*> ByCaption(std::vector<TMeasurementEntity*> entities) {
    // The sort is stable, so entities whose captions differ in case alone keep the order they came
    // in and the reply does not shuffle them.
    std::stable_sort(entities.begin(), entities.end(), [](TMeasurementEntity* a, TMeasurementEntity* b) {
        return a->GetCaption().compare(b->GetCaption(), Qt::CaseInsensitive) < 0;
    });
    return entities;
}

std::vector<TMeasurementEntity*> AllEntities(TComRequestEvaluator& e) {
    std::vector<TMeasurementEntity*> out;
    const osys::ClassInfo* cls = e.BoldSystem()->model().findClass(U(TMeasurementEntity::ClassName));
    // Walks the extent of the entity class and takes what casts to the code class; entities that
    // are parts of others are included.
    for (osys::Object* o : e.BoldSystem()->extent(cls))
        if (auto* entity = dynamic_cast<TMeasurementEntity*>(o))
            out.push_back(entity);
    return ByCaption(out);
}

Ptr<trelmo::IBOObject> AddEntity(TMeasurementEntity* entity, const Ptr<trelmo::IBOObjectCollection>& objects,
                                 const QString& classId) {
    // The class id is left to the caller: the tree writes one fixed id for every node, the
    // single-entity topic the entity's own.
    return objects->add(classId, entity->GetId(), entity->GetCaption());
}

// Writes the entity first and then its sub-entities into the new object's own collection, so the
// nesting of the reply follows the part relation.
void WriteEntityTree(TMeasurementEntity* entity, const Ptr<trelmo::IBOObjectCollection>& objects, int depth) {
    const Ptr<trelmo::IBOObject> object = AddEntity(entity, objects, QStringLiteral("MeasurementEntity"));
    // Tested after the entity is written: roots start at depth 0, so an entity at depth 64 still
    // appears but its parts do not. Without the limit, parts that contain one another would
    // recurse without end.
    if (depth >= kMaxDepth)
        return;
    std::vector<TMeasurementEntity*> parts;
    // Parts may be other measurement elements as well; those that are not entities are left out of
    // the tree.
    for (TMeasurementElement* part : entity->GetParts())
        if (auto* sub = dynamic_cast<TMeasurementEntity*>(part))
            parts.push_back(sub);
    for (TMeasurementEntity* sub : ByCaption(parts))
        WriteEntityTree(sub, object->objects(), depth + 1);
}

class TComRequestMeasurementEntities : public TComRequestTopic {
public:
    void Execute(TComRequestEvaluator& e) override {
        for (TMeasurementEntity* entity : AllEntities(e))
            if (!entity->GetPartOf())
                WriteEntityTree(entity, e.Response()->objects(), 0);
    }
};

class TComRequestMeasurementEntity : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        // Binding to the model's entity class makes validation refuse a key that names an object
        // of another class.
        object_ = e.Params().AddObjectOfClass(
            e.BoldSystem()->model().findClass(U(TMeasurementEntity::ClassName)), QStringLiteral("ObjectID"));
    }
    void Execute(TComRequestEvaluator& e) override {
        auto* entity = object_->As<TMeasurementEntity>();
        // Null when there is no found object or it is not of this code class. The caller then gets
        // the same answer as for an unknown key.
        if (!entity)
            return object_->Refuse();
        const Ptr<trelmo::IBOObject> object =
            AddEntity(entity, e.Response()->objects(), entity->GetClassID());
        // Units go below the entity in the order GetUnitsOrdered gives, not sorted again here.
        for (TMeasurementUnit* unit : entity->GetUnitsOrdered())
            WriteMeasurementUnit(unit, object->objects());
    }

private:
    TBOParamObject* object_ = nullptr;
};

class TComRequestMeasurementUnit : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        object_ = e.Params().AddObjectOfClass(
            e.BoldSystem()->model().findClass(U(TMeasurementUnit::ClassName)), QStringLiteral("ObjectID"));
    }
    void Execute(TComRequestEvaluator& e) override {
        auto* unit = object_->As<TMeasurementUnit>();
        if (!unit)
            return object_->Refuse();
        WriteMeasurementUnit(unit, e.Response()->objects());
    }

private:
    TBOParamObject* object_ = nullptr;
};

class TComRequestMeasurementUnitSelect : public TComRequestTopic {
public:
    bool OpensWindow() const override { return true; }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        // Flags 0 make the unit optional. Left out, it reads as an empty text and the picker opens
        // without a current unit.
        unit_ = e.Params().Add(QStringLiteral("MUnitID"), 0, TBOParam::vtText);
        client_ = e.Params().AddClient();
    }
    void Execute(TComRequestEvaluator& e) override {
        // The picker is a slot that may be empty; the request then answers with an error instead
        // of calling it.
        const auto& select = ClientServices().SelectMeasurementUnit;
        if (!select) {
            SetRequestError(e, objectdialog::NotImplemented, objectdialog::kNotImplemented);
            return;
        }
        // The unit's id, looked up as a value (an id may hold any character); unknown: no current unit.
        TUserConfig* config = e.ObjectSpace() ? e.ObjectSpace()->GetCurrentConfig() : nullptr;
        TMeasurementManager* manager = config ? config->GetMeasurementManager() : nullptr;
        const QString id = unit_->Value.toString();
        TMeasurementUnit* current = manager && !id.isEmpty() ? manager->GetMeasurementUnitByID(id) : nullptr;
        const TDialogSettings settings = CallerDialogSettings(e, client_->Value.toLongLong(), dmEdit);
        TMeasurementUnit* chosen = nullptr;
        {
            // The scope lasts just as long as the picker call, so the caller's window serves as
            // owner for the dialog and the setting ends before the reply is written.
            TForeignOwnerScope owner(settings.OwnerWindow);
            chosen = select(e.ObjectSpace(), current, nullptr, nullptr);
        }
        // When nothing was chosen, the reply attribute is left alone and no error is set.
        if (chosen)
            e.Response()->attributes()->byName(QStringLiteral("MUnitID"))->setValue(chosen->GetId());
    }

private:
    TBOParam* unit_ = nullptr;
    TBOParam* client_ = nullptr;
};

class TComRequestMeasurementUserUnits : public TComRequestTopic {
public:
    void Execute(TComRequestEvaluator& e) override {
        const Ptr<trelmo::IBOAttributeCollection> reply = e.Response()->attributes();
        for (TMeasurementEntity* entity : AllEntities(e)) {
            TMeasurementUnit* unit = entity->GetUserUnit();
            // The attribute's name is the entity's id and its value the unit's id. An entity
            // without a user unit is still listed, with an empty value, so the client can tell it
            // from an unknown entity.
            reply->add(entity->GetId(), unit ? unit->GetId() : QString());
        }
    }
};

} // namespace

void WriteMeasurementUnit(TMeasurementUnit* unit, const Ptr<trelmo::IBOObjectCollection>& objects) {
    // A null unit writes nothing, so callers may pass a look-up result straight on.
    if (!unit)
        return;
    const Ptr<trelmo::IBOObject> object =
        objects->add(unit->GetClassID(), unit->GetId(), unit->GetDesignation());
    const Ptr<trelmo::IBOAttributeCollection> attributes = object->attributes();
    attributes->add(QStringLiteral("Designation"), unit->GetDesignation());
    attributes->add(QStringLiteral("Description"), unit->GetCaption());
    // The mode is switched on after the two texts are added and before "Basic" is set; keep this
    // order when adding attributes.
    attributes->setUnitMode(true);
    attributes->byName(QStringLiteral("Basic"))->setAsBoolean(unit->GetIsBasic());
}

// The topic classes are local to this source, so registration under these names is the way for a
// request to reach them.
void RegisterComRequestMeasurements() {
    RegisterRequestTopic<TComRequestMeasurementEntities>(QStringLiteral("MeasurementEntities"));
    RegisterRequestTopic<TComRequestMeasurementEntity>(QStringLiteral("MeasurementEntity"));
    RegisterRequestTopic<TComRequestMeasurementUnit>(QStringLiteral("MeasurementUnit"));
    RegisterRequestTopic<TComRequestMeasurementUnitSelect>(QStringLiteral("MeasurementUnitSelect"));
    RegisterRequestTopic<TComRequestMeasurementUserUnits>(QStringLiteral("MeasurementUserUnits"));
}
