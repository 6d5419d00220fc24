/*
 * Translates the program's texts, both single strings and the string properties of whole trees of
 * Qt objects. A component walk reads each object's properties through its meta-object, filters
 * them by inclusion and exclusion rules and passes the rest to DoTranslate; single strings reach
 * the same method with their message group as the key. DoTranslate asks the external module if one
 * is loaded, otherwise the dictionary, and falls back on the missing-text mode. The localizer and
 * the message catalogue are process-wide and made on first use.
 */
#include "Client/base/Localization.h"

#include "Client/base/DataStreams.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/base/PercentFormat.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QToolButton>
#include <QWidget>
#include <dlfcn.h>

namespace {

// Blanks are the space and the control characters, as the texts of the forms were written.
QString TrimBlanks(const QString& text) {
    // Only codes up to U+0020 count as blanks, so a no-break space stays, unlike with
    // QString::trimmed. For "  Да" begin ends at 2 and end at 4, giving "Да"; a text of blanks
    // alone gives an empty string.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

// Walks from the class up through its bases, comparing names with regard to letter case. A rule
// can therefore name a class by text alone, without its header.
bool InheritsByName(const QMetaObject* cls, const QString& className) {
    for (; cls; cls = cls->superClass())
        if (className == QLatin1String(cls->className()))
            return true;
    return false;
}

// A window of its own; popups (menus) and tool windows are parts of the window that shows them.
bool IsForm(const QObject* object) {
    const auto* w = qobject_cast<const QWidget*>(object);
    return w && w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

// Composite editors keep their inner line edit and drop-down list as children; those are parts of
// one control, whose own properties carry its texts.
bool IsInnerPart(const QObject* parent) {
    return qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent);
}

// The property of the component that the rules know by propName; a Qt property name works as well.
// The most derived class decides: a label's "Caption" is its text, not the title it would have as a
// window of its own.
int FindProperty(const QMetaObject* cls, const QString& propName) {
    // Qt numbers inherited properties first, so counting down meets the most derived ones first. A
    // match on the rules' name wins at once; a match on the Qt name is kept until the scan ends.
    // For a QLabel, "text" is known to the rules as "Caption", so asking for "text" succeeds
    // through this fallback.
    int byQtName = -1;
    for (int i = cls->propertyCount() - 1; i >= 0; --i) {
        const char* qtName = cls->property(i).name();
        if (TCustomLocalizer::PropertyName(cls, qtName).compare(propName, Qt::CaseInsensitive) == 0)
            return i;
        if (byQtName < 0 && propName.compare(QLatin1String(qtName), Qt::CaseInsensitive) == 0)
            byQtName = i;
    }
    return byQtName;
}

// A tool tip shows the caption without its mnemonic marks.
QString WithoutMnemonics(const QString& caption) {
    // A doubled mark stands for a real ampersand and a single one is dropped: "Save && &Exit"
    // becomes "Save & Exit". A lone mark at the end is dropped as well.
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

std::unique_ptr<TCustomLocalizer>& GlobalLocalizer() {
    static std::unique_ptr<TCustomLocalizer> localizer;
    return localizer;
}

// Texts refer to their group by its position in groups, so groups may be appended but not removed
// or reordered. A current of -1 means that texts are registered without a group.
struct ResStringCatalogue {
    TResStringList list;
    QStringList groups;
    int current = -1;
};

std::unique_ptr<ResStringCatalogue>& CatalogueHolder() {
    static std::unique_ptr<ResStringCatalogue> catalogue;
    return catalogue;
}

// The program's texts are registered before anyone can look one up.
ResStringCatalogue& Catalogue() {
    auto& holder = CatalogueHolder();
    if (!holder) {
        // The holder is filled before loading because the registration functions call Catalogue()
        // themselves: such a nested call finds the object and does not start loading again.
        holder = std::make_unique<ResStringCatalogue>();
        LoadMessageCatalogue();
    }
    return *holder;
}

} // namespace

QString LocalizeString(const QString& text) {
    return Localizer().LocalizeString(text);
}

// --- TStringsDictionary ---

QString TStringsDictionary::KeyOf(const QString& text) {
    return Int64ToHex16(TextHash64(text));
}

QString TStringsDictionary::Lookup(const QString& text) const {
    // An unknown text gives an empty string, which DoTranslate takes as "no translation".
    return entries_.value(KeyOf(text));
}

void TStringsDictionary::Clear() {
    sourceName_.clear();
    entries_.clear();
}

// --- TLocalizeItemList ---

int TLocalizeItemList::IndexOf(const QString& propName, const QMetaObject* cls) const {
    // The first fitting rule is returned. A rule without a class fits every class, and one with a
    // class also fits its descendants: a rule for "QWidget" is found for a QLabel.
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (item.propName.compare(propName, Qt::CaseInsensitive) != 0)
            continue;
        if (!cls || item.className.isEmpty() || InheritsByName(cls, item.className))
            return int(i);
    }
    return -1;
}

// This form compares class names exactly, without looking at ancestors. IncludeProperty and
// ExcludeProperty use it to avoid duplicates; a rule without a class already covers one that names
// a class, so the latter is not added after it.
int TLocalizeItemList::IndexOf(const QString& propName, const QString& className) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (item.propName.compare(propName, Qt::CaseInsensitive) != 0)
            continue;
        if (className.isEmpty() || item.className.isEmpty() || item.className == className)
            return int(i);
    }
    return -1;
}

