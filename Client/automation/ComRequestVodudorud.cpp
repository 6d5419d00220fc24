/*
 * Answers two read requests about the catalogue. The first walks a material group depth first and
 * writes groups, materials, sortaments, sizes and instances as nested reply entries, each level
 * going into the collection of the entry above it. The second lists what can replace a material or
 * a sortament instance, gathering the candidates for an instance before it writes them. Both start
 * from the inherited object_->FoundObject, hand catalogue objects to the expressions as variables,
 * and drop the branch below an entry that could not be added.
 */
#include "Client/automation/ComRequestVodudorud.h"

#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Variables.h"

using automation::Ptr;
using trelmo::IBOObject;
using trelmo::IBOObjectCollection;

namespace {

// Group levels written below one another; a loop in the data must not run away.
constexpr int kMaxDepth = 64;

// A document proxy under its owner, captioned with the name of its document.
void WriteDocument(TGOST_Proxy* proxy, const Ptr<IBOObjectCollection>& objects) {
    // Callers pass the getter's result unchecked: a null proxy stands for an object without a
    // document and adds nothing.
    if (!proxy)
        return;
    // A proxy with no document behind it still gets its entry, only with an empty caption.
    TGOST* gost = proxy->GetGost();
    AddReplyObject(objects, proxy, gost ? gost->GetName() : QString());
}

// Execute fixes the option bits in flags_, WriteContent recurses through the groups, and
// WriteMaterial adds the levels below each material. The writers read flags_ directly, so it must
// be set before the walk starts.
class TComRequestGroupVodudorud : public TObjectTopic {
public:
    TComRequestGroupVodudorud() : TObjectTopic({"MaterialGroup"}) {}
    void Prepare(TComRequestEvaluator& e) override {
        TObjectTopic::Prepare(e);
        options_ = e.Params().Add(QStringLiteral("Options"), 0, TBOParam::vtInteger);
        // 255 has all the bits of groupvodudorud set, StopAtMaterials (1) included, so a request
        // without options gets groups, materials and material documents but no sortaments. To
        // reach the instances with every document the caller sends a value without bit 1, such as
        // 30 = 2 + 4 + 8 + 16.
        options_->Default = 255;
    }
    void Execute(TComRequestEvaluator& e) override {
        flags_ = options_->Value.toInt();
        osys::Object* group = object_->FoundObject;
        if (const Ptr<IBOObject> object =
                AddReplyObject(e.Response()->objects(), group, DisplayValueOf(group)))
            WriteContent(e, group, object->objects(), 0);
    }

private:
    void WriteContent(TComRequestEvaluator& e, osys::Object* group, const Ptr<IBOObjectCollection>& objects,
                      int depth) {
        // The filter sits in the expression, so a group left out here also hides everything below
        // it, not just its own entry.
        const QString parts = (flags_ & groupvodudorud::AbilitedParts)
                                  ? QStringLiteral("parts->select(abilited)->orderby(displayValue)")
                                  : QStringLiteral("parts->orderby(displayValue)");
        for (osys::Object* part : EvaluateObjects(e, parts, group)) {
            if (dynamic_cast<TMaterialGroup*>(part)) {
                const Ptr<IBOObject> object = AddReplyObject(objects, part, DisplayValueOf(part));
                // The group's entry is written before the depth is tested. At depth 64 a subgroup
                // is therefore still listed but no longer opened, which ends the walk even when a
                // group contains itself.
                if (object && depth < kMaxDepth)
                    WriteContent(e, part, object->objects(), depth + 1);
            } else if (auto* material = dynamic_cast<TMaterial*>(part)) {
                WriteMaterial(e, material, objects);
            }
        }
    }

