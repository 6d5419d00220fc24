/*
 * Checks how texts are localized, both as single strings and as properties of Qt object trees. An
 * inactive localizer returns strings unchanged but trims captions in a tree; an active one looks a
 * text up in its dictionary and otherwise treats it as missing, by default marking it like
 * "##abc##". Tree tests start from a small form whose texts carry stray blanks, so a property that
 * was written can be told from one left alone. Options and exclusion rules decide what is touched.
 * The global localizer is shared by the whole process, so the last test puts a default one back.
 */
#include "Client/base/Localization.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A small form as the form manager would hand it over: texts written with stray blanks.
struct Form {
    // The root of the Qt ownership tree: the other members are its children or grandchildren, so
    // their raw pointers stay valid as long as the form does and need no delete.
    QDialog dialog;
    QGroupBox* box;
    QLabel* label;
    QLineEdit* edit;
    QPushButton* button;
    QComboBox* combo;
    QToolBar* bar;
    QAction* action;

    Form() {
        dialog.setObjectName("frmTest");
        dialog.setWindowTitle("  Свойства объекта ");
        box = new QGroupBox(" Группа ", &dialog);
        box->setObjectName("gbMain");
        label = new QLabel(" Наименование: ", box);
        label->setObjectName(" lblName ");
        label->setToolTip(" подсказка ");
        edit = new QLineEdit("  сталь  ", box);
        button = new QPushButton("\tОК ", &dialog);
        combo = new QComboBox(&dialog);
        // Being editable gives the combo box an inner line edit, which a walk over the children
        // could mistake for a line edit of the form.
        combo->setEditable(true);
        combo->setCurrentText(" значение ");
        bar = new QToolBar(" Панель ", &dialog);
        action = new QAction(" В&ыход ", &dialog);
        action->setObjectName("actExit");
    }
};

// Records the objects in the order their properties are visited.
class RecordingLocalizer : public TDefaultLocalizer {
public:
    mutable QStringList visited;
    // The walk asks for the section of each object it handles, so noting the name here yields the
    // visiting order without altering the result. The list is mutable because this method is
    // const.
    QString GetSection(const QObject* object) const override {
        visited << object->objectName();
        return TDefaultLocalizer::GetSection(object);
    }
};

} // namespace

TEST(Localizer, StartsInactiveAndReturnsEveryTextUnchanged) {
    TDefaultLocalizer loc;
    EXPECT_FALSE(loc.Active());
    EXPECT_EQ(loc.Options(), 0u);
    EXPECT_EQ(loc.MissingTextMode(), TCustomLocalizer::mtFormat);
    EXPECT_EQ(loc.MissingTextFormat(), "##%s##");
    for (const QString& text :
         {QString("Удалить?"), QString("не зарегистрирован"), QString("  с пробелами "), QString()}) {
        // String calls do not trim: the padded text comes back with its blanks, unlike the
        // captions handled by LocalizeComponent.
        EXPECT_EQ(loc.LocalizeString(text), text);
        EXPECT_EQ(loc.Translate(text, "Form captions", "frmMain", "QLabel", "Caption"), text);
        EXPECT_EQ(LocalizeString(text), text); // the global one behaves alike
    }
}

TEST(Localizer, ActiveTranslation) {
    TDefaultLocalizer loc;
    loc.SetActive(true);
    EXPECT_EQ(loc.LocalizeString("Удалить?"), "##Удалить?##");
    EXPECT_EQ(loc.Translate("нет перевода"), "##нет перевода##");
    EXPECT_EQ(loc.Translate(""), "");

    // A dictionary answers only once it has a source; it keys texts by their fingerprint.
    loc.Dictionary().SetEntry(TStringsDictionary::KeyOf("Удалить?"), "Delete?");
    EXPECT_EQ(loc.Translate("Удалить?"), "##Удалить?##");
    loc.Dictionary().SetSourceName("en.dic");
    EXPECT_EQ(loc.Translate("Удалить?"), "Delete?");
    EXPECT_EQ(loc.LocalizeString("Удалить?"), "Delete?");
    // With the dictionary in use, a text that has no entry still falls back to the missing-text
    // format.
    EXPECT_EQ(loc.Translate("Нет"), "##Нет##");
    EXPECT_EQ(TStringsDictionary::KeyOf("Удалить?").size(), 16);
    EXPECT_EQ(TStringsDictionary::KeyOf("Удалить?"), TStringsDictionary::KeyOf("Удалить?").toUpper());

    // Option 4 keeps Translate out of it, but not the messages.
    loc.SetOptions(TCustomLocalizer::loNoTranslate);
    EXPECT_EQ(loc.Translate("Нет"), "Нет");
    EXPECT_EQ(loc.LocalizeString("Нет"), "##Нет##");
}

