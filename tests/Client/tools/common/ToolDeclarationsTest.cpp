// The tool windows' OCL kept as data: every expression of every tool binds in its context class
// against the catalogue model, every list part names a description of its tree, and a broken
// declaration is refused with a Russian message.
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <gtest/gtest.h>

namespace {

// Binding needs the model and the evaluator of a connected space, and no catalogue content, so the
// fixture connects an empty catalogue.
class ToolDeclarationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
    }
    // Members are destroyed in reverse order, so the space goes before the catalogue file it is
    // connected to. Keep the file declared first.
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TTestDialogService dialogs;
    TObjectSpace space;
};

// Expressions are prepared against the model and never evaluated. A failure in one is recorded and
// the walk goes on, so a single run reports every expression that does not bind.
TEST_F(ToolDeclarationsTest, EveryDeclaredExpressionBinds) {
    osys::ocl::Evaluator& ocl = *space.Evaluator();
    const osys::Model& model = ocl.space().model();
    int bound = 0;
    // The variables the tool windows hand to their expressions, typed as the windows set them.
    osys::ocl::Variables variables;
    // The values are null or empty because binding needs just the name and the class of each
    // variable. A tool expression that uses a variable not declared here would fail to bind.
    variables.setObject("varDeletingObject", nullptr, model.findClass("BusinessClassesRoot"));
    variables.setList("varDependedObjects", osys::ObjectList(), model.findClass("BusinessClassesRoot"));
    variables.setObject("varNode", nullptr, model.findClass("BusinessClassesRoot"));
    variables.setObject("varLeftMember", nullptr, model.findClass("AbsTreeElement"));
    variables.setObject("varPropDef", nullptr, model.findClass("PropDef"));
    variables.setList("varTmpCoatingExList", osys::ObjectList(), model.findClass("tmpCoatingEx"));
    variables.setObject("varSupplier", nullptr, model.findClass("Supplier"));
    // Turns the exception of a failed bind into a non-fatal failure that names the place and
    // quotes the expression.
    auto bind = [&](const QString& text, const osys::ocl::Type& self, const QString& where) {
        ++bound;
        try {
            ocl.prepare(text, self, &variables);
        } catch (const std::exception& e) {
            ADD_FAILURE() << where.toStdString() << ": " << e.what() << "\n" << text.toStdString();
        }
    };
    // An empty class name means the expression has no context and gives nil. An unknown class is
    // recorded as a failure and also gives nil, so the binds after it still run.
    auto typeOf = [&](const QString& cls, const QString& where) {
        if (cls.isEmpty())
            return osys::ocl::Type::nil();
        const osys::ClassInfo* info = model.findClass(cls);
        EXPECT_NE(info, nullptr) << where.toStdString() << ": " << cls.toStdString();
        return info ? osys::ocl::Type::object(info) : osys::ocl::Type::nil();
    };
    // Without this an empty tool list would skip the loop.
    ASSERT_FALSE(DeclaredTools().isEmpty());
    for (const QString& tool : DeclaredTools()) {
        const TToolDeclarations& declarations = ToolDeclarations(tool);
        EXPECT_FALSE(declarations.trees.isEmpty() && declarations.lists.isEmpty()) << tool.toStdString();
        for (const TCatalogueTreeDeclaration& tree : declarations.trees) {
            // The names are gathered before the roots and parts are checked, since a part may
            // refer to a description that stands later in the same tree.
            QStringList names;
            for (const osys::NodeDescription& node : tree.nodes)
                names << node.name;
            const QString at = tool + "/" + tree.name;
            for (const osys::ListPart& root : tree.roots) {
                // A root expression starts the tree, so it has no object to stand on and binds
                // with nil as self.
                bind(root.elementExpression, osys::ocl::Type::nil(), at + "/root");
                EXPECT_TRUE(names.contains(root.descriptionName)) << at.toStdString();
            }
            for (const osys::NodeDescription& node : tree.nodes) {
                const QString where = at + "/" + node.name;
                // The text of a node and the expressions of its parts share the node's context
                // class as self.
                const osys::ocl::Type self = typeOf(node.contextClass, where);
                bind(node.textExpression, self, where + "/text");
                for (const osys::ListPart& part : node.parts) {
                    bind(part.elementExpression, self, where);
                    EXPECT_TRUE(names.contains(part.descriptionName)) << where.toStdString();
                }
            }
        }
        for (const TListDeclaration& list : declarations.lists) {
            const QString where = tool + "/" + list.name;
            // Two contexts are at work here: the list expression binds in the class the list
            // belongs to, and the columns bind in the class of the elements it yields.
            bind(list.expression, typeOf(list.context, where), where);
            const osys::ocl::Type element = typeOf(list.elementClass, where + "/element");
            for (const TListColumnDeclaration& column : list.columns)
                bind(column.expression, element, where + "/" + column.caption);
        }
    }
    EXPECT_GT(bound, 0);
}

// A declaration file that does not read, or a list without its expression, is refused naming why.
TEST_F(ToolDeclarationsTest, BrokenDeclarationsAreRefused) {
    // Each row holds the beginning of the expected message; the rest of the text is not compared.
    const struct {
        const char* label;
        const char* json;
        const char* message;
    } cases[] = {
        {"not JSON", "{", "Описание деревьев справочника не читается"},
        {"list without expression", R"({"lists": [{"name": "L"}]})",
         "В описании списков окна есть список без имени или выражения"},
    };
    for (const auto& k : cases) {
        QList<TListDeclaration> lists;
        try {
            // Returning normally is the failure here, so the line after the call reports the row's
            // label.
            ReadCatalogueTrees(k.json, &lists);
            ADD_FAILURE() << k.label;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(k.message))) << k.label;
        }
    }
    EXPECT_THROW(ToolDeclarations("no such tool"), std::runtime_error);
}

} // namespace
