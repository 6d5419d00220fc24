/*
 * Answers requests about materials, sortaments and the instances that join them: lists of
 * sortaments, sizes and property definitions, the picture of an instance, and the document set for
 * a pair. Each topic declares its parameters in Prepare and keeps pointers to them, which Execute
 * then reads, so Prepare has to run first. Lists of whole objects go out through WriteAll, while
 * the size tree and the picture are written as attributes. The one topic that changes the
 * catalogue works inside a TRequestChanges block and saves after committing it.
 */
#include "Client/automation/ComRequestSortaments.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestObjectNew.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/automation/UTrelmo.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SqlEngine.h"

#include <QBuffer>
#include <QFont>
#include <QImage>

using automation::Ptr;

namespace {

// The empty target makes WriteObject add a new entry for each object. The parent option is passed
// on to related objects as well, so the tree above an object is written nested inside it.
void WriteAll(TComRequestEvaluator& e, const osys::ObjectList& list) {
    for (osys::Object* o : list)
        WriteObject(o, e.Response()->objects(), {}, nullptr, {}, optGetParentObject);
}

// Loads all the members in one call before WriteObject reads them, instead of object by object.
// The last call has an ObjectList, for which the plain overload is preferred, so the template does
// not call itself.
template <class List> void WriteAll(TComRequestEvaluator& e, const List& members) {
    osys::ObjectList list;
    for (auto* o : members)
        list.add(o);
    if (auto* persistence = e.ObjectSpace()->SystemPersistence(); persistence && !list.isEmpty())
        persistence->fetchObjects(list.items());
    WriteAll(e, list);
}

// The name is the parameter's name as the client sends it, dots included; the class name is the
// model's. With "required" false the topic must be ready for a null FoundObject.
TBOParamObject* AddObjectOf(TComRequestEvaluator& e, const char* className, const char* name, bool required) {
    TBOParamObject* p = e.Params().AddObjectOfClass(ModelClassOf(e, className), QString::fromUtf8(name));
    p->SetRequired(required);
    return p;
}

// Lists the sortaments of one material, ordered by display value. The base class supplies the
// material as object_.
class TComRequestSortaments : public TObjectTopic {
public:
    TComRequestSortaments() : TObjectTopic({"Material"}) {}
    void Prepare(TComRequestEvaluator& e) override {
        TObjectTopic::Prepare(e);
        ability_ = e.Params().Add(QStringLiteral("Ability"), TBOParam::pfRequired, TBOParam::vtText);
        ability_->SetAllowedValues({QStringLiteral("0"), QStringLiteral("1")});
    }
    void Execute(TComRequestEvaluator& e) override {
        // "1" keeps the sortaments that have at least one instance in a pair, and asSet drops
        // repeats before the ordering; "0" lists every linked sortament.
        const QString expression = ability_->Value.toString() == QLatin1String("1")
                                       ? QStringLiteral("sortament->select(sortamentMaterial.sortamentEx->"
                                                        "notEmpty)->asSet->orderby(displayValue)")
                                       : QStringLiteral("sortament->orderby(displayValue)");
        WriteAll(e, EvaluateObjects(e, expression, object_->FoundObject));
    }

private:
    TBOParam* ability_ = nullptr;
};

// Answers the sizes in which a material and a sortament are paired. Each size becomes an attribute
// named by its item value, and under it one "SortamentExs" entry for each instance holds that
// instance's identifier and display value.
class TComRequestSortamentMaterial : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        material_ = AddObjectOf(e, "Material", "Material.ObjectID", true);
        sortament_ = AddObjectOf(e, "Sortament", "Sortament.ObjectID", true);
    }
    void Execute(TComRequestEvaluator& e) override {
        auto* material = material_->As<TMaterial>();
        auto* sortament = sortament_->As<TSortament>();
        if (!material)
            return material_->Refuse();
        if (!sortament)
            return sortament_->Refuse();
        // Two objects that exist but are not paired are no error: the reply simply stays empty.
        TSortamentMaterial* link = SortamentMaterialOf(sortament, material);
        if (!link)
            return;
        // The second expression starts from a size, whose instances may belong to other materials,
        // so the material is handed in as a variable to select by.
        osys::ocl::Variables vars;
        vars.setObject(QStringLiteral("varMaterial"), material, ModelClassOf(e, "Material"));
        const Ptr<trelmo::IBOAttributeCollection> reply = e.Response()->attributes();
        // Several instances of the pair can share one size; asSet leaves one entry for it, and the
        // inner query then collects the instances.
        for (osys::Object* s : EvaluateObjects(
                 e, QStringLiteral("sortamentEx.typoSizeValue->asSet->orderby(itemValue)"), link)) {
            auto* size = dynamic_cast<TTypoSizeValue*>(s);
            if (!size)
                continue;
            const Ptr<trelmo::IBOAttribute> sizeEntry = reply->add(size->GetItemValue(), QString());
            const osys::ObjectList instances = EvaluateObjects(
                e,
                QStringLiteral("sortamentEx->select(sortamentMaterial.material=varMaterial)->orderby(name)"),
                size, &vars);
            for (osys::Object* i : instances) {
                const Ptr<trelmo::IBOAttribute> entry =
                    sizeEntry->attributes()->add(QStringLiteral("SortamentExs"), QString());
                entry->attributes()->add(QStringLiteral("ObjectID"), ObjectIDOf(i));
                entry->attributes()->add(QStringLiteral("Designation"), DisplayValueOf(i));
            }
        }
    }

