# Installs the build into a new, empty prefix as an installer does (cmake --install) and starts the
# installed program there: it must find everything it loads within the prefix.
#   cmake -DBUILD_DIR=<build folder> -DPREFIX=<folder to make> -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET ERROR_VARIABLE install_error)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${install_error}")
endif()
# Every plug-in the built program loads from beside itself is installed beside the installed one.
file(GLOB built_plugins RELATIVE "${BUILD_DIR}/Client/app/plugins" "${BUILD_DIR}/Client/app/plugins/*.so")
if(NOT built_plugins)
    message(FATAL_ERROR "no plug-in beside the built program in ${BUILD_DIR}/Client/app/plugins")
endif()
foreach(plugin IN LISTS built_plugins)
    if(NOT EXISTS "${PREFIX}/bin/plugins/${plugin}")
        set(missing_plugins "${missing_plugins} ${plugin}")
    endif()
endforeach()
# As an installer's script runs it: no display, no Qt platform chosen.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        "${PREFIX}/bin/vodudorud" --help
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(REMOVE_RECURSE "${PREFIX}")
if(missing_plugins)
    message(FATAL_ERROR "plug-ins the program loads are not installed:${missing_plugins}")
endif()
if(NOT code EQUAL 0)
    message(FATAL_ERROR "the installed vodudorud --help ended with ${code}: ${err}")
endif()
if(NOT out MATCHES "Использование: vodudorud")
    message(FATAL_ERROR "the installed vodudorud --help printed no usage: ${out}")
endif()
