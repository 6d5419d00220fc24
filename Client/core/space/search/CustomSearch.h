#pragma once

#include "Client/base/XMLElement.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/base/db/ObjectLists.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QObject;
class TfrmIndicator;
class TCustomSearch;
class TCustomSearchItem;
class TCustomSearchItemEditor;
struct TSearchItemEditorClass;

namespace osys {
struct ClassInfo;
}
namespace osys::ocl {
class TextComparer;
}
namespace osys::persist {
class Persistence;
}

// The search engine: condition items answer id lists, the search unites the answers of its scope
// items and intersects (or unites) the answers of its ordinary conditions with them. It knows no
// catalogue kinds; the catalogue's search and its conditions derive from these classes.

// A saved search or a request the engine refuses; the text is the user's message.
class ESearchError : public std::runtime_error {
public:
    explicit ESearchError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// ---- the item class registry ----

// One entry per condition class: its name (the "classId" of saved searches), the entry of its base
// class and the factory that makes a condition of it (none for a class that is only a base).
struct TSearchItemClass {
    using Factory = std::function<TCustomSearchItem*(TCustomSearch& search, int tag, quint8 isNew)>;
    QString Name;
    const TSearchItemClass* Base = nullptr;
    Factory Create;

    // True for the class itself and every class below it.
    bool InheritsFrom(const TSearchItemClass* other) const;
};

// The factory of a condition class whose constructor takes (search, tag, isNew).
template <class T> TSearchItemClass::Factory SearchItemFactory() {
    return [](TCustomSearch& search, int tag, quint8 isNew) -> TCustomSearchItem* {
        return new T(search, tag, isNew);
    };
}

// Adds the class unless one of that name (ignoring case) is there; answers the entry kept. Entries
// live until the process ends.
const TSearchItemClass* RegisterSearchItemClass(const QString& name, const TSearchItemClass* base,
                                                TSearchItemClass::Factory factory);
// The first registered class of that name, ignoring case; none when absent.
const TSearchItemClass* FindSearchItemClass(const QString& name);

// ---- events ----

// A callback bound by an owner: it is not called once its owner is gone, and the owner can unbind
// itself without touching another owner's binding. The item is null when the search itself is meant.
class TSearchItemEvent {
public:
    using Handler = std::function<void(TCustomSearch& search, TCustomSearchItem* item)>;
    void Bind(QObject* owner, Handler handler);
    // Clears the binding when the owner holds it.
    void Unbind(QObject* owner);
    bool IsBound() const;
    void operator()(TCustomSearch& search, TCustomSearchItem* item) const;

private:
    QPointer<QObject> owner_;
    bool ownerless_ = false;
    Handler handler_;
};

// ---- conditions ----

// The search's conditions in display and execution order; the search owns them.
class TCustomSearchItemList {
public:
    explicit TCustomSearchItemList(TCustomSearch& search) : search_(search) {}
    TCustomSearch& Search() const { return search_; }
    int Count() const { return int(items_.size()); }
    // None for an index out of range.
    TCustomSearchItem* Get(int index) const;
    int IndexOf(const TCustomSearchItem* item) const;
    const std::vector<TCustomSearchItem*>& Items() const { return items_; }

private:
    friend class TCustomSearch;
    friend class TCustomSearchItem;
    TCustomSearch& search_;
    std::vector<TCustomSearchItem*> items_;
};

// One condition. Made only through its search (the constructor appends it to the search's list) and
// freed through it (TCustomSearch::DeleteItem, Clear, ReplaceItem).
class TCustomSearchItem {
public:
    // The virtual operations in their order.
    // The operation codes accepted, bit n for code n.
    virtual quint16 GetOperations() const = 0;
    // Fills Ids; restricted: ids outside the search's Result may be skipped.
    virtual void Execute(bool restricted) = 0;
    virtual void Changed();
    virtual void GetText(QString& text) const = 0;
    virtual bool IsValid() const { return !invalid_; }
    virtual TBoldADOSQLDirect& GetSQLDirect() const;
    virtual void LoadFromXML(TXMLElement& element);
    virtual void SaveToXML(TXMLElement& element) const;
    virtual bool IsDefined() const { return true; }
    virtual bool IsMovable() const { return true; }
    virtual bool IsFixed() const { return false; }
    // Copies the operation into an item of the same class; subclasses copy their values too.
    virtual void AssignTo(TCustomSearchItem& item) const;
    TCustomSearchItem(TCustomSearch& search, int tag, quint8 isNew);
    virtual void GetKindText(QString& text) const = 0;
    // The entry of the item's class in the registry.
    virtual const TSearchItemClass* ItemClass() const = 0;
    // The editor of the condition (Client/core/space/search/SearchItemEditor.h); none: no editor.
    virtual const TSearchItemEditorClass* GetEditorClass() const { return nullptr; }
    // Stores the item in the editor; subclasses then load their values into it.
    virtual void InitEditor(TCustomSearchItemEditor& editor);
    // Reads the condition back from its editor.
    virtual void ReadEditor(TCustomSearchItemEditor& editor) {}