void TLocalizeItemList::Add(const QString& propName, const QString& className) {
    items_.push_back({propName, className});
}

// --- TLocalizeComponents ---

void TLocalizeComponents::IncludeProperty(const QString& propName, const QString& className) {
    if (IncludedProperties.IndexOf(propName, className) < 0)
        IncludedProperties.Add(propName, className);
}

void TLocalizeComponents::ExcludeProperty(const QString& propName, const QString& className) {
    if (ExcludedProperties.IndexOf(propName, className) < 0)
        ExcludedProperties.Add(propName, className);
}

void TLocalizeComponents::ExcludeControl(QObject* control) {
    // Null entries are dropped first, so the list does not keep growing with controls that are
    // gone.
    excludedControls_.removeAll(nullptr);
    if (control && !IsControlExcluded(control))
        excludedControls_.append(control);
}

bool TLocalizeComponents::IsControlExcluded(const QObject* control) const {
    // Without this test a null argument would match an entry that has become null.
    if (!control)
        return false;
    for (const auto& p : excludedControls_)
        if (p.data() == control)
            return true;
    return false;
}

void TLocalizeComponents::ExcludeClass(const QString& className) {
    if (!excludedClasses_.contains(className))
        excludedClasses_.append(className);
}

bool TLocalizeComponents::IsClassExcluded(const QMetaObject* cls) const {
    // The class name must match exactly: unlike the property rules, this exclusion does not reach
    // descendants.
    return cls && excludedClasses_.contains(QLatin1String(cls->className()));
}

bool TLocalizeComponents::IsPropertyLocalizable(const QString& propName, const QMetaObject* cls) const {
    // An empty inclusion list admits every property, while the first inclusion rule shuts out all
    // names not listed. Exclusion wins over inclusion: with the default rules "Text" is included,
    // yet a QComboBox's is refused.
    return (IncludedProperties.IsEmpty() || IncludedProperties.IndexOf(propName, cls) >= 0) &&
           !(!ExcludedProperties.IsEmpty() && ExcludedProperties.IndexOf(propName, cls) >= 0);
}

// --- TExternalLocalizer ---

QString TExternalLocalizer::Translate(const QString& text, const QString& section, const QString& key,
                                      const QString& className, const QString& propName) const {
    // An empty answer means "no translation" to DoTranslate, so an unusable module ends in the
    // missing-text rule rather than in an error.
    if (!IsLoaded() || !translate_ || text.isEmpty())
        return {};
    // Zeroed beforehand, so a module that writes nothing yields an empty string.
    char16_t buffer[ResultBufferSize] = {};
    // Each pointer refers to a string held by the caller, so it stays valid for the length of the
    // call; utf16() supplies the closing zero.
    const auto z = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
    translate_(z(text), z(section), z(key), z(className), z(propName), buffer);
    // A module that fills the whole buffer must not make us read past it.
    buffer[ResultBufferSize - 1] = 0;
    return QString::fromUtf16(buffer);
}

