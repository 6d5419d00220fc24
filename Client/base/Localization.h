#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QObject;
class QWidget;
struct QMetaObject;

// Every user text passes through the global localizer. The localizer starts inactive, so the text
// comes back as written; its group in the message catalogue is what a translation would key on.
QString LocalizeString(const QString& text);

// In-memory translations keyed by the fingerprint of the source text alone: section, component and
// property do not take part.
class TStringsDictionary {
public:
    // Sixteen upper-case hexadecimal digits of the text's 64-bit hash.
    static QString KeyOf(const QString& text);

    // Nothing answers before a source has been named and filled.
    bool IsLoaded() const { return !sourceName_.isEmpty() && !entries_.isEmpty(); }
    // The translation of the text, or an empty text when there is none.
    QString Lookup(const QString& text) const;

    const QString& SourceName() const { return sourceName_; }
    void SetSourceName(const QString& name) { sourceName_ = name; }
    void SetEntry(const QString& key, const QString& translation) {
        entries_.insert(key.toUpper(), translation);
    }
    void Clear();

private:
    QString sourceName_;
    QMap<QString, QString> entries_;
};

// Pairs of (property name, class name) in insertion order; an empty class name stands for any class.
// Property names are those the program knows its components by ("Caption", "Text", "Name"), see
// TCustomLocalizer::PropertyName for how Qt's property names map onto them.
class TLocalizeItemList {
public:
    struct Item {
        QString propName;
        QString className;
    };

    // The first entry of that name (any letter case) whose class is empty or the class itself or one
    // of its ancestors; a null class matches any entry of that name. -1 when none.
    int IndexOf(const QString& propName, const QMetaObject* cls) const;
    // The same for a class known only by name: its own entries and those for any class.
    int IndexOf(const QString& propName, const QString& className) const;
    void Add(const QString& propName, const QString& className);
    bool IsEmpty() const { return items_.empty(); }
    int Count() const { return int(items_.size()); }
    const Item& operator[](int i) const { return items_[size_t(i)]; }

private:
    std::vector<Item> items_;
};

// Which properties of which components the localizer visits.
class TLocalizeComponents {
public:
    TLocalizeItemList IncludedProperties;
    TLocalizeItemList ExcludedProperties;

    void IncludeProperty(const QString& propName, const QString& className = {});
    void ExcludeProperty(const QString& propName, const QString& className = {});
    // An excluded control keeps its texts, and so do the controls inside it. A destroyed control
    // leaves the list by itself, so a later object at the same address is not excluded by mistake.
    void ExcludeControl(QObject* control);
    bool IsControlExcluded(const QObject* control) const;
    // Components of exactly this class (not of its descendants) are not localized.
    void ExcludeClass(const QString& className);
    bool IsClassExcluded(const QMetaObject* cls) const;

    bool IsPropertyLocalizable(const QString& propName, const QMetaObject* cls) const;

private:
    QList<QPointer<QObject>> excludedControls_;
    QStringList excludedClasses_;
};

// Binding to an external translation module. The program never loads one, so every call is a no-op;
// the binding keeps the calls the localizer makes of a module.
class TExternalLocalizer {
public:
    // The module's answer is written into a buffer of this many UTF-16 units, zero included.
    static constexpr int ResultBufferSize = 1025;
    using TranslateEntry = void (*)(const char16_t* text, const char16_t* section, const char16_t* key,
                                    const char16_t* className, const char16_t* propName, char16_t* result);
    using FinaliseEntry = void (*)();
    using ShowViewerEntry = void (*)(quintptr window);

    TExternalLocalizer() = default;
    TExternalLocalizer(const TExternalLocalizer&) = delete;
    TExternalLocalizer& operator=(const TExternalLocalizer&) = delete;
    ~TExternalLocalizer() { Unload(); }

    bool IsLoaded() const { return handle_ != nullptr; }
    // Empty unless a module is loaded and the text is not empty.
    QString Translate(const QString& text, const QString& section, const QString& key,
                      const QString& className, const QString& propName) const;
    void ShowViewer(QWidget* window) const;
    void Unload();

private:
    void* handle_ = nullptr;
    TranslateEntry translate_ = nullptr;
    FinaliseEntry finalise_ = nullptr;
    ShowViewerEntry showViewer_ = nullptr;
};

// Translates user texts: registered messages, the string properties of a form's components, action
// captions and the words for true and false.
class TCustomLocalizer {
public:
    enum TMissingTextMode : uint8_t {
        mtEmpty = 0,  // an empty text
        mtText = 1,   // the text itself
        mtFill = 2,   // the fill character repeated to the text's length
        mtFormat = 3, // the text put into MissingTextFormat
    };
    // Option bits.
    static constexpr uint32_t loNoComponents = 1; // components keep their texts
    static constexpr uint32_t loNoTranslate = 4;  // Translate answers its text as it is