    // Removes the item from its list and tells the search's OnItemChanged.
    virtual ~TCustomSearchItem();
    TCustomSearchItem(const TCustomSearchItem&) = delete;
    TCustomSearchItem& operator=(const TCustomSearchItem&) = delete;

    // Base entries of the registry: every condition, and the scope items.
    static const TSearchItemClass* StaticClass();

    bool Checked() const { return checked_; }
    bool Invalid() const { return invalid_; }
    quint8 IsNew() const { return isNew_; }
    void SetIsNew(quint8 value) { isNew_ = value; }
    quint8 Operation() const { return operation_; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    TObjectIdList& Ids() { return ids_; }
    const TObjectIdList& Ids() const { return ids_; }

    // Codes above 15 and codes the item does not accept are ignored.
    void SetOperation(int code);
    void SetChecked(bool value);
    // Unchecks the item too; an item lost while checked stays part of what the user asked for
    // (LostWhileChecked), so a run refuses it rather than run without it.
    void SetInvalid(bool value);
    bool LostWhileChecked() const { return invalid_ && lostChecked_; }
    // Whether the condition carries a key or a value: only one that carries neither (a blank row) may be
    // skipped. A condition without a key that carries a value is never taken for a blank one.
    virtual bool CarriesValue() const { return IsDefined(); }
    // Whether the condition compares a value even as it is made (a Boolean is "да" or "нет"): saved
    // without a key, it is never a blank row.
    virtual bool ComparesWhenFresh() const { return false; }
    // The caption as the user last saw it: the condition's text while it names what it names, kept when
    // an object it names is deleted (the text would then lack it); the kind when there is no text.
    QString Caption() const;
    // The one rule every path of a search follows (the search window, the analogs window, kept searches,
    // files of every form, the automation request): why the condition cannot be used, naming it by its
    // caption; empty when it can, and for a blank row. An object it names was deleted (or its object
    // system closed), or it carries a value but names nothing to compare it with. A run refuses such a
    // condition when it was asked for (checked, or lost while checked), a load and a save always.
    QString UnusableReason() const;
    TCustomSearch& GetSearch() const { return search_; }
    osys::persist::Persistence& GetSystem() const;
    int Index() const;
    TCustomSearchItem* Next() const;
    TCustomSearchItem* Prior() const;
    // A new item of the same class (tag -1, IsNew 1 from the start) filled by AssignTo.
    TCustomSearchItem* Clone() const;
    // The BOLD_ID of every row of the table whose column holds one of the item's ids, added to target.
    void FetchIds(const QString& table, const QString& column, TObjectIdList& target) const;
    // Replaces Ids by FetchIds over them.
    void ProjectIds(const QString& table, const QString& column);
    // A "condition" element filled by SaveToXML, as text.
    QString ToXML() const;
    // The classes of the objects of the last answer, when the item knows them all; empty when it does
    // not. A run then need not test the answer against a scope of whole classes.
    const std::vector<const osys::ClassInfo*>& AnswerClasses() const { return answerClasses_; }

    // Up to this many candidates a restricted run reads only the candidates' rows, in blocks of ids;
    // above it one statement reads all rows. The answer is the same either way.
    static int CandidateRowLimit();
    static void SetCandidateRowLimit(int limit);

protected:
    // Takes the caption while the objects the condition names are still there: references call it just
    // before they lose their object.
    void KeepCaption() const { (void)Caption(); }
    // Whether a saved condition's element carries a value: a text, an operator or an option other than
    // the ones this condition writes as it is made, or a unit. A condition asks it before it reads the
    // element, to tell a row without a key that carries a value from a blank one.
    bool SavedValueGiven(TXMLElement& element) const;
    void SetAnswerClasses(std::vector<const osys::ClassInfo*> classes) {
        answerClasses_ = std::move(classes);
    }
    // The statement with the arms of its UNIONs joined by UNION ALL: for a reader that drops repeated
    // rows or ids itself. A UNION sorts every row to remove duplicates, and SQLite does not push a
    // filter into the arms of such a UNION.
    static QString UnionAll(const QString& statement);
    // Opens the statement (of `columns` columns) once per block of the ids, keeping only the rows whose
    // column `idColumn` (0-based) holds one of them, and calls takeRows after each block while the rows
    // are held in GetSQLDirect.
    void OpenForIds(const QString& statement, int columns, int idColumn, const std::vector<qint32>& ids,
                    const std::function<void()>& takeRows) const;

private:
    TCustomSearch& search_;
    bool checked_ = true;
    bool invalid_ = false;
    bool lostChecked_ = false;
    mutable QString caption_;
    quint8 isNew_ = 0;
    quint8 operation_ = 0;
    int tag_ = -1;
    TObjectIdList ids_;
    std::vector<const osys::ClassInfo*> answerClasses_;
    friend class TCustomSearch;
};

// A scope item: it fixes the candidates of a run.
class THighPrioritySearchItem : public TCustomSearchItem {
public:
    using TCustomSearchItem::TCustomSearchItem;
    static const TSearchItemClass* StaticClass();

