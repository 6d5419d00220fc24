#include "Client/core/space/search/CustomSearch.h"
#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/Localization.h"
#include "Client/base/SqlDialect.h"
#include "Client/core/space/search/SearchItemEditor.h"
#include "platform/objectsystem/ocl/TextComparer.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SqlEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <algorithm>
#include <deque>

namespace {

std::deque<TSearchItemClass>& Registry() {
    // A deque keeps the entries where they are while later ones are added.
    static std::deque<TSearchItemClass> classes;
    return classes;
}

QString BadStructureText() {
    return LocalizeString(QStringLiteral("Неправильная структура файла"));
}

// Undoes a flag when the scope ends, also by an exception.
struct RunningGuard {
    bool& flag;
    explicit RunningGuard(bool& f) : flag(f) { flag = true; }
    ~RunningGuard() { flag = false; }
};

} // namespace

// ---- registry ----

bool TSearchItemClass::InheritsFrom(const TSearchItemClass* other) const {
    for (const TSearchItemClass* c = this; c; c = c->Base)
        if (c == other)
            return true;
    return false;
}

const TSearchItemClass* RegisterSearchItemClass(const QString& name, const TSearchItemClass* base,
                                                TSearchItemClass::Factory factory) {
    if (const TSearchItemClass* known = FindSearchItemClass(name))
        return known;
    Registry().push_back({name, base, std::move(factory)});
    return &Registry().back();
}

