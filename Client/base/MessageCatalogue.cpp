/*
 * Reads the compiled-in JSON catalogue into memory and answers from it: message registrations,
 * captions for new objects, search condition texts and search button captions. The first call that
 * needs the data parses it, and later calls share the same constant tables. Registration hands the
 * texts to the message list group by group, while the caption functions look up a row or index and
 * in some cases pass the result through the localizer.
 */
#include "Client/base/MessageCatalogue.h"

#include "Client/base/Localization.h"
#include "platform/objectsystem/core/Object.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <vector>

// The resources of a static library are linked in only when something names them.
static void InitMessageResources() {
    // The macro declares an external function, so it has to be expanded outside any namespace;
    // hence this wrapper stands above the anonymous one.
    Q_INIT_RESOURCE(Messages);
}

namespace {

struct CatalogueData {
    struct Block {
        QString group;
        QStringList texts;
    };
    // Rows are filled by position, so swapping the two plain strings here would compile and
    // silently exchange ancestor and caption.
    struct CaptionRow {
        QStringList classes;
        QString descendantsOf;
        QString caption;
    };
    std::vector<Block> registrations;
    std::vector<CaptionRow> newObjectCaptions;
    QStringList conditionTexts;
    QStringList kindTexts;
    QStringList searchButtons;
};

// A value that is not an array gives an empty list; an element that is not a string becomes an
// empty text, so later elements keep their index.
QStringList ToStringList(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

CatalogueData ReadCatalogue() {
    InitMessageResources();
    CatalogueData data;
    QFile file(QStringLiteral(":/Client/base/messages.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("message catalogue: the compiled-in data is missing");
        return data;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning() << "message catalogue: unreadable data:" << error.errorString() << "at" << error.offset;
        return data;
    }
    const QJsonObject root = doc.object();
    for (const QJsonValue& v : root.value("registrations").toArray()) {
        const QJsonObject block = v.toObject();
        data.registrations.push_back({block.value("group").toString(), ToStringList(block.value("texts"))});
    }
    for (const QJsonValue& v : root.value("newObjectCaptions").toArray()) {
        const QJsonObject row = v.toObject();
        data.newObjectCaptions.push_back({ToStringList(row.value("classes")),
                                          row.value("descendantsOf").toString(),
                                          row.value("caption").toString()});
    }
    for (const QJsonValue& v : root.value("searchConditions").toArray()) {
        const QJsonArray pair = v.toArray();
        // Both lists grow together, so the row's position is the kind; a short row adds empty
        // texts rather than shifting the kinds after it.
        data.conditionTexts << pair.at(0).toString();
        data.kindTexts << pair.at(1).toString();
    }
    data.searchButtons = ToStringList(root.value("searchButtons"));
    return data;
}

const CatalogueData& Data() {
    // A failed read is kept too: the tables then stay empty for the rest of the run.
    static const CatalogueData data = ReadCatalogue();
    return data;
}

} // namespace

void LoadMessageCatalogue() {
    for (const auto& block : Data().registrations) {
        SetResStringGroup(block.group);
        for (const QString& text : block.texts)
            RegisterResString(text);
        // Leaves the group, so that texts registered later do not fall into this block's.
        SetResStringGroup({});
    }
}

QString NewObjectCaption(const QStringList& classAndAncestors) {
    if (classAndAncestors.isEmpty())
        return {};
    const QString& cls = classAndAncestors.first();
    // The first matching row wins, so an ancestry row placed before an exact one takes precedence.
    for (const auto& row : Data().newObjectCaptions) {
        if (row.classes.contains(cls))
            return row.caption;
        if (!row.descendantsOf.isEmpty() && classAndAncestors.contains(row.descendantsOf))
            return row.caption;
    }
    return cls;
}

QString NewObjectCaption(const QString& className) {
    return NewObjectCaption(QStringList{className});
}

QString SearchConditionText(int kind) {
    const QStringList& texts = Data().conditionTexts;
    if (kind < 0 || kind >= texts.size())
        return {};
    // Kind 7 comes back as written, kind 8 goes through the localizer.
    return kind >= 8 ? Localizer().Translate(texts.at(kind)) : texts.at(kind);
}

QString SearchKindText(int kind) {
    const QStringList& texts = Data().kindTexts;
    if (kind < 0 || kind >= texts.size())
        return {};
    return (kind == 0 || kind == 7) ? texts.at(kind) : Localizer().Translate(texts.at(kind));
}

QString SearchButtonCaption(TkxButtonType button) {
    const QStringList& captions = Data().searchButtons;
    const int index = int(button);
    if (index < 0 || index >= captions.size())
        return {};
    // The button's numeric value is the index, so the catalogue's order must follow the
    // enumeration.
    return LocalizeString(captions.at(index));
}