private:
    TBOParamObject* material_ = nullptr;
    TBOParamObject* sortament_ = nullptr;
};

// Lists the instances of one size of a sortament, the size being given by its text. The material
// is optional and narrows the list.
class TComRequestSizeInfo : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        sortament_ = AddObjectOf(e, "Sortament", "Sortament.ObjectID", true);
        material_ = AddObjectOf(e, "Material", "Material.ObjectID", false);
        size_ = e.Params().Add(QStringLiteral("TypoSizeValue"), TBOParam::pfRequired, TBOParam::vtText);
    }
    void Execute(TComRequestEvaluator& e) override {
        auto* sortament = sortament_->As<TSortament>();
        if (!sortament)
            return sortament_->Refuse();
        // The text is looked up within this sortament, so the same size text under another
        // sortament does not match.
        TTypoSizeValue* size = sortament->GetTypoSizeValueByItemValue(size_->Value.toString());
        if (!size) {
            SetRequestError(e, objectnew::NoTypoSize, objectnew::kNoTypoSize);
            return;
        }
        // Null here means that no material was found for the parameter, and then the loop keeps
        // every instance of the size.
        osys::Object* material = material_->FoundObject;
        std::vector<TSortamentEx*> instances;
        for (TSortamentEx* instance : size->GetSortamentEx()) {
            TSortamentMaterial* link = instance->GetSortamentMaterial();
            // With a material given, an instance that has no pair cannot be matched and is left
            // out.
            if (!material || (link && link->GetMaterial() == material))
                instances.push_back(instance);
        }
        WriteAll(e, instances);
    }

private:
    TBOParamObject* sortament_ = nullptr;
    TBOParamObject* material_ = nullptr;
    TBOParam* size_ = nullptr;
};

// Sets the document of a material and sortament pair, creating the pair when the two are not
// linked yet. Writes() returns true to mark the topic as one that changes the catalogue.
class TComRequestSetSortamentMaterialGostTU : public TComRequestTopic {
public:
    bool Writes() const override { return true; }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        material_ = AddObjectOf(e, "Material", "Material.ObjectID", true);
        sortament_ = AddObjectOf(e, "Sortament", "Sortament.ObjectID", true);
        gost_ = AddObjectOf(e, "GOST_TU", "Gost_TU.ObjectID", true);
    }
    void Execute(TComRequestEvaluator& e) override {
        auto* material = material_->As<TMaterial>();
        auto* sortament = sortament_->As<TSortament>();
        auto* gost = gost_->As<TGOST_TU>();
        if (!material)
            return material_->Refuse();
        if (!sortament)
            return sortament_->Refuse();
        if (!gost)
            return gost_->Refuse();
        // Opened after the parameter checks, so a refused request opens no block. From here on,
        // leaving without Commit, by return or exception, undoes the changes.
        TRequestChanges changes(e.UndoManager());
        TSortamentMaterial* link = SortamentMaterialOf(sortament, material);
        if (!link) {
            // Adding the material to the sortament's list is what brings the pair into being; the
            // pair is then looked up again to get at the link object itself.
            sortament->GetMaterial().Add(material);
            link = SortamentMaterialOf(sortament, material);
        }
        // The block is still uncommitted here, so its destructor takes the added material back.
        if (!link)
            return;
        link->SetGost_TU(gost);
        // Done after the document is set and inside the same block, so the designations of the
        // existing instances and the new document are committed or undone together.
        for (TSortamentEx* instance : link->GetSortamentEx())
            instance->EnsureValidDesignation();
        // The block is closed first and the save follows as a separate step. An exception from the
        // save is therefore past the point where the block could be cancelled.
        changes.Commit();
        if (TUndoManager* undo = e.UndoManager())
            undo->SaveChanges(usNoWaitForm);
    }

