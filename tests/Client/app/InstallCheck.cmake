# Installs the build into a new, empty prefix as an installer does (cmake --install) and starts the
# installed program there: it must find everything it loads within the prefix.
#   cmake -DBUILD_DIR=<build folder> -DPREFIX=<folder to make> -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET ERROR_VARIABLE install_error)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${install_error}")
endif()
execute_process(COMMAND "${PREFIX}/bin/vodudorud" --help
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT code EQUAL 0)
    message(FATAL_ERROR "the installed vodudorud --help ended with ${code}: ${err}")
endif()
if(NOT out MATCHES "Использование: vodudorud")
    message(FATAL_ERROR "the installed vodudorud --help printed no usage: ${out}")
endif()