    void WriteMaterial(TComRequestEvaluator& e, TMaterial* material,
                       const Ptr<IBOObjectCollection>& objects) {
        const Ptr<IBOObject> entry = AddReplyObject(objects, material, material->GetName());
        if (!entry)
            return;
        if (flags_ & groupvodudorud::MaterialDocuments)
            WriteDocument(material->GetGost_Mat(), entry->objects());
        // Tested after the document was written, so a reply that stops at the materials can still
        // carry their documents.
        if (flags_ & groupvodudorud::StopAtMaterials)
            return;
        osys::ocl::Variables vars;
        vars.setObject(QStringLiteral("varMaterial"), material, ModelClassOf(e, "Material"));
        // The pair of sortament and material and the sortament itself must both be abilited. asSet
        // keeps a sortament from being listed twice when several pairs lead to it.
        const osys::ObjectList sortaments = EvaluateObjects(
            e,
            QStringLiteral(
                "sortamentMaterial->select(abilited).sortament->asSet->select(abilited)->orderby(name)"),
            material);
        for (osys::Object* o : sortaments) {
            auto* sortament = static_cast<TSortament*>(o);
            const Ptr<IBOObject> sortamentEntry =
                AddReplyObject(entry->objects(), sortament, sortament->GetName());
            if (!sortamentEntry)
                continue;
            if (flags_ & groupvodudorud::SortamentDocuments)
                WriteDocument(sortament->GetGost_SORT(), sortamentEntry->objects());
            // The sortament is shared with other materials, so the pairs are narrowed to
            // varMaterial first; otherwise sizes that exist only for another material would appear
            // under this one.
            const osys::ObjectList sizes = EvaluateObjects(
                e,
                QStringLiteral(
                    "sortamentMaterial->select(material=varMaterial).sortamentEx.typoSizeValue->asSet"
                    "->orderby(itemValue)"),
                sortament, &vars);
            for (osys::Object* s : sizes) {
                const QString itemValue = static_cast<TTypoSizeValue*>(s)->GetItemValue();
                // The size level is a grouping by text: the entry carries the item value as its
                // caption, and its second argument stays empty.
                const Ptr<IBOObject> sizeEntry =
                    sortamentEntry->objects()->add(QStringLiteral("TypoSizeValue"), QString(), itemValue);
                // A copy, so that varMaterial stays bound while varItemValue changes with each
                // size, and vars itself is left as it was for the next round.
                osys::ocl::Variables sizeVars = vars;
                sizeVars.set(QStringLiteral("varItemValue"), osys::Value::string(itemValue));
                const osys::ObjectList instances = EvaluateObjects(
                    e,
                    QStringLiteral("sortamentMaterial->select(material=varMaterial).sortamentEx"
                                   "->select(typoSizeValue.itemValue=varItemValue)"),
                    sortament, &sizeVars);
                for (osys::Object* i : instances) {
                    auto* instance = static_cast<TSortamentEx*>(i);
                    const Ptr<IBOObject> instanceEntry =
                        AddReplyObject(sizeEntry->objects(), instance, DisplayValueOf(instance));
                    // The instance's document hangs on its pair of sortament and material, so an
                    // instance without a pair is listed without one.
                    TSortamentMaterial* link = instance->GetSortamentMaterial();
                    if (instanceEntry && (flags_ & groupvodudorud::InstanceDocuments) && link)
                        WriteDocument(link->GetGost_TU(), instanceEntry->objects());
                }
            }
        }
    }

