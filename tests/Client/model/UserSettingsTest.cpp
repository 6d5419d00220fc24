// The logged-in user's configuration: the per-user objects made with it, the look-ups by key of form
// settings, pages and drawings, form-settings values, and the pictures of the drawings.
#include "Client/model/BusinessClasses.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/access/CardAccess.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/Fake1C.h"

#include <QFont>
#include <QImage>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Checks the TUserConfig that a test catalogue supplies, from the per-user objects attached to it
// down to single stored values. The two creation tests build their own Catalogue, because the
// units provider and the resolver registration must be in place before it exists; the other tests
// use a fixture with a fresh catalogue each. Ensure calls make an object on first use and return
// the same one afterwards, while the Get look-ups of forms and items return null until then. The
// units provider and the Qt message handler are process-wide, so a test that installs one also
// puts the old state back.
class TextProvider : public IUnitsProvider {
public:
    QString UnitsXML() override { return QStringLiteral("<MNatureCol/>"); }
};

// At namespace scope because qInstallMessageHandler takes a plain function pointer, so keepMessage
// cannot capture a local list. The contents outlive a test: clear it before installing the
// handler.
QStringList messages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    messages << text;
}

// config is initialised from catalogue, so it must stay declared after it; members are initialised
// in declaration order.
class UserSettings : public ::testing::Test {
protected:
    Catalogue catalogue;
    TUserConfig* config = catalogue.userConfig();
    template <class T> T* make() { return catalogue.make<T>(); }
};

// Takes the class name as the model knows it, without the T of the C++ type: "UserConfig" for
// TUserConfig.
int count(const Catalogue& c, const char* cls) {
    return c.space().extent(c.model().findClass(QString::fromLatin1(cls))).count();
}

TEST(UserConfigCreation, PerUserObjectsOnceInOrder) {
    // The provider is present only while the catalogue is constructed and is cleared right after,
    // so the XML checked at the end comes from a provider that was there at construction.
    SetUnitsProvider(std::make_shared<TextProvider>());
    Catalogue catalogue;
    SetUnitsProvider(nullptr);
    TUserConfig* config = catalogue.userConfig();
    // Made in this order, each linked to the configuration.
    const osys::Object* made[] = {config->GetFavorites(),        config->GetMeasurementManager(),
                                  config->GetDrawPages(),        config->GetDrawSortamentEx(),
                                  config->GetPerlaxIntegrator(), config->GetClassificationDispatcher()};
    // sessionSerial has to grow along the array, so the array order is the expected order of
    // creation. The ASSERT stops the test before a null entry is dereferenced, in this round or as
    // made[i - 1] in the next.
    for (size_t i = 0; i < std::size(made); ++i) {
        ASSERT_NE(made[i], nullptr) << i;
        if (i > 0)
            EXPECT_LT(made[i - 1]->sessionSerial(), made[i]->sessionSerial()) << i;
    }
    for (const char* cls : {"UserConfig", "Favorites", "MeasurementManager", "DrawPages", "DrawSortamentEx",
                            "PerlaxIntegrator", "ClassificationDispatcher"})
        EXPECT_EQ(count(catalogue, cls), 1) << cls;
    // The measurement manager asked the units provider.
    EXPECT_EQ(config->GetMeasurementManager()->GetXml(), "<MNatureCol/>");
    EXPECT_EQ(config->GetMeasurementManager()->GetOwner(), config);
}

// The outside-document login is enabled exactly when the resolver class can be created; a missing
// resolver is no message.
TEST(UserConfigCreation, OutsideDocumentLoginFollowsTheResolver) {
    SetUnitsProvider(std::make_shared<TextProvider>());
    // true has to come first: its round ends by revoking the resolver, which leaves none
    // registered for the false round and for the throw expected after the loop.
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered);
        if (registered)
            testsupport::RegisterFakeResolver();
        messages.clear();
        // Installed before the catalogue is built and removed after the inner scope has destroyed
        // it, so messages from both construction and destruction are caught.
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        {
            Catalogue catalogue;
            EXPECT_EQ(catalogue.userConfig()->GetPerlaxIntegrator()->GetEnabled(), registered);
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        if (registered) {
            EXPECT_FALSE(CreateCardAccess().isNull());
            testsupport::RevokeFakeResolver();
        }
    }
    // Called directly, the missing resolver is an exception; the catalogue built without one above
    // turned the same condition into a disabled integrator and no message.
    EXPECT_THROW(CreateCardAccess(), automation::Error);
    SetUnitsProvider(nullptr);
}

