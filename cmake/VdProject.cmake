# Helpers shared by every folder of the project.

# add_subdirectory for each direct subfolder of DIR that has a CMakeLists.txt (DIR itself too).
function(vd_add_subdirectories dir)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
        return()
    endif()
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${child})
            add_subdirectory(${child} ${CMAKE_BINARY_DIR}/${rel})
        endif()
    endforeach()
endfunction()

# Every folder below DIR with a CMakeLists.txt, except those already inside such a folder.
function(vd_add_subdirectories_recursive dir)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(l IN LISTS lists)
        get_filename_component(d ${l} DIRECTORY)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
        add_subdirectory(${d} ${CMAKE_BINARY_DIR}/${rel})
    endforeach()
endfunction()

# Precompiled headers: the Qt, standard and test-library headers the units of a target really
# include, in four sets that grow from the one below (each a superset, so a unit never parses a
# header of its set twice):
#   CORE     QtCore and the standard library (the platform, the catalogue's lower layers, fixtures);
#   WIDGETS  plus the QtGui and QtWidgets classes the windows and their layers are built from;
#   CLIENT   plus the business classes (Client/model/BusinessClasses.h, generated with the domain
#            layer), which nearly every unit of the application core and the layers above includes;
#   TESTS    plus GoogleTest and QtTest, for the test programs (which all run widgets).
# A precompiled header weighs tens of MB and takes seconds to build, so with gcc every target of a
# set reuses one header built once (vd_pch_core, vd_pch_widgets, vd_pch_client, vd_test_pch). gcc
# takes a header built with more Qt module macros (QT_NETWORK_LIB ...) than the unit defines, never one
# with fewer, so each provider links every module its set's headers look at; the build warns
# (-Winvalid-pch) when a header cannot be used. clang insists on equal macros: there each library
# builds its own, as before.
set(VD_PCH_CORE
    <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QByteArray> <QtCore/QDateTime>
    <QtCore/QHash> <QtCore/QMap> <QtCore/QList> <QtCore/QObject> <QtCore/QDir> <QtCore/QFile>
    <QtCore/QPointer> <QtCore/QSet> <QtCore/QTimer> <QtCore/QFileInfo>
    <string> <vector> <memory> <map> <functional> <stdexcept> <algorithm>)
set(VD_PCH_WIDGETS ${VD_PCH_CORE}
    <QtGui/QAction> <QtGui/QImage> <QtGui/QPainter> <QtGui/QKeyEvent> <QtGui/QMouseEvent>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QVBoxLayout>
    <QtWidgets/QHBoxLayout> <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QLineEdit>
    <QtWidgets/QHeaderView> <QtWidgets/QToolBar> <QtWidgets/QMenu> <QtWidgets/QTreeWidget>
    <QtWidgets/QTreeView> <QtWidgets/QSplitter> <QtWidgets/QComboBox> <QtWidgets/QCheckBox>
    <QtWidgets/QGroupBox> <QtWidgets/QToolButton> <QtWidgets/QTabWidget> <QtWidgets/QStyledItemDelegate>)
set(VD_PCH_CLIENT ${VD_PCH_WIDGETS} [["Client/model/BusinessClasses.h"]])
set(VD_PCH_TESTS ${VD_PCH_WIDGETS}
    <gtest/gtest.h> <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir> <QtSql/QSqlDatabase>
    <QtSql/QSqlQuery> <QtSql/QSqlError>)

