// The logged-in user's configuration: its per-user objects, form settings, page fonts, drawings of
// sortament instances and the outside-document login.
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/CardAccess.h"
#include "platform/automation/Result.h"

#include <QFont>
#include <QImage>
#include <QMetaProperty>
#include <QObject>

namespace {

template <class T> T* createIn(osys::ObjectSpace& space) {
    return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
}

// The element of a holder (pages, drawings) with that key; a new one of the holder when there is none.
template <class T, class Holder>
T* ensureElement(osys::ObjectSpace& space, Holder* holder, qint32 key, qint32 (T::*getKey)() const,
                 void (T::*setKey)(qint32)) {
    if (holder)
        for (T* element : holder->GetElement())
            if ((element->*getKey)() == key)
                return element;
    auto* element = createIn<T>(space);
    element->SetOwner(holder);
    (element->*setKey)(key);
    return element;
}

} // namespace

// ---- UserConfig ----

void TUserConfig::completeCreate() {
    TCustomConfig::completeCreate();
    SetFavorites(createIn<TFavorites>(space()));
    // The measurement manager takes the units XML from the units provider when it is made.
    SetMeasurementManager(createIn<TMeasurementManager>(space()));
    SetDrawPages(createIn<TDrawPages>(space()));
    SetDrawSortamentEx(createIn<TDrawSortamentEx>(space()));
    SetPerlaxIntegrator(createIn<TPerlaxIntegrator>(space()));
    SetClassificationDispatcher(createIn<TClassificationDispatcher>(space()));
}

TFontManagedPage* TUserConfig::EnsureFontManagedPage(qint32 idx) {
    return ensureElement(space(), GetDrawPages(), idx, &TFontManagedPage::GetId, &TFontManagedPage::SetId);
}

TFormSettings* TUserConfig::GetFormSettings(const QString& name) {
    for (TFormSettings* settings : TFormSettingsList(this, M_formSettings))
        if (settings->GetName() == name)
            return settings;
    return nullptr;
}

TFormSettings* TUserConfig::EnsureFormSettings(const QString& name) {
    if (TFormSettings* settings = GetFormSettings(name))
        return settings;
    auto* settings = createIn<TFormSettings>(space());
    settings->SetConfig(this);
    settings->SetName(name);
    return settings;
}

TSortamentExDrawing* TUserConfig::EnsureSortamentExDrawing(qint32 Options) {
    return ensureElement(space(), GetDrawSortamentEx(), Options, &TSortamentExDrawing::GetOptions,
                         &TSortamentExDrawing::SetOptions);
}

// ---- FormSettings: values ----

TFormSettingsItem* TFormSettings::GetItem(const QString& name) {
    for (TFormSettingsItem* item : GetItems())
        if (item->GetName() == name)
            return item;
    return nullptr;
}

TFormSettingsItem* TFormSettings::EnsureItem(const QString& name) {
    if (TFormSettingsItem* item = GetItem(name))
        return item;
    auto* item = createIn<TFormSettingsItem>(space());
    item->SetFormSettings(this);
    item->SetName(name);
    return item;
}

QString TFormSettings::ReadValue(const QString& name) {
    return EnsureItem(name)->GetValue();
}

void TFormSettings::WriteValue(const QString& name, const QString& value) {
    EnsureItem(name)->SetValue(value);
}

qint32 TFormSettings::ReadInteger(const QString& name, qint32 Default) {
    bool ok = false;
    const qint32 value = ReadValue(name).toInt(&ok, 10);
    return ok ? value : Default;
}

// Reading an item's text cannot fail here, so Default is never the answer: only "1" is true.
bool TFormSettings::ReadBoolean(const QString& name, bool Default) {
    Q_UNUSED(Default);
    return ReadValue(name) == QLatin1String("1");
}

void TFormSettings::WriteIntegerValue(const QString& name, qint32 value) {
    WriteValue(name, QString::number(value));
}