void TExternalLocalizer::ShowViewer(QWidget* window) const {
    // winId() makes Qt create the native window if there is none yet; 0 stands for no owner
    // window.
    if (IsLoaded() && showViewer_)
        showViewer_(window ? quintptr(window->winId()) : 0);
}

void TExternalLocalizer::Unload() {
    if (handle_) {
        // Must come before dlclose, which may unmap the code that the pointer leads to.
        if (finalise_)
            finalise_();
        dlclose(handle_);
        handle_ = nullptr;
    }
    // The function pointers led into the library and must not outlive it. A second call finds no
    // handle and only clears them again.
    translate_ = nullptr;
    finalise_ = nullptr;
    showViewer_ = nullptr;
}

// --- TCustomLocalizer ---

TCustomLocalizer::TCustomLocalizer() = default;
TCustomLocalizer::~TCustomLocalizer() = default;

bool TCustomLocalizer::CanLocalize(const QObject* component) const {
    if (!component || (options_ & loNoComponents))
        return false;
    return !components_.IsClassExcluded(component->metaObject()) && !components_.IsControlExcluded(component);
}

QString TCustomLocalizer::GetSection(const QObject* object) const {
    if (!object)
        return {};
    // Windows share one section for their own captions, whatever their names; GetKeyName then
    // tells them apart.
    if (IsForm(object))
        return QStringLiteral("Form captions");
    // Climbs to the topmost parent, passing through owned windows too, but stops below the
    // application object. A label in a frame of a parentless window named "frmMain" gets the
    // section "frmMain".
    const QObject* top = object;
    while (top->parent() && !qobject_cast<const QCoreApplication*>(top->parent()))
        top = top->parent();
    return top->objectName();
}

QString TCustomLocalizer::GetKeyName(const QObject* object) const {
    return object ? object->objectName() : QString();
}

QString TCustomLocalizer::GetMissingText(const QString& text) const {
    switch (missingTextMode_) {
    case mtEmpty:
        return {};
    case mtText:
        return text;
    case mtFill:
        return QString(text.size(), missingTextFillChar_);
    case mtFormat:
        return FillPercentS(missingTextFormat_, {text});
    default:
        return {};
    }
}

QString TCustomLocalizer::DoTranslate(const QString& text, const QString& section, const QString& key,
                                      const QString& className, const QString& propName) const {
    // Comes before the test for empty text, so an inactive localizer hands back exactly what it
    // got.
    if (!active_)
        return text;
    if (text.isEmpty())
        return {};
    QString result;
    // The two sources are alternatives, not a chain: with a module loaded, a text it does not know
    // goes straight to the missing-text rule and the dictionary is not asked.
    if (external_.IsLoaded())
        result = external_.Translate(text, section, key, className, propName);
    else if (dictionary_.IsLoaded())
        result = dictionary_.Lookup(text);
    if (result.isEmpty())
        result = GetMissingText(text);
    return result;
}

QString TCustomLocalizer::Translate(const QString& text, const QString& section, const QString& key,
                                    const QString& className, const QString& propName) const {
    // The option holds for this entry point only; resource strings and component properties go to
    // DoTranslate directly and are translated regardless of it.
    if (options_ & loNoTranslate)
        return text;
    return DoTranslate(text, section, key, className, propName);
}

QString TCustomLocalizer::TranslateResourceString(const QString& text, const QString& group) const {
    // The fixed section name marks texts that belong to no component, and the group takes the
    // place of the component's name.
    return DoTranslate(text, QStringLiteral("resourcestring"), group, {}, {});
}

QString TCustomLocalizer::LocalizeString(const QString& text) const {
    // An inactive localizer answers the text itself: the group look-up (a case-folded copy of the
    // text) is left out, since loops over many objects compare against localized texts.
    if (!active_)
        return text;
    return TranslateResourceString(text, ResStringGroup(text));
}

QString TCustomLocalizer::BoolToText(bool value) const {
    // Each word is translated while its cached text is empty and then reused. If the translation
    // itself comes out empty, the look-up is repeated on the next call.
    QString& cached = value ? trueText_ : falseText_;
    if (cached.isEmpty())
        cached = LocalizeString(value ? QStringLiteral("Да") : QStringLiteral("Нет"));
    return cached;
}