const TSearchItemClass* FindSearchItemClass(const QString& name) {
    for (const TSearchItemClass& c : Registry())
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// ---- events ----

void TSearchItemEvent::Bind(QObject* owner, Handler handler) {
    owner_ = owner;
    ownerless_ = owner == nullptr;
    handler_ = std::move(handler);
}

void TSearchItemEvent::Unbind(QObject* owner) {
    if (owner_ == owner || (ownerless_ && owner == nullptr)) {
        owner_ = nullptr;
        ownerless_ = false;
        handler_ = nullptr;
    }
}

bool TSearchItemEvent::IsBound() const {
    return handler_ && (ownerless_ || owner_);
}

void TSearchItemEvent::operator()(TCustomSearch& search, TCustomSearchItem* item) const {
    if (IsBound()) {
        // A handler may rebind the event; the copy keeps this call alive.
        const Handler handler = handler_;
        handler(search, item);
    }
}

// ---- list ----

TCustomSearchItem* TCustomSearchItemList::Get(int index) const {
    return index >= 0 && index < Count() ? items_[size_t(index)] : nullptr;
}

int TCustomSearchItemList::IndexOf(const TCustomSearchItem* item) const {
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

// ---- items ----

const TSearchItemClass* TCustomSearchItem::StaticClass() {
    static const TSearchItemClass* entry =
        RegisterSearchItemClass(QStringLiteral("TCustomSearchItem"), nullptr, {});
    return entry;
}

const TSearchItemClass* THighPrioritySearchItem::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(QStringLiteral("THighPrioritySearchItem"),
                                                                   TCustomSearchItem::StaticClass(), {});
    return entry;
}

TCustomSearchItem::TCustomSearchItem(TCustomSearch& search, int tag, quint8 isNew)
    : search_(search), isNew_(isNew), tag_(tag) {
    search_.Items().items_.push_back(this);
}

TCustomSearchItem::~TCustomSearchItem() {
    auto& items = search_.Items().items_;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    search_.OnItemChanged(search_, this);
}

void TCustomSearchItem::Changed() {
    search_.OnItemChanged(search_, this);
}

TBoldADOSQLDirect& TCustomSearchItem::GetSQLDirect() const {
    return search_.SQLDirect();
}

void TCustomSearchItem::LoadFromXML(TXMLElement& element) {
    SetChecked(XMLStrToBool(GetXMLAttribute(element.Node(), QStringLiteral("checked"))));
    SetOperation(GetXMLAttributeInt(element.Node(), QStringLiteral("operation"), 0));
}

void TCustomSearchItem::SaveToXML(TXMLElement& element) const {
    element.WriteAttribute(QStringLiteral("classId"), ItemClass()->Name);
    element.WriteAttribute(QStringLiteral("checked"), XMLBoolStr(checked_));
    element.WriteInt(QStringLiteral("operation"), operation_);
}

void TCustomSearchItem::AssignTo(TCustomSearchItem& item) const {
    item.operation_ = operation_;
}

void TCustomSearchItem::SetOperation(int code) {
    if (code < 0 || code > 15 || !(GetOperations() & (1u << code)))
        return;
    operation_ = quint8(code);
    Changed();
}

void TCustomSearchItem::SetChecked(bool value) {
    if (checked_ == value)
        return;
    checked_ = value;
    Changed();
}

void TCustomSearchItem::SetInvalid(bool value) {
    if (value && !invalid_)
        lostChecked_ = checked_;
    else if (!value)
        lostChecked_ = false;
    invalid_ = value;
    SetChecked(false);
    Changed();
}

QString TCustomSearchItem::Caption() const {
    if (!invalid_) {
        QString text;
        try {
            GetText(text);
        } catch (const platform::sql::SqlError&) {
            // A text the catalogue did not let be read is no caption to keep: the window's row shows
            // nothing and tells it after the event, a search's refusal or a kept search tells it itself.
            throw;
        } catch (...) {
            // What the condition names is gone: the caption it showed stays.
            text.clear();
        }
        if (!text.trimmed().isEmpty())
            caption_ = text.trimmed();
    }
    if (!caption_.isEmpty())
        return caption_;
    QString kind;
    GetKindText(kind);
    return kind;
}

bool TCustomSearchItem::SavedValueGiven(TXMLElement& element) const {
    if (ComparesWhenFresh() || HasXMLAttribute(element.Node(), QStringLiteral("measurementUnit")))
        return true;
    // Blank is what a fresh condition writes: any text, operator or option that differs was set by the
    // user (a number "> 0" is no blank "= 0"). A row without a text is blank in its text.
    const TXMLElement fresh = TXMLElement::CreateFromXML(ToXML());
    const QString text = element.GetText();
    if (!text.trimmed().isEmpty() && text != fresh.GetText())
        return true;
    for (xmlAttrPtr attribute = fresh.Node() ? fresh.Node()->properties : nullptr; attribute;
         attribute = attribute->next) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(attribute->name));
        // The class, the tick and the key are no value the row carries.
        if (name == QLatin1String("classId") || name == QLatin1String("checked") ||
            name == QLatin1String("propDef") || !HasXMLAttribute(element.Node(), name))
            continue;
        if (GetXMLAttribute(element.Node(), name) != GetXMLAttribute(fresh.Node(), name))
            return true;
    }
    return false;
}

QString TCustomSearchItem::UnusableReason() const {
    if (isNew_ || ItemClass()->InheritsFrom(THighPrioritySearchItem::StaticClass()))
        return {};
    if (invalid_)
        return LocalizeString(QStringLiteral("Условие \"%1\": его свойство или значение удалено"))
            .arg(Caption());
    if (!IsDefined() && CarriesValue())
        return LocalizeString(QStringLiteral("Условие \"%1\": не указано, с чем сравнивать его значение"))
            .arg(Caption());
    return {};
}

osys::persist::Persistence& TCustomSearchItem::GetSystem() const {
    return search_.System();
}

int TCustomSearchItem::Index() const {
    return search_.Items().IndexOf(this);
}

TCustomSearchItem* TCustomSearchItem::Next() const {
    const int i = Index();
    return i < 0 ? nullptr : search_.GetItem(i + 1);
}

TCustomSearchItem* TCustomSearchItem::Prior() const {
    const int i = Index();
    return i < 0 ? nullptr : search_.GetItem(i - 1);
}

TCustomSearchItem* TCustomSearchItem::Clone() const {
    // New from the start: filling it tells the search's listeners of a change, and a window must not
    // take a condition in the making for one of its rows.
    TCustomSearchItem* copy = search_.AddItem(ItemClass(), 1, -1);
    if (!copy)
        return nullptr;
    AssignTo(*copy);
    return copy;
}