TEST(Localizer, MissingTextModes) {
    TCustomLocalizer loc;
    loc.SetActive(true);
    // Each row gives mode, format and result for "abc". Filling replaces every character, so three
    // letters become "***". In a format "%%" turns into "%" and only the first "%s" takes the
    // text, so "100%% [%s] %s %d" becomes "100% [abc] %s %d" with the later placeholders left
    // standing. Mode 7 gives an empty text.
    const struct {
        uint8_t mode;
        QString format;
        QString expected;
    } rows[] = {
        {TCustomLocalizer::mtEmpty, "", ""},
        {TCustomLocalizer::mtText, "", "abc"},
        {TCustomLocalizer::mtFill, "", "***"},
        {TCustomLocalizer::mtFormat, "##%s##", "##abc##"},
        {TCustomLocalizer::mtFormat, "100%% [%s] %s %d", "100% [abc] %s %d"},
        {7, "", ""},
    };
    loc.SetMissingTextFillChar('*');
    for (const auto& r : rows) {
        loc.SetMissingTextMode(r.mode);
        loc.SetMissingTextFormat(r.format);
        // The mode is cast to int because a uint8_t would be streamed as a character in the
        // failure message.
        EXPECT_EQ(loc.Translate("abc"), r.expected) << int(r.mode);
    }
}

TEST(Localizer, BoolToTextIsCachedPerLocalizer) {
    TDefaultLocalizer loc;
    EXPECT_EQ(loc.BoolToText(true), "Да");
    EXPECT_EQ(loc.BoolToText(false), "Нет");
    // Both words were already fetched while the localizer was inactive, so activating it now comes
    // too late to change them.
    loc.SetActive(true);
    EXPECT_EQ(loc.BoolToText(true), "Да"); // the first answer holds
    // Activated before its first question, this one caches the marked word instead, which shows
    // that the cache belongs to the instance.
    TDefaultLocalizer active;
    active.SetActive(true);
    EXPECT_EQ(active.BoolToText(false), "##Нет##");
    EXPECT_EQ(Localizer().BoolToText(true), "Да");
}

TEST(Localizer, InactiveLocalizerTrimsCaptionsAndTextsOnly) {
    Form f;
    TDefaultLocalizer loc;
    loc.LocalizeComponent(&f.dialog);
    EXPECT_EQ(f.dialog.windowTitle(), "Свойства объекта");
    EXPECT_EQ(f.box->title(), "Группа");
    EXPECT_EQ(f.label->text(), "Наименование:");
    EXPECT_EQ(f.edit->text(), "сталь");
    // A leading tab is trimmed just like a blank.
    EXPECT_EQ(f.button->text(), "ОК");
    EXPECT_EQ(f.action->text(), "В&ыход");
    // Names, hints, a tool bar's title and a combo box's entry (also through its inner editor) stay.
    EXPECT_EQ(f.label->objectName(), " lblName ");
    EXPECT_EQ(f.label->toolTip(), " подсказка ");
    EXPECT_EQ(f.bar->windowTitle(), " Панель ");
    EXPECT_EQ(f.combo->currentText(), " значение ");
}

TEST(Localizer, ActiveLocalizerTranslatesVisitedProperties) {
    Form f;
    TDefaultLocalizer loc;
    loc.SetActive(true);
    loc.LocalizeComponent(&f.dialog);
    // Trimming comes before translating, so the marks enclose "Свойства объекта" without its outer
    // blanks.
    EXPECT_EQ(f.dialog.windowTitle(), "##Свойства объекта##");
    EXPECT_EQ(f.label->text(), "##Наименование:##");
    EXPECT_EQ(f.action->text(), "##В&ыход##");
    EXPECT_EQ(f.label->objectName(), " lblName ");
}

TEST(Localizer, ChildrenAreVisitedBeforeTheirOwner) {
    QDialog dialog;
    dialog.setObjectName("form");
    auto* a = new QGroupBox(&dialog);
    a->setObjectName("a");
    auto* a1 = new QLabel(a);
    a1->setObjectName("a1");
    auto* b = new QLabel(&dialog);
    b->setObjectName("b");
    RecordingLocalizer loc;
    loc.LocalizeComponent(&dialog);
    // The walk goes depth first with siblings in order of creation: a1 before its parent a, then
    // b, and the form last.
    EXPECT_EQ(loc.visited, (QStringList{"a1", "a", "b", "form"}));
}