void TCustomLocalizer::LocalizeComponent(QObject* component) {
    // Returning here skips the children too, so excluding a container excludes everything inside
    // it.
    if (!CanLocalize(component))
        return;
    if (!IsInnerPart(component)) {
        // A copy of the list, so that the loop stays valid if writing a property adds or removes
        // children.
        const QObjectList children = component->children();
        for (QObject* child : children)
            LocalizeComponent(child);
    }
    // An editor whose inner parts were skipped above still has its own properties localized.
    LocalizeProperties(component);
}

void TCustomLocalizer::LocalizeProperties(QObject* object) {
    if (!object)
        return;
    const QMetaObject* cls = object->metaObject();
    const QString section = GetSection(object);
    const QString key = GetKeyName(object);
    const QString className = QLatin1String(cls->className());
    for (int i = 0; i < cls->propertyCount(); ++i) {
        const QMetaProperty p = cls->property(i);
        if (p.metaType().id() != QMetaType::QString || !p.isWritable())
            continue;
        // The rules and the translation source see this name, while reading and writing go through
        // the Qt property.
        const QString name = PropertyName(cls, p.name());
        if (!components_.IsPropertyLocalizable(name, cls))
            continue;
        const QString value = p.read(object).toString();
        // The look-up uses the text without its outer blanks, and the result is written without
        // them: " Да " becomes "Да" even when the localizer is inactive.
        const QString trimmed = TrimBlanks(value);
        // A blank text is left as it is, so it is not replaced by a missing-text filler.
        if (trimmed.isEmpty())
            continue;
        const QString result = DoTranslate(trimmed, section, key, className, name);
        // Writing an unchanged value would only reset the editor state of some controls.
        if (result != value)
            p.write(object, result);
    }
}

// Sets one property to a text given by the caller. The property rules are not consulted, since the
// caller names the property, and the text is not trimmed.
void TCustomLocalizer::LocalizeProperty(QObject* component, const QString& propName, const QString& text) {
    if (!component)
        return;
    const QMetaObject* cls = component->metaObject();
    const int index = FindProperty(cls, propName);
    if (index < 0)
        return;
    const QMetaProperty p = cls->property(index);
    // With component localization switched off the text still has to appear, so it is written
    // untranslated. A component that is excluded by itself or by its class gets nothing written.
    if (options_ & loNoComponents)
        p.write(component, text);
    else if (CanLocalize(component))
        p.write(component, DoTranslate(text, GetSection(component), GetKeyName(component),
                                       QLatin1String(cls->className()), PropertyName(cls, p.name())));
}

void TCustomLocalizer::LocalizeAction(QAction* action, const QString& text) {
    if (!action)
        return;
    // The tool tip below is built from the action's text after this call, so it follows the
    // translation.
    LocalizeProperty(action, QStringLiteral("Caption"), text);
    action->setToolTip(WithoutMnemonics(action->text()));
}

QString TCustomLocalizer::PropertyName(const QMetaObject* cls, const char* qtName) {
    struct Alias {
        const QMetaObject* cls;
        const char* qtName;
        const char* name;
    };
    // Maps Qt property names to those used by the rules, for the named class and its descendants:
    // a QCheckBox's "text" becomes "Caption" through QAbstractButton. A QLineEdit's "text" has no
    // alias and keeps its name, which still meets the rule "Text" because rules ignore letter
    // case.
    static const Alias aliases[] = {
        {&QObject::staticMetaObject, "objectName", "Name"},
        {&QWidget::staticMetaObject, "windowTitle", "Caption"},
        {&QGroupBox::staticMetaObject, "title", "Caption"},
        {&QMenu::staticMetaObject, "title", "Caption"},
        {&QAction::staticMetaObject, "text", "Caption"},
        {&QLabel::staticMetaObject, "text", "Caption"},
        {&QAbstractButton::staticMetaObject, "text", "Caption"},
        {&QComboBox::staticMetaObject, "currentText", "Text"},
    };
    for (const Alias& a : aliases)
        if (qstrcmp(qtName, a.qtName) == 0 && cls && cls->inherits(a.cls))
            return QLatin1String(a.name);
    return QLatin1String(qtName);
}