void TCustomSearchItem::FetchIds(const QString& table, const QString& column, TObjectIdList& target) const {
    search_.IdFetcher().FetchByColumn(table, column, target, ids_);
}

void TCustomSearchItem::ProjectIds(const QString& table, const QString& column) {
    TObjectIdList projected;
    FetchIds(table, column, projected);
    ids_ = projected;
    answerClasses_.clear();
}

namespace {
int candidateRowLimit = 2000;
constexpr int kCandidateBlock = 250;
} // namespace

int TCustomSearchItem::CandidateRowLimit() {
    return candidateRowLimit;
}

void TCustomSearchItem::SetCandidateRowLimit(int limit) {
    candidateRowLimit = limit;
}

QString TCustomSearchItem::UnionAll(const QString& statement) {
    QString all = statement;
    return all.replace(QLatin1String(" UNION SELECT "), QLatin1String(" UNION ALL SELECT "));
}

void TCustomSearchItem::OpenForIds(const QString& statement, int columns, int idColumn,
                                   const std::vector<qint32>& ids,
                                   const std::function<void()>& takeRows) const {
    // The statement is wrapped so that its ids can be filtered whatever its joins and unions name its
    // columns. With a UNION that removes duplicates every block would read all rows: its arms are
    // joined with UNION ALL and the outer DISTINCT removes the same duplicate rows the UNION would have.
    QStringList names;
    for (int c = 1; c <= columns; ++c)
        names << QStringLiteral("C%1").arg(c);
    const QString columnList = names.join(QLatin1Char(','));
    const QString head = QStringLiteral("WITH T(") + columnList + QStringLiteral(") AS (") +
                         UnionAll(statement) + QStringLiteral(") SELECT DISTINCT ") + columnList +
                         QStringLiteral(" FROM T WHERE C") + QString::number(idColumn + 1) +
                         QStringLiteral(" IN (");
    OpenWithIdBlocks(GetSQLDirect(), head, QStringLiteral(")"), ids, kCandidateBlock, takeRows);
}

QString TCustomSearchItem::ToXML() const {
    TXMLElement element = TXMLElement::CreateFromXML(QStringLiteral("<condition/>"));
    SaveToXML(element);
    return element.GetXML();
}

// ---- search ----

const TXMLReadLimits& TCustomSearch::SavedSearchLimits() {
    // A saved search is a flat list of conditions: a few kilobytes in practice.
    static const TXMLReadLimits limits{4 * 1024 * 1024, 8, 2 * MaxSavedConditions + 8};
    return limits;
}

TCustomSearch::TCustomSearch(osys::persist::Persistence& system, quint8 options,
                             const QSqlDatabase& connection)
    : options_(options), items_(*this), connection_(connection), system_(&system),
      sqlDirect_(std::make_unique<TBoldADOSQLDirect>(system, connection)),
      idFetcher_(std::make_unique<TBoldIdListFetcher>(system, connection)) {
    ObserveStatements();
    if (options_ & soProgressWindow)
        indicator_ = CreateIndicatorForm(nullptr, true);
}

TCustomSearch::~TCustomSearch() {
    // Handlers hear nothing of the teardown: their owner may be going away with the search.
    OnItemChanged = {};
    OnItemExecuted = {};
    FreeDeferred();
    while (!items_.items_.empty())
        delete items_.items_.back();
    try {
        delete indicator_;
    } catch (...) {
    }
}

const osys::ocl::TextComparer& TCustomSearch::Comparer() const {
    return osys::ocl::textComparer();
}

void TCustomSearch::WriteXMLAttributes(QStringList& lines) const {
    lines << QStringLiteral("version=\"2\"") << QStringLiteral("union=\"%1\"").arg(XMLBoolStr(union_));
}

void TCustomSearch::ReadXMLAttributes(TXMLElement& root) {
    SetUnion(XMLStrToBool(GetXMLAttribute(root.Node(), QStringLiteral("union"))));
}