# vd_use_pch(target [WIDGETS | CLIENT]): the CORE set, the WIDGETS set for a target of windows, or
# the CLIENT set for a layer above the domain (its provider links the domain layer, which generates
# the business classes before the header is built).
function(vd_use_pch target)
    cmake_parse_arguments(A "WIDGETS;CLIENT" "" "" ${ARGN})
    set(set CORE)
    set(qt Qt6::Core)
    if(A_WIDGETS)
        set(set WIDGETS)
        set(qt Qt6::Widgets)
    elseif(A_CLIENT)
        set(set CLIENT)
        set(qt vodudorud_domain)
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_precompile_headers(${target} PRIVATE ${VD_PCH_${set}})
        return()
    endif()
    string(TOLOWER vd_pch_${set} provider)
    if(NOT TARGET ${provider})
        set(source ${CMAKE_BINARY_DIR}/${provider}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// The ${set} precompiled header is built with this target.\n")
        add_library(${provider} STATIC EXCLUDE_FROM_ALL ${source})
        # The provider declares no classes: nothing to moc.
        set_target_properties(${provider} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(${provider} PRIVATE ${qt})
        target_precompile_headers(${provider} PRIVATE ${VD_PCH_${set}})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${provider})
endfunction()

# Sets OUT to SOURCES plus the *.cpp/*.h/*.qrc files of DIRS (relative to the current folder; "." when
# neither is given).
function(vd_collect_sources out dirs sources)
    if(NOT dirs AND NOT sources)
        set(dirs .)
    endif()
    set(srcs ${sources})
    foreach(d IN LISTS dirs)
        file(GLOB found CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
        list(APPEND srcs ${found})
    endforeach()
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# vd_add_library(NAME [SHARED] [WIDGETS] [DIRS dir...] [SOURCES file...] [PUBLIC_LIBS lib...] [PRIVATE_LIBS lib...])
# Sources are the *.cpp/*.h/*.qrc files of the given folders (relative to the current folder; "." when
# none is given) plus SOURCES. Includes are written from the repository root
# ("platform/system/Registry.h", "Client/base/DataStreams.h"); generated files from the build root.
# WIDGETS: the units are windows (the WIDGETS precompiled header); CLIENT: a layer above the domain
# (the CLIENT precompiled header).
function(vd_add_library name)
    cmake_parse_arguments(A "SHARED;NO_PCH;WIDGETS;CLIENT" "" "DIRS;SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    vd_collect_sources(srcs "${A_DIRS}" "${A_SOURCES}")
    if(A_SHARED)
        add_library(${name} SHARED ${srcs})
    else()
        add_library(${name} STATIC ${srcs})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${VD_LIBRARY_UNITY_BATCH_SIZE})
    if(A_CLIENT)
        vd_use_pch(${name} CLIENT)
    elseif(A_WIDGETS)
        vd_use_pch(${name} WIDGETS)
    elseif(NOT A_NO_PCH)
        vd_use_pch(${name})
    endif()
    vd_moc_unit_without_pch(${name} ${srcs})
endfunction()

# vd_moc_unit_without_pch(target source...): the target's moc unit holds the moc output of the classes
# its headers declare (a class declared in a unit is moc'ed into that unit). Where no header of the
# target declares one, the unit is empty, and loading the precompiled header would be all its compile
# time: it is compiled without the header then.
function(vd_moc_unit_without_pch target)
    foreach(source IN LISTS ARGN)
        if(source MATCHES "\\.h$")
            file(STRINGS ${source} declared REGEX "Q_(OBJECT|GADGET|NAMESPACE|PLUGIN_METADATA)" LIMIT_COUNT 1)
            if(declared)
                return()
            endif()
        endif()
    endforeach()
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# vd_add_test(NAME [GROUP executable] [LABELS label...] [DIRS dir...] [SOURCES file...] [LIBS lib...]
#             [ENVIRONMENT k=v...] [SPLIT suffix filter suffix filter ...] [PLATFORM qpa])
# One GoogleTest program, registered as one ctest test; with SPLIT, as one test per part
# ("name_suffix", the cases the gtest filter selects), so the parts run side by side under ctest -j.
# Without GROUP the program is an executable of its own. With GROUP its units are compiled into the
# named executable, which the group's first program makes and the others join: the units of small
# programs then share unity batches (parsing the window and model headers, instantiating the test
# library's templates) instead of each paying for them in a batch of its own. ctest still runs each
# program alone: the executable is told the program's source files (--vd_test_files=) and runs only the
# tests defined there. Programs of one group must agree on what lies beside the executable (fixture
# libraries, data) and on compile definitions; target commands for a grouped program (definitions,
# dependencies, fixtures) name the group.
# Tests run offscreen, each with its registry, settings and data folders redirected into a home of its
# own in the build tree, so they never touch the user's home. PLATFORM gives Qt's platform plug-in with
# its options instead (offscreen:configfile=... for a screen of another size than offscreen's 800x800).
function(vd_add_test name)
    cmake_parse_arguments(A "" "GROUP;PLATFORM" "DIRS;SOURCES;LIBS;LABELS;ENVIRONMENT;SPLIT" ${ARGN})
    if(NOT A_PLATFORM)
        set(A_PLATFORM offscreen)
    endif()
    vd_collect_sources(found "${A_DIRS}" "${A_SOURCES}")
    set(srcs "")
    set(files "")
    foreach(source IN LISTS found)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND srcs ${source})
        if(source MATCHES "\\.cpp$")
            file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
            list(APPEND files ${relative})
        endif()
    endforeach()
    set(target ${name})
    set(args "")
    if(A_GROUP)
        set(target ${A_GROUP})
        list(JOIN files "," files)
        set(args --vd_test_files=${files})
    endif()
    if(NOT TARGET ${target})
        vd_add_test_executable(${target})
    endif()
    target_sources(${target} PRIVATE ${srcs})
    target_link_libraries(${target} PRIVATE ${A_LIBS})
    set_property(GLOBAL PROPERTY VD_TEST_TARGET_${name} ${target})
    set_property(GLOBAL PROPERTY VD_TEST_ARGS_${name} ${args})
    set(parts "")
    if(A_SPLIT)
        set(split ${A_SPLIT})
        while(split)
            list(POP_FRONT split suffix filter)
            add_test(NAME ${name}_${suffix} COMMAND ${target} ${args} --gtest_filter=${filter})
            list(APPEND parts ${name}_${suffix})
        endwhile()
    else()
        add_test(NAME ${name} COMMAND ${target} ${args})
        set(parts ${name})
    endif()
    foreach(test IN LISTS parts)
        vd_test_properties(${test} ${target} ${A_PLATFORM} "${A_LABELS}" "${A_ENVIRONMENT}")
    endforeach()
endfunction()

# vd_test_command(OUT program): the command that runs the tests of a vd_add_test program (its
# executable, then the arguments that pick its tests out of a group), for further ctest runs of it.
function(vd_test_command out program)
    get_property(target GLOBAL PROPERTY VD_TEST_TARGET_${program})
    get_property(args GLOBAL PROPERTY VD_TEST_ARGS_${program})
    set(${out} $<TARGET_FILE:${target}> ${args} PARENT_SCOPE)
endfunction()

# vd_add_program_run(NAME PROGRAM program [LABELS label...] [ENVIRONMENT k=v...] [PLATFORM qpa]): the
# tests of a vd_add_test program run once more as ctest test NAME, with more environment (another
# engine ...) or on another platform (a screen of another size).
function(vd_add_program_run name)
    cmake_parse_arguments(A "" "PROGRAM;PLATFORM" "LABELS;ENVIRONMENT" ${ARGN})
    if(NOT A_PLATFORM)
        set(A_PLATFORM offscreen)
    endif()
    vd_test_command(command ${A_PROGRAM})
    get_property(target GLOBAL PROPERTY VD_TEST_TARGET_${A_PROGRAM})
    add_test(NAME ${name} COMMAND ${command})
    vd_test_properties(${name} ${target} ${A_PLATFORM} "${A_LABELS}" "${A_ENVIRONMENT}")
endfunction()

# The executable of a test program or test group: the shared main, the test libraries, the shared
# precompiled header.
function(vd_add_test_executable target)
    add_executable(${target})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    # Qt6::Network and Qt6::Sql for every program: headers in the shared precompiled header look at
    # those modules' macros, and gcc takes the header only where the macros are the same.
    target_link_libraries(${target} PRIVATE vd_testmain GTest::gtest GTest::gmock Qt6::Test Qt6::Network
                                            Qt6::Sql)
    # At -O0 a test batch's time is mostly parsing the window and model headers and instantiating the
    # test library's templates, which every unit of the batch shares: 16 window tests in one batch
    # compile in two thirds of the time of two batches of 8, with about 1.3 GB of memory.
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${VD_TEST_UNITY_BATCH_SIZE})
    vd_test_pch()
    target_precompile_headers(${target} REUSE_FROM vd_test_pch)
    vd_test_optimisation(${target})
    # A test's classes are moc'ed into the units that declare them, so the program's own moc unit is
    # nearly always empty: loading the shared header (over 200 MB) would cost it more than it compiles.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The target whose precompiled header (the TESTS set) every test program reuses. It is compiled as the