// Keys from settings files may hold quotes: they are found like any other and never mix.
TEST_F(UserSettings, LookUpsByKey) {
    // The first and last names differ only in case and must give two different objects, so keys
    // are compared case-sensitively.
    const char* const names[] = {"TfrmMain", "Tfrm'Quote", "O'Brien') or (true", "", "tfrmmain"};
    std::vector<TFormSettings*> forms;
    for (const char* n : names) {
        const QString name = QString::fromUtf8(n);
        EXPECT_EQ(config->GetFormSettings(name), nullptr) << n;
        TFormSettings* settings = config->EnsureFormSettings(name);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetName(), name);
        EXPECT_EQ(settings->GetConfig(), config);
        EXPECT_EQ(config->EnsureFormSettings(name), settings) << n;
        EXPECT_EQ(config->GetFormSettings(name), settings) << n;
        for (TFormSettings* other : forms)
            EXPECT_NE(other, settings) << n;
        forms.push_back(settings);

        // Items are looked up within their form by the full text of the name. ".Height" is not
        // ensured anywhere, so GetItem has to return null for it and must not create it.
        TFormSettingsItem* item = settings->EnsureItem(name + QStringLiteral(".Width"));
        EXPECT_EQ(settings->GetItem(name + QStringLiteral(".Width")), item) << n;
        EXPECT_EQ(settings->EnsureItem(name + QStringLiteral(".Width")), item) << n;
        EXPECT_EQ(item->GetFormSettings(), settings);
        EXPECT_EQ(settings->GetItem(name + QStringLiteral(".Height")), nullptr) << n;
    }
    // Two EnsureFormSettings calls for each of five names leave five objects, not ten.
    EXPECT_EQ(TFormSettingsList(config, TUserConfig::M_formSettings).Count(), int(std::size(names)));

    TFontManagedPage* page = config->EnsureFontManagedPage(6);
    EXPECT_EQ(config->EnsureFontManagedPage(6), page);
    EXPECT_NE(config->EnsureFontManagedPage(7), page);
    EXPECT_EQ(page->GetOwner(), config->GetDrawPages());
    EXPECT_EQ(page->GetId(), 6);
    EXPECT_EQ(page->GetFont().pointSize(), 8);
    EXPECT_EQ(page->GetFontColor(), 0);
    EXPECT_EQ(page->GetColorAbilited(), 0);
    EXPECT_EQ(page->GetColorNotAbilited(), 0);
    EXPECT_FALSE(page->GetChecked());
    // Must stay ahead of the loop below: so far only pages 6 and 7 exist, but the loop ensures
    // five more ids.
    EXPECT_EQ(config->GetDrawPages()->GetElement().Count(), 2);
    // Ids 1 and 5 are the ends of the range with ability; 0 and 6 lie just outside it.
    for (qint32 id : {0, 1, 5, 6, 13, 14})
        EXPECT_EQ(config->EnsureFontManagedPage(id)->GetWithAbility(), id >= 1 && id <= 5) << id;

    TSortamentExDrawing* drawing = config->EnsureSortamentExDrawing(2);
    EXPECT_EQ(config->EnsureSortamentExDrawing(2), drawing);
    EXPECT_NE(config->EnsureSortamentExDrawing(0), drawing);
    EXPECT_EQ(drawing->GetOwner(), config->GetDrawSortamentEx());
    EXPECT_EQ(drawing->GetOptions(), 2);
    EXPECT_EQ(drawing->GetColor(), 0);
    EXPECT_EQ(drawing->GetBitmap(), nullptr);
}