TEST(Localizer, ControlsThatKeepTheirTexts) {
    Form f;
    // A tool button showing an action keeps the action's caption, and nothing inside it is visited.
    auto* shown = new QAction(" Показать ", &f.dialog);
    auto* tool = new QToolButton(&f.dialog);
    tool->setDefaultAction(shown);
    // As a child of the tool button, this label shows that the walk does not go below a button
    // with a default action.
    auto* inner = new QLabel(" внутри ", tool);

    TDefaultLocalizer loc;
    // Excluding a control takes out everything inside it too, so the label and the line edit in
    // the box keep their blanks.
    loc.LocalizeComponents().ExcludeControl(f.box);
    loc.LocalizeComponent(&f.dialog);
    EXPECT_EQ(f.box->title(), " Группа ");
    EXPECT_EQ(f.label->text(), " Наименование: ");
    EXPECT_EQ(f.edit->text(), "  сталь  ");
    EXPECT_EQ(inner->text(), " внутри ");
    EXPECT_EQ(shown->text(), "Показать"); // localized as an action of the form
    // The button takes its text from its default action, so it changes along with the action
    // although the walk passes the button over.
    EXPECT_EQ(tool->text(), "Показать");
    EXPECT_EQ(f.button->text(), "ОК");

    // Excluding by exact class leaves descendants alone.
    TDefaultLocalizer byClass;
    Form g;
    byClass.LocalizeComponents().ExcludeClass("QAbstractButton");
    // The box is exactly a QGroupBox, so this rule applies to it, whereas the push button merely
    // descends from the class named above.
    byClass.LocalizeComponents().ExcludeClass("QGroupBox");
    byClass.LocalizeComponent(&g.dialog);
    EXPECT_EQ(g.box->title(), " Группа ");
    EXPECT_EQ(g.button->text(), "ОК");

    // Components are left alone entirely with option 1.
    TDefaultLocalizer off;
    Form h;
    off.SetOptions(TCustomLocalizer::loNoComponents);
    off.LocalizeComponent(&h.dialog);
    EXPECT_EQ(h.dialog.windowTitle(), "  Свойства объекта ");
}

TEST(Localizer, DestroyedControlLeavesTheExclusions) {
    TLocalizeComponents rules;
    auto* label = new QLabel;
    // The address serves only as a key after the delete. An entry left behind could wrongly match
    // a later control created at the same address.
    const QObject* address = label;
    rules.ExcludeControl(label);
    EXPECT_TRUE(rules.IsControlExcluded(address));
    delete label;
    EXPECT_FALSE(rules.IsControlExcluded(address));
}

TEST(Localizer, PropertyRules) {
    TLocalizeComponents rules;
    EXPECT_TRUE(rules.IsPropertyLocalizable("Hint", &QLabel::staticMetaObject)); // no rules: everything
    // The first included name turns "everything" into a closed list: "Hint", accepted just above,
    // is refused in the rows below.
    rules.IncludeProperty("Caption");
    rules.IncludeProperty("caption"); // already there
    // An exclusion wins over an inclusion and reaches descendants, so QPushButton is refused as
    // well. ExcludeClass differs in matching the exact class only.
    rules.ExcludeProperty("Caption", "QAbstractButton");
    EXPECT_EQ(rules.IncludedProperties.Count(), 1);
    const struct {
        QString prop;
        const QMetaObject* cls;
        bool localizable;
    } rows[] = {
        {"Caption", &QLabel::staticMetaObject, true},
        {"CAPTION", &QLabel::staticMetaObject, true},
        {"Hint", &QLabel::staticMetaObject, false},
        {"Caption", &QAbstractButton::staticMetaObject, false},
        {"Caption", &QPushButton::staticMetaObject, false}, // descendants of an excluded class too
        {"Caption", nullptr, false},                        // no class: any entry of that name
    };
    for (const auto& r : rows)
        EXPECT_EQ(rules.IsPropertyLocalizable(r.prop, r.cls), r.localizable) << r.prop.toStdString();
}