    // Set in Prepare and read in Execute, which therefore must not run first.
    TBOParam* options_ = nullptr;
    int flags_ = 0;
};

// For a material, the reply lists the substitutes named by its substitution links. For an instance
// it lists instances of equal size, first those of the same pair of sortament and material, then
// those of the substitute materials within the same sortament.
class TComRequestSubstitutes : public TObjectTopic {
public:
    TComRequestSubstitutes() : TObjectTopic({"Material", "SortamentEx"}) {}
    void Execute(TComRequestEvaluator& e) override {
        const Ptr<IBOObjectCollection> objects = e.Response()->objects();
        if (auto* material = dynamic_cast<TMaterial*>(object_->FoundObject)) {
            // The description comes from the substitution link, not from the substitute, so it
            // tells about this particular replacement. A link without a substitute is skipped.
            for (osys::Object* o : Links(e, material))
                if (TMaterial* substitute = static_cast<TSubstitution*>(o)->GetSubstitutes())
                    WriteMaterial(substitute, static_cast<TSubstitution*>(o), objects);
            return;
        }
        auto* x = dynamic_cast<TSortamentEx*>(object_->FoundObject);
        TSortamentMaterial* link = x ? x->GetSortamentMaterial() : nullptr;
        // An object that is no instance, or an instance without its pair, gives an empty reply,
        // not an error.
        if (!link)
            return;
        TTypoSizeValue* size = x->GetTypoSizeValue();
        const QString itemValue = size ? size->GetItemValue() : QString();
        std::vector<TSortamentEx*> candidates;
        // Sizes are compared by their text, not by object. The instance itself is excluded, since
        // it cannot replace itself.
        for (TSortamentEx* other : link->GetSortamentEx())
            if (other != x && other->GetTypoSizeValue() &&
                other->GetTypoSizeValue()->GetItemValue() == itemValue)
                candidates.push_back(other);
        if (TMaterial* material = link->GetMaterial()) {
            osys::ocl::Variables vars;
            vars.set(QStringLiteral("varItemValue"), osys::Value::string(itemValue));
            vars.setObject(QStringLiteral("varSortament"), link->GetSortament(),
                           ModelClassOf(e, "Sortament"));
            for (osys::Object* o : Links(e, material)) {
                TMaterial* substitute = static_cast<TSubstitution*>(o)->GetSubstitutes();
                if (!substitute)
                    continue;
                // Both conditions are needed: the size alone would also bring in instances of
                // another sortament that happens to use the same size text.
                const osys::ObjectList found = EvaluateObjects(
                    e,
                    QStringLiteral(
                        "sortamentMaterial.sortamentEx->select((typoSizeValue.itemValue=varItemValue)"
                        "and(sortamentMaterial.sortament=varSortament))->orderby(name)"),
                    substitute, &vars);
                for (osys::Object* y : found)
                    candidates.push_back(static_cast<TSortamentEx*>(y));
            }
        }
        for (TSortamentEx* y : candidates) {
            TSortamentMaterial* yLink = y->GetSortamentMaterial();
            TMaterial* m = yLink ? yLink->GetMaterial() : nullptr;
            if (!m)
                continue;
            // Here the material is described by itself, as no substitution link belongs to a
            // candidate of the same pair. The instance then goes below its material's entry.
            const Ptr<IBOObject> materialEntry = WriteMaterial(m, m, objects);
            const Ptr<IBOObject> entry =
                materialEntry ? AddReplyObject(materialEntry->objects(), y, y->GetName()) : nullptr;
            if (!entry)
                continue;
            entry->attribute(QStringLiteral("Code"))->setValue(y->GetCode());
            entry->attribute(QStringLiteral("Status"))->setValue(QString::number(y->GetOptions()));
            entry->attribute(QStringLiteral("Location"))->setValue(y->DefaultLocation());
            entry->attribute(QStringLiteral("Designation"))
                ->setValue(BuildDesignation(y, DesignationFlagsCAD));
        }
    }

private:
    // Sorted by the substitute's name, which fixes the order of the materials in the reply and of
    // the candidates collected from them.
    static osys::ObjectList Links(TComRequestEvaluator& e, TMaterial* material) {
        return EvaluateObjects(e, QStringLiteral("substitutesSubstitution->orderby(substitutes.name)"),
                               material);
    }
    // The material with "Description" (of the described object) and "Location", its document under it.
    static Ptr<IBOObject> WriteMaterial(TMaterial* material, TBusinessClassesRoot* described,
                                        const Ptr<IBOObjectCollection>& objects) {
        const Ptr<IBOObject> entry = AddReplyObject(objects, material, DisplayValueOf(material));
        if (!entry)
            return entry;
        entry->attribute(QStringLiteral("Description"))->setValue(described->GetDescriptionAsText());
        entry->attribute(QStringLiteral("Location"))->setValue(material->DefaultLocation());
        if (TGOST_Mat* proxy = material->GetGost_Mat())
            AddReplyObject(entry->objects(), proxy, proxy->GetReallyName());
        return entry;
    }
};

} // namespace

void RegisterComRequestVodudorud() {
    RegisterRequestTopic<TComRequestGroupVodudorud>(QStringLiteral("GroupVodudorud"));
    RegisterRequestTopic<TComRequestSubstitutes>(QStringLiteral("Substitutes"));
}