void TFormSettings::WriteBooleanValue(const QString& name, bool value) {
    WriteValue(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- FormSettings: component properties ----

namespace {

// The component's readable and writable property of that name, the exact spelling first, then
// ignoring letter case (the settings write "Width" for a property "width"). Only meta-object
// properties are reached: a name from a settings file selects nothing else.
QMetaProperty findProperty(const QObject* component, const QString& name) {
    if (!component || name.isEmpty())
        return {};
    const QMetaObject* meta = component->metaObject();
    const QByteArray exact = name.toUtf8();
    int index = meta->indexOfProperty(exact.constData());
    if (index < 0)
        for (int i = 0; i < meta->propertyCount() && index < 0; ++i)
            if (QString::fromLatin1(meta->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
                index = i;
    if (index < 0)
        return {};
    const QMetaProperty property = meta->property(index);
    return property.isReadable() && property.isWritable() ? property : QMetaProperty();
}

QString keyOf(const QObject* component, const QString& name) {
    return QStringLiteral("%1.%2").arg(component->objectName(), name);
}

qint32 readInteger(const QObject* component, const QMetaProperty& property) {
    return property.read(component).toInt();
}

bool readBoolean(const QObject* component, const QMetaProperty& property) {
    return property.read(component).toBool();
}

// The property's value as an item holds it: integers and enumerations in decimal, Booleans as "1" or
// "0", anything else as its text.
QString readText(const QObject* component, const QMetaProperty& property) {
    if (property.isEnumType())
        return QString::number(readInteger(component, property));
    const QVariant value = property.read(component);
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

// An enumeration takes only a value it declares: an ordinal from a settings file may be anything.
void writeInteger(QObject* component, const QMetaProperty& property, qint32 value) {
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        if (e.isFlag() ? e.valueToKeys(value).isEmpty() && value != 0 : !e.valueToKey(value))
            return;
    }
    property.write(component, value);
}

void writeText(QObject* component, const QMetaProperty& property, const QString& text) {
    if (property.isEnumType()) {
        bool ok = false;
        const qint32 value = text.toInt(&ok, 10);
        if (ok)
            writeInteger(component, property, value);
        return;
    }
    if (property.metaType() == QMetaType::fromType<bool>()) {
        property.write(component, text == QLatin1String("1"));
        return;
    }
    property.write(component, text);
}

} // namespace

bool TFormSettings::ExistsProperty(const QObject* AComponent, const QString& name) {
    return findProperty(AComponent, name).isValid();
}

void TFormSettings::ReadIntegerProperty(QObject* AComponent, const QString& name) {
    const QMetaProperty property = findProperty(AComponent, name);
    if (!property.isValid())
        return;
    const QString key = keyOf(AComponent, name);
    const qint32 current = readInteger(AComponent, property);
    qint32 value = current;
    if (GetItem(key))
        value = ReadInteger(key, current);
    else
        WriteIntegerValue(key, current);
    writeInteger(AComponent, property, value);
}

void TFormSettings::ReadBooleanProperty(QObject* AComponent, const QString& name) {
    const QMetaProperty property = findProperty(AComponent, name);
    if (!property.isValid())
        return;
    const QString key = keyOf(AComponent, name);
    const bool current = readBoolean(AComponent, property);
    bool value = current;
    if (GetItem(key))
        value = ReadBoolean(key, current);
    else
        WriteBooleanValue(key, current);
    property.write(AComponent, value);
}

void TFormSettings::ReadStringProperty(QObject* AComponent, const QString& name) {
    const QMetaProperty property = findProperty(AComponent, name);
    if (!property.isValid())
        return;
    const QString key = keyOf(AComponent, name);
    const QString current = readText(AComponent, property);
    QString value = current;
    if (GetItem(key))
        value = ReadValue(key);
    else
        WriteValue(key, current);
    writeText(AComponent, property, value);
}

void TFormSettings::WriteIntegerProperty(const QObject* AComponent, const QString& name) {
    WriteStringProperty(AComponent, name);
}

void TFormSettings::WriteStringProperty(const QObject* AComponent, const QString& name) {
    const QMetaProperty property = findProperty(AComponent, name);
    if (property.isValid())
        WriteValue(keyOf(AComponent, name), readText(AComponent, property));
}

void TFormSettings::WriteBooleanProperty(const QObject* AComponent, const QString& name) {
    const QMetaProperty property = findProperty(AComponent, name);
    if (property.isValid())
        WriteBooleanValue(keyOf(AComponent, name), readBoolean(AComponent, property));
}

// ---- FontManagedPage, SortamentExDrawing, PerlaxIntegrator ----

void TFontManagedPage::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    font_ = std::make_shared<QFont>();
    font_->setPointSize(8);
    fontColor_ = 0;
    SetColorAbilited(0);
    SetColorNotAbilited(0);
    SetChecked(false);
}

QFont& TFontManagedPage::GetFont() {
    if (!font_) // every page is made through completeCreate; this only keeps a stray one safe
        font_ = std::make_shared<QFont>();
    return *font_;
}

void TSortamentExDrawing::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetColor(0);
    SetBitmap(nullptr);
}

void TSortamentExDrawing::SetBitmap(const QImage* picture) {
    if (!picture) {
        bitmap_.reset();
        return;
    }
    if (!bitmap_)
        bitmap_ = std::make_shared<QImage>();
    // A deep copy: the drawing's picture does not share its pixels with the caller's.
    *bitmap_ = picture->copy();
}

void TPerlaxIntegrator::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    bool created = false;
    try {
        CreateCardAccess(); // released at once: only whether it can be made matters
        created = true;
    } catch (const automation::Error&) {
        // No resolver on this machine: the outside-document link stays off, silently.
    }
    SetEnabled(created);
}
