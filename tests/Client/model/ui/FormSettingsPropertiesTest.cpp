// Form settings read and write the properties of components by name: a widget and a small object with
// integer, Boolean and enumeration properties.
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QWidget>
#include <gtest/gtest.h>

using testsupport::Catalogue;

// A grid column as the windows keep it: a width, a visibility and a sort order.
class TestColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(int width READ width WRITE setWidth)
    Q_PROPERTY(bool visible READ visible WRITE setVisible)
    Q_PROPERTY(Kind kind READ kind WRITE setKind)
    Q_PROPERTY(int readOnly READ readOnly)
public:
    enum Kind { Plain = 0, Bold = 1, Framed = 4 };
    Q_ENUM(Kind)
    int width() const { return width_; }
    void setWidth(int w) { width_ = w; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    Kind kind() const { return kind_; }
    void setKind(Kind k) { kind_ = k; }
    int readOnly() const { return 3; }

private:
    int width_ = 64;
    bool visible_ = true;
    Kind kind_ = Bold;
};

namespace {

enum class Kind { Integer, Boolean, Text };

class FormSettingsProperties : public ::testing::Test {
protected:
    Catalogue catalogue;
    TFormSettings* form = catalogue.userConfig()->EnsureFormSettings(QStringLiteral("TfrmTest"));

    void read(Kind kind, QObject* c, const QString& name) {
        switch (kind) {
        case Kind::Integer:
            return form->ReadIntegerProperty(c, name);
        case Kind::Boolean:
            return form->ReadBooleanProperty(c, name);
        case Kind::Text:
            return form->ReadStringProperty(c, name);
        }
    }
    void write(Kind kind, QObject* c, const QString& name) {
        switch (kind) {
        case Kind::Integer:
            return form->WriteIntegerProperty(c, name);
        case Kind::Boolean:
            return form->WriteBooleanProperty(c, name);
        case Kind::Text:
            return form->WriteStringProperty(c, name);
        }
    }
};

// Read first: the design value stays and is recorded. Written and read again: the written value comes
// back over the design value.
TEST_F(FormSettingsProperties, FirstReadRecordsLaterReadsRestore) {
    QWidget widget;
    widget.setObjectName(QStringLiteral("panel"));
    widget.setMinimumWidth(120);
    widget.setFocusPolicy(Qt::TabFocus);
    TestColumn column;
    column.setObjectName(QStringLiteral("col'Name")); // a quote in the name is a character like any other

    const struct {
        const char* label;
        QObject* component;
        const char* name;     // as the settings write it
        const char* property; // as the meta-object spells it
        Kind kind;
        QVariant design, changed;
        const char* recorded;
    } rows[] = {
        {"widget integer", &widget, "MinimumWidth", "minimumWidth", Kind::Integer, 120, 200, "120"},
        {"widget Boolean", &widget, "Enabled", "enabled", Kind::Boolean, true, false, "1"},
        {"widget enumeration", &widget, "FocusPolicy", "focusPolicy", Kind::Integer, int(Qt::TabFocus),
         int(Qt::StrongFocus), "1"},
        {"column integer", &column, "Width", "width", Kind::Integer, 64, 90, "64"},
        {"column Boolean", &column, "Visible", "visible", Kind::Boolean, true, false, "1"},
        {"column enumeration", &column, "Kind", "kind", Kind::Integer, int(TestColumn::Bold),
         int(TestColumn::Framed), "1"},
        {"column text twin", &column, "width", "width", Kind::Text, 64, 75, "64"},
        {"column Boolean as text", &column, "visible", "visible", Kind::Text, true, false, "1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const QString name = QString::fromUtf8(r.name);
        const QString key = r.component->objectName() + QLatin1Char('.') + name;
        const auto value = [&] { return r.component->property(r.property).toInt(); };
        const auto set = [&](const QVariant& v) { ASSERT_TRUE(r.component->setProperty(r.property, v)); };

        set(r.design);
        ASSERT_TRUE(TFormSettings::ExistsProperty(r.component, name));
        EXPECT_EQ(form->GetItem(key), nullptr);
        read(r.kind, r.component, name);
        EXPECT_EQ(value(), r.design.toInt());
        ASSERT_NE(form->GetItem(key), nullptr);
        EXPECT_EQ(form->ReadValue(key), QString::fromUtf8(r.recorded));

        set(r.changed);
        write(r.kind, r.component, name);
        set(r.design); // the window is made again with its design values
        read(r.kind, r.component, name);
        EXPECT_EQ(value(), r.changed.toInt());
    }
}

// Names that select no readable and writable property, and stored values a property cannot take, are
// ignored: the component keeps its value and nothing is recorded.
TEST_F(FormSettingsProperties, UnknownPropertiesAndBadValuesAreIgnored) {
    QWidget widget;
    widget.setObjectName(QStringLiteral("panel"));
    TestColumn column;
    column.setObjectName(QStringLiteral("col"));

    const struct {
        QObject* component;
        const char* name;
    } unknown[] = {
        {&column, "NoSuchProperty"}, {&column, ""}, {&column, "readOnly"},
        {&widget, "Width"}, // a widget's width is read-only: its placement is the form manager's
        {&column, "Width.Height"},
    };
    for (const auto& u : unknown) {
        const QString name = QString::fromUtf8(u.name);
        EXPECT_FALSE(TFormSettings::ExistsProperty(u.component, name)) << u.name;
        const QString key = u.component->objectName() + QLatin1Char('.') + name;
        form->WriteValue(key, QStringLiteral("5")); // a stored value for it changes nothing
        for (Kind kind : {Kind::Integer, Kind::Boolean, Kind::Text}) {
            read(kind, u.component, name);
            write(kind, u.component, name);
        }
        EXPECT_EQ(form->ReadValue(key), "5") << u.name;
    }
    EXPECT_FALSE(TFormSettings::ExistsProperty(nullptr, QStringLiteral("Width")));
    EXPECT_EQ(column.width(), 64);

    // Stored texts a property cannot take leave it as it is.
    const struct {
        const char* name;
        Kind kind;
        const char* stored;
    } bad[] = {
        {"Width", Kind::Integer, "wide"},
        {"Width", Kind::Text, "wide"},
        {"Kind", Kind::Integer, "3"}, // no such enumeration value
        {"Kind", Kind::Text, "Framed"},
    };
    for (const auto& b : bad) {
        form->WriteValue(QStringLiteral("col.") + QString::fromUtf8(b.name), QString::fromUtf8(b.stored));
        read(b.kind, &column, QString::fromUtf8(b.name));
        EXPECT_EQ(column.width(), 64) << b.stored;
        EXPECT_EQ(column.kind(), TestColumn::Bold) << b.stored;
    }
}

} // namespace

#include "FormSettingsPropertiesTest.moc"