void TCustomSearch::Clear() {
    if (running_)
        throw ESearchError(LocalizeString(QStringLiteral("Поиск уже выполняется.")));
    while (!items_.items_.empty())
        delete items_.items_.back();
}

void TCustomSearch::SetConnection(const QSqlDatabase& connection) {
    connection_ = connection;
    if (!system_)
        return; // bound to no system: the readers are made when it is bound
    sqlDirect_ = std::make_unique<TBoldADOSQLDirect>(*system_, connection_);
    idFetcher_ = std::make_unique<TBoldIdListFetcher>(*system_, connection_);
    ObserveStatements();
}

void TCustomSearch::ObserveStatements() {
    // The session's statement observer hears the conditions' statements as it hears the object
    // system's own.
    osys::persist::Persistence* system = system_;
    sqlDirect_->SetStatementObserver([system](const QString& sql) { system->notifyStatement(sql); });
}

void TCustomSearch::SetSystem(osys::persist::Persistence& system) {
    Bind(system, connection_);
}

void TCustomSearch::Bind(osys::persist::Persistence& system, const QSqlDatabase& connection) {
    if (!running_) {
        retiredSqlDirect_.reset();
        retiredIdFetcher_.reset();
    }
    system_ = &system;
    SetConnection(connection);
}

void TCustomSearch::Unbind() {
    if (running_) {
        retiredSqlDirect_ = std::move(sqlDirect_);
        retiredIdFetcher_ = std::move(idFetcher_);
    }
    sqlDirect_.reset();
    idFetcher_.reset();
    system_ = nullptr;
    connection_ = QSqlDatabase();
}

TCustomSearchItem* TCustomSearch::AddItem(const TSearchItemClass* itemClass, quint8 isNew, int tag) {
    if (!itemClass || !itemClass->Create)
        return nullptr;
    return itemClass->Create(*this, tag, isNew);
}

TCustomSearchItem* TCustomSearch::CreateItemLike(const TCustomSearchItem* item) {
    TCustomSearchItem* made = !item || !item->IsValid() ? CreateDefaultItem() : item->Clone();
    if (made)
        made->SetIsNew(1);
    return made;
}

void TCustomSearch::ReplaceItem(TCustomSearchItem* oldItem, TCustomSearchItem* newItem) {
    const int at = items_.IndexOf(oldItem);
    if (at < 0 || !newItem || oldItem == newItem)
        return;
    MoveItem(newItem, at);
    DeleteItem(oldItem);
}

void TCustomSearch::DeleteItem(TCustomSearchItem* item) {
    if (items_.IndexOf(item) < 0)
        return;
    if (!running_) {
        delete item;
        return;
    }
    // The run holds the item in its own list: it leaves the search's list now and is freed after.
    auto& list = items_.items_;
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    deferred_.push_back(item);
    OnItemChanged(*this, item);
}

void TCustomSearch::FreeDeferred() {
    std::vector<TCustomSearchItem*> pending;
    pending.swap(deferred_);
    for (TCustomSearchItem* item : pending) {
        // Back into the list for a moment, so the destructor finds and removes it as usual.
        items_.items_.push_back(item);
        delete item;
    }
}

void TCustomSearch::MoveItem(TCustomSearchItem* item, int index) {
    auto& list = items_.items_;
    const int from = items_.IndexOf(item);
    if (from < 0)
        return;
    index = std::clamp(index, 0, int(list.size()) - 1);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, item);
}

bool TCustomSearch::MoveDown(TCustomSearchItem* item) {
    const int at = items_.IndexOf(item);
    if (at < 0 || at + 1 >= Count())
        return false;
    std::swap(items_.items_[size_t(at)], items_.items_[size_t(at + 1)]);
    return true;
}

bool TCustomSearch::MoveUp(TCustomSearchItem* item) {
    const int at = items_.IndexOf(item);
    if (at <= 0)
        return false;
    std::swap(items_.items_[size_t(at)], items_.items_[size_t(at - 1)]);
    return true;
}

