/*
 * Serves tool declarations by name: a tool's JSON resource is parsed at the first request and kept
 * for the rest of the run, and Tree and List then search the parsed result. A name that is not
 * found throws std::runtime_error. DeclaredObjects is the step after that, running an expression
 * in the evaluator of the space that belongs to the given object system.
 */
#include "Client/tools/common/ToolDeclarations.h"

#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QFile>
#include <map>
#include <stdexcept>

// The resources of a static library are linked in only when something names them: each tool's here.
static void InitToolDeclarationResources() {
    // Q_INIT_RESOURCE must not be used inside a namespace, so this function stays at global scope.
    // A new tool needs its line here as well as its name in DeclaredTools.
    Q_INIT_RESOURCE(CategoryDeclarations);
    Q_INIT_RESOURCE(CodificationDeclarations);
    Q_INIT_RESOURCE(PairsDeclarations);
    Q_INIT_RESOURCE(CoatingsDeclarations);
    Q_INIT_RESOURCE(CompositesDeclarations);
    Q_INIT_RESOURCE(SuppliersDeclarations);
}

namespace {
// Being noreturn lets Tree and List end on this call without a return value.
[[noreturn]] void Refuse(const QString& text) {
    throw std::runtime_error(text.toStdString());
}
} // namespace

const QStringList& DeclaredTools() {
    static const QStringList tools = {QStringLiteral("categories"), QStringLiteral("codifier"),
                                      QStringLiteral("pairs"), QStringLiteral("coatings"),
                                      QStringLiteral("composites"), QStringLiteral("suppliers")};
    return tools;
}

const TToolDeclarations& ToolDeclarations(const QString& tool) {
    // std::map never moves its elements on insertion, so references handed out earlier stay valid
    // as more tools are read. A refused tool throws before emplace, so nothing is cached for it.
    static std::map<QString, TToolDeclarations> read;
    if (auto it = read.find(tool); it != read.end())
        return it->second;
    InitToolDeclarationResources();
    QFile file(QStringLiteral(":/tools/%1.json").arg(tool));
    // The name must be listed before the file is opened: "pairs" passes and opens
    // ":/tools/pairs.json".
    if (!DeclaredTools().contains(tool) || !file.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("Описание окон инструмента \"%1\" не найдено").arg(tool));
    TToolDeclarations declarations;
    declarations.trees = ReadCatalogueTrees(file.readAll(), &declarations.lists);
    return read.emplace(tool, std::move(declarations)).first->second;
}

const TCatalogueTreeDeclaration& TToolDeclarations::Tree(const QString& name) const {
    for (const TCatalogueTreeDeclaration& tree : trees)
        if (tree.name == name)
            return tree;
    Refuse(QStringLiteral("Дерево \"%1\" не описано").arg(name));
}

const TListDeclaration& TToolDeclarations::List(const QString& name) const {
    for (const TListDeclaration& list : lists)
        if (list.name == name)
            return list;
    Refuse(QStringLiteral("Список \"%1\" не описан").arg(name));
}

std::vector<osys::Object*> DeclaredObjects(osys::ObjectSpace& system, const QString& expression,
                                           osys::Object* self) {
    std::vector<osys::Object*> out;
    TObjectSpace* space = FindObjectSpace(&system);
    osys::ocl::Evaluator* ocl = space ? space->Evaluator() : nullptr;
    if (!ocl)
        return out;
    // The result keeps the evaluator's order and any repeats; null entries are dropped too.
    for (osys::Object* object : ocl->evaluate(expression, self).objects())
        if (object && !object->isDeleted())
            out.push_back(object);
    return out;
}