# test programs are (an executable with the same libraries and every Qt module QtTest's headers look
# at), so the compiler accepts its header for each of them.
function(vd_test_pch)
    if(TARGET vd_test_pch)
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/vd_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The test programs' shared precompiled header is built with this target.\n")
    add_executable(vd_test_pch EXCLUDE_FROM_ALL ${source})
    set_target_properties(vd_test_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_include_directories(vd_test_pch PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_link_libraries(vd_test_pch PRIVATE vd_testmain GTest::gtest GTest::gmock Qt6::Test Qt6::Widgets
                                              Qt6::Network Qt6::Sql)
    target_precompile_headers(vd_test_pch PRIVATE ${VD_PCH_TESTS})
    vd_test_optimisation(vd_test_pch)
endfunction()

# A test program's own units are compiled without optimisation in a Release build: code generation
# at -O2 is most of a test unit's compile time, and tests buy nothing with it (speed is measured by
# bench/, whose units keep -O2, as do the layers and test-support libraries the tests link, so the
# code under test is the code that ships). The shared precompiled header is built the same way.
# VD_TEST_OPTIMISATION=-O2 compiles them as before (e.g. to see warnings that need the optimiser's
# flow analysis in test code).
set(VD_TEST_OPTIMISATION "-O0" CACHE STRING "Optimisation of the test programs' own units in Release builds")
function(vd_test_optimisation target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:${VD_TEST_OPTIMISATION}>)
endfunction()

# vd_test_properties(test target platform labels extra): the labels and environment of a ctest test:
# its own private home in the build tree, Qt's platform plug-in, the executable it runs (VD_TEST_TARGET:
# scripts/test builds only those of the tests it is asked to run), then the given k=v pairs.
function(vd_test_properties test target platform labels extra)
    set(home ${CMAKE_BINARY_DIR}/test-home/${test})
    set(environment "HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/run;VD_REGISTRY_USER=${home}/registry/user;VD_REGISTRY_MACHINE=${home}/registry/machine;VD_TEST_HOME=${home};QT_QPA_PLATFORM=${platform};VD_TEST_TARGET=${target};${extra}")
    set_tests_properties(${test} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}")
    # Tests on the session bus share one bus, where the catalogue program's name has one owner: they
    # run one at a time.
    if("bus" IN_LIST labels)
        set_tests_properties(${test} PROPERTIES RESOURCE_LOCK vodudorud_session_bus)
    endif()
endfunction()

# vd_add_xvfb_test(NAME PROGRAM program [LABELS label...] [ARGS arg...] [ENVIRONMENT k=v...])
# Runs a test program of vd_add_test once more on a virtual X display (xvfb-run, package xvfb) with
# Qt's xcb platform, where widgets get OpenGL contexts (Mesa), in a private home of its own.
function(vd_add_xvfb_test name)
    cmake_parse_arguments(A "" "PROGRAM" "LABELS;ARGS;ENVIRONMENT" ${ARGN})
    find_program(VD_XVFB_RUN xvfb-run REQUIRED)
    vd_test_command(command ${A_PROGRAM})
    get_property(target GLOBAL PROPERTY VD_TEST_TARGET_${A_PROGRAM})
    add_test(NAME ${name} COMMAND ${VD_XVFB_RUN} --auto-servernum --server-args=-screen\ 0\ 1280x1024x24
                                  ${command} ${A_ARGS})
    vd_test_properties(${name} ${target} xcb "${A_LABELS}" "${A_ENVIRONMENT}")
endfunction()

# add_subdirectory for each direct subfolder of the current folder that has a CMakeLists.txt.
function(vd_add_child_directories)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# vd_model_codegen(TARGET target PREFIX name OUT_DIR dir PARTS n [NAMESPACE ns] [DECLARATIONS dir]
#                  MODEL_FILES file...)
# Generates the typed code classes of a model into OUT_DIR (relative to the build root; included as
# "OUT_DIR/PREFIX.h") and compiles them into TARGET: one header and PARTS sources. DECLARATIONS is a
# folder (relative to the source root) of hand-written per-class fragments "T<Class>.h". The files are
# written again whenever a model file, a fragment or the generator changes.
function(vd_model_codegen)
    cmake_parse_arguments(A "" "TARGET;PREFIX;OUT_DIR;PARTS;NAMESPACE;DECLARATIONS" "MODEL_FILES" ${ARGN})
    set(out ${CMAKE_BINARY_DIR}/${A_OUT_DIR})
    set(outputs ${out}/${A_PREFIX}.h)
    foreach(i RANGE 1 ${A_PARTS})
        list(APPEND outputs ${out}/${A_PREFIX}_${i}.cpp)
    endforeach()
    set(args --prefix ${A_PREFIX} --out ${out} --include ${A_OUT_DIR}/${A_PREFIX}.h --parts ${A_PARTS})
    if(A_NAMESPACE)
        list(APPEND args --namespace ${A_NAMESPACE})
    endif()
    set(fragments)
    if(A_DECLARATIONS)
        file(GLOB fragments CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_DECLARATIONS}/*.h)
        list(APPEND args --declarations ${CMAKE_SOURCE_DIR}/${A_DECLARATIONS}
            --declarations-include ${A_DECLARATIONS})
    endif()
    add_custom_command(OUTPUT ${outputs}
        COMMAND model-codegen ${args} ${A_MODEL_FILES}
        DEPENDS model-codegen ${A_MODEL_FILES} ${fragments}
        COMMENT "Generating the code classes ${A_PREFIX}"
        VERBATIM)
    target_sources(${A_TARGET} PRIVATE ${outputs})
endfunction()

# vd_ship_units(target): the program's units reference (Client/app/data/units.xml) copied to
# "data/units.xml" beside the target's file, where the program looks for it.
function(vd_ship_units target)
    vd_copy_beside(${target} units data FILES ${CMAKE_SOURCE_DIR}/Client/app/data/units.xml)
endfunction()

# vd_copy_beside(target key folder [TARGETS target...] [FILES file...]): the files and the files of the
# targets copied into FOLDER beside TARGET's file at every build, once per KEY however often it is
# asked (each program of a test group asks for what it needs). A target of its own copies them, made
# before TARGET: a post-build step can only be declared in the folder that made the target, and a test
# group's programs are declared in folders of their own.
function(vd_copy_beside target key folder)
    cmake_parse_arguments(A "" "" "TARGETS;FILES" ${ARGN})
    if(TARGET ${target}_${key})
        return()
    endif()
    # The folder of the target's file, without naming the target in a generator expression (that would
    # make the copying depend on the target it comes before).
    get_target_property(into ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT into)
        get_target_property(into ${target} BINARY_DIR)
    endif()
    set(into ${into}/${folder})
    set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${into})
    foreach(file IN LISTS A_FILES)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${into}/)
    endforeach()
    foreach(t IN LISTS A_TARGETS)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${into}/)
    endforeach()
    add_custom_target(${target}_${key} ${commands} VERBATIM)
    if(A_TARGETS)
        add_dependencies(${target}_${key} ${A_TARGETS})
    endif()
    add_dependencies(${target} ${target}_${key})
endfunction()

# vd_unity_apart(target file...): the files (relative to the source root) are compiled alone, outside
# the target's unity batches (cmake/UnityApart.cmake lists them).
function(vd_unity_apart target)
    if(NOT TARGET ${target})
        return()
    endif()
    list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# vd_unity_separate(target NAME file...): each of the files (relative to the source root) defines the
# file-local NAME (cmake/UnityClashes.cmake lists them), so no two of them may share a unity batch.
function(vd_unity_separate target name)
    if(NOT TARGET ${target})
        return()
    endif()
    foreach(file IN LISTS ARGN)
        set_property(TARGET ${target} APPEND PROPERTY VD_UNITY_CLASHES "${CMAKE_SOURCE_DIR}/${file}|${name}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VD_UNITY_SEPARATED ${target})
endfunction()

# vd_unity_form_batches(): the batches of every target with vd_unity_separate files, formed here (as
# groups) in place of CMake's runs of the target's batch size (UNITY_BUILD_BATCH_SIZE): the units in
# the target's order, each in the first batch from the oldest open one on that has room and holds no
# unit that defines one of its file-local names.
# Units of one folder stay together as in plain batches, and units that clash still join a batch
# (the next one) instead of being compiled alone. Units kept apart (vd_unity_apart) and units with
# compile flags of their own stay out, as CMake keeps them out of its batches.
function(vd_unity_form_batches)
    if(NOT CMAKE_UNITY_BUILD)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY VD_UNITY_SEPARATED)
    list(REMOVE_DUPLICATES targets)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(dir ${target} SOURCE_DIR)
        get_target_property(clashes ${target} VD_UNITY_CLASHES)
        get_target_property(size_limit ${target} UNITY_BUILD_BATCH_SIZE)
        set(count 0)
        set(first 0)
        foreach(source IN LISTS sources)
            if(NOT source MATCHES "\\.cpp$")
                continue()
            endif()
            get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
            set(alone FALSE)
            foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                             INCLUDE_DIRECTORIES)
                get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
                if(value)
                    set(alone TRUE)
                endif()
            endforeach()
            if(alone)
                continue()
            endif()
            set(names "")
            string(LENGTH "${source}|" length)
            foreach(clash IN LISTS clashes)
                string(SUBSTRING "${clash}" 0 ${length} unit)
                if(unit STREQUAL "${source}|")
                    string(SUBSTRING "${clash}" ${length} -1 name)
                    list(APPEND names ${name})
                endif()
            endforeach()
            set(batch ${first})
            while(TRUE)
                if(batch EQUAL count)
                    set(units_${batch} "")
                    set(names_${batch} "")
                    math(EXPR count "${count} + 1")
                endif()
                list(LENGTH units_${batch} size)
                set(fits TRUE)
                if(size EQUAL size_limit)
                    set(fits FALSE)
                endif()
                foreach(name IN LISTS names)
                    if(name IN_LIST names_${batch})
                        set(fits FALSE)
                    endif()
                endforeach()
                if(fits)
                    break()
                endif()
                math(EXPR batch "${batch} + 1")
            endwhile()
            list(APPEND units_${batch} ${source})
            list(APPEND names_${batch} ${names})
            while(first LESS count)
                list(LENGTH units_${first} size)
                if(size LESS size_limit)
                    break()
                endif()
                math(EXPR first "${first} + 1")
            endwhile()
        endforeach()
        set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
        foreach(batch RANGE ${count})
            if(units_${batch})
                set_source_files_properties(${units_${batch}} TARGET_DIRECTORY ${target} PROPERTIES
                                            UNITY_GROUP ${batch})
            endif()
        endforeach()
    endforeach()
endfunction()
