/*
 * Turns a JSON description of catalogue trees, and on request of lists, into declaration objects.
 * ReadCatalogueTrees walks the trees with their roots, nodes and node parts, then the lists, using
 * ReadPart for roots and node parts alike. Missing optional keys become empty values or defaults,
 * while a missing required name or expression ends the whole read through Refuse with an
 * exception.
 */
#include "Client/ui/TreeDeclarations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace {

osys::ListPart ReadPart(const QJsonObject& object) {
    osys::ListPart part;
    part.elementExpression = object.value("expression").toString();
    part.descriptionName = object.value("description").toString();
    part.controllerExpression = object.value("controller").toString();
    return part;
}

[[noreturn]] void Refuse(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

} // namespace

// Throws std::runtime_error on unreadable JSON, a top level that is not an object, or a missing
// required entry. Lists are appended to what the caller's list already holds, and those read
// before a refused entry stay there.
QList<TCatalogueTreeDeclaration> ReadCatalogueTrees(const QByteArray& json, QList<TListDeclaration>* lists) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        Refuse(QStringLiteral("Описание деревьев справочника не читается: %1").arg(error.errorString()));
    QList<TCatalogueTreeDeclaration> result;
    for (const QJsonValue& treeValue : document.object().value("trees").toArray()) {
        const QJsonObject tree = treeValue.toObject();
        TCatalogueTreeDeclaration declaration;
        declaration.name = tree.value("name").toString();
        if (declaration.name.isEmpty())
            Refuse(QStringLiteral("В описании деревьев справочника есть дерево без имени"));
        // -1 marks a kind that is absent or not an integer.
        declaration.kind = tree.value("kind").toInt(-1);
        declaration.renderer = tree.value("renderer").toString();
        declaration.variable = tree.value("variable").toString();
        for (const QJsonValue& root : tree.value("roots").toArray())
            declaration.roots.append(ReadPart(root.toObject()));
        for (const QJsonValue& nodeValue : tree.value("nodes").toArray()) {
            const QJsonObject node = nodeValue.toObject();
            osys::NodeDescription description;
            description.name = node.value("name").toString();
            // The context class falls back to the node's name when the key is absent; an empty
            // string given in the JSON stays empty.
            description.contextClass = node.value("context").toString(description.name);
            description.textExpression = node.value("text").toString();
            // Node pictures come from the window's image handler, not from the declarations.
            description.iconExpression = QStringLiteral("-1");
            const QJsonArray parts = node.value("parts").toArray();
            // The index is needed because a filtered part is recorded by its position: the third
            // part of a node named Group, if filtered, is stored as Group/2.
            for (int i = 0; i < parts.size(); ++i) {
                description.parts.append(ReadPart(parts[i].toObject()));
                if (parts[i].toObject().value("filtered").toBool())
                    declaration.filteredParts.append(QStringLiteral("%1/%2").arg(description.name).arg(i));
            }
            declaration.nodes.append(description);
        }
        result.append(declaration);
    }
    // Without a target the lists section is not looked at, so a nameless list there raises
    // nothing.
    if (!lists)
        return result;
    for (const QJsonValue& listValue : document.object().value("lists").toArray()) {
        const QJsonObject list = listValue.toObject();
        TListDeclaration declaration;
        declaration.name = list.value("name").toString();
        declaration.expression = list.value("expression").toString();
        if (declaration.name.isEmpty() || declaration.expression.isEmpty())
            Refuse(QStringLiteral("В описании списков окна есть список без имени или выражения"));
        declaration.context = list.value("context").toString();
        declaration.elementClass = list.value("element").toString();
        for (const QJsonValue& column : list.value("columns").toArray())
            declaration.columns.append({column.toObject().value("caption").toString(),
                                        column.toObject().value("expression").toString()});
        lists->append(declaration);
    }
    return result;
}