TEST(Localizer, PropertyNamesOfQtProperties) {
    // The rules and LocalizeProperty work with these names rather than Qt's. The mapping depends
    // on the class: "text" is "Caption" on a label or button but stays "text" on a line edit, and
    // names without a mapping, such as "toolTip", pass through.
    const struct {
        const QMetaObject* cls;
        const char* qtName;
        QString name;
    } rows[] = {
        {&QLabel::staticMetaObject, "objectName", "Name"},
        {&QDialog::staticMetaObject, "windowTitle", "Caption"},
        {&QLabel::staticMetaObject, "text", "Caption"},
        {&QPushButton::staticMetaObject, "text", "Caption"},
        {&QAction::staticMetaObject, "text", "Caption"},
        {&QGroupBox::staticMetaObject, "title", "Caption"},
        {&QLineEdit::staticMetaObject, "text", "text"},
        {&QComboBox::staticMetaObject, "currentText", "Text"},
        {&QLabel::staticMetaObject, "toolTip", "toolTip"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TCustomLocalizer::PropertyName(r.cls, r.qtName), r.name) << r.qtName;
}

TEST(Localizer, SectionsAndKeys) {
    Form f;
    TDefaultLocalizer loc;
    QAction loose;
    loose.setObjectName("actLoose");
    // Having a parent is not enough to get a form's section: the application is no form, so this
    // action falls back to its own name, like the one without a parent.
    QAction appOwned(qApp);
    appOwned.setObjectName("actApp");
    QLabel window;
    window.setObjectName("lblWindow");
    EXPECT_EQ(loc.GetSection(&f.dialog), "Form captions");
    // The label sits in the group box, yet its section is the name of the form and not that of its
    // direct parent.
    EXPECT_EQ(loc.GetSection(f.label), "frmTest");
    EXPECT_EQ(loc.GetSection(f.action), "frmTest");
    EXPECT_EQ(loc.GetSection(&loose), "actLoose");
    EXPECT_EQ(loc.GetSection(&appOwned), "actApp");
    EXPECT_EQ(loc.GetSection(nullptr), "");
    EXPECT_EQ(loc.GetKeyName(f.action), "actExit");
    EXPECT_EQ(loc.GetKeyName(nullptr), "");
}

TEST(Localizer, LocalizePropertyAndAction) {
    Form f;
    TDefaultLocalizer loc;
    loc.SetActive(true);
    // The text to translate comes from the argument, so whatever the label showed before is
    // replaced.
    loc.LocalizeProperty(f.label, "Caption", "Марка");
    EXPECT_EQ(f.label->text(), "##Марка##");
    loc.LocalizeProperty(f.edit, "Text", "текст");
    EXPECT_EQ(f.edit->text(), "##текст##");
    loc.LocalizeProperty(f.label, "NoSuchProperty", "x"); // nothing to write

    loc.LocalizeAction(f.action, "В&ыход");
    EXPECT_EQ(f.action->text(), "##В&ыход##");
    // The hint gets the caption without its mnemonic mark: "В&ыход" becomes "Выход" before it is
    // translated.
    EXPECT_EQ(f.action->toolTip(), "##Выход##");

    // An excluded component receives nothing; with option 1 it receives the text as it is.
    loc.LocalizeComponents().ExcludeControl(f.edit);
    loc.LocalizeProperty(f.edit, "Text", "другой");
    EXPECT_EQ(f.edit->text(), "##текст##");
    // The line edit is still excluded at this point, so option 1 must be considered before the
    // exclusions. The text arrives without marks although the localizer is active.
    loc.SetOptions(TCustomLocalizer::loNoComponents);
    loc.LocalizeProperty(f.edit, "Text", "другой");
    EXPECT_EQ(f.edit->text(), "другой");
}

TEST(Localizer, ExternalModuleIsNeverLoaded) {
    TDefaultLocalizer loc;
    loc.SetActive(true);
    EXPECT_FALSE(loc.ExternalLocalizer().IsLoaded());
    EXPECT_EQ(loc.ExternalLocalizer().Translate("Текст", "", "", "", ""), "");
    loc.ExternalLocalizer().ShowViewer(nullptr);
    loc.ExternalLocalizer().Unload();
    // The empty answer of the external module must not pass for a translation, so the text is
    // still reported as missing.
    EXPECT_EQ(loc.Translate("Текст"), "##Текст##");
}

TEST(Localizer, InstallingReplacesTheGlobalLocalizer) {
    // Ownership moves to the global slot, and the returned raw pointer only serves to identify the
    // installed object.
    TCustomLocalizer* installed = InstallLocalizer(std::make_unique<TCustomLocalizer>());
    EXPECT_EQ(&Localizer(), installed);
    // Null installs a fresh default localizer, so tests run later in the same process do not meet
    // the plain one installed above.
    InstallLocalizer(nullptr);
    EXPECT_NE(dynamic_cast<TDefaultLocalizer*>(&Localizer()), nullptr);
}