    // A scope that stands for every object of a kind need not read all their ids when conditions
    // follow: the run lets it (MayDefer) when it is the only scope, the conditions then run
    // unrestricted, and the scope keeps those of their answers that belong to it.
    // Whether the last Execute left the ids unread.
    virtual bool Deferred() const { return false; }
    // Keeps in ids, in their order, only the scope's objects; called only after a deferred run.
    virtual void RestrictToScope(TObjectIdList& ids) { (void)ids; }
    // Whether every object of these classes is the scope's (a scope of whole classes).
    virtual bool Covers(const std::vector<const osys::ClassInfo*>& classes) const {
        (void)classes;
        return false;
    }
    void SetMayDefer(bool value) { mayDefer_ = value; }

protected:
    bool MayDefer() const { return mayDefer_; }

private:
    bool mayDefer_ = false;
};

// ---- the search ----

// The conditions as the program keeps them for itself (across a refresh of the catalogue, the settings
// and the data check; the last run's): the search's attributes and each condition's saved text on its
// own, with the caption it showed. One condition that no longer reads (an item renamed since, a text
// no XML can hold) then costs only itself, and the user can be told which one it was.
struct TKeptConditions {
    struct Entry {
        QString Text;
        QString Caption;
    };
    // The root element with the search's attributes, no conditions: "<conditionList .../>".
    QString Attributes;
    std::vector<Entry> Items;
    // The identity of the catalogue whose objects the texts name (their keys are its ids).
    QString Catalogue;

    bool isEmpty() const { return Attributes.isEmpty() && Items.empty(); }
    void clear() {
        Attributes.clear();
        Items.clear();
        Catalogue.clear();
    }
    // The same conditions: the texts compare, the captions do not (they follow the catalogue).
    bool operator==(const TKeptConditions& other) const;
    bool operator!=(const TKeptConditions& other) const { return !(*this == other); }
};

class TCustomSearch {
public:
    // Bit 0 of the options: a progress window with a stop button for conditions that report progress.
    static constexpr quint8 soProgressWindow = 1;
    // Caps of a saved search read from outside: text size, nesting, elements and conditions.
    static const TXMLReadLimits& SavedSearchLimits();
    // The conditions of a saved search besides its scope item; the search window takes no more.
    static constexpr int MaxSavedConditions = 200;
    // The longest text a text condition compares with: the search window refuses a longer one, and
    // so does every reader of conditions from outside (a saved file, an automation request).
    static constexpr int MaxPatternLength = 32767;