TCustomSearchItem* TCustomSearch::FindItemByClass(const TSearchItemClass* itemClass) const {
    for (TCustomSearchItem* item : items_.Items())
        if (item->ItemClass()->InheritsFrom(itemClass))
            return item;
    return nullptr;
}

int TCustomSearch::CountActiveItems() const {
    int n = 0;
    for (const TCustomSearchItem* item : items_.Items())
        if (item->Checked() && item->IsValid())
            ++n;
    return n;
}

void TCustomSearch::SetUnion(bool value) {
    union_ = value;
    if (autoExecute_)
        Execute();
}

QStringList TCustomSearch::UnusableConditions() const {
    QStringList reasons;
    for (const TCustomSearchItem* item : items_.Items())
        if (QString reason = item->UnusableReason(); !reason.isEmpty())
            reasons << reason;
    return reasons;
}

void TCustomSearch::RefuseUnusable() const {
    QStringList reasons;
    for (const TCustomSearchItem* item : items_.Items())
        if (item->Checked() || item->LostWhileChecked())
            if (QString reason = item->UnusableReason(); !reason.isEmpty())
                reasons << reason;
    if (reasons.isEmpty())
        return;
    // Run without the condition, the search would answer more than it was asked.
    throw ESearchError(LocalizeString(QStringLiteral("Поиск не выполнен:")) + QLatin1Char('\n') +
                       reasons.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                       LocalizeString(QStringLiteral("Удалите условие или задайте его заново.")));
}

bool TCustomSearch::Execute() {
    if (running_)
        return false;
    if (!system_)
        RaiseUnbound();
    RefuseUnusable();
    {
        RunningGuard guard(running_);
        // The run works on its own copy of the list: a condition deleted meanwhile stays alive in
        // deferred_ until the run ends.
        const std::vector<TCustomSearchItem*> items = items_.Items();
        const TSearchItemClass* scopeClass = THighPrioritySearchItem::StaticClass();
        Stage(0);
        result_.Clear();
        bool first = true;
        // A condition deleted meanwhile is still alive (deferred) but no longer part of the search.
        const auto removed = [this](TCustomSearchItem* item) { return items_.IndexOf(item) < 0; };
        const auto isScope = [&](TCustomSearchItem* item) {
            return item->ItemClass()->InheritsFrom(scopeClass);
        };
        const auto ordinary = [&](TCustomSearchItem* item) {
            return !isScope(item) && item->Checked() && item->IsValid();
        };
        const bool conditionsFollow = std::any_of(items.begin(), items.end(), ordinary);
        const auto scopes = std::count_if(items.begin(), items.end(), [&](TCustomSearchItem* item) {
            return !removed(item) && isScope(item);
        });
        // A scope of a whole kind that left its ids unread: the conditions' answers are tested against
        // it instead (a kind holds up to the whole catalogue; the conditions' answers are mostly few).
        THighPrioritySearchItem* wholeScope = nullptr;
        for (TCustomSearchItem* item : items) {
            if (removed(item) || !isScope(item))
                continue;
            auto* scope = static_cast<THighPrioritySearchItem*>(item);
            scope->SetMayDefer(first && scopes == 1 && conditionsFollow);
            item->Execute(!first);
            scope->SetMayDefer(false);
            OnItemExecuted(*this, item);
            if (scope->Deferred())
                wholeScope = scope;
            else
                AddMissingIds(item->Ids(), result_);
            first = false;
        }
        Stage(1);
        if ((wholeScope || !result_.IsEmpty()) && conditionsFollow) {
            Stage(2);
            TObjectIdList working;
            bool ran = false;
            // Whether the working answer lies within a whole-kind scope by the classes of its objects.
            bool covered = false;
            for (TCustomSearchItem* item : items) {
                if (removed(item) || !ordinary(item))
                    continue;
                PrepareItem(*item);
                item->answerClasses_.clear();
                item->Execute(!wholeScope);
                OnItemExecuted(*this, item);
                const bool within =
                    wholeScope && (item->Ids().IsEmpty() || (!item->AnswerClasses().empty() &&
                                                             wholeScope->Covers(item->AnswerClasses())));
                if (!ran)
                    AddMissingIds(item->Ids(), working);
                else if (union_)
                    AddMissingIds(item->Ids(), working);
                else
                    IntersectIdLists(item->Ids(), working);
                covered = !ran ? within : union_ ? covered && within : covered || within;
                ran = true;
                if (working.IsEmpty())
                    break;
            }
            if (ran && wholeScope) {
                if (!covered)
                    wholeScope->RestrictToScope(working);
                result_ = working;
            } else if (ran)
                IntersectIdLists(working, result_);
            else if (wholeScope) { // every condition was deleted while the scope ran
                wholeScope->Execute(false);
                AddMissingIds(wholeScope->Ids(), result_);
            }
            Stage(3);
        }
    }
    FreeDeferred();
    OnItemExecuted(*this, nullptr);
    return true;
}

