/*
 * Loads the test model on first use and looks up member numbers in it by splitting "Class.member"
 * at the first dot, so "TNamed.code" searches class "TNamed" for "code"; an unknown class and an
 * unknown member end in the same exception.
 */
#include "testsupport/objectsystem/TestModel.h"

#include "platform/objectsystem/model/ModelLoader.h"

namespace osys::test {

QString testModelPath() {
    return QStringLiteral(VD_OSYS_TEST_MODEL);
}

std::shared_ptr<const Model> testModel() {
    static const std::shared_ptr<const Model> model = ModelLoader::loadFiles({testModelPath()});
    return model;
}

int memberNo(const QString& classDotMember) {
    const int dot = classDotMember.indexOf('.');
    const ClassInfo* cls = testModel()->findClass(classDotMember.left(dot));
    const int no = cls ? cls->memberIndex(classDotMember.mid(dot + 1)) : -1;
    if (no < 0)
        throw std::invalid_argument(("no member " + classDotMember).toStdString());
    return no;
}

} // namespace osys::test
