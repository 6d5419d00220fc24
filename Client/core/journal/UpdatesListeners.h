#pragma once

#include "Client/core/journal/EventJournal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace osys {
struct ClassInfo;
class Object;
class ObjectList;
} // namespace osys

class TEventJournalUpdatesMember;

// Watches one object for the length of one journal level. A tracked listener (the object existed
// before the edit) remembers a text per watched attribute and the elements of each watched list when
// the level is activated, and turns the differences into change records when it ends; a listener of
// a new object writes one "added" record.
class TEventJournalUpdatesListener {
public:
    TEventJournalUpdatesListener(TEventJournalManager& manager, bool active, bool newObject);
    virtual ~TEventJournalUpdatesListener();
    TEventJournalUpdatesListener(const TEventJournalUpdatesListener&) = delete;
    TEventJournalUpdatesListener& operator=(const TEventJournalUpdatesListener&) = delete;

    // Makes a listener of class T for the object (Kind from GetRecordKind, then SetObject).
    template <class T>
    static std::unique_ptr<TEventJournalUpdatesListener> Make(TEventJournalManager& manager, bool active,
                                                              bool newObject, osys::Object* object) {
        std::unique_ptr<TEventJournalUpdatesListener> l = std::make_unique<T>(manager, active, newObject);
        l->Kind = l->GetRecordKind();
        l->SetObject(object);
        return l;
    }

    // Remembers the object, sizes Before and After by the watch list and builds the members.
    virtual void SetObject(osys::Object* object);
    virtual QString ValueText(int index);
    virtual QString ChangeText(int index);
    virtual int GetRecordKind() { return -1; }
    virtual QString ObjectText(osys::Object* object) { return {}; }
    // The description of a new object.
    virtual QString DetailsText(osys::Object* object) { return {}; }

    // What the journal calls: at ActivateLevel, at EndLevel, and at PopLevel (and after Finish).
    void Snapshot();
    void Finish();
    void Forget();

    TEventJournalManager& Manager() const { return manager_; }
    osys::Object* Object() const { return object_; }

    bool Active = true;
    bool Tracked = true;
    int Kind = -1;
    QStringList Before;
    QStringList After;
    std::vector<std::unique_ptr<TEventJournalUpdatesMember>> Members;

protected:
    // Fills Before with one entry per watched attribute.
    virtual void BuildWatchList();
    virtual void BuildMembers();
    // Writes a record of the listener's kind about the watched object.
    void WriteRecord(int code, const QString& details);

private:
    TEventJournalManager& manager_;
    osys::Object* object_ = nullptr;
};

// One element of a watched list as it was collected. Removed elements are never read again (a save
// inside the level may have freed them): matching is by the element's session serial, and the key
// object is kept as its name.
struct TUpdatesMemberEntry {
    osys::Object* Element = nullptr;
    qint32 Serial = 0;
    QString Text;
    QString KeyName;
};

// What a member writes about one element: "%1" is its text; in Changed the old text, "%2" the new.
// An empty Changed text gives a record with empty details.
struct TUpdatesMemberTexts {
    QString Added;
    QString Removed;
    QString Changed;
};

// Watches one list of elements of the listener's object (property values, typo-sizes, ...).
class TEventJournalUpdatesMember {
public:
    TEventJournalUpdatesMember(TEventJournalUpdatesListener& listener, QString valueExpression,
                               QString keyExpression, TUpdatesMemberTexts texts = {});
    virtual ~TEventJournalUpdatesMember() = default;

    // The elements to watch; the base has none.
    virtual osys::ObjectList GetElements();
    // Fills record.Details for one element whose code (2 added, 3 removed, 4 changed) is record.Code.
    // element is none for a removed one; keyName is the name of its key object. The base writes Texts.
    virtual void DescribeElement(osys::Object* element, const QString& keyName, TEventRecord& record,
                                 const QString& newText, const QString& oldText);
    // Fills record.Details for a number of elements with the code record.Code.
    virtual void DescribeCount(int count, TEventRecord& record) {}
    // ValueExpression evaluated on the element, as text; empty without an expression.
    virtual QString ElementText(osys::Object* element);

    // Collects Before or After (in blocks of 250 from the database, the user interface kept alive).
    void Collect(QList<TUpdatesMemberEntry>& list);
    // Writes the records of what was added, removed and changed between Before and After, then
    // empties both.
    void Compare();
    void Forget();