    TCustomLocalizer();
    virtual ~TCustomLocalizer();
    TCustomLocalizer(const TCustomLocalizer&) = delete;
    TCustomLocalizer& operator=(const TCustomLocalizer&) = delete;

    TExternalLocalizer& ExternalLocalizer() { return external_; }
    TStringsDictionary& Dictionary() { return dictionary_; }
    TLocalizeComponents& LocalizeComponents() { return components_; }
    const TLocalizeComponents& LocalizeComponents() const { return components_; }

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t options) { options_ = options; }
    uint8_t MissingTextMode() const { return missingTextMode_; }
    void SetMissingTextMode(uint8_t mode) { missingTextMode_ = mode; }
    QChar MissingTextFillChar() const { return missingTextFillChar_; }
    void SetMissingTextFillChar(QChar c) { missingTextFillChar_ = c; }
    const QString& MissingTextFormat() const { return missingTextFormat_; }
    void SetMissingTextFormat(const QString& format) { missingTextFormat_ = format; }

    virtual bool CanLocalize(const QObject* component) const;
    // "Form captions" for a window; the name of the topmost owner for any other component.
    virtual QString GetSection(const QObject* object) const;
    virtual QString GetKeyName(const QObject* object) const;
    virtual QString GetMissingText(const QString& text) const;

    QString DoTranslate(const QString& text, const QString& section, const QString& key,
                        const QString& className, const QString& propName) const;
    QString Translate(const QString& text, const QString& section = {}, const QString& key = {},
                      const QString& className = {}, const QString& propName = {}) const;
    QString TranslateResourceString(const QString& text, const QString& group) const;
    // Translates a registered message under the group it was registered in.
    QString LocalizeString(const QString& text) const;
    // "Да" or "Нет", localized once per localizer.
    QString BoolToText(bool value) const;

    // The component's children first, in creation order and recursively, then its own properties.
    void LocalizeComponent(QObject* component);
    // Every writable string property the rules allow: trimmed of blanks, translated and written back.
    void LocalizeProperties(QObject* object);
    void LocalizeProperty(QObject* component, const QString& propName, const QString& text);
    // The action's caption, and its tool tip after it.
    void LocalizeAction(QAction* action, const QString& text);

    // The name the rules know a Qt property by: objectName is "Name", a window title and the title
    // of a group box or menu are "Caption", as are the texts of labels, buttons and actions; a combo
    // box's current text is "Text". Other properties keep their Qt names.
    static QString PropertyName(const QMetaObject* cls, const char* qtName);

private:
    TExternalLocalizer external_;
    TStringsDictionary dictionary_;
    TLocalizeComponents components_;
    uint8_t missingTextMode_ = mtFormat;
    QChar missingTextFillChar_ = QChar(0);
    QString missingTextFormat_ = QStringLiteral("##%s##");
    uint32_t options_ = 0;
    mutable QString trueText_;
    mutable QString falseText_;
    bool active_ = false;
};

// The localizer the program installs: it translates captions and texts only, leaves data-bound and
// bar texts alone, and leaves a control whose caption follows an action to that action.
class TDefaultLocalizer : public TCustomLocalizer {
public:
    TDefaultLocalizer();
    bool CanLocalize(const QObject* component) const override;
};

// The global localizer; a TDefaultLocalizer is installed on first use.
TCustomLocalizer& Localizer();
// Frees the current global localizer and installs the given one (none: the next use installs anew).
TCustomLocalizer* InstallLocalizer(std::unique_ptr<TCustomLocalizer> localizer);

// The registered message texts, each with the index of its group. Texts are compared without regard
// to case, so two texts that differ only in case are one entry.
class TResStringList {
public:
    // False when the text is already registered: the first registration keeps its group.
    bool Add(const QString& text, int groupIndex);
    // The group index of a registered text (-1: outside any group), or none when not registered.
    std::optional<int> GroupIndexOf(const QString& text) const;
    int Count() const { return int(entries_.size()); }

private:
    QHash<QString, int> entries_; // case-folded text -> group index
};

// Registration of message texts by group. The program's own texts are registered from the message
// catalogue data on first use of any of these.
void SetResStringGroup(const QString& name);
void RegisterResString(const QString& text);
// The group a text was registered in; empty when it was registered outside a group or not at all.
QString ResStringGroup(const QString& text);
const TResStringList& ResStringList();
QStringList ResStringGroups();
