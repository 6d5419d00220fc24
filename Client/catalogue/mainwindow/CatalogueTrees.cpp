/*
 * Reads the tree declarations from a JSON resource and builds the element filters that list parts
 * run through the OCL evaluator.
 */
#include "Client/catalogue/mainwindow/CatalogueTrees.h"

#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QFile>
#include <stdexcept>

// The resources of a static library are linked in only when something names them.
static void InitCatalogueTreeResources() {
    Q_INIT_RESOURCE(CatalogueTrees);
}

const QList<TCatalogueTreeDeclaration>& CatalogueTrees() {
    // Parsed at the first call and then shared by all callers; a throw leaves the static unset, so
    // the next call tries again.
    static const QList<TCatalogueTreeDeclaration> trees = [] {
        InitCatalogueTreeResources();
        QFile file(QStringLiteral(":/catalogue/CatalogueTrees.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("Описание деревьев справочника не найдено").toStdString());
        return ReadCatalogueTrees(file.readAll());
    }();
    return trees;
}

std::function<osys::ocl::Result(osys::Object*, osys::Subscriber&)>
VisibleElementFilter(osys::SystemHandle* system, const QString& expression,
                     std::function<const osys::ocl::Variables*(osys::Subscriber& list)> variables) {
    // Keeps the bare system pointer, so the filter must not be called after that handle is gone.
    return [system, expression, variables](osys::Object* element, osys::Subscriber& subscriber) {
        osys::ocl::Evaluator& ocl = system->evaluator();
        // The subscriber is passed here too, so that a hidden element is also watched for becoming
        // visible.
        if (!element || !ocl.evaluate(QStringLiteral("visible"), element, nullptr, &subscriber).isTrue())
            return osys::ocl::Result();
        const osys::ocl::Variables* vars = variables ? variables(subscriber) : nullptr;
        return ocl.evaluate(*ocl.prepare(expression, osys::ocl::Type::object(element->classInfo()), vars),
                            osys::ocl::Result::ofObject(element), vars, &subscriber);
    };
}
