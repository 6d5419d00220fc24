#include "Client/model/classification/CodificationCommon.h"

#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/model/BusinessClasses.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The object's link to its choice for the item, found by identity.
TCodificationObjectCode* ChoiceLink(TCodificationObject* object, TCodificationTemplateItem* item) {
    for (TCodificationObjectCode* link : object->GetCodificationObjectCode())
        if (link && link->GetTemplateItem() == item)
            return link;
    return nullptr;
}

TByteSet MandatoryTopics(TCodificationObject* object) {
    TNameAbleObject* native = object->GetNativeObject();
    return native ? native->MandatoryCodificationTopicSet() : TByteSet();
}

TCodificationTemplateItem* FirstTypoSizeItem(TCodificationTemplate* t) {
    if (!t)
        return nullptr;
    for (TCodificationTemplateItem* item : t->GetItems())
        if (item->GetTopic() == 2)
            return item;
    return nullptr;
}

} // namespace

QString BuildCodificationCode(TCodificationObject* object, const QString& delimiter) {
    QString result;
    TCodificationTemplate* t = object->GetTemplate();
    if (!t)
        return result;
    TNameAbleObject* native = object->GetNativeObject();
    for (TCodificationTemplateItem* item : t->GetItemsOrdered()) {
        if (!item->conformsTo(native))
            continue;
        if (TCodificationObjectCode* link = ChoiceLink(object, item)) {
            TCodificationCode* code = link->GetCodificationCode();
            result += delimiter + (code ? code->GetCode() : QString());
        } else if (TCodificationTable* table = item->GetCodificationTable())
            result += delimiter + table->GetNilCode();
        else if (auto* instance = osys::codeCast<TSortamentEx>(native); instance && item->GetTopic() == 2) {
            TSortamentMaterial* pair = instance->GetSortamentMaterial();
            TSortament* sortament = pair ? pair->GetSortament() : nullptr;
            result += delimiter + (sortament ? sortament->GetNilCode() : QString());
        }
    }
    if (!result.isEmpty() && !delimiter.isEmpty())
        result.remove(0, delimiter.size());
    return result;
}

bool CodificationObjectHasNilMandatoryCode(TCodificationObject* object) {
    TCodificationTemplate* t = object->GetTemplate();
    if (!t)
        return false;
    const TByteSet mandatory = MandatoryTopics(object);
    for (TCodificationTemplateItem* item : t->GetItems()) {
        const qint32 topic = item->GetTopic();
        if (topic >= 0 && topic < 256 && mandatory.test(topic) && !ChoiceLink(object, item))
            return true;
    }
    return false;
}

bool CodificationObjectIsIncomplete(TCodificationObject* object) {
    try {
        TCodificationTemplate* t = object->GetTemplate();
        if (!t || CodificationObjectHasNilMandatoryCode(object))
            return true;
        return (MandatoryTopics(object) & t->TopicSet()).none();
    } catch (const std::exception& e) {
        // What the catalogue did not let be read says nothing of the codification.
        if (IsReadFailure(e))
            throw;
        return true;
    }
}

int CheckTemplateForObject(TNameAbleObject* nativeObject, TCodificationTemplate* codificationTemplate) {
    const TByteSet topics = codificationTemplate ? codificationTemplate->TopicSet() : TByteSet();
    if ((nativeObject->MandatoryCodificationTopicSet() & topics).none())
        return 1;
    if (nativeObject->CodificationTopicSet() != topics)
        return 2;
    return 0;
}

int GetCodificationState(TCodificationObject* object) {
    TCodificationTemplate* t = object->GetTemplate();
    if (!t)
        return 4;
    if ((MandatoryTopics(object) & t->TopicSet()).none())
        return 1;
    if (object->GetHasNilMandatoryCode())
        return 3;
    return 0;
}

void InitCodificationTopics(osys::ObjectSpace& space) {
    const struct {
        qint32 topic;
        const char* name;
        qint32 needAttribute;
    } topics[] = {{0, "Материал", 1}, {1, "Профиль", 1}, {2, "Типоразмер", 0}};
    const std::vector<TCodificationTopic*> existing = extentOf<TCodificationTopic>(space);
    for (const auto& d : topics) {
        const auto found = std::find_if(existing.begin(), existing.end(),
                                        [&](TCodificationTopic* t) { return t->GetTopic() == d.topic; });
        TCodificationTopic* topic = found != existing.end()
                                        ? *found
                                        : static_cast<TCodificationTopic*>(
                                              space.create(QString::fromUtf8(TCodificationTopic::ClassName)));
        topic->SetTopic(d.topic);
        topic->SetName(QString::fromUtf8(d.name));
        topic->SetNeedAttribute(d.needAttribute);
    }
}