    // The virtual operations in their order.
    virtual void Stage(int stage) {}
    virtual void WriteXMLAttributes(QStringList& lines) const;
    virtual void LoadOldFormat(TXMLElement& root) {}
    virtual void ReadXMLAttributes(TXMLElement& root);
    virtual TCustomSearchItem* CreateDefaultItem() { return nullptr; }
    virtual void PrepareItem(TCustomSearchItem& item) {}
    TCustomSearch(osys::persist::Persistence& system, quint8 options, const QSqlDatabase& connection);
    // Runs the search; false when refused because a run is in progress.
    virtual bool Execute();
    // Called after conditions were loaded (either form), before the load counts as done: a subclass
    // puts the conditions it relies on in order there, or raises ESearchError to refuse the text.
    virtual void ItemsLoaded() {}
    // Called after kept conditions were restored when the scope item among them (its element) did not
    // read: a subclass keeps the scope as lost rather than let the fresh one seek more than was kept.
    virtual void ScopeNotRestored(xmlNodePtr /*element*/, const QString& /*caption*/) {}
    // Reads a text about to be saved back as LoadFromXML would, into a search of its own (the
    // conditions on the screen are not touched); raises the ESearchError that reading would. A search
    // that cannot make one (no catalogue behind it) checks nothing.
    virtual void CheckReadsBack(const QString& text) const { (void)text; }

    virtual ~TCustomSearch();
    TCustomSearch(const TCustomSearch&) = delete;
    TCustomSearch& operator=(const TCustomSearch&) = delete;

    quint8 SearchOptions() const { return options_; }
    TCustomSearchItemList& Items() { return items_; }
    const TCustomSearchItemList& Items() const { return items_; }
    QSqlDatabase Connection() const { return connection_; }
    // The object system the conditions read; raises ESearchError (RaiseUnbound) while the search is
    // bound to none.
    osys::persist::Persistence& System() const {
        if (!system_)
            RaiseUnbound();
        return *system_;
    }
    TBoldADOSQLDirect& SQLDirect() const {
        if (!sqlDirect_)
            RaiseUnbound();
        return *sqlDirect_;
    }
    TBoldIdListFetcher& IdFetcher() const {
        if (!idFetcher_)
            RaiseUnbound();
        return *idFetcher_;
    }
    const osys::ocl::TextComparer& Comparer() const;
    bool AutoExecute() const { return autoExecute_; }
    void SetAutoExecute(bool value) { autoExecute_ = value; }
    bool Union() const { return union_; }
    TObjectIdList& Result() { return result_; }
    const TObjectIdList& Result() const { return result_; }
    TfrmIndicator* Indicator() const { return indicator_; }
    // True while Execute runs (conditions may process events meanwhile).
    bool IsRunning() const { return running_; }

    TSearchItemEvent OnItemExecuted;
    TSearchItemEvent OnItemChanged;

    // Frees every condition, last first. Raises ESearchError during a run.
    void Clear();
    int Count() const { return items_.Count(); }
    TCustomSearchItem* GetItem(int index) const { return items_.Get(index); }
    void SetConnection(const QSqlDatabase& connection);
    void SetSystem(osys::persist::Persistence& system);
    // Binds the search to an object system and its connection (after Unbind, or to another one).
    void Bind(osys::persist::Persistence& system, const QSqlDatabase& connection);
    // Lets go of the object system before it closes: until the next Bind, a run or anything else that
    // would read the catalogue raises ESearchError (RaiseUnbound) rather than reach a freed system.
    void Unbind();
    bool IsBound() const { return system_ != nullptr; }
    // A condition of the class (made by its factory, appended); none for a class without a factory.
    TCustomSearchItem* AddItem(const TSearchItemClass* itemClass, quint8 isNew, int tag = -1);
    TCustomSearchItem* CreateItemLike(const TCustomSearchItem* item);
    // The new item takes the old one's place; the old one is freed.
    void ReplaceItem(TCustomSearchItem* oldItem, TCustomSearchItem* newItem);
    // Frees the condition; during a run it leaves the list at once and is freed when the run ends.
    void DeleteItem(TCustomSearchItem* item);
    bool MoveDown(TCustomSearchItem* item);
    bool MoveUp(TCustomSearchItem* item);
    // Moves the item to the position (kept within the list).
    void MoveItem(TCustomSearchItem* item, int index);
    TCustomSearchItem* FindItemByClass(const TSearchItemClass* itemClass) const;
    int CountActiveItems() const;
    void SetUnion(bool value);

