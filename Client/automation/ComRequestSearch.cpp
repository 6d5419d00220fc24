#include "Client/automation/ComRequestSearch.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestSearchAttributes.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/Localization.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/model/BusinessClasses.h"
#include "Client/search/SearchSlots.h"
#include "platform/automation/Result.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

using automation::Ptr;
using trelmo::IBOAttribute;

namespace {

// The kinds of condition the numbered codes make.
enum TConditionKind : int { ckProperty = 0, ckNumber = 4, ckNone = -1 };

// What carries over from one condition to the next.
struct TRunning {
    int kind = ckNone;
    int index = -1;
    QString value;
    double number = 0;
    bool rangeStrong = true;
};

int KindOfCode(int code) {
    switch (code) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 0;
    case 3:
    case 5:
        return 3;
    case 4:
        return 4;
    case 6:
        return 5;
    case 7:
        return 6;
    default:
        // A code no condition type has: taken as the type before it (or skipped), the search would run
        // with a condition the client never sent, or without one it did.
        return ckNone;
    }
}

// A condition that cannot be read (a missing or unreadable argument, an operator out of range, a type
// code of no condition): the request is refused, never run without it, which would widen the search.
struct TSkip {};

Ptr<IBOAttribute> Child(const Ptr<IBOAttribute>& condition, const char* name) {
    const Ptr<IBOAttribute> child = condition->attributes()->find(QString::fromUtf8(name));
    if (!child)
        throw TSkip{};
    return child;
}

int IntegerOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw TSkip{};
    return value;
}

// A text longer than the search window takes: the request is refused (skipped, the condition would
// widen the search; cut, it would look for what the client never sent).
struct TTooLong {
    qsizetype length;
};

// A key of a property definition that names none: the request is refused like any other key that
// names nothing.
struct TUnknownKey {
    QString key;
};

// "Value" of a condition that compares a text.
QString TextOf(const Ptr<IBOAttribute>& condition) {
    QString text = Child(condition, "Value")->value();
    if (text.size() > TCustomSearch::MaxPatternLength)
        throw TTooLong{text.size()};
    return text;
}

// "Condition" of a text condition: 0, 1, 2 as they are, 3 for none (-1); anything else skips.
int TextIndex(const Ptr<IBOAttribute>& condition) {
    const int code = IntegerOf(Child(condition, "Condition")->value());
    if (code < 0 || code > 3)
        throw TSkip{};
    return code == 3 ? -1 : code;
}

// "Condition" 0 to 5 and "Value" as a number.
void ReadNumber(const Ptr<IBOAttribute>& condition, TRunning& r) {
    const int code = IntegerOf(Child(condition, "Condition")->value());
    if (code < 0 || code > 5)
        throw TSkip{};
    r.index = code;
    r.number = Child(condition, "Value")->asFloat();
}

void ReadCondition(TqorSearch& search, const Ptr<IBOAttribute>& condition, TRunning& r) {
    const int kind = KindOfCode(IntegerOf(condition->value()));
    if (kind == ckNone)
        throw TSkip{};
    r.kind = kind;
    if (kind == ckNumber) {
        ReadNumber(condition, r);
        search.AddPropValueCondition(kind, r.index, QString(), true, r.rangeStrong, r.number, QString(),
                                     QString());
        r.value = Child(condition, "SizeName")->value();
        return;
    }
    if (kind != ckProperty) {
        r.index = TextIndex(condition);
        r.value = TextOf(condition);
        search.AddPropValueCondition(kind, r.index, r.value, true, false, 0, QString(), QString());
        return;
    }
    const QString key = Child(condition, "PropID")->value();
    auto* definition = dynamic_cast<TPropDef*>(
        FindPropDefByKey(TqorSearch::StripIdPrefix(key), search.ObjectSpace().GetSystem()));
    // Skipped, the condition would widen the search to what the client never asked for.
    if (!definition || definition->isDeleted())
        throw TUnknownKey{key};
    switch (definition->GetPropType()) {
    case 0: {
        ReadNumber(condition, r);
        const Ptr<IBOAttribute> partial = condition->attributes()->find(QStringLiteral("Partial"));
        bool strong = true;
        try {
            strong = !(partial && partial->asBoolean());
        } catch (const automation::Error&) {
            // A client's "Partial" that is no truth value: the range stays strong.
            strong = true;
        }
        r.rangeStrong = strong;
        break;
    }
    case 1: {
        const QString code = Child(condition, "Condition")->value().trimmed();
        if (code == QLatin1String("0") || code == QLatin1String("1"))
            r.index = code.toInt();
        r.value = TextOf(condition);
        break;
    }
    case 2:
        r.index = TextIndex(condition);
        r.value = TextOf(condition);
        break;
    case 3:
        r.index = 0;
        r.value = TextOf(condition);
        break;
    case 4: {
        const QString code = Child(condition, "Condition")->value().trimmed();
        if (code == QLatin1String("0") || code == QLatin1String("1") || code == QLatin1String("2"))
            r.index = code.toInt();
        r.value = TextOf(condition);
        break;
    }
    default:
        break;
    }
    search.AddPropValueCondition(ckProperty, r.index, r.value, true, r.rangeStrong, r.number, QString(), key);
}

