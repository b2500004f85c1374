# Installs the build into a scratch prefix and checks that a desktop finds and starts what it
# lists: the program, its private library through the RPATH, the menu entry, icons and metainfo.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... -DLIBDIR=... -DDATADIR=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

set(id example.tarnwell.Tarnwell)
set(expected
    ${BINDIR}/tarnwell
    ${LIBDIR}/tarnwell/libApp.so
    ${DATADIR}/applications/${id}.desktop
    ${DATADIR}/metainfo/${id}.metainfo.xml
    ${DATADIR}/icons/hicolor/scalable/apps/${id}.svg
    ${LIBDIR}/tarnwell/qml/Tarnwell/WebView/qmldir
    ${LIBDIR}/tarnwell/qml/Tarnwell/WebView/libweb_view_qml.so)
foreach(size 16 22 24 32 48 64 128 256 512)
    list(APPEND expected ${DATADIR}/icons/hicolor/${size}x${size}/apps/${id}.png)
endforeach()
foreach(path IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "missing after install: ${path}")
    endif()
endforeach()

# Nothing from the build tree or the test suite belongs in an installation.
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
foreach(path IN LISTS installed)
    if(path MATCHES "(tst_|bench_|sandbox)")
        message(FATAL_ERROR "installed a file that is not part of the program: ${path}")
    endif()
endforeach()

# The entry starts the installed program by name and shows the installed icon.
file(STRINGS "${PREFIX}/${DATADIR}/applications/${id}.desktop" exec REGEX "^Exec=")
file(STRINGS "${PREFIX}/${DATADIR}/applications/${id}.desktop" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=tarnwell" OR NOT icon STREQUAL "Icon=${id}")
    message(FATAL_ERROR "menu entry does not match the installed files: ${exec} ${icon}")
endif()

# The installed program loads the installed library, not the one in the build tree.
execute_process(COMMAND ldd "${PREFIX}/${BINDIR}/tarnwell" OUTPUT_VARIABLE libs RESULT_VARIABLE rc)
string(REGEX MATCH "libApp\\.so => ([^ ]+)" app_lib "${libs}")
get_filename_component(loaded "${CMAKE_MATCH_1}" REALPATH)
get_filename_component(wanted "${PREFIX}/${LIBDIR}/tarnwell/libApp.so" REALPATH)
if(NOT rc EQUAL 0 OR NOT loaded STREQUAL wanted)
    message(FATAL_ERROR "installed tarnwell does not load its own libApp.so: '${app_lib}'\n${libs}")
endif()
if(libs MATCHES "not found")
    message(FATAL_ERROR "installed tarnwell misses libraries:\n${libs}")
endif()
# The web view module loads on its own, without relying on the program having loaded libApp first.
execute_process(COMMAND ldd "${PREFIX}/${LIBDIR}/tarnwell/qml/Tarnwell/WebView/libweb_view_qml.so"
    OUTPUT_VARIABLE plugin_libs RESULT_VARIABLE rc)
string(REGEX MATCH "libApp\\.so => ([^ ]+)" plugin_app_lib "${plugin_libs}")
get_filename_component(plugin_loaded "${CMAKE_MATCH_1}" REALPATH)
if(NOT rc EQUAL 0 OR NOT plugin_loaded STREQUAL wanted)
    message(FATAL_ERROR "the installed web view module does not find the installed libApp.so: '${plugin_app_lib}'")
endif()

message(STATUS "install layout ok under ${PREFIX}")