QString TCustomSearch::SaveToXML() const {
    QStringList lines;
    WriteXMLAttributes(lines);
    QString text = QStringLiteral("<conditionList");
    for (const QString& line : lines)
        text += QLatin1Char(' ') + line;
    text += QLatin1Char('>');
    for (const TCustomSearchItem* item : items_.Items())
        text += item->ToXML();
    text += QStringLiteral("</conditionList>");
    return text;
}

void TCustomSearch::RaiseBadStructure() {
    throw ESearchError(BadStructureText());
}

void TCustomSearch::RaiseBadStructure(const QString& detail) {
    throw ESearchError(BadStructureText() + QLatin1Char('\n') + detail);
}

void TCustomSearch::RaiseUnbound() {
    throw ESearchError(
        LocalizeString(QStringLiteral("Каталог был перечитан во время поиска. Повторите поиск.")));
}

const QString& TCustomSearch::SavedPattern(const QString& text) {
    if (text.size() > MaxPatternLength)
        RaiseBadStructure();
    return text;
}

bool TCustomSearch::ReadCondition(xmlNodePtr node) {
    const TSearchItemClass* cls = FindSearchItemClass(GetXMLAttribute(node, QStringLiteral("classId")));
    if (!cls)
        return false;
    TCustomSearchItem* item = AddItem(cls, 0, -1);
    if (!item)
        return false;
    TXMLElement element = TXMLElement::CreateFromXML(QStringLiteral("<condition/>"));
    element.SetNode(node);
    // The element reads from the loaded document; its own empty document is not used.
    try {
        item->LoadFromXML(element);
    } catch (...) {
        delete item;
        throw;
    }
    if (item->IsDefined()) {
        item->KeepCaption();
        return true;
    }
    // Only a blank row (no key, no value) is skipped; one that carries something is refused, or the
    // search would run without what it asks.
    const QString reason = item->UnusableReason();
    delete item;
    if (!reason.isEmpty())
        RaiseBadStructure(reason);
    return false;
}

void TCustomSearch::ReadConditions(const QString& text, bool checked) {
    TXMLElement root =
        checked ? TXMLElement::CreateFromXML(text, SavedSearchLimits()) : TXMLElement::CreateFromXML(text);
    if (!root.Node())
        RaiseBadStructure();
    const QString rootName = QString::fromUtf8(reinterpret_cast<const char*>(root.Node()->name));
    if (rootName == QLatin1String("conditionList") &&
        HasXMLAttribute(root.Node(), QStringLiteral("version")) &&
        GetXMLAttribute(root.Node(), QStringLiteral("version")) == QLatin1String("2")) {
        const QList<xmlNodePtr> conditions = root.SelectNodes(QStringLiteral("//condition"));
        // The user's conditions and the scope item besides them.
        if (checked && conditions.size() > MaxSavedConditions + 1)
            RaiseBadStructure();
        for (xmlNodePtr node : conditions)
            ReadCondition(node);
        if (checked && CountOrdinaryItems() > MaxSavedConditions)
            RaiseBadStructure();
        ItemsLoaded();
        ReadXMLAttributes(root);
    } else {
        LoadOldFormat(root);
        ItemsLoaded();
    }
}