class TComRequestSearch : public TComRequestTopic {
public:
    void Execute(TComRequestEvaluator& e) override {
        TBOParams& p = e.Params();
        const auto declare = [&](const char* name, quint8 flags, quint8 type, const QVariant& fallback = {}) {
            TBOParam* param = p.Add(QString::fromUtf8(name), flags, type);
            param->Default = fallback;
            return param;
        };
        const auto valid = [](TBOParam* param) { return param->Validate(); };

        QStringList names;
        if (p.Request()->attribute(QStringLiteral("RequiredAttributes"))) {
            TBOParam* required =
                declare("RequiredAttributes", TBOParam::pfEmptyTextAllowed, TBOParam::vtText);
            if (!valid(required))
                return;
            names = SplitRequiredAttributes(required->Value.toString());
            if (names.size() > comsearch::MaxRequiredAttributes)
                return BadValue(e, required, QString::number(names.size()));
        }
        TBOParam* showDialog = declare("ShowDialog", 0, TBOParam::vtBoolean, false);
        TBOParam* client = declare("Client", 0, TBOParam::vtInteger, 0);
        if (!valid(showDialog) || !valid(client))
            return;
        // Its window opens only while no other session edits (TComRequestTopic::OpensWindow).
        if (showDialog->Value.toBool())
            RequireCatalogueFree(e.UndoManager());
        if (e.Client())
            e.Client()->SetCallerWindow(client->Value.toLongLong());

        TqorSearch search(*e.ObjectSpace(), 0);
        if (p.Request()->attribute(QStringLiteral("xml"))) {
            TBOParam* xml = declare("xml", 0, TBOParam::vtText);
            if (!valid(xml))
                return;
            // A text that is no saved search raises "Неправильная структура файла" to the caller.
            search.LoadFromXML(xml->Value.toString());
        } else if (!BuildFromCodes(e, search)) {
            return;
        }
        search.Execute();

        osys::ObjectList found;
        if (showDialog->Value.toBool()) {
            const TSearchPicker& pick = SearchPicker();
            if (!pick)
                return SetNotImplemented(e);
            TForeignOwnerScope owner{quintptr(client->Value.toLongLong())};
            pick(search, found);
            // The catalogue read again while the window was open: what was picked, and what the
            // conditions still refer to, belong to the system that went.
            if (!search.IsBound())
                TCustomSearch::RaiseUnbound();
        } else if (osys::persist::Persistence* persistence = e.ObjectSpace()->SystemPersistence()) {
            found = persistence->fetchIds(
                e.BoldSystem()->model().findClass(QStringLiteral("BusinessClassesRoot")),
                search.Result().Ids());
        }
        for (osys::Object* object : found) {
            auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
            if (search.AbilityOnly() && selectable && !selectable->GetAbilited())
                continue;
            auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
            if (!root)
                continue;
            const Ptr<trelmo::IBOObject> entry = e.Response()->objects()->add(
                root->GetClassID(), root->DerivedObjectID(), root->GetDisplayValue());
            WriteRequiredAttributes(e.ObjectSpace(), object, names, entry);
        }
    }

private:
    static void BadValue(TComRequestEvaluator& e, TBOParam* param, const QString& value) {
        SetRequestError(e, comerr::BadValue, comerr::kBadValue,
                        {e.Params().RequestName(), value, param->Name});
    }

    static bool RootIsAGroupOfTheKind(const TqorSearch& search) {
        osys::Object* root = search.GetRootNode();
        return root && !root->isDeleted() && search.GetRootKind() != skNone &&
               TqorSearchClassifierItem::TreeOffered(search.GetObjectKind(), search.GetRootKind());
    }