    QString SaveToXML() const;
    // Replaces the conditions by those of a text from outside (a file, a caller), read within the caps
    // of SavedSearchLimits and MaxSavedConditions. A text that cannot be read raises ESearchError with
    // "Неправильная структура файла" (and, on a line of its own, what did not fit when that is known)
    // and leaves the present conditions as they are.
    void LoadFromXML(const QString& text);
    // The conditions as the program keeps them for itself.
    TKeptConditions KeepConditions() const;
    // Replaces the conditions by kept ones, read condition by condition and without the caps of outside
    // texts (they were taken one by one): the scope and every condition that still reads are kept,
    // those that do not (or name nothing any more) are dropped. Answers the captions of those dropped.
    // Raises ESearchError, leaving the present conditions, only when nothing could be made of the text.
    QStringList RestoreConditions(const TKeptConditions& kept);
    // False, with an error text when asked for, when the file cannot be written, and when LoadFromFile
    // would refuse it (over MaxSavedConditions conditions, or over the size cap).
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;
    // False when the file cannot be read as a saved search, with the error's text when asked for; the
    // present conditions stay.
    bool LoadFromFile(const QString& fileName, QString* error = nullptr);
    // The conditions that are not scope items.
    int CountOrdinaryItems() const;
    // Raises ESearchError naming every condition asked for (checked, or lost while checked) that cannot
    // be used (TCustomSearchItem::UnusableReason): the search never runs wider than it was asked. Execute
    // asks it first; a window may ask it before it prepares a run.
    void RefuseUnusable() const;
    // The reasons of every ordinary condition that cannot be used, checked or not: what a save would
    // write and the next load would not read back equal. A search adds what else it would lose so.
    virtual QStringList UnusableConditions() const;

    void BeginProgress(int maximum, const QString& caption);
    void StepProgress(int position, bool& stop);
    void EndProgress();

    // The error of a saved search that cannot be read.
    [[noreturn]] static void RaiseBadStructure();
    // The same, naming on a line of its own what did not fit.
    [[noreturn]] static void RaiseBadStructure(const QString& detail);
    // The error of a search whose object system closed (the catalogue was read again) under it.
    [[noreturn]] static void RaiseUnbound();
    // The pattern of a saved text condition; a longer one than MaxPatternLength fails the load
    // (RaiseBadStructure), as a number that does not read does.
    static const QString& SavedPattern(const QString& text);

private:
    // Reads the text into the search's (empty) list; checked: within the caps of outside texts.
    void ReadConditions(const QString& text, bool checked);
    // Reads one "condition" element into the list; a condition that does not read is freed before the
    // error goes on. False when it made nothing (an unknown class, a key that names nothing).
    bool ReadCondition(xmlNodePtr node);
    // Reads into a list of their own the conditions that replace the present ones only when read
    // returned; on failure the present conditions (and Union) are as they were.
    void ReplaceConditions(const std::function<void()>& read);
    void FreeDeferred();
    void ObserveStatements();

    quint8 options_;
    TCustomSearchItemList items_;
    QSqlDatabase connection_;
    osys::persist::Persistence* system_;
    std::unique_ptr<TBoldADOSQLDirect> sqlDirect_;
    std::unique_ptr<TBoldIdListFetcher> idFetcher_;
    // Readers let go during a run: a condition may still be inside one of them, so they live on
    // until the search is bound again or goes.
    std::unique_ptr<TBoldADOSQLDirect> retiredSqlDirect_;
    std::unique_ptr<TBoldIdListFetcher> retiredIdFetcher_;
    bool autoExecute_ = false;
    bool union_ = false;
    TObjectIdList result_;
    TfrmIndicator* indicator_ = nullptr;
    bool running_ = false;
    // Conditions freed during a run: out of the list, freed when the run ends.
    std::vector<TCustomSearchItem*> deferred_;
};