    TEventJournalUpdatesListener& Listener;
    QString ValueExpression;
    QString KeyExpression;
    QList<TUpdatesMemberEntry> Before;
    QList<TUpdatesMemberEntry> After;
    bool CountOnly = false;
    TUpdatesMemberTexts Texts;

protected:
    QString KeyName(osys::Object* element);

private:
    // Writes a member record: the watched object changed, whatever happened to the element.
    void WriteElementRecord(TEventRecord& record);
};

// Listeners of the catalogue's classes.
class TPropHavingObjectUpdatesListener : public TEventJournalUpdatesListener {
public:
    using TEventJournalUpdatesListener::TEventJournalUpdatesListener;
    void SetObject(osys::Object* object) override;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;
    QString ObjectText(osys::Object* object) override;

protected:
    void BuildWatchList() override;
    void BuildMembers() override;
};

class TAbsTreeElementUpdatesListener : public TPropHavingObjectUpdatesListener {
public:
    using TPropHavingObjectUpdatesListener::TPropHavingObjectUpdatesListener;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;
    QString DetailsText(osys::Object* object) override;
};

class TMaterialUpdatesListener : public TAbsTreeElementUpdatesListener {
public:
    using TAbsTreeElementUpdatesListener::TAbsTreeElementUpdatesListener;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;

protected:
    void BuildMembers() override;
};

class TSortamentUpdatesListener : public TAbsTreeElementUpdatesListener {
public:
    using TAbsTreeElementUpdatesListener::TAbsTreeElementUpdatesListener;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;

protected:
    void BuildMembers() override;
};

class TSortamentExUpdatesListener : public TPropHavingObjectUpdatesListener {
public:
    using TPropHavingObjectUpdatesListener::TPropHavingObjectUpdatesListener;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;
    QString DetailsText(osys::Object* object) override;

protected:
    void BuildMembers() override;
};

class TGost_ProxyUpdatesListener : public TAbsTreeElementUpdatesListener {
public:
    using TAbsTreeElementUpdatesListener::TAbsTreeElementUpdatesListener;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;
};

class TCoatingUpdatesListener : public TAbsTreeElementUpdatesListener {
public:
    using TAbsTreeElementUpdatesListener::TAbsTreeElementUpdatesListener;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;
};

class TPropDefUpdatesListener : public TAbsTreeElementUpdatesListener {
public:
    using TAbsTreeElementUpdatesListener::TAbsTreeElementUpdatesListener;
    QString ValueText(int index) override;
    QString ChangeText(int index) override;

protected:
    void BuildMembers() override;
};

// Members of the catalogue's lists.
class TPropValueUpdatesMember : public TEventJournalUpdatesMember {
public:
    explicit TPropValueUpdatesMember(TEventJournalUpdatesListener& listener);
    osys::ObjectList GetElements() override;
    void DescribeElement(osys::Object* element, const QString& keyName, TEventRecord& record,
                         const QString& newText, const QString& oldText) override;
};

class TSubstitutionUpdatesMember : public TEventJournalUpdatesMember {
public:
    explicit TSubstitutionUpdatesMember(TEventJournalUpdatesListener& listener);
    osys::ObjectList GetElements() override;
};

class TSupplierUpdatesMember : public TEventJournalUpdatesMember {
public:
    explicit TSupplierUpdatesMember(TEventJournalUpdatesListener& listener);
    osys::ObjectList GetElements() override;
};

class TTypoSizeValueUpdatesMember : public TEventJournalUpdatesMember {
public:
    explicit TTypoSizeValueUpdatesMember(TEventJournalUpdatesListener& listener);
    osys::ObjectList GetElements() override;
    void DescribeCount(int count, TEventRecord& record) override;
};

class TSortamentPropDefUpdatesMember : public TEventJournalUpdatesMember {
public:
    explicit TSortamentPropDefUpdatesMember(TEventJournalUpdatesListener& listener);
    osys::ObjectList GetElements() override;
};

class TSortamentMaterialUpdatesMember : public TEventJournalUpdatesMember {
public:
    explicit TSortamentMaterialUpdatesMember(TEventJournalUpdatesListener& listener);
    osys::ObjectList GetElements() override;
    // "material (document)", or the material's name when the pair names no document.
    QString ElementText(osys::Object* element) override;
};

class TPropDefEnumItemUpdatesMember : public TEventJournalUpdatesMember {
public:
    explicit TPropDefEnumItemUpdatesMember(TEventJournalUpdatesListener& listener);
    osys::ObjectList GetElements() override;
};

// The listener class for objects of a class; none when the class has none (push a plain level then).
const TUpdatesListenerClass* UpdatesListenerClassFor(const osys::ClassInfo* cls);