    // The scope and the conditions from the numbered codes; false after a parameter error.
    static bool BuildFromCodes(TComRequestEvaluator& e, TqorSearch& search) {
        TBOParams& p = e.Params();
        TBOParam* type = p.Add(QStringLiteral("SearchType"), TBOParam::pfRequired, TBOParam::vtInteger);
        TBOParam* context = p.Add(QStringLiteral("SearchContext"), TBOParam::pfRequired, TBOParam::vtInteger);
        if (!type->Validate() || !context->Validate())
            return false;
        TBOParam* root =
            p.Add(QStringLiteral("SearchRootID"), TBOParam::pfEmptyTextAllowed, TBOParam::vtText);
        TBOParam* ability = p.Add(QStringLiteral("Ability"), 0, TBOParam::vtInteger);
        ability->Default = 0;
        TBOParam* conditions =
            p.Add(QStringLiteral("SearchConditions"), TBOParam::pfEmptyTextAllowed, TBOParam::vtText);
        TBOParam* asAnd = p.Add(QStringLiteral("AsAnd"), 0, TBOParam::vtBoolean);
        asAnd->Default = true;
        for (TBOParam* param : {root, ability, conditions, asAnd})
            if (!param->Validate())
                return false;
        const Ptr<IBOAttribute> list = p.Request()->attribute(QStringLiteral("SearchConditions"));
        const int count = list ? list->attributes()->count() : 0;
        if (count > comsearch::MaxConditions) {
            BadValue(e, conditions, QString::number(count));
            return false;
        }
        search.SetAbilityOnly(ability->Value.toInt() != 0);
        QString className, node;
        const QString rootText = root->Value.toString();
        if (!rootText.isEmpty())
            GetLocationClassAndIDEx(rootText, className, node);
        // The root is checked as a saved search's scope is; one that names something else than a group
        // fails there.
        bool rootFits = true;
        try {
            search.SetScope(SearchTypeOfCode(type->Value.toInt()),
                            SearchContextOfCode(context->Value.toInt()), node, !node.isEmpty(),
                            asAnd->Value.toBool());
        } catch (const ESearchError&) {
            // A kind that is no search type fails as it did; only the root is answered here.
            if (rootText.isEmpty() || search.GetObjectKind() == skNone)
                throw;
            rootFits = false;
        }
        // A root that names no group whose tree this kind is searched under would widen the search to
        // the whole kind: it is refused like any other key that names nothing.
        if (!rootText.isEmpty() && (!rootFits || !RootIsAGroupOfTheKind(search))) {
            SetRequestError(e, comerr::ObjectNotFound, comerr::kObjectNotFound,
                            {TqorSearchClassifierItem::KindGroupClassName(search.GetObjectKind()), rootText});
            return false;
        }
        TRunning running;
        for (int i = 0; i < count; ++i) {
            try {
                ReadCondition(search, list->attributes()->item(i), running);
            } catch (const TTooLong& tooLong) {
                BadValue(e, conditions, LocalizeString(QStringLiteral("%1 знаков")).arg(tooLong.length));
                return false;
            } catch (const TUnknownKey& unknown) {
                SetRequestError(e, comerr::ObjectNotFound, comerr::kObjectNotFound,
                                {QStringLiteral("PropDef"), unknown.key});
                return false;
            } catch (const ESearchError& refused) {
                // A value that does not fit its property (an item or set code it does not have, none at
                // all) is refused as a saved search refuses it: skipped, the search would widen.
                BadValue(e, conditions, refused.Text());
                return false;
            } catch (const platform::sql::SqlError&) {
                throw; // the database did not answer: the request fails rather than widen the search
            } catch (...) {
                BadValue(e, conditions, LocalizeString(QStringLiteral("условие %1")).arg(i + 1));
                return false;
            }
        }
        return true;
    }
};

} // namespace

int SearchTypeOfCode(int code) {
    switch (code) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 5;
    case 6:
        return 1;
    default:
        return 0;
    }
}

int SearchContextOfCode(int code) {
    switch (code) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    case 5:
        return 1;
    default:
        return 0;
    }
}

void RegisterComRequestSearch() {
    RegisterRequestTopic<TComRequestSearch>(QStringLiteral("Search"));
    CreateRequiredAttributesHolder();
}