int TCustomSearch::CountOrdinaryItems() const {
    const TSearchItemClass* scopeClass = THighPrioritySearchItem::StaticClass();
    return int(std::count_if(items_.items_.begin(), items_.items_.end(), [&](const TCustomSearchItem* item) {
        return !item->ItemClass()->InheritsFrom(scopeClass);
    }));
}

void TCustomSearch::ReplaceConditions(const std::function<void()>& read) {
    if (running_)
        throw ESearchError(LocalizeString(QStringLiteral("Поиск уже выполняется.")));
    // The new conditions are read into a list of their own and take the place of the present ones
    // only when the whole text was read: the conditions on the screen are never read back, so no cap
    // or look-up can cost the user them, and a search never stays without what it relies on.
    std::vector<TCustomSearchItem*> present;
    present.swap(items_.items_);
    const bool presentUnion = union_;
    try {
        read();
    } catch (...) {
        while (!items_.items_.empty())
            delete items_.items_.back();
        items_.items_.swap(present);
        union_ = presentUnion;
        throw;
    }
    for (TCustomSearchItem* item : present) {
        // Back into the list for a moment, so the destructor finds and removes it as usual.
        items_.items_.insert(items_.items_.begin(), item);
        delete item;
    }
}

void TCustomSearch::LoadFromXML(const QString& text) {
    try {
        ReplaceConditions([&] { ReadConditions(text, true); });
    } catch (const ESearchError& e) {
        // A refusal that names what did not fit is passed on as it is.
        if (e.Text().startsWith(BadStructureText()))
            throw;
        RaiseBadStructure();
    } catch (const platform::sql::SqlError&) {
        throw; // the database did not answer: that says nothing of the text
    } catch (...) {
        RaiseBadStructure();
    }
}

bool TKeptConditions::operator==(const TKeptConditions& other) const {
    if (Attributes != other.Attributes || Items.size() != other.Items.size())
        return false;
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Text != other.Items[i].Text)
            return false;
    return true;
}

TKeptConditions TCustomSearch::KeepConditions() const {
    TKeptConditions kept;
    QStringList lines;
    WriteXMLAttributes(lines);
    kept.Attributes = QStringLiteral("<conditionList ") + lines.join(QLatin1Char(' ')) + QStringLiteral("/>");
    const TSearchItemClass* scopeClass = THighPrioritySearchItem::StaticClass();
    for (const TCustomSearchItem* item : items_.Items()) {
        // A condition without a value that is not invalid either reads back as nothing: no row shows
        // it, and it is not named as lost.
        if (!item->IsDefined() && !item->Invalid() && !item->ItemClass()->InheritsFrom(scopeClass))
            continue;
        QString caption = item->Caption();
        if (item->ItemClass()->InheritsFrom(scopeClass))
            caption = LocalizeString(QStringLiteral("Область поиска")) +
                      (caption.isEmpty() ? QString() : QStringLiteral(" ") + caption);
        kept.Items.push_back({item->ToXML(), caption});
    }
    return kept;
}

QStringList TCustomSearch::RestoreConditions(const TKeptConditions& kept) {
    QStringList dropped;
    try {
        ReplaceConditions([&] {
            dropped.clear();
            // Each condition is a document of its own: one that does not even parse (a control character
            // no XML can hold) costs only itself.
            const TSearchItemClass* scopeClass = THighPrioritySearchItem::StaticClass();
            std::vector<const TKeptConditions::Entry*> lostScopes;
            for (const TKeptConditions::Entry& entry : kept.Items) {
                bool read = false;
                TXMLElement element;
                try {
                    element = TXMLElement::CreateFromXML(entry.Text);
                    read = element.Node() && ReadCondition(element.Node());
                } catch (const platform::sql::SqlError&) {
                    throw; // a condition the database did not let be read is not lost: all stay
                } catch (...) {
                    read = false;
                }
                if (read)
                    continue;
                dropped << entry.Caption;
                const TSearchItemClass* cls =
                    element.Node()
                        ? FindSearchItemClass(GetXMLAttribute(element.Node(), QStringLiteral("classId")))
                        : nullptr;
                if (cls && cls->InheritsFrom(scopeClass))
                    lostScopes.push_back(&entry);
            }
            ItemsLoaded();
            for (const TKeptConditions::Entry* entry : lostScopes) {
                const TXMLElement element = TXMLElement::CreateFromXML(entry->Text);
                ScopeNotRestored(element.Node(), entry->Caption);
            }
            if (!kept.Attributes.isEmpty()) {
                TXMLElement root = TXMLElement::CreateFromXML(kept.Attributes);
                if (root.Node())
                    ReadXMLAttributes(root);
            }
        });
    } catch (const ESearchError&) {
        throw;
    } catch (const platform::sql::SqlError&) {
        throw;
    } catch (...) {
        RaiseBadStructure();
    }
    return dropped;
}