TEST_F(UserSettings, FormSettingsValues) {
    TFormSettings* form = config->EnsureFormSettings(QStringLiteral("TfrmValues"));
    // ReadInteger falls back to its default when the text is no 32-bit number: 99999999999 is
    // above 2147483647, so it gives 5. ReadBoolean is true only for the exact text "1" in these
    // rows, so " 1" reads as integer 1 but as false.
    const struct {
        const char* stored; // nullptr: no item
        qint32 integer;     // ReadInteger with default 5
        bool boolean;       // ReadBoolean with default true
    } rows[] = {
        {"42", 42, false},  {"-7", -7, false},   {"1", 1, true},    {"0", 0, false},
        {"true", 5, false}, {"", 5, false},      {"abc", 5, false}, {"99999999999", 5, false},
        {" 1", 1, false},   {nullptr, 5, false},
    };
    int n = 0;
    for (const auto& r : rows) {
        const QString name = QStringLiteral("item%1").arg(n++);
        if (r.stored)
            form->WriteValue(name, QString::fromUtf8(r.stored));
        // ReadInteger has to run before ReadBoolean for the nullptr row: it creates the missing
        // item empty, and ReadBoolean then finds an empty item and gives false, not its default
        // true.
        EXPECT_EQ(form->ReadInteger(name, 5), r.integer) << name.toStdString();
        EXPECT_EQ(form->ReadBoolean(name, true), r.boolean) << name.toStdString();
        // Reading created the item when it was missing, empty.
        ASSERT_NE(form->GetItem(name), nullptr);
        EXPECT_EQ(form->ReadValue(name), QString::fromUtf8(r.stored ? r.stored : ""));
    }
    form->WriteIntegerValue(QStringLiteral("n"), -12);
    EXPECT_EQ(form->ReadValue(QStringLiteral("n")), "-12");
    form->WriteBooleanValue(QStringLiteral("b"), true);
    EXPECT_EQ(form->ReadValue(QStringLiteral("b")), "1");
    form->WriteBooleanValue(QStringLiteral("b"), false);
    EXPECT_EQ(form->ReadValue(QStringLiteral("b")), "0");
    // Ten rows plus "n" and "b" make 12; writing "b" twice reuses its item.
    EXPECT_EQ(form->GetItems().Count(), int(std::size(rows)) + 2);
}

TEST_F(UserSettings, DrawingKeepsItsOwnPicture) {
    TSortamentExDrawing* drawing = config->EnsureSortamentExDrawing(1);
    {
        // The source is repainted and then destroyed at the end of this scope, so the checks after
        // it hold only if the drawing kept neither the pointer nor a live view of the pixels.
        QImage source(4, 3, QImage::Format_RGB32);
        source.fill(Qt::red);
        drawing->SetBitmap(&source);
        source.fill(Qt::blue); // the drawing's copy does not follow
    }
    ASSERT_NE(drawing->GetBitmap(), nullptr);
    EXPECT_EQ(drawing->GetBitmap()->size(), QSize(4, 3));
    EXPECT_EQ(drawing->GetBitmap()->pixelColor(1, 1), QColor(Qt::red));
    // A pointer from GetBitmap stays the same across a second SetBitmap, but size and pixels
    // behind it change: 4x3 red becomes 2x2 green.
    const QImage* own = drawing->GetBitmap();
    QImage other(2, 2, QImage::Format_RGB32);
    other.fill(Qt::green);
    drawing->SetBitmap(&other);
    EXPECT_EQ(drawing->GetBitmap(), own); // written into the drawing's own picture
    EXPECT_EQ(drawing->GetBitmap()->pixelColor(0, 0), QColor(Qt::green));
    // Null takes the picture away, which returns the drawing to the state of one just ensured.
    drawing->SetBitmap(nullptr);
    EXPECT_EQ(drawing->GetBitmap(), nullptr);
}

} // namespace
