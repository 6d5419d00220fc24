/*
 * Turns a business object into the number of the catalogue tab that shows it and into a text that
 * names its place. Both answers come from testing the object's class with dynamic_cast, so the
 * order of the tests decides for an object that fits several classes. The text is built on the tab
 * number, and some objects borrow their place from another: a 1C binding from its owner, a
 * document from its proxy. Nothing is kept between calls.
 */
#include "Client/model/LocationKinds.h"

#include "Client/model/BusinessClasses.h"
#include "platform/sql/SqlEngine.h"

namespace {
template <class T> T* As(osys::Object* o) {
    return dynamic_cast<T*>(o);
}
} // namespace

QString LocationKeyOf(osys::Object* o) {
    auto* root = As<TBusinessClassesRoot>(o);
    return root ? root->DerivedObjectID() : QString();
}

// A null object fails both casts and ends as an empty string, so callers may pass the result of a
// getter unchecked.
QString LocationObjectIdOf(osys::Object* o) {
    if (auto* ided = As<TIDAbleObject>(o))
        return ided->GetObjectID();
    return LocationKeyOf(o);
}

QString LocationTabCaption(int kind) {
    switch (kind) {
    case 0:
        return QStringLiteral("Вкладка \"Материалы\"");
    case 1:
        return QStringLiteral("Вкладка \"Обработки\"");
    case 2:
        return QStringLiteral("Вкладка \"Формы\"");
    case 3:
        return QStringLiteral("Вкладка \"Документы. Документы на материалы\"");
    case 4:
        return QStringLiteral("Вкладка \"Документы. Документы на сортаменты\"");
    case 5:
        return QStringLiteral("Вкладка \"Документы. Документы на ТУ\"");
    case 6:
        return QStringLiteral("Вкладка \"Сортаменты\"");
    case 7:
        return QStringLiteral("Вкладка \"Внешний классификатор\"");
    default:
        return {};
    }
}

int GetObjectLocationKind(osys::Object* o) {
    if (!o)
        return lkInvalid;
    if (As<TMaterial>(o) || As<TMaterialGroup>(o))
        return lkMaterials;
    if (As<TSortament>(o) || As<TSortamentGroup>(o) || As<TSortamentEx>(o))
        return lkSortaments;
    if (As<TProcessing>(o) || As<TProcessingGroup>(o))
        return lkProcessings;
    if (As<TShape>(o) || As<TShapeGroup>(o))
        return lkShapes;
    if (As<TGOST_Mat>(o) || As<TGostMatGroup>(o))
        return lkGostMat;
    if (As<TGOST_SORT>(o) || As<TGostSortGroup>(o))
        return lkGostSort;
    if (As<TGOST_TU>(o) || As<TGostTUGroup>(o))
        return lkGostTU;
    // Tested after the three document kinds above, so an object that fits one of them gets its
    // exact tab and not the general one.
    if (As<TGOST>(o))
        return lkDocuments;
    if (As<TClassificationElement>(o))
        return lkClassifier;
    if (auto* binding = As<TBinding1C>(o)) {
        osys::Object* owner = binding->GetPropHavingObject();
        // A binding owned by another binding has no place, which also keeps this recursion to one
        // step. A missing owner comes back as lkInvalid through the null check.
        return As<TBinding1C>(owner) ? lkInvalid : GetObjectLocationKind(owner);
    }
    if (As<TContext>(o) || As<TContextGroup>(o))
        return lkContexts;
    if (As<TCoating>(o) || As<TCoatingGroup>(o))
        return lkCoatings;
    if (As<TSupplier>(o) || As<TSupplierGroup>(o))
        return lkSuppliers;
    if (As<TPropDef>(o) || As<TPropDefGroup>(o))
        return lkPropDefs;
    if (As<TCoatingEx>(o))
        return lkCoatingEx;
    return lkInvalid;
}

QString GetObjectLocationText(osys::Object* o) {
    if (!o)
        return {};
    try {
        if (auto* e = As<TSortamentEx>(o)) {
            // With sortament A, material B and own id C the text is
            // "6;Sortament:A;Material:B^SortamentEx:C". The ids go in through one arg call, so a
            // percent sign inside an id is not taken for a placeholder.
            return QStringLiteral("%1;Sortament:%2;Material:%3^SortamentEx:%4")
                .arg(lkSortaments)
                .arg(LocationObjectIdOf(e->GetSortament()), LocationObjectIdOf(e->GetMaterial()),
                     e->GetObjectID());
        }
        // A document has no text of its own: the first proxy present answers, asked in the order
        // material, sortament, TU.
        if (auto* gost = As<TGOST>(o)) {
            if (osys::Object* proxy = gost->GetGost_Mat())
                return GetObjectLocationText(proxy);
            if (osys::Object* proxy = gost->GetGost_Sort())
                return GetObjectLocationText(proxy);
            if (osys::Object* proxy = gost->GetGost_TU())
                return GetObjectLocationText(proxy);
            return {};
        }
        const auto oneItem = [o](const QString& key) {
            return QStringLiteral("%1;%2:%3").arg(GetObjectLocationKind(o)).arg(o->classInfo()->name, key);
        };
        if (auto* ided = As<TIDAbleObject>(o))
            return oneItem(ided->GetObjectID());
        if (auto* element = As<TClassificationElement>(o))
            return oneItem(element->GetObjectID());
        if (As<TCoatingEx>(o))
            return oneItem(LocationKeyOf(o));
        if (auto* binding = As<TBinding1C>(o)) {
            osys::Object* owner = binding->GetPropHavingObject();
            if (As<TBinding1C>(owner))
                return {};
            // The owner's whole text comes first and the code is appended to it: owner text T and
            // code 42 give "T;Binding1C:42".
            return QStringLiteral("%1;Binding1C:%2").arg(GetObjectLocationText(owner), binding->GetCode());
        }
    } catch (const platform::sql::SqlError&) {
        throw; // an object the catalogue did not let be read has a place all the same
    } catch (...) {
    }
    // Reached by classes without a location text and after an exception other than SqlError, which
    // is dropped here.
    return {};
}