bool TCustomSearch::SaveToFile(const QString& fileName, QString* error) const {
    // A file this program would refuse to read is not written.
    const auto refuse = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (CountOrdinaryItems() > MaxSavedConditions)
        return refuse(LocalizeString(QStringLiteral("Условия поиска не сохранены: условий больше %1."))
                          .arg(MaxSavedConditions));
    // A condition whose property was deleted would be written without it, and read back as another
    // condition or as none: the save names it instead.
    if (const QStringList unusable = UnusableConditions(); !unusable.isEmpty())
        return refuse(LocalizeString(QStringLiteral("Условия поиска не сохранены:")) + QLatin1Char('\n') +
                      unusable.join(QLatin1Char('\n')));
    try {
        TXMLDocumentPtr doc = LoadXMLDocument(SaveToXML());
        const QString text = XMLDocumentText(doc.get());
        if (text.toUtf8().size() > SavedSearchLimits().MaxTextSize)
            return refuse(
                LocalizeString(QStringLiteral("Условия поиска не сохранены: файл был бы больше %1 МБ."))
                    .arg(SavedSearchLimits().MaxTextSize / (1024 * 1024)));
        // What the loader would refuse (an item deleted since, a value that no longer fits) is not
        // written: the user would find out only when the file does not load.
        try {
            CheckReadsBack(text);
        } catch (const ESearchError& e) {
            return refuse(LocalizeString(QStringLiteral("Условия поиска не сохранены: такой файл не был бы "
                                                        "загружен.")) +
                          QLatin1Char('\n') + e.Text());
        }
        return SaveXMLDocument(doc.get(), fileName, error);
    } catch (const EXMLError& e) {
        return refuse(e.Text());
    }
}

bool TCustomSearch::LoadFromFile(const QString& fileName, QString* error) {
    if (running_)
        return false;
    try {
        TXMLDocumentPtr doc = LoadXMLDocumentFromFile(fileName, SavedSearchLimits());
        LoadFromXML(XMLDocumentText(doc.get()));
        return true;
    } catch (const ESearchError& e) {
        // The previous conditions are still in place.
        if (error)
            *error = e.Text().startsWith(BadStructureText()) ? e.Text() : BadStructureText();
        return false;
    } catch (const platform::sql::SqlError&) {
        throw; // the database did not answer: the file may be good, and the caller says why
    } catch (...) {
        // A file that did not parse changed nothing.
        if (error)
            *error = BadStructureText();
        return false;
    }
}

void TCustomSearch::BeginProgress(int maximum, const QString& caption) {
    if (!indicator_)
        return;
    indicator_->show();
    indicator_->Notify(peStart, maximum);
    indicator_->Notify(peCaption, 0, caption);
}

void TCustomSearch::StepProgress(int position, bool& stop) {
    if (!indicator_) {
        QCoreApplication::processEvents();
        return;
    }
    if (!indicator_->Notify(peStep, position))
        stop = true;
}

void TCustomSearch::EndProgress() {
    if (!indicator_)
        return;
    indicator_->Notify(peFinish, 0);
    indicator_->hide();
}

void TCustomSearchItem::InitEditor(TCustomSearchItemEditor& editor) {
    editor.Item = this;
}