// --- TDefaultLocalizer ---

TDefaultLocalizer::TDefaultLocalizer() {
    TLocalizeComponents& rules = LocalizeComponents();
    // With these two inclusions other properties, such as toolTip, are left alone. The exclusions
    // below that name a class also cover its descendants.
    rules.IncludeProperty("Caption");
    rules.IncludeProperty("Text");
    rules.ExcludeProperty("Name");
    rules.ExcludeProperty("Expression");
    // Data-bound labels show business values; a tool bar's title and an embedded control's caption
    // are not user texts of the form.
    rules.ExcludeProperty("Caption", "TcxBoldLabel");
    rules.ExcludeProperty("Caption", "QToolBar");
    rules.ExcludeProperty("Caption", "QWidgetAction");
    // A combo box's text is its current entry, which is data.
    rules.ExcludeProperty("Text", "TcxBoldButtonLabel");
    rules.ExcludeProperty("Text", "QComboBox");
}

bool TDefaultLocalizer::CanLocalize(const QObject* component) const {
    if (!TCustomLocalizer::CanLocalize(component))
        return false;
    // A tool button showing an action takes its caption from the action, which is localized itself.
    if (const auto* button = qobject_cast<const QToolButton*>(component); button && button->defaultAction())
        return false;
    return true;
}

// --- the global localizer ---

TCustomLocalizer& Localizer() {
    // The default localizer is made on the first call, and again after a null one was installed.
    // The reference is good until InstallLocalizer is called.
    auto& localizer = GlobalLocalizer();
    if (!localizer)
        localizer = std::make_unique<TDefaultLocalizer>();
    return *localizer;
}

TCustomLocalizer* InstallLocalizer(std::unique_ptr<TCustomLocalizer> localizer) {
    auto& global = GlobalLocalizer();
    // The old localizer is destroyed before the new one takes its place, so references obtained
    // from Localizer() earlier must not be used afterwards. A null argument leaves none, and null
    // is returned.
    global.reset();
    global = std::move(localizer);
    return global.get();
}

// --- the message list ---

bool TResStringList::Add(const QString& text, int groupIndex) {
    // Letter case is folded, so "Save" and "SAVE" are one entry. The first registration keeps its
    // group; a later one answers false and changes nothing.
    const QString key = text.toCaseFolded();
    if (entries_.contains(key))
        return false;
    entries_.insert(key, groupIndex);
    return true;
}

// No value means that the text is not registered; -1 means that it is registered without a group.
std::optional<int> TResStringList::GroupIndexOf(const QString& text) const {
    const auto it = entries_.constFind(text.toCaseFolded());
    if (it == entries_.constEnd())
        return std::nullopt;
    return it.value();
}

// Sets the group for the RegisterResString calls that follow, until the next call here; an empty
// name ends grouping. A known name, compared without letter case, is selected again instead of
// being added twice.
void SetResStringGroup(const QString& name) {
    ResStringCatalogue& c = Catalogue();
    if (name.isEmpty()) {
        c.current = -1;
        return;
    }
    for (int i = 0; i < c.groups.size(); ++i) {
        if (c.groups.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            c.current = i;
            return;
        }
    }
    c.groups.append(name);
    // The new group's index is its position at the end: with two groups present, the third gets 2.
    c.current = int(c.groups.size()) - 1;
}

void RegisterResString(const QString& text) {
    ResStringCatalogue& c = Catalogue();
    c.list.Add(text, c.current);
}

QString ResStringGroup(const QString& text) {
    ResStringCatalogue& c = Catalogue();
    const std::optional<int> index = c.list.GroupIndexOf(text);
    // Covers unknown texts as well as those registered with -1; both give an empty group name.
    if (!index || *index < 0 || *index >= c.groups.size())
        return {};
    return c.groups.at(*index);
}

// Gives the live list, which later registrations extend, whereas ResStringGroups hands out a copy.
const TResStringList& ResStringList() {
    return Catalogue().list;
}

QStringList ResStringGroups() {
    return Catalogue().groups;
}