TCodificationGroup* FindCodificationGroupByFullCode(osys::ObjectSpace& space, const QString& fullCode) {
    // A group without a code is no segment of any full code: taken as a candidate, its empty code
    // would set the segment length to nothing and no code would be found at all.
    std::vector<TCodificationGroup*> candidates;
    for (TCodificationGroup* g : extentOf<TCodificationGroup>(space))
        if (!g->GetPartOf() && !g->GetCode().isEmpty())
            candidates.push_back(g);
    std::stable_sort(candidates.begin(), candidates.end(), [](TCodificationGroup* a, TCodificationGroup* b) {
        return a->GetCode() < b->GetCode();
    });
    TCodificationGroup* result = nullptr;
    QString rest = fullCode;
    while (!candidates.empty()) {
        const qsizetype size = candidates.front()->GetCode().size();
        const QString piece = rest.left(size);
        rest.remove(0, size);
        if (piece.isEmpty() || piece.size() < size)
            break;
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](TCodificationGroup* g) {
            return g->GetCode().compare(piece, Qt::CaseInsensitive) == 0;
        });
        if (found == candidates.end())
            break;
        result = *found;
        candidates.clear();
        for (TCodificationGroup* m : result->GetMembers())
            if (!m->GetCode().isEmpty())
                candidates.push_back(m);
    }
    return result;
}

TCodificationCode* ChooseObjectCode(TCodificationObject* object, TCodificationTemplateItem* item) {
    TCodificationObjectCode* link = ChoiceLink(object, item);
    return link ? link->GetCodificationCode() : nullptr;
}

void ChooseObjectCode(TCodificationObject* object, TCodificationTemplateItem* item, TCodificationCode* code) {
    TCodificationCodeList codes = object->GetCodificationCode();
    if (TCodificationObjectCode* old = ChoiceLink(object, item)) {
        if (old->GetCodificationCode() == code)
            return;
        object->space().deleteObject(old);
    }
    if (!code)
        return;
    codes.Add(code);
    // The link object of the new pair stands at the same position as the code.
    TCodificationObjectCodeList links = object->GetCodificationObjectCode();
    links[links.Count() - 1]->SetTemplateItem(item);
}

void AddTypoSizeCodeToObject(TCodificationObject* object, TCodificationCode* code) {
    TCodificationTemplateItem* item = FirstTypoSizeItem(object->GetTemplate());
    if (code && item)
        ChooseObjectCode(object, item, code);
}

void ApplyTypoSizeCodes(osys::ObjectSpace& space, int kind, osys::Object* subject) {
    const auto linkInstance = [](TCodificationObject* object) {
        auto* instance = osys::codeCast<TSortamentEx>(object->GetNativeObject());
        TTypoSizeValue* size = instance ? instance->GetTypoSizeValue() : nullptr;
        if (TCodificationCode* code = size ? size->GetCodificationCode() : nullptr)
            AddTypoSizeCodeToObject(object, code);
    };
    if (kind == 1) {
        auto* size = osys::codeCast<TTypoSizeValue>(subject);
        if (!size)
            return;
        for (TSortamentEx* instance : size->GetSortamentEx())
            if (TCodificationObject* object = instance->GetCodificationObject())
                linkInstance(object);
        return;
    }
    for (TCodificationObject* object : extentOf<TCodificationObject>(space)) {
        TCodificationTemplate* t = object->GetTemplate();
        if (!t)
            continue;
        if (kind == 2) {
            auto* item = osys::codeCast<TCodificationTemplateItem>(subject);
            if (item && item->GetTemplate() == t)
                linkInstance(object);
        } else if (kind == 0) {
            bool hasItem = false, anyChoice = false;
            for (TCodificationTemplateItem* item : t->GetItems())
                if (item->GetTopic() == 2) {
                    hasItem = true;
                    anyChoice = anyChoice || item->GetObjectCode().Count() > 0;
                }
            if (hasItem && !anyChoice)
                linkInstance(object);
        }
    }
}

QString LocalizeCodificationText(const QString& text) {
    return Localizer().Translate(text, QStringLiteral("CodificationGlossary"));
}