private:
    TBOParamObject* material_ = nullptr;
    TBOParamObject* sortament_ = nullptr;
    TBOParamObject* gost_ = nullptr;
};

class TComRequestSortamentProperty : public TObjectTopic {
public:
    TComRequestSortamentProperty() : TObjectTopic({"Sortament"}) {}
    void Execute(TComRequestEvaluator& e) override {
        auto* sortament = object_->As<TSortament>();
        if (!sortament)
            return object_->Refuse();
        WriteAll(e, sortament->GetPropDef());
    }
};

// Draws an instance and returns the picture as BMP bytes in Base64. Failures are gathered in a
// text that fills the error message, except database errors, which pass through to the caller.
class TComRequestGetSortamentExBitMap : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        instance_ = AddObjectOf(e, "SortamentEx", "ObjectID", true);
    }
    void Execute(TComRequestEvaluator& e) override {
        auto* instance = instance_->As<TSortamentEx>();
        if (!instance)
            return instance_->Refuse();
        QString failure;
        QByteArray bmp;
        try {
            // The font is this request's own: the instance does not keep it after drawing.
            QFont font;
            font.setPointSize(10);
            instance->BackGround = Qt::white;
            instance->Font = &font;
            const QImage picture = instance->GetBitMap();
            // The instance holds a pointer to a local font, so it must be cleared before the font
            // goes out of scope. An exception skips this line, which is why both handlers clear it
            // too.
            instance->Font = nullptr;
            QBuffer buffer(&bmp);
            // An empty picture is told apart from a failed conversion, and the reason becomes the
            // argument of the error message: "no picture" or "BMP".
            if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
                failure = QStringLiteral("no picture");
            else if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP"))
                failure = QStringLiteral("BMP");
        } catch (const platform::sql::SqlError&) {
            // A designation the catalogue did not let be read is no missing picture: the client hears it
            // by the code of a read the database did not answer.
            instance->Font = nullptr;
            throw;
        } catch (const std::exception& error) {
            instance->Font = nullptr;
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isEmpty()) {
            SetRequestError(e, sortaments::BitmapFailed, sortaments::kBitmapFailed, {failure});
            return;
        }
        e.Response()->attributes()->add(QStringLiteral("BitmapString"), MimeBase64(bmp));
    }

private:
    TBOParamObject* instance_ = nullptr;
};

class TComRequestGetGostTU_DP_PropDefs : public TObjectTopic {
public:
    TComRequestGetGostTU_DP_PropDefs() : TObjectTopic({"GOST_TU"}) {}
    void Execute(TComRequestEvaluator& e) override {
        // The fields are ordered by number before the step to propDef, so the definitions come out
        // in the order of the designation's fields. A missing object gives an empty list, since
        // EvaluateObjects accepts null.
        WriteAll(e, EvaluateObjects(e, QStringLiteral("designationPattern.fieldDef->orderby(numb).propDef"),
                                    object_->FoundObject));
    }
};

} // namespace

QString MimeBase64(const QByteArray& data) {
    const QByteArray text = data.toBase64();
    QString out;
    // Room for the text and its breaks. 200 characters make three lines with two breaks: 200 / 76
    // * 2 is 4, exact. For 152 characters it reserves 4 where one break needs 2, so the estimate
    // is never short.
    out.reserve(text.size() + text.size() / 76 * 2);
    for (qsizetype i = 0; i < text.size(); i += 76) {
        // The break goes before every line but the first, so the text does not end with one; empty
        // data gives an empty string.
        if (i)
            out += QStringLiteral("\r\n");
        out += QString::fromLatin1(text.mid(i, 76));
    }
    return out;
}

// The names given here are the ones a client's request is matched by, so changing one changes the
// interface.
void RegisterComRequestSortaments() {
    RegisterRequestTopic<TComRequestSortaments>(QStringLiteral("Sortaments"));
    RegisterRequestTopic<TComRequestSortamentMaterial>(QStringLiteral("SortamentMaterial"));
    RegisterRequestTopic<TComRequestSizeInfo>(QStringLiteral("SizeInfo"));
    RegisterRequestTopic<TComRequestSetSortamentMaterialGostTU>(QStringLiteral("SetSortamentMaterialGostTU"));
    RegisterRequestTopic<TComRequestSortamentProperty>(QStringLiteral("SortamentProperty"));
    RegisterRequestTopic<TComRequestGetSortamentExBitMap>(QStringLiteral("GetSortamentExBitMap"));
    RegisterRequestTopic<TComRequestGetGostTU_DP_PropDefs>(QStringLiteral("GetGostTU_DP_PropDefs"));
    AddComRequestErrors({{sortaments::BitmapFailed, QString::fromUtf8(sortaments::kBitmapFailed)}});
}
